/*
 * Serves as the real machine behind a macro's host calls: free helpers turn per-axis speed limits
 * (mm/min) into a speed along a line (mm/s), and the class answers queries from the runtime's
 * atomic flags and status copy while sending motion, torch, probe and zeroing packets through the
 * controller client. MoveTo hands back the segment number it loaded, and a caller waits until
 * GetLastExecutedSegment reaches it. ProbeMove registers a pending probe sequence whose reply
 * GetProbeResult later takes. Positions arrive in motor steps and are converted with a snapshot of
 * the planner's steps per mm. A closed link, a failed send or a result not yet in shows as 0,
 * false or -1, not as an exception.
 */
#include "scripting/MachineMacroHost.h"

#include <algorithm>
#include <cmath>

#include "core/Units.h"
#include "link/WireProtocol.h"

namespace {
// Lengths at or below this count as no move, so no speed is derived from a near-zero length.
constexpr double kMinRapidLengthMm = 1e-12;
// ProbeMove counts its send as good only when exactly this many bytes went out.
constexpr size_t kProbeMoveSize = 20;
}  // namespace

double RapidMoveSpeed(double fromX, double fromY, double fromZ, double toX, double toY, double toZ,
                      const PlannerLimits& limits) {
    // Example: from (0,0,0) to (30,40,0) with x at 600 and y at 1200 mm/min gives a length of 50,
    // axis times of 0.05 and 0.0333 minutes, so 50 / 0.05 / 60 = 16.67 mm/s.
    const double d[3] = {toX - fromX, toY - fromY, toZ - fromZ};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length <= kMinRapidLengthMm)
        return 0;
    const double maxSpeed[3] = {limits.xMaxSpeedMmMin, limits.yMaxSpeedMmMin,
                                limits.zMaxSpeedMmMin};
    double slowestMin = 0;  // minutes of the slowest axis
    for (int i = 0; i < 3; ++i) {
        // An axis whose limit is 0 or less adds no time, so it never bounds the speed.
        if (maxSpeed[i] > 0)
            slowestMin = std::max(slowestMin, std::fabs(d[i]) / maxSpeed[i]);
    }
    return slowestMin > 0 ? length / slowestMin / 60.0 : 0;
}

double ClampMoveSpeed(double speedMmS, double fromX, double fromY, double fromZ, double toX,
                      double toY, double toZ, const PlannerLimits& limits) {
    double limitMmS = RapidMoveSpeed(fromX, fromY, fromZ, toX, toY, toZ, limits);
    // A rapid speed of 0 falls back to the slowest positive axis limit: with limits 600, 1200 and
    // 0 mm/min this gives 10 mm/s.
    if (limitMmS <= 0) {
        for (double axisMmMin : {limits.xMaxSpeedMmMin, limits.yMaxSpeedMmMin,
                                 limits.zMaxSpeedMmMin}) {
            if (axisMmMin > 0 && (limitMmS <= 0 || axisMmMin / 60.0 < limitMmS))
                limitMmS = axisMmMin / 60.0;
        }
    }
    // With no positive limit on any axis the requested speed passes unchanged.
    return limitMmS > 0 ? std::min(speedMmS, limitMmS) : speedMmS;
}

double ProbeStepsToMm(int32_t steps, double stepsPerMm) {
    return stepsPerMm > 0 ? steps / stepsPerMm : 0;
}

MachineMacroHost::MachineMacroHost(MachineRuntime& runtime, const PlannerAxisLimits& axisLimits,
                                   ISessionHost& session, MacroPrompts& prompts,
                                   const std::atomic<uint8_t>& softEStopLatch)
    : runtime_(runtime),
      client_(runtime.client),
      axisLimits_(axisLimits),
      session_(session),
      prompts_(prompts),
      softEStopLatch_(softEStopLatch) {}

void MachineMacroHost::GetPos(double& x, double& y, double& z) {
    {
        // The three coordinates are copied under one lock so they come from the same update.
        std::lock_guard<std::mutex> lock(runtime_.programLinesLock);
        x = runtime_.machineX;
        y = runtime_.machineY;
        z = runtime_.machineZ;
    }
    // The status thread's copy, taken with the executed segment it belongs to, is newer than the
    // machine position, which follows only when the UI thread handles the status: a macro that
    // was told its segment was executed must start from that segment's end. An axis without
    // steps per mm keeps the machine position, as the read-out does.
    const MachineRuntime::StatusPosition status = runtime_.LatestStatusPosition();
    if (!status.valid)
        return;
    const PlannerAxisValues axes = axisLimits_.Snapshot();
    if (axes.xStepsPerMm > 0)
        x = status.xSteps / double(axes.xStepsPerMm);
    if (axes.yStepsPerMm > 0)
        y = status.ySteps / double(axes.yStepsPerMm);
    if (axes.zStepsPerMm > 0)
        z = status.zSteps / double(axes.zStepsPerMm);
}

bool MachineMacroHost::IsConnected() {
    return runtime_.connected.load() != 0;
}
bool MachineMacroHost::IsRunning() {
    return runtime_.run.load() != 0;
}
bool MachineMacroHost::IsPaused() {
    return runtime_.paused.load() != 0;
}
bool MachineMacroHost::IsTorchOn() {
    return runtime_.output1On.load() != 0;
}
bool MachineMacroHost::GetProbeInput() {
    return runtime_.probeInput.load() != 0;
}

bool MachineMacroHost::OutputGateOpen() {
    // Any of these bits in the board's safety byte closes the gate, as does the software E-stop
    // latch.
    constexpr uint8_t kTrips = kSafetyEStop | kSafetyEStopLatched | kSafetyLimitX | kSafetyLimitY |
                               kSafetyLimitZ | kSafetyDeadMan;
    return IsConnected() && (runtime_.boardSafety.load() & kTrips) == 0 &&
           softEStopLatch_.load() == 0;
}

