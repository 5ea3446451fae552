// The main window's handlers of the jog and I/O panel and of the keys: they forward to the jog
// core and the key actions (ui/JogInputs.h). Everything here runs on the UI thread.

#include "ui/JogInputs.h"
#include "input/KeyCodes.h"
#include "ui/MyFrame.h"
#include "ui/controls/JogButton.h"

void MyFrame::StartRawInput() {
    jogInputs = std::make_unique<JogInputs>(*this);
    jogInputs->Start();
}

void MyFrame::StopRawInput() {
    if (jogInputs)
        jogInputs->Stop();
}

void MyFrame::OnRemoteKeyDown(int rawCode, const wxString& device, KeyFocus focus) {
    if (jogInputs && runtime.closing.load() == 0)
        jogInputs->actions.OnRemoteKeyDown(rawCode, device, focus);
}

void MyFrame::OnRemoteKeyUp(int rawCode, const wxString& device) {
    // A release is never filtered: a jog always stops at its key's release.
    if (jogInputs)
        jogInputs->actions.OnRemoteKeyUp(rawCode, device);
}

void MyFrame::OnCharHook(wxKeyEvent& event) {
    const int vk = WindowKeyVirtualKey(event.GetKeyCode(), event.GetRawKeyFlags());
    if (!jogInputs || !jogInputs->actions.OnCharHook(event.GetKeyCode(), vk))
        event.Skip();
}

void MyFrame::OnActivate(wxActivateEvent& event) {
    // Leaving the window ends a jog held by a key or a button: its release may go elsewhere.
    if (jogInputs)
        jogInputs->OnActivationChanged(event.GetActive());
    event.Skip();
}

void MyFrame::OnJogButtonDown(wxCommandEvent& event) {
    jogInputs->jog.OnJogButtonDown(event.GetId());
}

void MyFrame::OnJogButtonUp(wxCommandEvent& event) {
    if (event.GetInt() != 0)
        jogInputs->jog.OnJogButtonCaptureLost();
    else
        jogInputs->jog.OnJogButtonUp(event.GetId());
}

void MyFrame::OnBtnOut1(wxCommandEvent&) { jogInputs->jog.OnBtnOut(1); }
void MyFrame::OnBtnOut2(wxCommandEvent&) { jogInputs->jog.OnBtnOut(2); }
void MyFrame::OnBtnOut3(wxCommandEvent&) { jogInputs->jog.OnBtnOut(3); }

void MyFrame::OnBtnJogSpeedUp(wxCommandEvent&) { jogInputs->jog.OnBtnJogSpeedUp(); }
void MyFrame::OnBtnJogSpeedDown(wxCommandEvent&) { jogInputs->jog.OnBtnJogSpeedDown(); }

void MyFrame::OnBtnZeroAxis(wxCommandEvent& event) {
    jogInputs->zeroing.OnBtnZeroAxis(event.GetId());
}

void MyFrame::OnDroValueEntered(int axis, wxCommandEvent& event) {
    jogInputs->zeroing.OnDroValueEntered(axis, event.GetString());
}

// While A is slaved it has no position of its own: its zero button (the read-out's label) and
// its read-out (which would repeat the master's value without a name) are hidden together.
void MyFrame::FollowAxisASetting() {
    wxWindow* button = zeroButtons[3];
    const bool own = runtime.machineConfig.aSlave == 0;
    if (button == nullptr || button->IsShown() == own)
        return;
    button->Show(own);
    if (droTexts[3] != nullptr)
        droTexts[3]->GetParent()->Show(own);
    button->GetParent()->Layout();
}

void MyFrame::BindJogHandlers() {
    for (JogButton* button : jogPanel.jogButtons) {
        button->Bind(kJogPressEvent, &MyFrame::OnJogButtonDown, this);
        button->Bind(kJogReleaseEvent, &MyFrame::OnJogButtonUp, this);
    }
    auto bind = [this](wxWindow* control, void (MyFrame::*handler)(wxCommandEvent&)) {
        if (control != nullptr)
            control->Bind(wxEVT_BUTTON, handler, this);
    };
    bind(out1Button, &MyFrame::OnBtnOut1);
    bind(out2Button, &MyFrame::OnBtnOut2);
    bind(out3Button, &MyFrame::OnBtnOut3);
    bind(jogPanel.jogSpeedUpButton, &MyFrame::OnBtnJogSpeedUp);
    bind(jogPanel.jogSpeedDownButton, &MyFrame::OnBtnJogSpeedDown);
    // The zero buttons carry their axis as id (1 X .. 4 A); only X, Y and Z take a typed value.
    bind(zeroButtons[3], &MyFrame::OnBtnZeroAxis);
    for (int axis = 1; axis <= 3; ++axis) {
        bind(zeroButtons[axis - 1], &MyFrame::OnBtnZeroAxis);
        if (droTexts[axis - 1] != nullptr)
            droTexts[axis - 1]->Bind(wxEVT_TEXT_ENTER, [this, axis](wxCommandEvent& e) {
                OnDroValueEntered(axis, e);
            });
    }
    Bind(wxEVT_CHAR_HOOK, &MyFrame::OnCharHook, this);
    Bind(wxEVT_ACTIVATE, &MyFrame::OnActivate, this);
}
