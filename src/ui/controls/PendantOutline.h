#pragma once
// The outline of the selected remote, drawn behind its key grid: the XHC WHB02 pendant (model
// 0), the "CNC remote" (model 2), or a plain rounded rectangle for any other model (1, a generic
// keyboard). UI thread only.

#include <wx/panel.h>

class PendantOutline : public wxPanel {
  public:
    explicit PendantOutline(wxWindow* parent);
    ~PendantOutline() override;

    // The remote type whose outline is drawn; repaints when it changes.
    void SetModel(int newModel);
    int GetModel() const { return model; }

    void Render(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    int model = 0;
};
