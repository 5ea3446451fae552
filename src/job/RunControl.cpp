// Run control: the shared helpers, the job reset and the planning of a run.

#include "job/RunControl.h"

#include <wx/defs.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
    f.reverse = rt_.reverse.Feeding();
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

void RunControl::MarkMotion() {
    motionMark_ = link_.NextPacketNumber();
    jogMotion.store(0);
}

bool RunControl::JogMoving() const {
    return rt_.run.load() && (jogMotion.load() || boardJogging) && !rt_.programJob.load() &&
           !mdiActive.load() && !rt_.paused.load() && !rt_.pausePend.load() &&
           !rt_.reverse.Feeding();
}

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
    // A program stop keeps its own banner while it stands; a resume ends it.
    if (!resumeLabel)
        programStopBanner_.clear();
    if (resumeLabel && !programStopBanner_.empty())
        view_.SetBannerText(programStopBanner_);
    else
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
    programStopBanner_.clear();
    afterPause = AfterPause::Nothing;
    mdiActive.store(0);
    rt_.reverse.Clear();
    rt_.anchorStartForward.store(0);
    rt_.macroPause.store(0);
    rt_.macroStoppedByOperator.store(0);
    rt_.programJob.store(0);
    rt_.rezeroedInPause = 0;
    rt_.queueFlushed = 0;
    boundaryInside = false;
    linkHold_ = FeedWay::None;
    haveUptime_ = false;
    restartSigns_ = RestartSigns{};
    sessionLossesSeen_ = rt_.client.SessionLosses();
    ledgerUnfinished_ = false;
    holeVerdictPending_ = false;
    tailIdleStatuses_ = 0;
    flushRestart_ = FlushRestart{};
    feedHeldForFlush_ = false;
    pauseIdleSince_.reset();
    pauseMovingSince_.reset();
    pauseDark_ = PauseDark{};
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
    return BusyFor(JobUse::Firmware) || eStopActive || eStopLatched || limitActive[0] || limitActive[1] || limitActive[2] ||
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
                             MessageKind::Warning);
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

namespace {

// The planning thread's sink: gathers planned records and hands them on in stretches, each at
// least `size` records long (the first one `firstSize`) and ending at a stretch end of the plan.
class StretchSink : public IPlanSink {
  public:
    using Publish = std::function<bool(std::vector<MotionSegment>&)>;
    StretchSink(size_t firstSize, size_t size, Publish publish)
        : due_(std::max<size_t>(firstSize, 1)), size_(std::max<size_t>(size, 1)),
          publish_(std::move(publish)) {}
    void Add(const MotionSegment& record) override { pending_.push_back(record); }
    bool StretchEnd(bool) override {
        if (pending_.size() < due_) return true;
        due_ = size_;
        return Hand();
    }
    // What is left after the build (possibly nothing).
    bool Hand() {
        const bool taken = publish_(pending_);
        pending_.clear();
        return taken;
    }

  private:
    size_t due_;
    size_t size_;
    Publish publish_;
    std::vector<MotionSegment> pending_;
};

}  // namespace

