#pragma once
// The main window as `IMotionGateView` sees it (UI thread).

#include <wx/string.h>

#include "link/MotionGate.h"

class MyFrame;

class FrameGateView final : public IMotionGateView {
  public:
    explicit FrameGateView(MyFrame& f) : f_(f) {}
    int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) override;

  private:
    MyFrame& f_;
};
