#pragma once
// The one wrapper for translated message boxes, and the process-wide self-test switch it reads.
//
// In self-test mode the wrapper shows nothing: it logs the translated message under "DIALOGO" in
// the session diagnostic log and answers by itself, Yes when the style offers Yes or No, OK
// otherwise. Boxes that must wait for an operator in every mode call the toolkit directly.
//
// UI thread only.

#include <wx/string.h>

#include <functional>

class wxWindow;

// Set once by the main window's constructor from the command line; read by every part that
// answers by itself in self-test mode.
extern bool selfTestMode;

// The answer the wrapper gives by itself in self-test mode: wxYES when the style holds wxYES or
// wxNO, else wxOK.
int SelfTestAnswer(long style);

// wxMessageBox(Tr(messageKey), Tr(captionKey), style, parent), modal; its answer (wxYES, wxNO,
// wxOK, wxCANCEL). In self-test mode: logged, not shown, answered by SelfTestAnswer.
int ShowMessageBox(wxWindow* parent, const wxString& messageKey, const wxString& captionKey,
                   long style);

// wxMessageBox(text, caption, style, parent) with ready texts: the boxes that wait for an
// operator in every mode (self-test mode included).
int ShowMessageText(wxWindow* parent, const wxString& text, const wxString& caption, long style);

// While set, every box of ShowMessageBox and ShowMessageText is handed to the responder (the
// translated message and the style) instead of being shown, and its answer is the box's answer.
// The window tests answer the questions this way; empty restores the boxes.
using MessageBoxResponder = std::function<int(const wxString& text, long style)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

// wxGetTextFromUser(message, caption, "", parent) centred on the parent; an empty text when
// cancelled. While a text responder is set it answers instead (the window tests type the name).
wxString AskTextFromUser(wxWindow* parent, const wxString& message, const wxString& caption);
using TextEntryResponder = std::function<wxString(const wxString& message)>;
void SetTextEntryResponder(TextEntryResponder responder);
bool HasMessageBoxResponder();