void RunControl::PlanningThread(uint32_t generation, const PlannerLimits& limits) {
    // Only the job that asked for the plan leaves the planning state.
    auto finish = [&] {
        if (jobGeneration_.load() == generation) planning_.store(0);
    };
    if (rt_.closing.load()) {
        finish();
        return;
    }
    const MachineRuntime::ProgramTorch torch = TorchBeforeStartLine();
    const PlanShare share = SharePlanInputs();
    FeedState feed = share.feed;
    size_t stretch = 0;     // stretches published
    size_t published = 0;   // records in the runtime's list, all ours
    bool last = false;      // the stretch being published ends the plan
    bool refused = false;   // the list is no longer this plan's
    auto publish = [&](std::vector<MotionSegment>& records) {
        if (beforePublish_) beforePublish_(stretch);
        const size_t reserve = Planner::ListStretchesFor(*share.lines, share.start);
        if (rt_.closing.load() ||
            !PublishStretch(generation, torch, reserve, records, stretch == 0, last, published)) {
            refused = true;
            return false;
        }
        ++stretch;
        return true;
    };
    StretchSink sink(firstStretchRecords_, stretchRecords_, publish);
    const bool valid = Planner::BuildPlan(*share.lines, share.start, share.position.x,
                                          share.position.y, share.position.z, share.rpm, limits,
                                          feed, sink);
    if (!valid) Log("PLAN", "limites del planificador invalidos: no se envia nada");
    // A refused stretch stopped the build (a cancel, a trip, a load, the window closing): the
    // feed state of a part of the program is not written back.
    if (!refused) {
        WriteBackFeedState(feed);
        last = true;
        if (sink.Hand()) return;  // the last stretch left the planning state with it
    }
    finish();
}

bool RunControl::PublishStretch(uint32_t generation, const MachineRuntime::ProgramTorch& torch,
                                size_t reserve, const std::vector<MotionSegment>& records,
                                bool first,
                                bool last, size_t& published) {
    // The first stretch becomes the job's list (built outside the lock); later ones are appended
    // to it. The list is still ours when the job is and no one replaced or emptied it (a load
    // or the soft E-stop empties the list first, then ends the job).
    SegmentList list;
    if (first) {
        list.ReserveStretches(reserve);
        for (const MotionSegment& r : records) list.push_back(r);
    }
    std::lock_guard<std::mutex> lock(rt_.programLock);
    if (jobGeneration_.load() != generation) return false;
    if (first) {
        rt_.InstallSegmentsLocked(std::move(list));
        rt_.listStartTorch = torch;
        rt_.RequestTorchCheckLocked();
    } else {
        if (rt_.segments.size() != published) return false;
        for (const MotionSegment& r : records) rt_.segments.push_back(r);
    }
    published = rt_.segments.size();
    // Under the same lock as the list: the status handling never sees the planning state gone
    // with part of the plan still missing.
    if (last) planning_.store(0);
    return true;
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
    // A run from any line but a rapid goes to the program's position at that line first and
    // repeats the M3 there itself (none on a line without a move that switches the torch off).
    if (Planner::StartsWithLeadIn(lines, start)) return {};
    for (int k = std::min<int>(start, static_cast<int>(lines.size())); k-- > 0;) {
        const std::vector<int32_t>& codes = lines[k].mCodes;
        for (auto m = codes.rbegin(); m != codes.rend(); ++m) {
            if (*m == 5 || *m == 30 || *m == 2) return {};
            if (*m != 3 && *m != 4) continue;
            float s = 0;  // the S word in force at the start line (an S after the M3 changed it)
            for (int q = std::min<int>(start, static_cast<int>(lines.size())) - 1; q >= 0; --q) {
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

RunControl::PlanShare RunControl::SharePlanInputs() {
    // The program is shared, not copied: a load meanwhile installs another list and leaves
    // this one alone.
    PlanShare share;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        share.lines = rt_.programLines.Share();
        share.start = startLine_;
        share.position = {rt_.machineX, rt_.machineY, rt_.machineZ};
        share.feed.perRevMode = rt_.feedPerRevMode.load();
        share.feed.feedMmMin = rt_.feedMmMin.load();
        share.feed.feedPerRevMm = rt_.feedPerRevMm.load();
    }
    share.rpm = std::max(rt_.commandedSpindleRpm.load(), 0.0);
    return share;
}

void RunControl::WriteBackFeedState(const FeedState& feed) {
    std::lock_guard<std::mutex> lock(rt_.programLinesLock);
    rt_.feedPerRevMode.store(static_cast<uint8_t>(feed.perRevMode));
    rt_.feedMmMin.store(feed.feedMmMin);
    rt_.feedPerRevMm.store(feed.feedPerRevMm);
}

