#pragma once
// The one wrapper for translated message boxes, and the process-wide self-test switch it reads.
//
// In self-test mode no box is shown: the message is logged under "DIALOGO" in the session
// diagnostic log and answered by itself with the answer that starts nothing (No to a question,
// Cancel where offered, else OK). The few questions an unattended run must answer with Yes (the
// pre-run checklist, the find-corner confirmation, the macro prompts) answer so where they are
// asked, not here.
//
// UI thread only.

#include <wx/string.h>

#include <functional>

#include "core/MessageKind.h"

class wxWindow;

// Set once by the main window's constructor from the command line; read by every part that
// answers by itself in self-test mode.
extern bool selfTestMode;

// The answer given by itself in self-test mode: wxNO when the style holds wxYES or wxNO, else
// wxCANCEL when it holds wxCANCEL, else wxOK.
int SelfTestAnswer(long style);

// While one lives (with `on`), no box is shown: each is logged under "DIALOGO", written to
// stderr and answered by SelfTestAnswer, as in self-test mode. For a close without an operator
// (SIGTERM, the session ending), where a box would keep the process waiting for an answer that
// never comes. A responder, when set, still gets every box.
class UnattendedBoxes {
  public:
    explicit UnattendedBoxes(bool on = true);
    ~UnattendedBoxes();
    UnattendedBoxes(const UnattendedBoxes&) = delete;
    UnattendedBoxes& operator=(const UnattendedBoxes&) = delete;

  private:
    bool on_;
};

// wxMessageBox(Tr(messageKey), Tr(captionKey), style, parent), modal; its answer (wxYES, wxNO,
// wxOK, wxCANCEL). In self-test mode: logged, not shown, answered by SelfTestAnswer.
int ShowMessageBox(wxWindow* parent, const wxString& messageKey, const wxString& captionKey,
                   long style);

// wxMessageBox(text, caption, style, parent) with ready texts. In self-test mode: logged, not
// shown, answered by SelfTestAnswer.
int ShowMessageText(wxWindow* parent, const wxString& text, const wxString& caption, long style);

// The toolkit's style of a box of `kind`: its buttons and its icon (the one map of the kinds the
// libraries below the window ask for).
long MessageStyle(MessageKind kind);
// ShowMessageBox and ShowMessageText for a box of a kind.
int ShowMessageBox(wxWindow* parent, const wxString& messageKey, const wxString& captionKey,
                   MessageKind kind);
int ShowMessageText(wxWindow* parent, const wxString& text, const wxString& caption,
                    MessageKind kind);

// While set, every box of ShowMessageBox and ShowMessageText is handed to the responder (the
// translated message and the style) instead of being shown, and its answer is the box's answer.
// The window tests answer the questions this way; empty restores the boxes.
using MessageBoxResponder = std::function<int(const wxString& text, long style)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

// wxGetTextFromUser(message, caption, "", parent) centred on the parent; an empty text when
// cancelled. While a text responder is set it answers instead (the window tests type the name);
// in self-test mode the question is logged and answered with the empty text.
wxString AskTextFromUser(wxWindow* parent, const wxString& message, const wxString& caption);
using TextEntryResponder = std::function<wxString(const wxString& message)>;
void SetTextEntryResponder(TextEntryResponder responder);
bool HasMessageBoxResponder();
