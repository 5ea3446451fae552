#include "ui/MyFrame.h"

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size) {
    Maximize(true);
}

MyFrame::~MyFrame() = default;

void MyFrame::BringToFrontForHandOver() {
    if (IsIconized())
        Iconize(false);
    Show(true);
    Raise();
    if (!IsActive())
        RequestUserAttention();
}
