#include "platform/AppPaths.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace platform {

wxString ExecutableDir() {
    const wxString exe = wxStandardPaths::Get().GetExecutablePath();
    if (exe.empty())
        return wxString();
    return wxFileName(exe).GetPathWithSep(wxPATH_UNIX);
}

wxString InstalledResourcesDir() {
    // Fixed application folder name rather than wxStandardPaths::GetResourcesDir(), which uses
    // the executable's name and would differ for a renamed or test binary.
    wxFileName dir = wxFileName::DirName(wxStandardPaths::Get().GetInstallPrefix(), wxPATH_UNIX);
    dir.AppendDir("share");
    dir.AppendDir("quilm");
    return dir.GetPathWithSep(wxPATH_UNIX);
}

}  // namespace platform
