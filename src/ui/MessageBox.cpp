#include "ui/MessageBox.h"

#include <wx/msgdlg.h>

#include "core/LogFile.h"
#include "core/Translation.h"

bool selfTestMode = false;

int SelfTestAnswer(long style) {
    return (style & (wxYES | wxNO)) != 0 ? wxYES : wxOK;
}

int ShowMessageBox(wxWindow* parent, const wxString& messageKey, const wxString& captionKey,
                   long style) {
    if (selfTestMode) {
        GetDiagLog().Log("DIALOGO", std::string(Tr(messageKey).utf8_str()));
        return SelfTestAnswer(style);
    }
    return wxMessageBox(Tr(messageKey), Tr(captionKey), style, parent);
}
