#pragma once
// The main window. It owns the machine runtime, the controls, the timers and the threads; logic
// that needs no control lives in GUI-free classes it owns and forwards to.

#include <wx/frame.h>

class MyFrame : public wxFrame {
  public:
    // `pos` and `size` are the geometry the window takes when it is restored: the constructor
    // maximises it.
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyFrame() override;

    // A later start of the application asked for this window: restore it when minimised, bring
    // it to the front, and ask for the user's attention when it did not become active.
    void BringToFrontForHandOver();
};
