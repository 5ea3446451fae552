#pragma once
// The banner's text, centred both ways in the foreground colour. A detail, when set, is shown
// instead of the label (the banner history shows older entries through it); clearing the detail
// shows the label again.
//
// The text takes the width the layout gives it and never asks for more: a long text wraps at
// blanks onto a second line, and what does not fit on that line ends in an ellipsis, so the
// operator always reads the start of a message. Its best size is a fixed small width and two
// lines, so a long message never widens the window or the columns beside it. UI thread only.

#include <wx/control.h>

#include <vector>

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
    // The lines `text` is drawn in within `width` pixels on `dc` (at most kMaxLines; the last
    // one ellipsized at its end when the text goes on).
    static std::vector<wxString> FitLines(wxDC& dc, const wxString& text, int width);
    static constexpr int kMaxLines = 2;
    static constexpr int kBestWidth = 120;

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void Relayout();

    wxString detail;
};
