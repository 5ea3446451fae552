/*
 * Calls Refresh on the window, then recurses into each child.
 */
#include "ui/controls/RefreshTree.h"

#include <wx/window.h>

void RefreshTree(wxWindow* window) {
    if (window == nullptr)
        return;
    window->Refresh();
    for (wxWindow* child : window->GetChildren())
        RefreshTree(child);
}
