#pragma once
// A single-line text field inside a rounded frame drawn by the control. The text lives in an
// inner borderless wxTextCtrl; GetLabel and SetLabel read and write that text. Enter in the
// field sends one wxEVT_TEXT_ENTER from the entry itself (the event's string is the text) and
// then moves the focus to the next control. UI thread only.

#include <wx/control.h>

class wxTextCtrl;

class RoundedEntry : public wxControl {
  public:
    RoundedEntry(wxWindow* parent, int id, const wxString& value,
                 const wxSize& size = wxDefaultSize);
    ~RoundedEntry() override;

    // Sets the text without generating wxEVT_TEXT.
    void SetLabel(const wxString& text) override;
    // The text; the empty string when there is no inner field.
    wxString GetLabel() const override;
    // The frame's fill; the inner field takes it with a readable text colour.
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetFont(const wxFont& font) override;

    // As SetLabel, then repaints the field at once.
    void SetValue(const wxString& text);
    void SetEditable(bool editable);
    // A disabled entry looks disabled: grey fill and grey text, as a disabled toolkit field.
    bool Enable(bool enable = true) override;
    // The same tooltip on the frame and on the field.
    void SetEntryToolTip(const wxString& text);
    // Marks the text as refused: a red frame, and `reason` as the tooltip of the frame and the
    // field. Enter then leaves the focus in the field, so the operator mends the text; the
    // first edit (or an empty reason) takes the mark away and brings the entry's own tooltip
    // back. Texts set by the program keep the mark.
    void SetRefused(const wxString& reason);
    bool Refused() const { return !refusal.empty(); }
    // Fill colour on the field, text white on dark fills (luminance below 0.5), else dark.
    void ApplyInnerColours();

    wxTextCtrl* GetTextCtrl() const { return text; }

    // The frame itself never takes the focus: the inner field does. Otherwise moving on from
    // the field (Enter, Tab) would land on the frame, which has no caret.
    bool AcceptsFocus() const override { return false; }

    void Render(wxDC& dc);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnInnerEnter(wxCommandEvent& event);

    wxTextCtrl* text = nullptr;  // child window, owned by the window tree
    wxColour fillColour{255, 255, 255};
    wxString entryTip;  // SetEntryToolTip's text
    wxString refusal;   // SetRefused's reason; empty when the text is not refused
    int requestedWidth;
    int requestedHeight;
};
