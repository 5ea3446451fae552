#pragma once
// Shared pieces of the control tests: a shown frame with a panel to put controls on, synthetic
// mouse and key events delivered to a control's own handler, a log of the command events that
// reach the panel, and a counter of repaint requests.

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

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

// Renders a control into a bitmap of its client size with its own Render.
template <typename Control>
void RenderToBitmap(Control* control) {
    const wxSize size = control->GetClientSize();
    wxBitmap bitmap(std::max(1, size.x), std::max(1, size.y), 24);
    wxMemoryDC dc(bitmap);
    control->Render(dc);
}
