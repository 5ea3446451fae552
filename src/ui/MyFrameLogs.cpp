// The Logs tab (the two optional logs switched for this session, and a viewer for the three log
// files) and the About page (a web view showing the page of the user's language, created the
// first time the page is shown).
//
// The About page's web view is left out, and a plain text shown instead, when the environment
// variable QUILM_NO_WEBVIEW is set to anything but "0" or an empty text: the web engine runs its
// own processes, which some headless test machines cannot start.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <cstdlib>
#include <cstring>

#include "core/LogFile.h"
#include "core/LogTail.h"
#include "core/SettingsFiles.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "ui/MyFrame.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/RoundedCard.h"
#include "ui/controls/RoundedStaticBox.h"
#include "ui/controls/TabColorTag.h"
#include "ui/controls/ThemePalette.h"

namespace {

constexpr const char* kLogsTabKey = "/UI/LogsTab";

// The viewer's files, in the order of its choice.
const char* const kLogViewerFiles[] = {"Quilm_DiagLog.txt", "Quilm_MandoLog.txt", "feed_crash.txt"};

bool WebViewSwitchedOff() {
    const char* value = std::getenv("QUILM_NO_WEBVIEW");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// The About page stays on what it loads from the resources folder: a link elsewhere would leave
// the operator in a browser without a way back.
bool AboutNavigationAllowed(const wxString& url) {
    return url.StartsWith("file:") || url.StartsWith("about:");
}

}  // namespace

bool MyFrame::ReadLogsTabSetting() { return ReadSettingsSwitch(kLogsTabKey); }

bool MyFrame::AddTabPage(wxWindow* page, const wxString& title) {
    if (mainNotebook == nullptr || page == nullptr)
        return false;
    const int about = aboutPage != nullptr ? mainNotebook->GetPageIndex(aboutPage) : wxNOT_FOUND;
    if (about != wxNOT_FOUND)
        return mainNotebook->InsertPage(static_cast<size_t>(about), page, title, false);
    return mainNotebook->AddPage(page, title, false);
}

void MyFrame::ShowLogsTab(bool show) {
    if (show && logsPanel == nullptr) {
        BuildLogsTab();
        return;
    }
    if (logsPanel == nullptr || mainNotebook == nullptr)
        return;
    const int index = mainNotebook->GetPageIndex(logsPanel);
    if (show && index == wxNOT_FOUND) {
        AddTabPage(logsPanel, Tr("tab.logs"));
    } else if (!show && index != wxNOT_FOUND) {
        mainNotebook->RemovePage(static_cast<size_t>(index));
        logsPanel->Hide();  // out of the notebook, it would otherwise stay drawn over the pages
    }
}

void MyFrame::OnLogsTabCheck(wxCommandEvent& event) {
    const bool on = event.IsChecked();
    ShowLogsTab(on);
    WriteSettingsSwitch(kLogsTabKey, on);
}

void MyFrame::BuildLogsTab() {
    logsPanel = new wxPanel(mainNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    logsPanel->SetBackgroundColour(ThemePalette::TabPanelBackground);
    logsPanel->SetMinSize(wxSize(320, 300));  // the viewer scrolls: the tab never widens the window
    AttachTabColorTag(logsPanel);
    auto* card =
        new RoundedCard(logsPanel, ThemePalette::OuterBackground, ThemePalette::Border, 10, 1);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);

    RoundedStaticBox* logsBox = MakeRoundedStaticBox(card, Tr("label.logs_box"));
    auto* logsSizer = new RoundedStaticBoxSizer(logsBox, wxVERTICAL);
    auto* switches = new wxBoxSizer(wxHORIZONTAL);
    diagLogCheck = new wxCheckBox(logsBox, wxID_ANY, Tr("label.log_session"), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "check");
    diagLogCheck->SetValue(GetDiagLog().IsEnabled());
    diagLogCheck->SetToolTip(Tr("tooltip.log_session"));
    remoteLogCheck = new wxCheckBox(logsBox, wxID_ANY, Tr("label.log_remote"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "check");
    remoteLogCheck->SetValue(RemoteLog.IsEnabled());
    remoteLogCheck->SetToolTip(Tr("tooltip.log_remote"));
    switches->Add(diagLogCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    switches->Add(remoteLogCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    logsSizer->Add(switches, 0, wxEXPAND);
    cardBox->Add(logsSizer, 0, wxEXPAND | wxALL, 5);

    RoundedStaticBox* viewerBox = MakeRoundedStaticBox(card, Tr("label.log_viewer"));
    auto* viewerSizer = new RoundedStaticBoxSizer(viewerBox, wxVERTICAL);
    auto* chooser = new wxBoxSizer(wxHORIZONTAL);
    const wxString items[] = {Tr("choice.log_session"), Tr("choice.log_remote"),
                              Tr("choice.log_feed_crash")};
    logChoice = new wxChoice(viewerBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, items, 0,
                             wxDefaultValidator, "choice");
    logChoice->SetSelection(0);
    auto* loadButton = new FlatButton(viewerBox, wxID_ANY, Tr("button.log_load"));
    loadButton->SetBackgroundColour(ThemePalette::Accent);
    loadButton->SetForegroundColour(*wxWHITE);
    chooser->Add(logChoice, 1, wxALIGN_CENTER_VERTICAL | wxALL, 6);  // the proportion widens it
    chooser->Add(loadButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    viewerSizer->Add(chooser, 0, wxEXPAND);
    logInfoLabel = new wxStaticText(viewerBox, wxID_ANY, wxString(), wxDefaultPosition,
                                    wxDefaultSize, 0, "staticText");
    logInfoLabel->SetForegroundColour(wxColour(90, 100, 115));
    viewerSizer->Add(logInfoLabel, 0, wxLEFT | wxBOTTOM, 8);
    auto* viewerCard = new RoundedCard(viewerBox, ThemePalette::White, ThemePalette::Border, 8, 1);
    logViewer = new wxTextCtrl(viewerCard, wxID_ANY, wxString(), wxDefaultPosition,
                               wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL |
                                   wxBORDER_NONE,
                               wxDefaultValidator, "text");
    wxFont fixed = logViewer->GetFont();
    fixed.SetFamily(wxFONTFAMILY_TELETYPE);
    logViewer->SetFont(fixed);
    logViewer->SetBackgroundColour(*wxWHITE);
    auto* viewerCardBox = new wxBoxSizer(wxVERTICAL);
    viewerCardBox->Add(logViewer, 1, wxEXPAND | wxALL, 3);
    viewerCard->SetSizer(viewerCardBox);
    viewerSizer->Add(viewerCard, 1, wxEXPAND | wxALL, 6);
    cardBox->Add(viewerSizer, 1, wxEXPAND | wxALL, 5);

    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(cardBox, 1, wxEXPAND | wxALL, 8);
    card->SetSizer(inner);
    auto* pageBox = new wxBoxSizer(wxVERTICAL);
    pageBox->Add(card, 1, wxEXPAND | wxALL, 8);
    logsPanel->SetSizer(pageBox);

    diagLogCheck->Bind(wxEVT_CHECKBOX,
                       [](wxCommandEvent& event) { GetDiagLog().SetEnabled(event.IsChecked()); });
    remoteLogCheck->Bind(wxEVT_CHECKBOX,
                         [](wxCommandEvent& event) { RemoteLog.SetEnabled(event.IsChecked()); });
    loadButton->Bind(wxEVT_BUTTON, &MyFrame::LoadLogIntoViewer, this);
    AddTabPage(logsPanel, Tr("tab.logs"));
}

void MyFrame::LoadLogIntoViewer(wxCommandEvent&) {
    if (logChoice == nullptr || logViewer == nullptr)
        return;
    const int item = logChoice->GetSelection();
    if (item < 0 || item >= static_cast<int>(std::size(kLogViewerFiles)))
        return;
    const char* path = kLogViewerFiles[item];
    // What the logs hold in their buffers is part of the file the operator asked to see.
    for (LogFile* log : {&GetDiagLog(), &RemoteLog, &FeedCrashLog}) {
        if (log->Path() == path)
            log->Flush();
    }
    // The read and the decoding run on a thread of their own: a log of megabytes must not
    // hold the status ticks, the banner and the keys. Only the newest load is shown; a press
    // while an earlier read runs leaves that read to finish on its own.
    logInfoLabel->SetLabel(Tr("label.log_loading"));
    const unsigned generation = ++logLoadGeneration;
    std::thread reader([this, generation, file = std::string(path)] {
        LogTail tail = ReadLogTail(file);
        wxString text;
        if (generation == logLoadGeneration.load())  // else replaced: its text is never shown
            text = LogViewerText(tail.bytes);
        tail.bytes.clear();
        CallAfter([this, generation, file, tail = std::move(tail), text = std::move(text)] {
            ShowLoadedLog(generation, wxString(file), tail, text);
        });
    });
    logReaders.emplace(generation, std::move(reader));
}

void MyFrame::ShowLoadedLog(unsigned generation, const wxString& path, const LogTail& tail,
                            const wxString& text) {
    if (const auto reader = logReaders.find(generation); reader != logReaders.end()) {
        reader->second.join();  // it queued this call as its last step
        logReaders.erase(reader);
    }
    if (generation != logLoadGeneration.load() || logViewer == nullptr)
        return;
    if (!tail.found) {
        logViewer->Clear();
        logInfoLabel->SetLabel(Tr("label.log_missing"));
        return;
    }
    logViewer->ChangeValue(text);
    logViewer->SetInsertionPointEnd();
    logViewer->ShowPosition(logViewer->GetLastPosition());
    logInfoLabel->SetLabel(tail.cut
                               ? TrFormat("label.log_info_cut", path, tail.size / 1048576.0)
                               : TrFormat("label.log_info", path, tail.size / 1024.0));
}

void MyFrame::JoinLogReaders() {
    for (auto& [generation, reader] : logReaders)
        reader.join();
    logReaders.clear();
}

void MyFrame::BuildAboutPage() {
    aboutPage = new wxPanel(mainNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL, "about");
    aboutPage->SetBackgroundColour(wxColour(214, 220, 228));
    aboutPage->SetSizer(new wxBoxSizer(wxVERTICAL));
    mainNotebook->AddPage(aboutPage, Tr("tab.about"), false);
    mainNotebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &MyFrame::LoadAboutPage, this);
}

void MyFrame::CreateAboutView() {
    if (aboutView != nullptr || aboutFallback != nullptr || aboutPage == nullptr)
        return;
    wxSizer* box = aboutPage->GetSizer();
    if (!WebViewSwitchedOff())
        aboutView = wxWebView::New(aboutPage, wxID_ANY, "about:blank", wxDefaultPosition,
                                   wxDefaultSize, wxWebViewBackendDefault, 0, "wxWebView");
    if (aboutView != nullptr) {
        aboutView->SetPage(Tr("about.placeholder_html"), wxString());
        aboutView->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
            if (AboutNavigationAllowed(event.GetURL()))
                return;
            event.Veto();
            // The engine leaves an empty page behind a refused navigation: the About page
            // comes back once the refusal is done.
            CallAfter([this] {
                if (aboutView != nullptr && !aboutPageShown.empty() &&
                    aboutView->GetCurrentURL() != aboutPageShown)
                    aboutView->LoadURL(aboutPageShown);
            });
        });
        aboutView->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent&) {});
        box->Add(aboutView, 1, wxEXPAND | wxALL, 10);
    } else {
        // Left out on purpose (QUILM_NO_WEBVIEW) is not a failure, and the page says which.
        aboutFallback = new wxStaticText(aboutPage, wxID_ANY,
                                         Tr(WebViewSwitchedOff() ? "about.web_view_switched_off"
                                                                 : "about.browser_create_failed"),
                                         wxDefaultPosition, wxDefaultSize, 0, "staticText");
        box->Add(aboutFallback, 0, wxALL, 20);
    }
    aboutPage->Layout();
}

void MyFrame::LoadAboutPage(wxAuiNotebookEvent& event) {
    event.Skip();
    const int selection = event.GetSelection();
    if (selection < 0 || aboutPage == nullptr ||
        mainNotebook->GetPage(static_cast<size_t>(selection)) != aboutPage)
        return;
    CreateAboutView();
    const wxString path = AboutPagePath(languageIndex);
    aboutPageShown = path.empty() ? wxString() : wxFileName::FileNameToURL(wxFileName(path));
    if (aboutView == nullptr)
        return;
    if (path.empty())
        aboutView->SetPage(Tr("about.load_failed_html"), wxString());
    else
        aboutView->LoadURL(aboutPageShown);
}