bool MachineMacroHost::CanMove() {
    // While a program runs, only an M-code macro of that program may move.
    return OutputGateOpen() && (!IsRunning() || runtime_.mcodeMacroActive.load() != 0);
}

bool MachineMacroHost::StopMotion() {
    return client_.SendSimple(static_cast<uint8_t>(PacketType::StopMotion));
}

bool MachineMacroHost::SetTorch(bool on) {
    // Switching off is allowed even with the gate closed.
    if (on && !OutputGateOpen())
        return false;
    if (!client_.SendSetOut1(on))
        return false;
    // The flag follows only a successful send, so IsTorchOn reports what was last sent.
    runtime_.output1On = on ? 1 : 0;
    return true;
}

uint32_t MachineMacroHost::MoveTo(double fromX, double fromY, double fromZ, double toX, double toY,
                                  double toZ, double speedMmS, bool rapid) {
    if (!IsConnected())
        return 0;
    PlannerLimits limits;
    session_.GetPlannerLimits(&limits);
    // A rapid move ignores the requested speed; any other move is held to the axis limits.
    if (rapid)
        speedMmS = RapidMoveSpeed(fromX, fromY, fromZ, toX, toY, toZ, limits);
    else
        speedMmS = ClampMoveSpeed(speedMmS, fromX, fromY, fromZ, toX, toY, toZ, limits);
    // 0 doubles as the failure value, which callers test before waiting on the segment.
    if (!client_.IsOpen())
        return 0;
    SegmentEntry entry;
    const uint32_t sequence = client_.NextPacketNumber();
    entry.number = client_.NextSegmentNumber();
    entry.startX = static_cast<float>(fromX);
    entry.startY = static_cast<float>(fromY);
    entry.startZ = static_cast<float>(fromZ);
    entry.endX = static_cast<float>(toX);
    entry.endY = static_cast<float>(toY);
    entry.endZ = static_cast<float>(toZ);
    // Entry and exit speeds of 0 make each macro move start and end at rest.
    entry.entrySpeed = 0;
    entry.exitSpeed = 0;
    entry.cruiseSpeed = static_cast<float>(speedMmS);
    entry.rapid = rapid ? 1 : 0;
    if (!client_.SendLoadSegment(EncodeMove(sequence, entry)))
        return 0;
    // The caller waits until GetLastExecutedSegment reaches this number.
    return entry.number;
}

uint32_t MachineMacroHost::GetLastExecutedSegment() {
    // From the same copy as GetPos, so a position read after this answer is never older.
    return runtime_.LatestStatusPosition().lastExecSeg;
}

bool MachineMacroHost::ProbeMove(int axis, int direction, double speedMmS, double maxTravelMm) {
    if (!IsConnected() || !client_.IsOpen())
        return false;
    if (client_.MotionBlocked("ProbeMove"))
        return false;
    PlannerLimits limits;
    session_.GetPlannerLimits(&limits);
    // Axis 1 is x, 2 is y and any other value takes the z limit.
    const double axisMmMin = axis == 1   ? limits.xMaxSpeedMmMin
                             : axis == 2 ? limits.yMaxSpeedMmMin
                                         : limits.zMaxSpeedMmMin;
    // Example: a z limit of 300 mm/min caps the probe at 5 mm/s.
    if (axisMmMin > 0)
        speedMmS = std::min(speedMmS, axisMmMin / 60.0);
    const uint32_t sequence = client_.NextPacketNumber();
    const WireBytes packet =
        EncodeProbeMove(sequence, static_cast<uint8_t>(axis), direction < 0 ? -1 : 1,
                        static_cast<float>(speedMmS), static_cast<float>(maxTravelMm));
    // Only the reply to this request is kept: the pending number first, so that a late reply
    // to an earlier request cannot land after the slot was cleared.
    client_.SetPendingProbeSequence(sequence);
    client_.ClearProbeResult();
    const int sent = client_.Send(packet.data(), packet.size());
    client_.LogTx("ProbeMove", static_cast<int>(kProbeMoveSize), sent);
    // A partial send counts as a failure.
    return sent == static_cast<int>(kProbeMoveSize);
}

int MachineMacroHost::GetProbeResult(double& x, double& y, double& z) {
    ProbeResult result;
    // -1 means no result yet; the caller polls until one arrives.
    if (!client_.TakeProbeResult(result))
        return -1;
    const PlannerAxisValues axes = axisLimits_.Snapshot();
    x = ProbeStepsToMm(result.xSteps, axes.xStepsPerMm);
    y = ProbeStepsToMm(result.ySteps, axes.yStepsPerMm);
    z = ProbeStepsToMm(result.zSteps, axes.zStepsPerMm);
    return result.resultCode;
}

bool MachineMacroHost::SetAxisZero(int axis, double valueMm) {
    // Only axes 1 to 3 are passed on, since the number is cast to Axis.
    if (!IsConnected() || axis < 1 || axis > 3)
        return false;
    return client_.SendSetAxisPosition(static_cast<Axis>(axis), valueMm);
}

void MachineMacroHost::MacroPromptStart(const std::string& text, bool retry) {
    prompts_.Start(text, retry);
}

int MachineMacroHost::GetPromptResult() {
    return prompts_.Result();
}

void MachineMacroHost::MacroPromptCancel() {
    prompts_.Cancel();
}

std::string MachineMacroHost::FormatLength(double mm, int decimals) {
    // Calls the global formatter and appends the current unit's suffix, returned as UTF-8.
    const wxString text = ::FormatLength(mm, decimals) + " " + UnitSuffix();
    return std::string(text.utf8_str());
}
