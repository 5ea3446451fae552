// The real-window test rig (see WindowRig.h).

#include "app/WindowRig.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "boardsim/SimSession.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"
#include "ui/AppTitle.h"
#include "ui/MessageBox.h"
#include "ui/MyFrameViews.h"

namespace fs = std::filesystem;

// Reaches the preview's host through the frame's views; PreviewPosition below reads the crosshair
// position from it.
IToolpathPreviewHost& MyFrameTestAccess::PreviewHost(MyFrame& f) { return f.views->previewHost; }

// The operator warnings (wxLogWarning and worse) collected instead of shown in a dialog.
class WindowRig::WarningLog : public wxLog {
  public:
    // Holds a reference to the rig's own `warnings` vector, so the log must be removed before the
    // rig's members go; the destructor does that.
    explicit WarningLog(std::vector<wxString>& into) : into_(into) {}

  protected:
    // wxLog levels grow less severe as they rise (fatal error, error, warning, then message and
    // below), so this keeps warnings and errors and drops everything else without showing it.
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        if (level <= wxLOG_Warning)
            into_.push_back(text);
    }

  private:
    std::vector<wxString>& into_;
};

// The simulator starts first because its address and port go into settings.ini, and the folder,
// event loop, log and box responder all exist before the frame is built, which reads them. Setup
// failures are recorded with ADD_FAILURE and construction carries on.
WindowRig::WindowRig(RigOptions options) : sim_(options.sim) {
    if (std::getenv("DISPLAY") == nullptr)
        ADD_FAILURE() << "a window test: run it under Xvfb (xvfb-run)";

    auto session = std::make_unique<boardsim::SimSession>();
    // The raw pointer is taken before ownership moves into sim_, which keeps the session alive for
    // the rig's life.
    session_ = session.get();
    sim_.SetSessionSide(std::move(session));
    std::string error;
    if (!sim_.Start(&error))
        ADD_FAILURE() << "the simulator did not start: " << error;

    // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of the
    // string is passed.
    std::string tmpl = (fs::temp_directory_path() / "quilm-window-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        ADD_FAILURE() << "no private working folder";
    folder_ = tmpl;
    {
        // The inner scope closes the stream, so the file is complete on disk before the frame
        // opens it.
        std::ofstream ini(folder_ / "settings.ini");
        ini << "[Connectivity]\nIP=" << sim_.Address() << "\nPort=" << sim_.Port() << "\n"
            << options.extraSettings << "\n";
    }
    // Written after the rig's settings.ini, so a file named settings.ini here overwrites it.
    for (const auto& [name, bytes] : options.files)
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    // The language files, found in the working folder's "resources" as the installed program
    // finds them beside itself.
    std::error_code linkError;
    if (options.languageFiles) {
        fs::create_directory_symlink(fs::path(QUILM_SOURCE_DIR) / "resources",
                                     folder_ / "resources", linkError);
    }
    // linkError stays clear when no link is asked for, so only a failed link reports.
    if (linkError)
        ADD_FAILURE() << "no resources in the working folder: " << linkError.message();
    // The former folder is restored in the destructor; the window runs with the private folder as
    // its working directory.
    formerFolder_ = fs::current_path();
    fs::current_path(folder_);

    loop_ = std::make_unique<wxGUIEventLoop>();
    formerLoop_ = wxEventLoopBase::GetActive();
    // PumpUntil drives this loop directly; the former active loop comes back in the destructor.
    wxEventLoopBase::SetActive(loop_.get());

    // SetActiveTarget hands back the previous target; the new WarningLog is owned by wxLog until
    // the destructor swaps it out and deletes it.
    formerLog_ = wxLog::SetActiveTarget(new WarningLog(warnings));
    // For a box offering Yes or No (for example wxYES_NO) the answer is wxYES; for a plain wxOK
    // box it is wxOK.
    answer = [](const wxString&, long style) {
        return (style & (wxYES | wxNO)) != 0 ? wxYES : wxOK;
    };
    if (options.answer)
        answer = options.answer;
    // The responder reads the `answer` member at each box, so a test may replace `answer` at any
    // time after construction.
    SetMessageBoxResponder([this](const wxString& text, long style) {
        asked.push_back(text);
        return answer(text, style);
    });

    // frame_ is a weak reference: it turns null when the window is destroyed, which CloseWindow
    // waits for.
    frame_ = new MyFrame(wxString::FromUTF8(kAppTitle), wxPoint(200, 40), wxSize(1280, 800));
    frame_->Show(true);
    PumpUntil([this] { return frame_->IsShownOnScreen(); }, std::chrono::seconds(20));
    PumpFor(std::chrono::milliseconds(200));  // the first layout and paint
    if (options.connect && !Connect())
        ADD_FAILURE() << "the window did not connect to the simulator";
}

WindowRig::~WindowRig() {
    // Closed first, while the loop, log and responder are still in place; the responder is then
    // cleared because its lambda captures this rig.
    CloseWindow(true);
    SetMessageBoxResponder({});
    delete wxLog::SetActiveTarget(formerLog_);
    wxEventLoopBase::SetActive(formerLoop_);
    loop_.reset();
    sim_.Stop();
    std::error_code ec;
    // The error-code overloads keep the destructor from throwing when the folder cannot be
    // restored or removed.
    fs::current_path(formerFolder_, ec);
    fs::remove_all(folder_, ec);
}

bool WindowRig::CloseWindow(bool force) {
    if (frame_ == nullptr)
        return true;
    frame_->Close(force);
    // A close that went through destroys the window at the next idle time.
    return PumpUntil([this] { return frame_ == nullptr; }, std::chrono::seconds(force ? 60 : 2));
}

std::vector<uint8_t> WindowRig::ReceivedTypes() const {
    std::vector<uint8_t> types;
    for (const boardsim::ReceivedPacket& p : sim_.ReceivedLog())
        types.push_back(p.type);
    return types;
}

// A pixel counts when each channel is within `tolerance`, inclusive: with colour (255, 0, 0) and
// tolerance 8, (247, 8, 0) counts and (246, 0, 0) does not.
int WindowRig::CountPixels(const wxImage& image, const wxColour& colour, int tolerance) {
    if (!image.IsOk())
        return 0;
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
                std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
                std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

void WindowRig::PreviewPosition(double& x, double& y) {
    MyFrameTestAccess::PreviewHost(*frame_).PreviewMachinePosition(x, y);
}

// Each round drains the native queue, then the queued wx events, then idle handling (where
// deferred window destruction happens), and only then checks `done`, so the condition is checked
// once even with a zero deadline.
bool WindowRig::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        while (loop_->Pending())
            loop_->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        if (done())
            return true;
        if (Clock::now() >= until)
            return false;
        // Waiting for the next event; the condition above is the check.
        loop_->DispatchTimeout(5);
    }
}

