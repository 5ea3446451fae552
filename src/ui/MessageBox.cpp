#include "ui/MessageBox.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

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

}  // namespace

void SetTextEntryResponder(TextEntryResponder responder) {
    TextResponder() = std::move(responder);
}

wxString AskTextFromUser(wxWindow* parent, const wxString& message, const wxString& caption) {
    if (TextResponder())
        return TextResponder()(message);
    if (selfTestMode) {
        GetDiagLog().Log("DIALOGO", std::string(message.utf8_str()));
        return wxString();
    }
    return wxGetTextFromUser(message, caption, wxString(), parent, wxDefaultCoord, wxDefaultCoord,
                             true);
}

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }

bool HasMessageBoxResponder() { return static_cast<bool>(Responder()); }

int SelfTestAnswer(long style) {
    if ((style & (wxYES | wxNO)) != 0)
        return wxNO;
    return (style & wxCANCEL) != 0 ? wxCANCEL : wxOK;
}

int ShowMessageText(wxWindow* parent, const wxString& text, const wxString& caption, long style) {
    if (Responder())
        return Responder()(text, style);
    if (selfTestMode) {
        GetDiagLog().Log("DIALOGO", std::string(text.utf8_str()));
        return SelfTestAnswer(style);
    }
    return wxMessageBox(text, caption, style, parent);
}

int ShowMessageBox(wxWindow* parent, const wxString& messageKey, const wxString& captionKey,
                   long style) {
    return ShowMessageText(parent, Tr(messageKey), Tr(captionKey), style);
}
