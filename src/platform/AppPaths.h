#pragma once
// Where the running program and its installed files are.

#include <wx/string.h>

namespace platform {

// Folder of the running executable, with a trailing "/"; empty when it cannot be found.
wxString ExecutableDir();
// The installed resources folder (<install prefix>/share/quilm), with a trailing "/".
wxString InstalledResourcesDir();

}  // namespace platform