void WindowRig::PumpFor(std::chrono::milliseconds time) {
    const auto until = Clock::now() + time;
    // The deadline is a second longer than `time`, so the clock condition ends the pumping, not
    // the deadline.
    PumpUntil([&] { return Clock::now() >= until; }, time + std::chrono::seconds(1));
}

bool WindowRig::Connect() {
    Click(MyFrameTestAccess::ConnectButton(*frame_));
    // Uses the default 60 s deadline; the board must have received more than two datagrams besides
    // the window's connected flag.
    return PumpUntil([this] {
        return frame_->Runtime().connected.load() != 0 && sim_.State().received > 2;
    });
}

bool WindowRig::LoadProgram(const std::string& text, const std::string& name) {
    const fs::path path = folder_ / name;
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // As the load button does: on the load's worker, installed once it is ready.
    int installed = -1;
    MyFrameTestAccess::Program(*frame_).StartLoad(wxString::FromUTF8(path.string()),
                                                 [&installed](bool ok) { installed = ok; });
    if (!PumpUntil([&installed] { return installed >= 0; }) || installed == 0)
        return false;
    GcodeListBox* list = MyFrameTestAccess::GcodeList(*frame_);
    if (!PumpUntil([list] { return list->GetItemCount() > 0; }))
        return false;
    // The preview's picture of the new program comes from its render worker: a screenshot or a
    // look at the canvas after the load sees it.
    ToolpathPreview* preview = MyFrameTestAccess::PreviewCanvas(*frame_);
    // A hidden preview renders nothing, so there is no picture to wait for.
    if (preview == nullptr || !preview->IsShownOnScreen())
        return true;
    preview->Refresh(false);
    return PumpUntil([preview] { return preview->PictureCurrent(); });
}

