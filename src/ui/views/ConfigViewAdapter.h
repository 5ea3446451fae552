#pragma once
// The main window as `IConfigExchangeView` sees it (UI thread).

#include <wx/string.h>

#include "core/ConfigExchange.h"

class MyFrame;

class FrameConfigView final : public IConfigExchangeView {
  public:
    explicit FrameConfigView(MyFrame& f) : f_(f) {}
    bool ChooseFile(const ConfigFileDialog& dialog, wxString& path) override;
    void ShowMessage(const wxString& text, const wxString& caption, MessageKind kind) override;

  private:
    MyFrame& f_;
};
