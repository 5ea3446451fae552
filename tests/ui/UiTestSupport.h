#pragma once
// Shared pieces of the control tests: a shown frame with a panel to put controls on, synthetic
// mouse and key events delivered to a control's own handler, a log of the command events that
// reach the panel, and a counter of repaint requests.

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include "gcode/GcodeParser.h"

struct LoggedEvent {
    wxEventType type;
    int id;
    wxObject* object;
    int intValue;
    wxString text;
};

// Records every command event of the given types that reaches `window` (after propagation),
// from construction until destruction.
class CommandLog {
  public:
    CommandLog(wxWindow* window, std::initializer_list<wxEventType> types)
        : window(window), types(types) {
        for (const wxEventType type : types)
            window->Bind(wxEventTypeTag<wxCommandEvent>(type), &CommandLog::OnEvent, this);
    }
    ~CommandLog() {
        for (const wxEventType type : types)
            window->Unbind(wxEventTypeTag<wxCommandEvent>(type), &CommandLog::OnEvent, this);
    }
    std::vector<LoggedEvent> events;

  private:
    void OnEvent(wxCommandEvent& event) {
        events.push_back({event.GetEventType(), event.GetId(), event.GetEventObject(),
                          event.GetInt(), event.GetString()});
        event.Skip();
    }
    wxWindow* window;
    std::vector<wxEventType> types;
};

class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(20, 20), wxSize(640, 480));
        panel = new wxPanel(frame, wxID_ANY);
        panel->SetBackgroundColour(wxColour(226, 234, 247));
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessIdle();  // deletes the destroyed frame
    }

    static void SendMouse(wxWindow* window, wxEventType type, int x, int y,
                          bool leftDown = false) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftDown;
        event.SetEventObject(window);
        event.SetId(window->GetId());
        window->GetEventHandler()->ProcessEvent(event);
    }

    static void SendKey(wxWindow* window, int keyCode) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = keyCode;
        event.SetEventObject(window);
        event.SetId(window->GetId());
        window->GetEventHandler()->ProcessEvent(event);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

// A control that counts its repaint requests.
template <typename Base>
class RefreshCounting : public Base {
  public:
    using Base::Base;
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override {
        ++refreshes;
        Base::Refresh(eraseBackground, rect);
    }
    int refreshes = 0;
};

// Asks `window` to repaint and lets the toolkit run (its paint handlers included) until `done`
// holds; false when it never did within a generous time. GTK paints from its frame clock, so a
// repaint arrives on a later turn of the event loop, not inside Refresh or Update.
template <typename Done>
bool RepaintUntil(wxWindow* window, Done done) {
    window->Refresh();
    window->Update();
    for (int turn = 0; turn < 500 && !done(); ++turn) {
        wxTheApp->Yield(true);
        if (!done())
            wxMilliSleep(10);
    }
    return done();
}

// Renders a control into a bitmap of its client size with its own Render; the picture.
template <typename Control>
wxImage RenderToImage(Control* control) {
    const wxSize size = control->GetClientSize();
    wxBitmap bitmap(std::max(1, size.x), std::max(1, size.y), 24);
    {
        wxMemoryDC dc(bitmap);
        control->Render(dc);
    }
    return bitmap.ConvertToImage();
}

// The number of different colours in a picture (1: nothing but the cleared background).
inline size_t ColourCount(const wxImage& image) {
    std::set<unsigned long> colours;
    const unsigned char* p = image.GetData();
    for (int i = 0, n = image.GetWidth() * image.GetHeight(); i < n; ++i, p += 3)
        colours.insert((unsigned long)p[0] << 16 | p[1] << 8 | p[2]);
    return colours.size();
}

inline bool SamePicture(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// True when the picture holds the colour somewhere.
inline bool HasColour(const wxImage& image, const wxColour& colour) {
    const unsigned char* p = image.GetData();
    for (int i = 0, n = image.GetWidth() * image.GetHeight(); i < n; ++i, p += 3)
        if (p[0] == colour.Red() && p[1] == colour.Green() && p[2] == colour.Blue())
            return true;
    return false;
}

// The program lines of `text` (one line per line), shared as the window shares the loaded ones.
inline std::shared_ptr<const std::vector<ProgramLine>> ProgramListOf(const std::string& text) {
    GcodeParser parser;
    parser.SetMachineFeedInForce(true);  // the lists here are fixtures; a G1 without F is fine
    return std::make_shared<const std::vector<ProgramLine>>(parser.ParseText(text));
}
