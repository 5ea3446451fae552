#pragma once
// A drop-down list drawn by itself: a rounded box with the selected item and an arrow. A click,
// Return, Space or the keypad Enter key opens a popup menu of the items; Up and Down step the
// selection. A change by the popup or the keys sends one wxEVT_COMBOBOX with the selection as
// the int and its text as the string (one event per change, so a handler never runs twice for
// it); Append and SetSelection send nothing. UI thread only.

#include <memory>
#include <vector>

#include <wx/control.h>

class wxMenu;

class RoundedChoice : public wxControl {
  public:
    // Popup menu items have the ids kFirstItemId + index.
    static constexpr int kFirstItemId = 6000;

    RoundedChoice(wxWindow* parent, int id, const wxSize& size = wxDefaultSize);
    ~RoundedChoice() override;

    // Adds an item; the first one becomes the selection. No event.
    void Append(const wxString& text);
    // Index of the first item equal to `text` (case-sensitive), -1 when there is none.
    int FindString(const wxString& text) const;
    unsigned int GetCount() const { return static_cast<unsigned int>(items.size()); }
    // n out of range selects nothing (-1). No event.
    void SetSelection(int n);
    int GetSelection() const { return selection; }
    wxString GetStringSelection() const;
    wxString GetString(unsigned int n) const;
    // The box's fill; the text colour follows its luminance.
    bool SetBackgroundColour(const wxColour& colour) override;

    // Shows the popup just below the control (modal until it closes).
    void OpenPopup();
    // The popup's menu: one check item per item, the selected one checked; choosing an item
    // other than the selected one selects it and sends the choice event.
    std::unique_ptr<wxMenu> BuildPopupMenu();
    // One wxEVT_COMBOBOX for the current selection.
    void SendChoiceEvent();

    void Render(wxDC& dc);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocusChange(wxFocusEvent& event);

    std::vector<wxString> items;
    int selection = -1;  // -1 = nothing selected
    wxColour fillColour{255, 255, 255};
    int requestedWidth;
    int requestedHeight;
};
