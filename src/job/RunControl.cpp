// Run control: the shared helpers, the job reset and the planning of a run.

#include "job/RunControl.h"

#include <wx/defs.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "gcode/Planner.h"

RunControl::RunControl(MachineRuntime& runtime, IRunLink& link, IRunView& view,
                       PlannerAxisLimits& axes)
    : rt_(runtime), link_(link), view_(view), axes_(axes),
      log_([](const char* tag, const wxString& text) { LogTagged(tag, text); }),
      diagEnabled_([] { return GetDiagLog().IsEnabled(); }),
      warn_([](const wxString& text) { WarnAndLog(text); }) {}

RunControl::~RunControl() { JoinPlanning(); }

void RunControl::Log(const char* tag, const wxString& text) {
    if (log_) log_(tag, text);
}

RunFlags RunControl::ReadFlags() const {
    RunFlags f;
    f.run = rt_.run.load() != 0;
    f.stop = rt_.stop.load() != 0;
    f.paused = rt_.paused.load() != 0;
    f.pausePend = rt_.pausePend.load() != 0;
    f.resumePend = rt_.resumePend.load() != 0;
    f.stopPend = rt_.stopPend.load() != 0;
    f.resetPend = rt_.resetPend.load() != 0;
    f.reverse = rt_.reverse.load() != 0;
    return f;
}

bool RunControl::BoardSafetyCondition() const {
    return eStopActive || eStopLatched || limitActive[0] || limitActive[1] || limitActive[2];
}

bool RunControl::SafetyCondition() const {
    return BoardSafetyCondition() || softEStopLatch.load() != 0;
}

RunControl::Position RunControl::MachinePosition() {
    std::lock_guard<std::mutex> lock(rt_.programLinesLock);
    return {rt_.machineX, rt_.machineY, rt_.machineZ};
}

FeedInputs RunControl::Feed() const { return rt_.CurrentFeedInputs(); }

PlannerLimits RunControl::FeedLimits() const {
    PlannerLimits limits;
    FillFeedPlannerLimits(axes_.Snapshot(), limits);
    return limits;
}

PlannerLimits RunControl::RunLimits() const {
    PlannerLimits limits;
    FillRunPlannerLimits(axes_.Snapshot(), settings_.junctionDeviationMm, settings_.sCurveEnabled,
                         settings_.jerkMmS3, limits);
    return limits;
}

void RunControl::MarkMotion() { motionMark_ = link_.NextPacketNumber(); }

void RunControl::SendCommand(PacketType type) {
    if (type == PacketType::ResumeMotion)
        link_.SendResumeMotion();  // through the motion gate
    else
        link_.SendSimple(type);
    MarkMotion();
    ArmConfirm(type);
}

void RunControl::ArmConfirm(PacketType command) {
    Confirm& c = ConfirmOf(command);
    c.mark = motionMark_;
    c.rounds = 0;
    c.active = true;
    if (command == PacketType::PauseMotion) pauseFeed_ = UINT32_MAX;
}

void RunControl::FlushQueueAndWait() {
    SendCommand(PacketType::QueueFlush);
    view_.WaitMs(kFlushWaitMs);
}

void RunControl::SetPauseResumeUi(bool resumeLabel, const char* bannerKey) {
    view_.SetBannerKey(bannerKey);
    view_.SetPauseLabel(resumeLabel ? "button.resume" : "button.pause");
}

void RunControl::SetIndexes(int line) {
    std::lock_guard<std::mutex> lock(rt_.programLinesLock);
    startLine_ = line;
    currentLine_ = line;
}

int RunControl::CurrentLine() {
    std::lock_guard<std::mutex> lock(rt_.programLinesLock);
    return currentLine_;
}

int RunControl::StartLine() {
    std::lock_guard<std::mutex> lock(rt_.programLinesLock);
    return startLine_;
}

void RunControl::ResetJob() {
    // A new generation first: a plan still being built for the old job is never installed.
    jobGeneration_.fetch_add(1);
    planning_.store(0);
    cancelAfterPause = false;
    resetAfterPause = false;
    mdiActive.store(0);
    rt_.reverse.store(0);
    rt_.fromRev.store(0);
    rt_.reverseAtStart.store(0);
    rt_.anchorStartForward.store(0);
    rt_.anchorStartReverse.store(0);
    rt_.macroPause.store(0);
    rt_.macroStoppedByOperator.store(0);
    rt_.programJob.store(0);
    rt_.rezeroedInPause = 0;
    rt_.queueFlushed = 0;
    boundaryInside = false;
    linkHold_ = false;
    haveUptime_ = false;
    restartSigns_ = RestartSigns{};
    sessionLossesSeen_ = rt_.client.SessionLosses();
    ledgerUnfinished_ = false;
    tailIdleStatuses_ = 0;
    flushRestart_ = FlushRestart{};
    feedHeldForFlush_ = false;
    rt_.reverseHeld.store(0);
    pauseIdleSince_.reset();
    pauseMovingSince_.reset();
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.ClearSegmentsLocked();
    }
    OwnListChange();
    SetIndexes(0);
}

