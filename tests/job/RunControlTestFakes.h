#pragma once
// Fakes for run control: a link that records the commands it is asked to send, a view that
// records banners, labels and boxes and answers boxes from a script, a manual steady clock, and
// a fixture that wires them to a RunControl over a MachineRuntime whose feed steps stream into
// the runtime's recording link (tests call the steps; no thread runs).

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gcode/GcodeParser.h"
#include "job/RunControl.h"
#include "machine/RuntimeTestFakes.h"

namespace runcontroltest {

class FakeRunLink : public IRunLink {
  public:
    bool IsOpen() const override { return true; }
    bool SendSimple(PacketType type) override {
        return Record(PacketTypeName(TypeByte(type)), type == PacketType::ResetController && failReset);
    }
    bool SendResumeMotion() override { return Record("ResumeMotion"); }
    bool SendArmResumeAccel() override { return Record("ArmResumeAccel"); }
    bool SendSetOutput(int output, bool on) override {
        return Record("SetOut" + std::to_string(output) + (on ? "=1" : "=0"));
    }
    bool SendSingleMove(MotionSegment& record, const FeedInputs&, const PlannerLimits&) override {
        std::ostringstream text;
        text << "Move(" << record.endX << "," << record.endY << "," << record.endZ << ")";
        const bool fail = failMoveAt >= 0 && moves++ == failMoveAt;
        if (!fail) record.segmentNumber = 1000 + static_cast<uint32_t>(sent.size());
        return Record(text.str(), fail);
    }
    uint32_t SpindleOffPacket() const override { return spindle == 0 ? spindleOffPacket : 0; }
    bool RepeatSpindleOff() override {
        if (spindle != 0 || spindleOffPacket == 0) return false;
        spindleOffPacket = counter;
        return Record("SetSpindle=0");
    }
    ControllerStatus LastStatus() const override { return status; }
    uint32_t NextPacketNumber() override { return counter; }
    bool MotionBlocked() const override { return motionBlocked; }

    // A SetSpindle sent by someone else (the jog panel, an M code).
    void SpindleSent(uint16_t permille) {
        spindle = permille;
        spindleOffPacket = permille == 0 ? counter : 0;
        Record("SetSpindle=" + std::to_string(permille));
    }

    // A status answering a request made now (newer than every packet so far).
    void FreshStatus(ControllerStatus s) {
        s.header.type = TypeByte(PacketType::Status);
        s.header.sequence = counter++;
        status = s;
    }
    // A status answering a request made before the last motion packet.
    void StaleStatus(ControllerStatus s) {
        s.header.type = TypeByte(PacketType::Status);
        s.header.sequence = 0;
        status = s;
    }

    std::vector<std::string> sent;
    ControllerStatus status{};
    uint32_t counter = 1;
    bool failReset = false;
    bool motionBlocked = false;  // the session gate is closed (MotionBlocked)
    int failMoveAt = -1;  // index of the single move that fails (-1 none)
    int moves = 0;
    uint16_t spindle = 0;           // the last speed sent
    uint32_t spindleOffPacket = 0;  // packet number of the latest SetSpindle 0

  private:
    bool Record(const std::string& name, bool fail = false) {
        ++counter;
        sent.push_back(fail ? name + "!" : name);
        return !fail;
    }
};

// The message boxes of a fake view: what was shown, the scripted answers (default: Yes for
// Yes/No boxes, OK otherwise), and something to do while a box is open (its event loop runs).
struct ScriptedBoxes {
    int Box(const std::string& what, MessageKind kind) {
        boxes.push_back(what);
        if (whileBoxOpen) {
            auto during = std::move(whileBoxOpen);
            whileBoxOpen = nullptr;
            during();
        }
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return AsksYesOrNo(kind) ? wxYES : wxOK;
    }

