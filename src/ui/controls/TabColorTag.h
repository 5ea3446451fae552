#pragma once
// A colour attached to a notebook page as its client object; ColoredTabArt fills the page's
// active tab with it when it differs from the art's base colour. The page owns its tag.

#include <wx/clntdata.h>
#include <wx/colour.h>

class wxWindow;

class TabColorTag : public wxClientData {
  public:
    explicit TabColorTag(const wxColour& colour) : colour(colour) {}
    ~TabColorTag() override;

    const wxColour& GetColour() const { return colour; }
    void SetColour(const wxColour& newColour) { colour = newColour; }

  private:
    wxColour colour;
};

// Gives the page a new white tag (replacing any client object it had).
void AttachTabColorTag(wxWindow* page);

// The page's tag; null for a null page or one without a tag.
TabColorTag* GetTabColorTag(const wxWindow* page);