void WindowRig::Click(wxWindow* control) {
    ASSERT_NE(nullptr, control);
    if (control == MyFrameTestAccess::RunButton(*frame_)) {
        ASSERT_TRUE(PumpUntil([this] { return !MyFrameTestAccess::RunButtonHeld(*frame_); }));
    }
    wxCommandEvent press(wxEVT_BUTTON, control->GetId());
    press.SetEventObject(control);
    // Handled synchronously; the short pump then lets follow-up events queued by the handler run.
    control->GetEventHandler()->ProcessEvent(press);
    PumpFor(std::chrono::milliseconds(20));
}

void WindowRig::MouseClick(wxWindow* control) {
    ASSERT_NE(nullptr, control);
    const wxRect rect = control->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
    PumpFor(std::chrono::milliseconds(50));
    // The pause after the move lets the window see the pointer arrive before the press.
    sim.MouseClick();
    PumpFor(std::chrono::milliseconds(100));
}

void WindowRig::Type(wxTextCtrl* field, const wxString& text, bool enter) {
    ASSERT_NE(nullptr, field);
    field->SetValue(text);  // sends wxEVT_TEXT as typing does
    if (enter) {
        wxCommandEvent event(wxEVT_TEXT_ENTER, field->GetId());
        event.SetEventObject(field);
        event.SetString(field->GetValue());
        field->GetEventHandler()->ProcessEvent(event);
    }
    PumpFor(std::chrono::milliseconds(20));
}

void WindowRig::TypeKeys(wxWindow* control, const std::vector<int>& keyCodes) {
    ASSERT_NE(nullptr, control);
    // Raised so the X server delivers the simulated keys to this window rather than another
    // test's.
    frame_->Raise();
    control->SetFocus();
    PumpUntil([control] { return wxWindow::FindFocus() == control; }, std::chrono::seconds(10));
    wxUIActionSimulator sim;
    for (int key : keyCodes) {
        sim.Char(key);
        PumpFor(std::chrono::milliseconds(30));
    }
}

std::array<double, 4> WindowRig::SimPosition() const {
    const boardsim::BoardState s = sim_.State();
    return {s.positionMm[0], s.positionMm[1], s.positionMm[2], s.positionMm[3]};
}

bool WindowRig::SimIdle() const {
    const boardsim::BoardState s = sim_.State();
    // Idle needs both the idle flag set and the motion-active flag clear.
    return (s.status.flags & kFlagIdle) != 0 && (s.status.flags & kFlagMotionActive) == 0;
}

bool WindowRig::Screenshot(const std::string& path) {
    PumpFor(std::chrono::milliseconds(100));  // the last repaints reach the screen
    std::error_code ec;
    // Any older file is removed first, so an existing one cannot pass for a new screenshot.
    fs::remove(path, ec);
    const std::string command = "import -window root '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 && fs::exists(path);
}

bool WindowRig::KeepScreenshot(const std::string& name) {
    const char* dir = std::getenv("QUILM_SCREENSHOT_DIR");
    // Unset or empty means no screenshot, which still counts as success.
    if (dir == nullptr || *dir == 0)
        return true;
    return Screenshot((fs::path(dir) / (name + ".png")).string());
}

bool WindowRig::ProgramCompleteBanner(const wxString& label) {
    const wxString format = Tr("banner.program_complete_in");
    // Compares against the translated format's text before its first '%': for a format "Done in %d
    // s", "Done in 12 s" matches, while "Done in " alone or "Done in 12 min" does not.
    const wxString before = format.BeforeFirst('%');
    return !before.empty() && label.StartsWith(before) && label.length() > before.length() &&
           label.EndsWith(" s");
}
