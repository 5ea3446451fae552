/*
 * Answers IConfigExchangeView's requests with the main window as parent: a file dialog whose mode
 * follows the request, and a message box.
 */
#include "ui/views/ConfigViewAdapter.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"

bool FrameConfigView::ChooseFile(const ConfigFileDialog& dialog, wxString& path) {
    // Saving asks before overwriting a file; opening accepts only an existing file.
    const long style = dialog.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
                                   : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog box(&f_, dialog.message, wxString(), dialog.defaultFile, dialog.filter, style);
    // On cancel, path is left as it was and false is returned.
    if (box.ShowModal() != wxID_OK)
        return false;
    path = box.GetPath();
    return true;
}

void FrameConfigView::ShowMessage(const wxString& text, const wxString& caption,
                                           MessageKind kind) {
    ShowMessageText(&f_, text, caption, kind);
}
