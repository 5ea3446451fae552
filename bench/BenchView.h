#pragma once
// The window as run control sees it, for the benchmarks that run jobs through RunControl against
// the simulator: boxes answered OK (Yes for Yes/No) and named on stderr, real waits, calls queued
// until the handler returned (RunQueued runs them, as the toolkit would after the handler).

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <wx/defs.h>

#include "job/RunView.h"

class BenchView : public IRunView {
  public:
    void SetBannerKey(const char*) override {}
    void SetBannerText(const wxString&) override {}
    void SetBannerTextColour(uint8_t, uint8_t, uint8_t) override {}
    void SetBannerPanelColour(uint8_t, uint8_t, uint8_t) override {}
    void StartStatusColourTimer(int) override {}
    void ShowStatus(const char*, int) override {}
    void SetPauseLabel(const char*) override {}
    void EnablePauseButton(bool) override {}
    void EnableRunButton(bool) override {}
    void SelectProgramLine(int) override {}
    wxString StartLineText() override { return wxString(); }
    void ShowFeed(double) override {}
    int ShowMessageBox(const char* key, const char*, MessageKind kind) override {
        std::fprintf(stderr, "box: %s\n", key);
        return AsksYesOrNo(kind) ? wxYES : wxOK;
    }
    int ShowTextBox(const wxString& text, const wxString&, MessageKind kind) override {
        std::fprintf(stderr, "box: %s\n", text.utf8_string().c_str());
        return AsksYesOrNo(kind) ? wxYES : wxOK;
    }
    bool SelfTestMode() const override { return false; }
    void CallAfter(std::function<void()> call) override { queued_.push_back(std::move(call)); }
    bool CheckMotionAllowed(bool) override { return true; }
    int64_t SteadyNowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void WaitMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    wxString MdiText() override { return wxString(); }
    void SetMdiText(const wxString&) override {}
    void ShowMdiHistory(const std::vector<wxString>&) override {}

    void RunQueued() {
        while (!queued_.empty()) {
            auto call = std::move(queued_.front());
            queued_.erase(queued_.begin());
            call();
        }
    }

  private:
    std::vector<std::function<void()>> queued_;
};
