// The Logs tab and the About page in the real window: the tab follows its setting and sits before
// the About page, its switches turn the logs on and off without losing what the session wrote,
// the viewer shows what was written just before "Load", and the About page shows the page of
// the user's language (or its fallback text without a web view).

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "WindowRig.h"
#include "core/LogTail.h"
#include "core/LogFile.h"
#include "core/Translation.h"

#include <wx/webview.h>

namespace {

using Access = MyFrameTestAccess;

// A click on a checkbox: its new value and the event it sends.
void Tick(wxCheckBox* box, bool on) {
    ASSERT_NE(nullptr, box);
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

std::vector<wxString> PageTitles(wxAuiNotebook* book) {
    std::vector<wxString> titles;
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        titles.push_back(book->GetPageText(i));
    return titles;
}

void PressLoad(WindowRig& rig) {
    wxWindow* load = wxWindow::FindWindowByLabel(Tr("button.log_load"), Access::LogsPanel(rig.Frame()));
    ASSERT_NE(nullptr, load);
    rig.Click(load);
    // The file is read on a thread of its own; the label leaves "loading" when it is shown.
    wxStaticText* info = Access::LogInfoLabel(rig.Frame());
    ASSERT_TRUE(rig.PumpUntil([&] { return info->GetLabel() != Tr("label.log_loading"); }));
}

// Holds a reader of a named pipe in its open until Release (or a generous deadline, so that a
// window that waits for the reader is found out instead of hanging the suite).
class PipeHold {
  public:
    explicit PipeHold(std::filesystem::path path) : path_(std::move(path)) {
        ok_ = mkfifo(path_.c_str(), 0600) == 0;
        if (ok_)
            opener_ = std::thread([this] { Run(); });
    }
    ~PipeHold() {
        Release();
        if (opener_.joinable())
            opener_.join();
    }
    bool Made() const { return ok_; }
    bool Released() const { return released_.load(); }
    void Release() {
        std::lock_guard<std::mutex> g(lock_);
        release_ = true;
        wake_.notify_all();
    }

  private:
    void Run() {
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait_for(g, std::chrono::seconds(30), [this] { return release_; });
        }
        released_ = true;
        // A writer's open lets the reader's open return; closed at once, the reader reads an
        // empty file. Retried while no reader has opened yet (ENXIO).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::filesystem::path path_;
    bool ok_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    bool release_ = false;
    std::atomic<bool> released_{false};
    std::thread opener_;
};

void PressLoadButton(MyFrame& f) {
    wxWindow* load = wxWindow::FindWindowByLabel(Tr("button.log_load"), Access::LogsPanel(f));
    ASSERT_NE(nullptr, load);
    wxCommandEvent press(wxEVT_BUTTON, load->GetId());
    press.SetEventObject(load);
    load->GetEventHandler()->ProcessEvent(press);
}

class LogsTabWindow : public ::testing::Test {
  protected:
    void TearDown() override {
        GetDiagLog().SetEnabled(false);
        RemoteLog.SetEnabled(false);
    }
};

TEST_F(LogsTabWindow, SettingShowsTheTabBeforeAboutAndHidingKeepsItsState) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxAuiNotebook* book = Access::MainNotebook(f);
    EXPECT_EQ(nullptr, Access::LogsPanel(f)) << "off by default: not even built";
    EXPECT_EQ(Tr("tab.about"), PageTitles(book).back());

    Tick(Access::Tab(f).macroEditorCheck, true);
    Tick(Access::Tab(f).logsTabCheck, true);
    std::vector<wxString> titles = PageTitles(book);
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ((std::vector<wxString>{"Macros", "Logs", Tr("tab.about")}),
              std::vector<wxString>(titles.end() - 3, titles.end()));
    {
        std::ifstream in(rig.Folder() / "settings.ini");
        const std::string ini((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(std::string::npos, ini.find("LogsTab=1")) << ini;
    }
    EXPECT_TRUE(MyFrame::ReadLogsTabSetting());

    // Hidden and shown again: the same page, with its loaded text and switch states.
    Tick(Access::RemoteLogCheck(f), true);
    Access::LogViewer(f)->ChangeValue("loaded text");
    wxPanel* page = Access::LogsPanel(f);
    Tick(Access::Tab(f).logsTabCheck, false);
    EXPECT_EQ(wxNOT_FOUND, book->GetPageIndex(page));
    EXPECT_FALSE(MyFrame::ReadLogsTabSetting());
    Tick(Access::Tab(f).logsTabCheck, true);
    EXPECT_EQ(page, Access::LogsPanel(f));
    EXPECT_EQ(book->GetPageIndex(Access::AboutPage(f)) - 1, book->GetPageIndex(page));
    EXPECT_EQ("loaded text", Access::LogViewer(f)->GetValue());
    EXPECT_TRUE(Access::RemoteLogCheck(f)->GetValue());
    EXPECT_TRUE(RemoteLog.IsEnabled());
}

// The optional tabs have one order, whichever was switched on first: Logs then Macros showed
// "Logs, Macros, About" until a restart showed "Macros, Logs, About".
TEST_F(LogsTabWindow, TheOptionalTabsKeepTheirOrderAcrossARestart) {
    std::vector<wxString> inSession;
    {
        WindowRig rig;
        MyFrame& f = rig.Frame();
        Tick(Access::Tab(f).logsTabCheck, true);
        Tick(Access::Tab(f).macroEditorCheck, true);
        const std::vector<wxString> titles = PageTitles(Access::MainNotebook(f));
        ASSERT_GE(titles.size(), 3u);
        inSession.assign(titles.end() - 3, titles.end());
    }
    EXPECT_EQ((std::vector<wxString>{"Macros", "Logs", Tr("tab.about")}), inSession);
    RigOptions options;
    options.extraSettings = "[UI]\nMacroEditor=1\nLogsTab=1";
    WindowRig restarted(options);
    const std::vector<wxString> titles = PageTitles(Access::MainNotebook(restarted.Frame()));
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(inSession, std::vector<wxString>(titles.end() - 3, titles.end()));
}

TEST_F(LogsTabWindow, SwitchesKeepTheSessionsLinesAndTheViewerShowsTheNewestOne) {
    RigOptions options;
    options.extraSettings = "[UI]\nLogsTab=1";
    WindowRig rig(options);
    MyFrame& f = rig.Frame();
    ASSERT_NE(nullptr, Access::LogsPanel(f)) << "the setting shows the tab from the start";
    EXPECT_FALSE(Access::DiagLogCheck(f)->GetValue());

    Tick(Access::DiagLogCheck(f), true);
    LogTagged("CONN", "first line of the session");
    Tick(Access::DiagLogCheck(f), false);
    Tick(Access::DiagLogCheck(f), true);
    // Written just before the load, still in the log's buffer.
    LogTagged("CONN", "written just before Load");
    PressLoad(rig);
    const wxString text = Access::LogViewer(f)->GetValue();
    EXPECT_NE(wxNOT_FOUND, text.Find("first line of the session")) << "re-tick keeps the file";
    EXPECT_NE(wxNOT_FOUND, text.Find("written just before Load")) << text;
    EXPECT_TRUE(Access::LogInfoLabel(f)->GetLabel().StartsWith("Quilm_DiagLog.txt -- "));
    EXPECT_TRUE(Access::LogInfoLabel(f)->GetLabel().EndsWith(" KB"));

    // The remote log never switched on: no file, the hint, an empty viewer.
    Access::LogChoice(f)->SetSelection(1);
    PressLoad(rig);
    EXPECT_TRUE(Access::LogViewer(f)->GetValue().empty());
    EXPECT_EQ("(does not exist yet: tick its checkbox and reproduce the problem)",
              Access::LogInfoLabel(f)->GetLabel());

    // A crash log over 2 MiB: its last part, labelled in MB.
    {
        std::ofstream out(rig.Folder() / "feed_crash.txt", std::ios::binary);
        out << "OLDEST" << std::string(2097152, 'x') << "\nNEWEST\n";
    }
    Access::LogChoice(f)->SetSelection(2);
    PressLoad(rig);
    const wxString crash = Access::LogViewer(f)->GetValue();
    EXPECT_EQ(wxNOT_FOUND, crash.Find("OLDEST"));
    EXPECT_TRUE(crash.EndsWith("NEWEST\n"));
    EXPECT_EQ("feed_crash.txt -- 2.0 MB, showing the last part (~2 MB)",
              Access::LogInfoLabel(f)->GetLabel());
    Access::MainNotebook(f)->SetSelection(
        static_cast<size_t>(Access::MainNotebook(f)->GetPageIndex(Access::LogsPanel(f))));
    rig.KeepScreenshot("logs-tab");
}

// A 2 MiB log of one single line: "Load" returns at once, the window goes on with its events
// while the file is read, and the text shows when it is ready, broken into lines the viewer can
// lay out. Regression: the read and the layout held the window for 3.4 s.
TEST_F(LogsTabWindow, AHugeSingleLineLogLoadsWithoutHoldingTheWindow) {
    RigOptions options;
    options.extraSettings = "[UI]\nLogsTab=1";
    WindowRig rig(options);
    MyFrame& f = rig.Frame();
    {
        std::ofstream out(rig.Folder() / "feed_crash.txt", std::ios::binary);
        out << std::string(2097152 - 6, 'x') << "NEWEST";
    }
    Access::LogChoice(f)->SetSelection(2);
    PressLoadButton(f);
    // The handler has returned: nothing was read on the window's thread.
    EXPECT_EQ(Access::LogInfoLabel(f)->GetLabel(), Tr("label.log_loading"));
    EXPECT_TRUE(Access::LogViewer(f)->IsEmpty());
    bool queuedRan = false;
    f.CallAfter([&] { queuedRan = true; });
    ASSERT_TRUE(rig.PumpUntil([&] { return Access::LogInfoLabel(f)->GetLabel().EndsWith(" KB"); }));
    EXPECT_TRUE(queuedRan) << "the window's own events went on";
    EXPECT_EQ("feed_crash.txt -- 2048.0 KB", Access::LogInfoLabel(f)->GetLabel());
    const wxString text = Access::LogViewer(f)->GetValue();
    EXPECT_TRUE(text.EndsWith("NEWEST")) << text.Right(20);
    EXPECT_EQ(text.Length(), 2097152u + 2097152u / kLogViewerMaxLine - 1)
        << "every byte, broken after each full 4096";
    Access::MainNotebook(f)->SetSelection(
        static_cast<size_t>(Access::MainNotebook(f)->GetPageIndex(Access::LogsPanel(f))));
    rig.KeepScreenshot("logs-tab-huge-line");
}

// A Load press while the previous read still runs: the window does not wait for that read, the
// newest load is the one shown, and the earlier read's late result is dropped. Regression: the
// press joined the earlier reader on the window's thread.
TEST_F(LogsTabWindow, ALoadDuringASlowReadNeitherWaitsNorShowsTheOlderFile) {
    RigOptions options;
    options.extraSettings = "[UI]\nLogsTab=1";
    WindowRig rig(options);
    MyFrame& f = rig.Frame();
    Tick(Access::DiagLogCheck(f), true);
    LogTagged("CONN", "the newest load's line");
    PipeHold crashLog(rig.Folder() / "feed_crash.txt");
    ASSERT_TRUE(crashLog.Made());

    Access::LogChoice(f)->SetSelection(2);
    PressLoadButton(f);  // its reader waits in the pipe's open
    Access::LogChoice(f)->SetSelection(0);
    PressLoadButton(f);
    EXPECT_FALSE(crashLog.Released()) << "the second press waited for the first read";
    wxStaticText* info = Access::LogInfoLabel(f);
    ASSERT_TRUE(rig.PumpUntil([&] { return info->GetLabel().StartsWith("Quilm_DiagLog.txt"); }))
        << info->GetLabel();
    EXPECT_EQ(1u, Access::LogReadersRunning(f)) << "the pipe's reader is still held";

    crashLog.Release();
    ASSERT_TRUE(rig.PumpUntil([&] { return Access::LogReadersRunning(f) == 0; }));
    EXPECT_TRUE(info->GetLabel().StartsWith("Quilm_DiagLog.txt -- ")) << info->GetLabel();
    EXPECT_NE(wxNOT_FOUND, Access::LogViewer(f)->GetValue().Find("the newest load's line"));
    Access::MainNotebook(f)->SetSelection(
        static_cast<size_t>(Access::MainNotebook(f)->GetPageIndex(Access::LogsPanel(f))));
    rig.KeepScreenshot("logs-tab-load-during-read");
}

// The web view is switched off here (QUILM_NO_WEBVIEW): its engine's processes are not what this
// checks. The page chosen at each selection is.
TEST(AboutPageWindow, CreatedOnFirstShowInTheUsersLanguage) {
    setenv("QUILM_NO_WEBVIEW", "1", 1);
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxAuiNotebook* book = Access::MainNotebook(f);
    EXPECT_EQ(nullptr, Access::AboutFallback(f)) << "nothing inside before the first show";
    const int about = book->GetPageIndex(Access::AboutPage(f));
    ASSERT_NE(wxNOT_FOUND, about);

    book->SetSelection(static_cast<size_t>(about));
    ASSERT_NE(nullptr, Access::AboutFallback(f));
    EXPECT_EQ(nullptr, Access::AboutView(f));
    // Left out on purpose, and the page says so (it read "could not be created").
    EXPECT_EQ(Tr("about.web_view_switched_off"), Access::AboutFallback(f)->GetLabel());
    EXPECT_TRUE(Access::AboutPageShown(f).StartsWith("file:"));
    EXPECT_TRUE(Access::AboutPageShown(f).EndsWith("/about_en.html"));
    rig.KeepScreenshot("about-fallback");

    // The language index changes at once (the settings tab's choice); the next selection shows
    // that language's page.
    book->SetSelection(0);
    const int former = languageIndex;
    languageIndex = 2;
    book->SetSelection(static_cast<size_t>(about));
    languageIndex = former;
    EXPECT_TRUE(Access::AboutPageShown(f).EndsWith("/about_fr.html"));
    unsetenv("QUILM_NO_WEBVIEW");
}

TEST(AboutPageWindow, WebViewShowsTheResourcesPageAndGoesNowhereElse) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxAuiNotebook* book = Access::MainNotebook(f);
    EXPECT_EQ(nullptr, Access::AboutView(f)) << "created at the first show, not before";
    book->SetSelection(static_cast<size_t>(book->GetPageIndex(Access::AboutPage(f))));
    wxWebView* view = Access::AboutView(f);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(rig.PumpUntil([&] {
        return view->GetCurrentURL().EndsWith("/about_en.html") && !view->IsBusy();
    })) << view->GetCurrentURL();
    rig.KeepScreenshot("about-webview");
    // A link out of the resources is refused: the page stays.
    view->RunScript("var a = document.createElement('a'); a.href = 'http://example.invalid/x';"
                    "document.body.appendChild(a); a.click();");
    // The refusal is answered by the page coming back; it never shows the other address.
    const wxString shown = Access::AboutPageShown(f);
    bool elsewhere = false;
    EXPECT_TRUE(rig.PumpUntil([&] {
        elsewhere = elsewhere || view->GetCurrentURL().Contains("example.invalid");
        wxString title;
        return view->GetCurrentURL() == shown && !view->IsBusy() &&
               view->RunScript("document.title", &title) && title == "About Quilm";
    })) << view->GetCurrentURL();
    EXPECT_FALSE(elsewhere);
}

}  // namespace