void RunControl::AbandonJob() {
    for (std::atomic<uint8_t>* flag :
         {&rt_.feedEnable, &rt_.resetPend, &rt_.run, &rt_.paused, &rt_.stop})
        flag->store(0);
    rt_.ClearPendingRequests();
    ResetJob();
}

bool RunControl::BusyForFirmwareUpdate() const {
    return rt_.run.load() != 0 || rt_.paused.load() != 0 || rt_.pausePend.load() != 0 ||
           eStopActive || eStopLatched || limitActive[0] || limitActive[1] || limitActive[2] ||
           softEStopLatch.load() != 0 || rt_.output1On.load() != 0;
}

void RunControl::PauseRunningJob() {
    if (rt_.run.load() != 0 && rt_.paused.load() == 0 && rt_.pausePend.load() == 0)
        OnBtnPauseClicked();
}

// ---------------------------------------------------------------------------------------------
// Planning

void RunControl::StartPlanning() {
    if (!rt_.connected.load()) {
        view_.ShowMessageBox("message.process_no_connection", "caption.no_connection",
                             wxOK | wxICON_WARNING);
        return;
    }
    if (!view_.CheckMotionAllowed(false)) return;
    rt_.run.store(1);
    rt_.stop.store(0);
    mdiActive.store(0);
    movedByHand.store(0);
    view_.ClearProgramComplete();
    JoinPlanning();
    // The job holds until its own plan is installed; an older list never goes out first.
    const uint32_t generation = jobGeneration_.load();
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.ClearSegmentsLocked();
    }
    planning_.store(1);
    // The planner values are the operator's immediate settings, changed on the UI thread at
    // any time: the plan uses those of the moment it starts.
    const PlannerLimits limits = RunLimits();
    planningThread_ =
        std::thread([this, generation, limits] { PlanningThread(generation, limits); });
}

void RunControl::JoinPlanning() {
    if (planningThread_.joinable()) planningThread_.join();
}

void RunControl::PlanningThread(uint32_t generation, const PlannerLimits& limits) {
    // Only the job that asked for the plan leaves the planning state.
    auto finish = [&] {
        if (jobGeneration_.load() == generation) planning_.store(0);
    };
    if (rt_.closing.load()) {
        finish();
        return;
    }
    SegmentList list;
    if (!PlanProgram(limits, list)) {
        Log("PLAN", "limites del planificador invalidos: no se envia nada");
        list.clear();
    }
    const MachineRuntime::ProgramTorch torch = TorchBeforeStartLine();
    if (beforeInstall_) beforeInstall_();
    if (!rt_.closing.load()) {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        if (jobGeneration_.load() == generation) {
            rt_.InstallSegmentsLocked(std::move(list));
            rt_.listStartTorch = torch;
            rt_.RequestTorchCheckLocked();
            planning_.store(0);
            return;
        }
    }
    finish();
}

MachineRuntime::ProgramTorch RunControl::TorchBeforeStartLine() {
    std::shared_ptr<const std::vector<ProgramLine>> program;
    int start = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        program = rt_.programLines.Share();
        start = startLine_;
    }
    const std::vector<ProgramLine>& lines = *program;
    // A run from an arc rapids to the arc's start first and repeats the M3 there itself.
    if (Planner::StartsWithLeadIn(lines, start)) return {};
    for (int k = std::min<int>(start, static_cast<int>(lines.size())); k-- > 0;) {
        const std::vector<int32_t>& codes = lines[k].mCodes;
        for (auto m = codes.rbegin(); m != codes.rend(); ++m) {
            if (*m == 5 || *m == 30 || *m == 2) return {};
            if (*m != 3 && *m != 4) continue;
            float s = 0;  // the S word in force at the M3
            for (int q = k; q >= 0; --q) {
                if (lines[q].hasS) {
                    s = lines[q].s;
                    break;
                }
            }
            return {true, Planner::MakeSegment(*m, s, 0, 0, 0, k)};
        }
    }
    return {};
}

bool RunControl::PlanProgram(const PlannerLimits& limits, SegmentList& list) {
    // The program is shared, not copied: a load meanwhile installs another list and leaves
    // this one alone.
    std::shared_ptr<const std::vector<ProgramLine>> lines;
    int start = 0;
    Position p;
    FeedState feed;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        lines = rt_.programLines.Share();
        start = startLine_;
        p = {rt_.machineX, rt_.machineY, rt_.machineZ};
        feed.perRevMode = rt_.feedPerRevMode.load();
        feed.feedMmMin = rt_.feedMmMin.load();
        feed.feedPerRevMm = rt_.feedPerRevMm.load();
    }
    const double rpm = std::max(rt_.commandedSpindleRpm.load(), 0.0);
    const bool planned = Planner::BuildPlan(*lines, start, p.x, p.y, p.z, rpm, limits, feed, list);
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        rt_.feedPerRevMode.store(static_cast<uint8_t>(feed.perRevMode));
        rt_.feedMmMin.store(feed.feedMmMin);
        rt_.feedPerRevMm.store(feed.feedPerRevMm);
    }
    return planned;
}
