#pragma once
// The main window. It owns the machine runtime, the controls, the timers and the threads; logic
// that needs no control lives in GUI-free classes it owns and forwards to.

#include <wx/frame.h>

class MyFrame : public wxFrame {
public:
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyFrame() override;
};
