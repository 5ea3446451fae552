/*
 * Every box and text question takes the first of three paths: a set responder answers, else
 * self-test mode (or, for boxes only, a live UnattendedBoxes) logs the text and answers by itself,
 * else the real wx dialog is shown. The responders are function-local statics, so they exist on
 * first use. The MessageKind overloads turn the kind into a style through MessageStyle, and
 * ShowMessageBox translates its keys before handing off to ShowMessageText.
 */
#include "ui/MessageBox.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <cstdio>

#include "core/LogFile.h"
#include "core/Translation.h"

bool selfTestMode = false;

namespace {

MessageBoxResponder& Responder() {
    static MessageBoxResponder responder;
    return responder;
}

TextEntryResponder& TextResponder() {
    static TextEntryResponder responder;
    return responder;
}

int unattendedDepth = 0;  // UnattendedBoxes alive (UI thread)

}  // namespace

// Only an instance built with `on` counts, and its destructor takes back just its own count, so
// overlapping instances keep boxes unattended until the last one ends.
UnattendedBoxes::UnattendedBoxes(bool on) : on_(on) {
    if (on_)
        ++unattendedDepth;
}

UnattendedBoxes::~UnattendedBoxes() {
    if (on_)
        --unattendedDepth;
}

void SetTextEntryResponder(TextEntryResponder responder) {
    TextResponder() = std::move(responder);
}

wxString AskTextFromUser(wxWindow* parent, const wxString& message, const wxString& caption) {
    if (TextResponder())
        return TextResponder()(message);
    // The unattended count is not read here: outside self-test mode a text question still opens
    // its dialog.
    if (selfTestMode) {
        GetDiagLog().Log("DIALOGO", std::string(message.utf8_str()));
        return wxString();
    }
    return wxGetTextFromUser(message, caption, wxString(), parent, wxDefaultCoord, wxDefaultCoord,
                             true);
}

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }

bool HasMessageBoxResponder() { return static_cast<bool>(Responder()); }

// Yes/No is tested before Cancel, so wxYES_NO | wxCANCEL gives wxNO; wxOK | wxCANCEL gives
// wxCANCEL; wxOK | wxICON_ERROR gives wxOK.
int SelfTestAnswer(long style) {
    if ((style & (wxYES | wxNO)) != 0)
        return wxNO;
    return (style & wxCANCEL) != 0 ? wxCANCEL : wxOK;
}

long MessageStyle(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return wxOK | wxICON_INFORMATION;
    case MessageKind::Warning: return wxOK | wxICON_WARNING;
    case MessageKind::Error: return wxOK | wxICON_ERROR;
    case MessageKind::Question: return wxYES_NO | wxICON_QUESTION;
    case MessageKind::WarningQuestion: return wxYES_NO | wxICON_WARNING;
    case MessageKind::WarningQuestionDefaultNo: return wxYES_NO | wxNO_DEFAULT | wxICON_WARNING;
    case MessageKind::WarningOkCancel: return wxOK | wxCANCEL | wxICON_WARNING | wxCENTRE;
    }
    // Reached only for a value outside the listed kinds.
    return wxOK;
}

int ShowMessageText(wxWindow* parent, const wxString& text, const wxString& caption,
                    MessageKind kind) {
    return ShowMessageText(parent, text, caption, MessageStyle(kind));
}

int ShowMessageBox(wxWindow* parent, const wxString& messageKey, const wxString& captionKey,
                   MessageKind kind) {
    return ShowMessageBox(parent, messageKey, captionKey, MessageStyle(kind));
}

int ShowMessageText(wxWindow* parent, const wxString& text, const wxString& caption, long style) {
    if (Responder())
        return Responder()(text, style);
    if (selfTestMode || unattendedDepth > 0) {
        GetDiagLog().Log("DIALOGO", std::string(text.utf8_str()));
        // Only unattended boxes also go to stderr; in self-test mode the box is only logged.
        if (unattendedDepth > 0) {
            std::fprintf(stderr, "Quilm: %s\n", static_cast<const char*>(text.utf8_str()));
            std::fflush(stderr);
        }
        return SelfTestAnswer(style);
    }
    return wxMessageBox(text, caption, style, parent);
}

int ShowMessageBox(wxWindow* parent, const wxString& messageKey, const wxString& captionKey,
                   long style) {
    return ShowMessageText(parent, Tr(messageKey), Tr(captionKey), style);
}
