/*
 * Forwards IMotionGateView's message request to the free ShowMessageBox, with the main window as
 * parent, and returns its result.
 */
#include "ui/views/GateViewAdapter.h"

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

int FrameGateView::ShowMessageBox(const char* messageKey, const char* captionKey,
                                           MessageKind kind) {
    // The :: prefix calls the free function, not this member.
    return ::ShowMessageBox(&f_, messageKey, captionKey, kind);
}
