#pragma once
// The simulated board's motion: a FIFO of segment entries executed one after another, jogs and
// probing moves, all integrated in simulated time (seconds) by Advance(). No threads and no
// clock here: BoardSimulator drives Advance from its steady-clock motion thread, tests may drive
// it directly.
//
// How one entry runs. It goes in a straight line from the current position to its end (so after
// a jog during a pause the rest of the entry starts where the machine stands). Along that line
// the speed follows a trapezoid, re-planned whenever something changes (a successor arrives, the
// feed override changes, a pause or resume):
//   - path acceleration a = min over moving axes of (axis max acceleration / |u_axis|), u being
//     the unit direction; the same a is used to speed up and to slow down;
//   - the cruise cap is the entry's cruise speed x feed override, and never above any axis's
//     max speed / |u_axis|;
//   - the start speed is at most min(actual speed, entry speed) (0 after ArmResumeAccel);
//   - the end speed aims at min(exit speed, successor's entry speed) when a successor is queued,
//     and at 0 when none is: the entry then slows to a stop within itself. When a successor
//     arrives late the plan is redone from the current state; if the slowing down had already
//     begun, the entry counts as an underrun.
// Pause slows down along the path at a (into following entries when the stop does not fit in
// the current one) and holds; the entry in progress stays active while held. Stops (StopMotion,
// QueueFlush, reset, safety) are immediate: the speed drops to 0 at once and the queue is
// dropped; these steps are left out of the acceleration statistics.
//
// Units: mm, mm/s, mm/s^2 for X, Y, Z; degrees for A. Positions are kept in mm and reported as
// motor steps rounded from them with the configured steps per unit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "boardsim/BoardCodec.h"

namespace boardsim {

// The records (receive log, trace, path) keep their newest 200,000 entries, so that a simulator
// left running for days does not grow without bound.
template <typename T>
void AppendBounded(std::vector<T>& records, T item) {
    constexpr size_t kMaxRecords = 200000;
    if (records.size() >= kMaxRecords) records.erase(records.begin(), records.begin() + kMaxRecords / 2);
    records.push_back(std::move(item));
}

// One trapezoidal speed profile along a straight path of known length.
struct SpeedProfile {
    double length = 0;   // mm
    double accel = 0;    // mm/s^2, > 0
    double v0 = 0, vPeak = 0, vEnd = 0;  // mm/s
    double a1 = 0;       // signed acceleration of the first phase
    double t1 = 0, t2 = 0, t3 = 0;  // phase durations, s
    double d1 = 0, d2 = 0;          // distances of the first two phases, mm

    // Plans from v0 to vEnd without exceeding vCruise; vEnd is lowered when it cannot be reached
    // within the length, and v0 is lowered (a jump) when the machine could not slow to vEnd in
    // time. `startLowered` tells whether that happened.
    static SpeedProfile Plan(double v0, double vCruise, double vEnd, double accel, double length,
                             bool* startLowered = nullptr);
    double Duration() const { return t1 + t2 + t3; }
    // Distance and speed at time t (clamped to the profile's span).
    void At(double t, double& s, double& v) const;
    bool InFinalSlowDown(double t) const { return t3 > 0 && t > t1 + t2; }
};

struct AxisLimits {
    double stepsPerUnit[4] = {272, 353, 1600, 17.778};
    double maxSpeed[4] = {200, 200, 66.67, 60};   // units/s
    double maxAccel[4] = {60, 60, 60, 2000};      // units/s^2
    bool aFollowsX = true;                        // A is X's gantry twin
};

// One entry as it was executed.
struct ExecutedEntry {
    uint32_t number = 0;
    double start[3] = {0, 0, 0};  // where it actually started, mm
    double end[3] = {0, 0, 0};
    double plannedEntry = 0, plannedCruise = 0, plannedExit = 0;  // mm/s, as received
    double actualStart = 0, actualMax = 0, actualEnd = 0;         // mm/s
    double startTime = 0, endTime = 0;                            // simulated s
    bool underrun = false;
    bool completed = false;  // false: cut short by a stop
};

struct MotionStats {
    double maxVelocity[4] = {0, 0, 0, 0};      // largest |axis speed| seen, units/s
    double maxAcceleration[4] = {0, 0, 0, 0};  // largest |axis acceleration| within motions
    double maxJunctionJump[4] = {0, 0, 0, 0};  // largest axis speed change between entries
    uint32_t underruns = 0;
};

// A workpiece with a corner: the block x >= x, y >= y, z <= topZ (mm). The probe touches it when
// a probing move reaches its X- or Y- face or its top, as an edge finder and a touch plate do.
struct ProbeBlock {
    double x = 0, y = 0, topZ = 0;
};

struct ProbeOutcome {
    uint32_t sequence = 0;
    uint8_t code = 0;  // 1 contact, 2 maximum travel reached without contact
    int32_t steps[3] = {0, 0, 0};
};

class MotionEngine {
public:
    static constexpr uint8_t kProbeContact = 1;
    static constexpr uint8_t kProbeNoContact = 2;

    explicit MotionEngine(size_t capacity = 256);

    void SetLimits(const AxisLimits& limits);
    const AxisLimits& Limits() const { return limits_; }
    void SetCapacity(size_t capacity);
    size_t Capacity() const { return capacity_; }

