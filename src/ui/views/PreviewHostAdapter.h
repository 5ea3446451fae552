#pragma once
// The main window as the toolpath preview (`IToolpathPreviewHost`) sees it (UI thread).

#include "ui/ToolpathPreview.h"

class MyFrame;

class FramePreviewHost final : public IToolpathPreviewHost {
  public:
    explicit FramePreviewHost(MyFrame& f) : f_(f) {}
    const std::vector<ProgramLine>& PreviewProgramLines() override;
    void PreviewMachinePosition(double& x, double& y) override;
    const std::vector<TracePoint>& PreviewTracePoints() override;
    int SelectedLine() override;
    void OnPreviewLineClicked(int line) override;

  private:
    MyFrame& f_;
};
