#pragma once
// A group box with a rounded frame through the middle of its caption, optionally filled with an
// accent colour and with the caption drawn as a framed pill.
//
// The box is a plain panel that paints itself: a native static box is drawn by the toolkit on
// GTK and never sees its paint handler. The controls of a box are children of the box and sit
// in its content sizer, which the box's own sizer keeps clear of the frame and the caption. The
// callers wrap the box in a RoundedStaticBoxSizer, as they would a static box in a static-box
// sizer. Render draws the look on any DC. UI thread only.

#include <wx/panel.h>
#include <wx/sizer.h>

class RoundedStaticBox : public wxPanel {
  public:
    RoundedStaticBox(wxWindow* parent, int id, const wxString& label);
    ~RoundedStaticBox() override;

    // Fills the frame with `colour` (and the caption pill when highlighted).
    void SetAccent(const wxColour& colour);
    // Draws the caption as a framed pill. There is no way back.
    void SetHighlighted();

    bool IsHighlighted() const { return highlighted; }
    bool HasAccent() const { return accentSet; }
    const wxColour& GetAccent() const { return accentColour; }

    void SetLabel(const wxString& text) override;
    wxString GetLabel() const override { return label; }

    // The box's contents, laid out in `orient` (set by the box sizer that wraps the box).
    wxBoxSizer* GetContentSizer() const { return content; }
    void SetContentOrientation(int orient) { content->SetOrientation(orient); }
    // Pixels between the box's edges and its contents: `top` below the caption, `other` on the
    // three other sides.
    void GetContentBorders(int* top, int* other) const;
    bool SetFont(const wxFont& font) override;

    void Render(wxDC& dc);

  protected:
    // Wide enough for the caption and its pill.
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    // Height of the caption text (of a blank when there is no caption).
    int CaptionHeight() const;
    // The space above the contents follows the caption's height.
    void UpdateCaptionSpace();

    wxString label;
    wxBoxSizer* content = nullptr;       // owned by the box's sizer
    wxSizerItem* captionSpace = nullptr;  // the spacer above the contents
    bool accentSet = false;
    bool highlighted = false;
    wxColour accentColour;  // meaningful once accentSet
};

// The sizer a caller puts a RoundedStaticBox in: it holds the box, stretched over the sizer's
// whole rectangle, and hands every item added to it (windows, which must be children of the
// box, sizers and spacers) on to the box's content sizer, laid out in `orient`. Add appends to
// the contents and Prepend puts first; to insert elsewhere, use the content sizer itself.
class RoundedStaticBoxSizer : public wxBoxSizer {
  public:
    RoundedStaticBoxSizer(RoundedStaticBox* box, int orient);

    RoundedStaticBox* GetStaticBox() const { return box; }

  protected:
    wxSizerItem* DoInsert(size_t index, wxSizerItem* item) override;

  private:
    RoundedStaticBox* box;
};

// A white, highlighted group box with a white caption pill: the settings pages' look.
RoundedStaticBox* MakeRoundedStaticBox(wxWindow* parent, const wxString& label);