    // Queues an entry; false when the queue is full (the caller counts the drop).
    bool Push(const SimSegment& segment);
    // Advances simulated time by dt seconds.
    void Advance(double dt);

    void Pause();
    void Resume();
    // Immediate stop of everything (entries, jogs, probing); drops the queue, clears held.
    void StopAll();
    void ArmResumeAccel() { armResumeAccel_ = true; }
    void SetFeedOverride(int percent);

    // A test tool: the motion stands still, its clock stopped, from the moment the first entry
    // for which `at` holds becomes the active one (at that entry's start, however long a step
    // Advance is given) until Thaw. Commands act as ever meanwhile: a pause received then slows
    // the machine down from its speed at that point once thawed, a stop is immediate.
    void FreezeAtEntry(std::function<bool(const SimSegment&)> at);
    void Thaw() { frozen_ = false; }
    bool Frozen() const { return frozen_; }

    // axis 0..3; steps 0 = continuous. False when refused (entries moving, other manual motion).
    bool StartJog(int axis, int direction, double speed, uint32_t steps);
    void StopJog();
    // axis 0..2. False when refused (anything moving).
    bool StartProbe(int axis, int direction, double speed, double maxTravel, uint32_t sequence);
    // The probe pin as the board reads it (pin state, enabled, inverted), polled during probing.
    void SetProbeInput(std::function<bool()> probeActive) { probeInput_ = std::move(probeActive); }
    // A surface at this Z: the probe touches it when Z reaches it from above.
    void SetProbeSurface(std::optional<double> zMm) { probeSurfaceZ_ = zMm; }
    void SetProbeBlock(std::optional<ProbeBlock> block) { probeBlock_ = block; }
    // The tool on the surface or inside (on a face of) the block.
    bool ProbeTouchesSurface() const;
    bool InsideProbeBlock() const;
    std::vector<ProbeOutcome> TakeProbeOutcomes();

    void SetPosition(int axis, double value);
    double Position(int axis) const { return pos_[axis]; }
    int32_t Steps(int axis) const;

    bool MotionActive() const;
    bool Jogging() const;
    bool Idle() const;
    bool Held() const { return held_; }
    uint32_t ActiveSeg() const;
    uint32_t LastExecSeg() const { return lastExecSeg_; }
    size_t QueueFill() const { return queue_.size(); }
    double PathSpeed() const { return speed_; }  // mm/s
    double SimTime() const { return simTime_; }

    // Restart of the board: queue, progress and records of progress gone; positions kept by the
    // caller's choice (SetPosition).
    void Restart();

    const std::vector<ExecutedEntry>& Trace() const { return trace_; }
    const std::vector<std::array<double, 3>>& Path() const { return path_; }
    const MotionStats& Stats() const { return stats_; }
    void ClearRecords();

private:
    enum class Kind { Segment, Jog, Probe };
    struct Motion {
        Kind kind = Kind::Segment;
        SimSegment segment;
        double origin[4] = {0, 0, 0, 0};
        double dir[4] = {0, 0, 0, 0};
        double target[4] = {0, 0, 0, 0};
        double cruise = 0;  // requested cruise before override and caps
        double accel = 0;
        SpeedProfile profile;
        double t = 0;
        bool endsEarly = false;  // the plan stops before the target (pause, StopJog)
        bool starved = false;    // planned to stop because no successor was queued
        int axis = 0;            // jog and probe
        uint32_t probeSequence = 0;
        ExecutedEntry record;
    };

    void PlanSegment(Motion& m, double v0);
    void PlanManual(Motion& m, double v0);
    void PlanPauseStop(Motion& m);
    bool StartNextSegment();
    void Finish(Motion& m, bool isManual);
    void Evaluate(const Motion& m, double pos[4], double& v) const;
    void Sample();
    void EmitProbeOutcome(uint32_t sequence, uint8_t code);
    void RecordPathPoint(bool force);
    double CruiseCap(const double dir[4], double cruise) const;
    double PathAccel(const double dir[4]) const;
    void ResetSampler() { samples_ = 0; }

    AxisLimits limits_;
    size_t capacity_;
    std::deque<SimSegment> queue_;
    std::optional<Motion> current_;  // entry in progress (also while held)
    std::optional<Motion> manual_;   // jog or probing move
    bool held_ = false;
    bool pausing_ = false;
    bool armResumeAccel_ = false;
    std::function<bool(const SimSegment&)> freezeAt_;
    bool frozen_ = false;
    int feedOverride_ = 100;
    double pos_[4] = {0, 0, 0, 0};
    double speed_ = 0;         // current path speed, mm/s
    double lastVel_[4] = {0, 0, 0, 0};  // axis speeds at the end of the last entry
    uint32_t lastExecSeg_ = 0;
    double simTime_ = 0;
    std::function<bool()> probeInput_;
    std::optional<double> probeSurfaceZ_;
    std::optional<ProbeBlock> probeBlock_;
    std::vector<ProbeOutcome> probeOutcomes_;

    // Finite-difference sampler of axis positions every kSampleStep of simulated time; reset at
    // every plan, so that a step between two motions never enters the acceleration figures.
    static constexpr double kSampleStep = 0.001;
    double nextSample_ = 0;
    double sampleHist_[3][4] = {};
    int samples_ = 0;

    std::vector<ExecutedEntry> trace_;
    std::vector<std::array<double, 3>> path_;
    MotionStats stats_;
};

}  // namespace boardsim