    std::vector<std::string> boxes;
    std::deque<int> answers;
    std::function<void()> whileBoxOpen;
};

class FakeRunView : public IRunView, public runcontroltest::ScriptedBoxes {
  public:
    void SetBannerKey(const char* key) override { banners.push_back(key); }
    void SetBannerText(const wxString& text) override { banners.push_back(text.utf8_string()); }
    void SetBannerTextColour(uint8_t r, uint8_t g, uint8_t b) override {
        bannerColour = {r, g, b};
    }
    void SetBannerPanelColour(uint8_t, uint8_t, uint8_t) override { ++panelColours; }
    void StartStatusColourTimer(int ms) override { colourTimerMs = ms; }
    void ShowStatus(const char* key, int) override { banners.push_back(key); }
    void SetPauseLabel(const char* key) override { pauseLabel = key; }
    void EnablePauseButton(bool on) override { pauseEnabled = on; }
    void EnableRunButton(bool on) override { runEnabled = on; }
    void SelectProgramLine(int line) override { selectedLine = line; }
    wxString StartLineText() override { return startLineText; }
    void ShowFeed(double mmMin) override { feedShown = mmMin; }
    int ShowMessageBox(const char* messageKey, const char*, MessageKind kind) override {
        return Box(messageKey, kind);
    }
    int ShowTextBox(const wxString& text, const wxString&, MessageKind kind) override {
        return Box(text.utf8_string(), kind);
    }
    bool SelfTestMode() const override { return selfTest; }
    void CallAfter(std::function<void()> call) override { queued.push_back(std::move(call)); }
    bool CheckMotionAllowed(bool) override {
        ++gateAsked;
        return gateAllows;
    }
    int64_t SteadyNowMs() override { return nowMs; }
    void WaitMs(int ms) override {
        waits.push_back(ms);
        nowMs += ms;
    }
    wxString MdiText() override { return mdiText; }
    void SetMdiText(const wxString& text) override { mdiText = text; }
    void ShowMdiHistory(const std::vector<wxString>& list) override { history = list; }
    void AbortMacro() override { ++macroAborts; }
    void RefreshPreview() override { ++previewRefreshes; }

    // Runs the queued calls (as the toolkit does after the handler returned).
    void RunQueued() {
        while (!queued.empty()) {
            auto call = std::move(queued.front());
            queued.pop_front();
            call();
        }
    }
    std::string LastBanner() const { return banners.empty() ? "" : banners.back(); }

    std::vector<std::string> banners;
    std::array<int, 3> bannerColour{-1, -1, -1};
    int panelColours = 0;
    int colourTimerMs = 0;
    std::string pauseLabel;
    bool pauseEnabled = false, runEnabled = false;
    int selectedLine = -1;
    wxString startLineText;
    double feedShown = -1;
    bool selfTest = false;
    std::deque<std::function<void()>> queued;
    bool gateAllows = true;
    int gateAsked = 0;
    int64_t nowMs = 1'000'000;
    std::vector<int> waits;
    wxString mdiText;
    std::vector<wxString> history;
    int macroAborts = 0, previewRefreshes = 0;
};

// Status flag shorthands.
inline constexpr uint8_t kMoving = kFlagMotionActive;
inline constexpr uint8_t kIdle = kFlagIdle;
inline constexpr uint8_t kHeld = kFlagHeld;

// One status: flags, segment numbers, safety byte. Positions in mm (100 steps per mm).
struct Board {
    uint8_t flags = 0;
    uint32_t active = 0, lastExec = 0;
    uint8_t safety = 0;
    double x = 0, y = 0, z = 0;
    bool stale = false;
    uint16_t qFill = 0;
    uint8_t io = 0;  // kIoOutput1: output 1 on
};

struct RunControlFixture : runtimetest::RuntimeFixture {
    RunControlFixture() : rc(runtime, runLink, view, axes) {
        PlannerAxisValues v;
        v.xStepsPerMm = v.yStepsPerMm = v.zStepsPerMm = 100;
        v.xMaxSpeedMmMin = v.yMaxSpeedMmMin = 6000;
        v.zMaxSpeedMmMin = 3000;
        v.xMaxAccelMmS2 = v.yMaxAccelMmS2 = v.zMaxAccelMmS2 = 500;
        axes.Store(v);
        FillFeedPlannerLimits(v, host.limits);
        RunSettings settings;
        settings.safeZMm = 5;
        rc.SetSettings(settings);
        rc.SetLogSink([this](const char* tag, const wxString& text) {
            logs.push_back(std::string(tag) + ": " + text.utf8_string());
        });
        rc.SetDiagEnabled([] { return false; });
        rc.SetWarnSink([this](const wxString& text) { warnings.push_back(text.utf8_string()); });
    }
    ~RunControlFixture() override { rc.JoinPlanning(); }

