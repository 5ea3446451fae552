#pragma once
// The banner's text: one line centred both ways in the foreground colour. A detail, when set,
// is shown instead of the label (the banner history shows older entries through it); clearing
// the detail shows the label again. The best size follows the shown text so the parent's layout
// gives it room. UI thread only.

#include <wx/control.h>

class BannerText : public wxControl {
  public:
    explicit BannerText(wxWindow* parent);
    ~BannerText() override;

    // The detail when it is not empty, else the label.
    wxString DisplayText() const;

    // Stores the label; relayouts and repaints only when it is the text shown (no detail).
    void SetLabel(const wxString& text) override;
    void SetDetail(const wxString& text);
    const wxString& GetDetail() const { return detail; }
    bool SetForegroundColour(const wxColour& colour) override;

    void Render(wxDC& dc);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void Relayout();

    wxString detail;
};
