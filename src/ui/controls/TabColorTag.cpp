/*
 * Attaches and looks up the white TabColorTag a notebook page keeps as its client object; both
 * functions accept a null page.
 */
#include "ui/controls/TabColorTag.h"

#include <wx/window.h>

#include "ui/controls/ThemePalette.h"

TabColorTag::~TabColorTag() = default;

void AttachTabColorTag(wxWindow* page) {
    if (page != nullptr)
        page->SetClientObject(new TabColorTag(ThemePalette::White));
}

TabColorTag* GetTabColorTag(const wxWindow* page) {
    if (page == nullptr)
        return nullptr;
    // Null when the client object is of another type.
    return dynamic_cast<TabColorTag*>(page->GetClientObject());
}