    // Delivers one status and runs the status handling and the queued calls.
    void Status(const Board& b) {
        ControllerStatus s{};
        s.machineFlags = b.flags;
        s.activeSeg = b.active;
        s.lastExecSeg = b.lastExec;
        s.safety = b.safety;
        s.qFill = b.qFill;
        s.io = b.io;
        s.xSteps = static_cast<int32_t>(std::lround(b.x * 100));
        s.ySteps = static_cast<int32_t>(std::lround(b.y * 100));
        s.zSteps = static_cast<int32_t>(std::lround(b.z * 100));
        if (b.stale)
            runLink.StaleStatus(s);
        else
            runLink.FreshStatus(s);
        rc.OnStatusPoll();
        view.RunQueued();
    }
    // A job already streaming: the chords installed and every one sent by a feed step.
    void RunningJob(std::vector<MotionSegment> list) {
        Install(std::move(list));
        runtime.run = 1;
        runtime.feedEnable = 1;
        Feed();
        // The board has started: the status handling has seen the batch.
        Status({.flags = kMoving, .active = 1});
        Forget();
    }
    void Feed() { runtime.FeedStep(255); }
    // The numbers the recording link gave, in sending order.
    std::vector<uint32_t> SentNumbers() {
        std::vector<uint32_t> numbers;
        for (const auto& batch : link.Batches())
            for (const auto& e : batch) numbers.push_back(e.number);
        return numbers;
    }
    std::vector<MotionSegment> Segments() {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        return runtime.segments.ToVector();
    }
    // Entries the recording link received since the last Forget.
    std::vector<SegmentEntry> NewEntries() {
        std::vector<SegmentEntry> out;
        const auto batches = link.Batches();
        for (size_t i = batchMark; i < batches.size(); ++i)
            out.insert(out.end(), batches[i].begin(), batches[i].end());
        return out;
    }
    void Forget() {
        batchMark = link.Batches().size();
        logs.clear();
        runLink.sent.clear();
        view.banners.clear();
    }
    std::vector<std::string> Fsm() const {
        std::vector<std::string> out;
        for (const auto& l : logs)
            if (l.rfind("FSM: ", 0) == 0) out.push_back(l.substr(5));
        return out;
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string Flags() {
        std::ostringstream t;
        t << "run=" << int(runtime.run) << " stop=" << int(runtime.stop)
          << " paused=" << int(runtime.paused) << " pausePend=" << int(runtime.pausePend)
          << " resumePend=" << int(runtime.resumePend) << " stopPend=" << int(runtime.stopPend)
          << " resetPend=" << int(runtime.resetPend) << " reverse="
          << int(runtime.reverse.Feeding())
          << " feedEnable=" << int(runtime.feedEnable);
        return t.str();
    }
    void LoadProgram(const std::string& text) {
        GcodeParser parser;
        parser.SetMachineFeedInForce(true);  // programs here run with the feed box
        auto lines = parser.ParseText(text);
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        runtime.programLines = std::move(lines);
    }
    void SetPosition(double x, double y, double z) {
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        runtime.machineX = x;
        runtime.machineY = y;
        runtime.machineZ = z;
    }

    FakeRunLink runLink;
    FakeRunView view;
    PlannerAxisLimits axes;
    RunControl rc;
    std::vector<std::string> logs, warnings;
    size_t batchMark = 0;
};

inline std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : " ") + i;
    return out;
}

}  // namespace runcontroltest
