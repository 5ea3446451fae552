#pragma once
// The one wrapper for translated message boxes, and the process-wide self-test switch it reads.
//
// In self-test mode the wrapper shows nothing: it logs the translated message under "DIALOGO" in
// the session diagnostic log and answers by itself, Yes when the style offers Yes or No, OK
// otherwise. Boxes that must wait for an operator in every mode call the toolkit directly.
//
// UI thread only.

#include <wx/string.h>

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
