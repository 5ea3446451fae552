/*
 * Runs the board's motion in simulated time: a bounded queue of SimSegments executed one at a time
 * along straight lines, each with a trapezoidal speed profile from SpeedProfile::Plan, plus at
 * most one manual motion (jog or probe) which Advance serves before the queue. Advance is what
 * moves time forward: it starts the next entry when none runs, steps up to the end of the profile
 * or the next sample instant, samples positions on a fixed grid for the speed and acceleration
 * statistics and the path, and finishes motions at their end. Pause, Resume, the feed override and
 * SetPosition replan the current motion from the present speed; pausing_ marks a slowdown under
 * way and held_ a standstill waiting for Resume. Finished or cut entries go to the trace, and
 * probe results wait in a list until TakeProbeOutcomes.
 */
#include "boardsim/MotionEngine.h"

#include <algorithm>
#include <cmath>

namespace boardsim {
namespace {

constexpr double kEps = 1e-9;
// Floors the requested cruise speed before the axis caps, so an entry with a zero feed still
// moves.
constexpr double kMinCruise = 1.0 / 60.0;    // mm/s: a segment never crawls slower than 1 mm/min
// Used whenever no positive acceleration limit applies, so no profile divides by zero.
constexpr double kFallbackAccel = 1000.0;    // when no axis limit is configured
// Long enough that a continuous jog reaches cruise and runs on until StopJog plans its stop.
constexpr double kContinuousJogLength = 1e6;  // mm: a continuous jog runs until StopJog
// Non-forced path points closer than this to the last one are skipped.
constexpr double kPathResolution = 0.05;  // mm between recorded path points

}  // namespace

// Plans accelerate, cruise, decelerate over `length`. Example: v0 0, cruise 10, end 0, accel 100,
// length 2 gives peak 10, t1 0.1 s over 0.5 mm, cruise 1 mm in 0.1 s, slowdown 0.5 mm in 0.1 s;
// with length 0.5 the peak drops to about 7.07 and there is no cruise.
SpeedProfile SpeedProfile::Plan(double v0, double vCruise, double vEnd, double accel,
                                double length, bool* startLowered) {
    SpeedProfile p;
    p.length = std::max(0.0, length);
    p.accel = accel > kEps ? accel : kFallbackAccel;
    if (startLowered) *startLowered = false;
    v0 = std::max(0.0, v0);
    vEnd = std::max(0.0, vEnd);
    // A zero-length move has no phases; the smaller speed is used so the board never speeds up on
    // it.
    if (p.length <= kEps) {
        p.v0 = p.vPeak = p.vEnd = std::min(v0, vEnd);
        return p;
    }
    const double a = p.accel;
    const double vc = std::max(vCruise, kEps);
    // The end speed can exceed neither the cruise cap nor what accelerating from v0 over the whole
    // length reaches.
    vEnd = std::min({vEnd, vc, std::sqrt(v0 * v0 + 2 * a * p.length)});
    const double v0Max = std::sqrt(vEnd * vEnd + 2 * a * p.length);
    // The start is lowered when even braking the whole length could not reach vEnd; startLowered
    // reports this speed jump to the caller.
    if (v0 > v0Max) {
        v0 = v0Max;
        if (startLowered) *startLowered = true;
    }
    double vp;
    if (v0 <= vc) {
        // The peak where acceleration and braking meet: v0² + 2a·d1 = vp², vp² − vEnd² = 2a·d3 and
        // d1 + d3 = length give vp² = (2a·length + v0² + vEnd²) / 2.
        vp = std::min(vc, std::sqrt((2 * a * p.length + v0 * v0 + vEnd * vEnd) / 2));
        vp = std::max({vp, v0, vEnd});
        p.a1 = a;
        p.t1 = (vp - v0) / a;
        p.d1 = (vp * vp - v0 * v0) / (2 * a);
    } else {
        // Here the first phase brakes (a1 negative), while the last phase always brakes at accel.
        vp = vc;  // above the cruise cap (override lowered): slow down to it first
        p.a1 = -a;
        p.t1 = (v0 - vp) / a;
        p.d1 = (v0 * v0 - vp * vp) / (2 * a);
    }
    const double d3 = (vp * vp - vEnd * vEnd) / (2 * a);
    p.t3 = (vp - vEnd) / a;
    // Clamped so rounding cannot give a negative cruise distance.
    p.d2 = std::max(0.0, p.length - p.d1 - d3);
    p.t2 = vp > kEps ? p.d2 / vp : 0;
    p.v0 = v0;
    p.vPeak = vp;
    p.vEnd = vEnd;
    return p;
}

// Evaluates the profile at time t by phase; results are clamped to 0..length and to non-negative
// speed, so a t past the end gives the end point and vEnd.
void SpeedProfile::At(double t, double& s, double& v) const {
    if (t <= 0) {
        s = 0;
        v = v0;
    } else if (t < t1) {
        s = v0 * t + a1 * t * t / 2;
        v = v0 + a1 * t;
    } else if (t < t1 + t2) {
        s = d1 + vPeak * (t - t1);
        v = vPeak;
    } else if (t < Duration()) {
        const double tau = t - t1 - t2;
        s = d1 + d2 + vPeak * tau - accel * tau * tau / 2;
        v = vPeak - accel * tau;
    } else {
        s = length;
        v = vEnd;
    }
    s = std::min(std::max(s, 0.0), length);
    v = std::max(v, 0.0);
}

MotionEngine::MotionEngine(size_t capacity) : capacity_(capacity) {}

void MotionEngine::SetLimits(const AxisLimits& limits) { limits_ = limits; }

// At least 1, so Push can always take one entry.
void MotionEngine::SetCapacity(size_t capacity) { capacity_ = std::max<size_t>(1, capacity); }

bool MotionEngine::Push(const SimSegment& segment) {
    // A full queue refuses the entry and leaves it with the caller.
    if (queue_.size() >= capacity_) return false;
    queue_.push_back(segment);
    return true;
}

// An axis carrying |dir| of the path speed allows a path acceleration of maxAccel/|dir|; the
// smallest applies. Example: direction (0.6, 0.8), both limits 100, gives min(166.7, 125) = 125.
double MotionEngine::PathAccel(const double dir[4]) const {
    double a = 0;
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(dir[i]) <= kEps || limits_.maxAccel[i] <= 0) continue;
        const double ai = limits_.maxAccel[i] / std::fabs(dir[i]);
        a = a > 0 ? std::min(a, ai) : ai;
    }
    return a > 0 ? a : kFallbackAccel;
}

double MotionEngine::CruiseCap(const double dir[4], double cruise) const {
    double vc = std::max(cruise, kMinCruise);
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(dir[i]) <= kEps || limits_.maxSpeed[i] <= 0) continue;
        vc = std::min(vc, limits_.maxSpeed[i] / std::fabs(dir[i]));
    }
    return std::max(vc, kEps);
}

void MotionEngine::PlanSegment(Motion& m, double v0) {
    double len2 = 0;
    for (int i = 0; i < 4; ++i) {
        m.origin[i] = pos_[i];
        // Entries move only X, Y and Z; the fourth axis keeps its present position.
        m.target[i] = i < 3 ? m.segment.end[i] : pos_[i];
        len2 += (m.target[i] - m.origin[i]) * (m.target[i] - m.origin[i]);
    }
    const double len = std::sqrt(len2);
    for (int i = 0; i < 4; ++i) m.dir[i] = len > kEps ? (m.target[i] - m.origin[i]) / len : 0;
    m.accel = PathAccel(m.dir);
    // The override scales the requested cruise before the axis caps: 50 mm/s at 120 % asks for 60,
    // then is limited by the axis speeds.
    const double vc = CruiseCap(m.dir, m.segment.cruiseSpeed * feedOverride_ / 100.0);
    double vEnd = 0;
    m.starved = false;
    // The entry ends at the lower of its own exit speed and the next entry's entry speed; with an
    // empty queue it must stop, and it is marked starved when it was meant to leave moving.
    if (!queue_.empty()) {
        vEnd = std::min(m.segment.exitSpeed, queue_.front().entrySpeed);
    } else {
        m.starved = m.segment.exitSpeed > kEps;
    }
    m.profile = SpeedProfile::Plan(v0, vc, vEnd, m.accel, len);
    m.t = 0;
    m.endsEarly = false;
    ResetSampler();
}

// A manual motion follows one axis, so only that axis's limits apply, and it always ends at rest.
void MotionEngine::PlanManual(Motion& m, double v0) {
    double len2 = 0;
    for (int i = 0; i < 4; ++i) {
        m.origin[i] = pos_[i];
        len2 += (m.target[i] - pos_[i]) * (m.target[i] - pos_[i]);
    }
    const int ax = m.axis;
    m.accel = limits_.maxAccel[ax] > 0 ? limits_.maxAccel[ax] : kFallbackAccel;
    double vc = std::max(m.cruise, kEps);
    if (limits_.maxSpeed[ax] > 0) vc = std::min(vc, limits_.maxSpeed[ax]);
    m.profile = SpeedProfile::Plan(v0, vc, 0, m.accel, std::sqrt(len2));
    m.t = 0;
    m.endsEarly = false;
    ResetSampler();
}

void MotionEngine::PlanPauseStop(Motion& m) {
    // Slow down from the present speed at the motion's own acceleration, without speeding up.
    double remaining2 = 0;
    for (int i = 0; i < 4; ++i) {
        m.origin[i] = pos_[i];
        remaining2 += (m.target[i] - pos_[i]) * (m.target[i] - pos_[i]);
    }
    const double remaining = std::sqrt(remaining2);
    // The stopping distance at the present speed v is v²/(2a): at 20 mm/s and 100 mm/s² it is 2
    // mm. When that fits in what remains, the motion ends early there; otherwise it leaves at
    // sqrt(v² − 2a·remaining) into the next entry. Cruise equals v so the plan never speeds up.
    const double v = speed_;
    const double stopDistance = v * v / (2 * m.accel);
    if (stopDistance < remaining) {
        m.profile = SpeedProfile::Plan(v, v, 0, m.accel, stopDistance);
        m.endsEarly = true;
    } else {
        const double vEnd = std::sqrt(std::max(0.0, v * v - 2 * m.accel * remaining));
        m.profile = SpeedProfile::Plan(v, v, vEnd, m.accel, remaining);
        m.endsEarly = false;
    }
    m.t = 0;
    ResetSampler();
}

bool MotionEngine::StartNextSegment() {
    if (queue_.empty()) return false;
    // The start is the lower of the present speed and the entry's planned entry speed, or 0 once a
    // resume is armed.
    double v0 = armResumeAccel_ ? 0.0 : std::min(speed_, queue_.front().entrySpeed);
    // A pause that reached rest at the boundary holds without taking the entry off the queue.
    if (pausing_ && v0 <= kEps) {
        // The pause came to rest exactly at an entry boundary.
        pausing_ = false;
        held_ = true;
        speed_ = 0;
        return false;
    }
    armResumeAccel_ = false;
    Motion m;
    m.kind = Kind::Segment;
    m.segment = queue_.front();
    queue_.pop_front();
    PlanSegment(m, v0);
    // A pause still under way carries its slowdown into the new entry.
    if (pausing_) {
        speed_ = m.profile.v0;
        PlanPauseStop(m);
    }
    for (int i = 0; i < 4; ++i) {
        // The junction jump is the change of each axis's velocity between the last exit and this
        // start; lastVel_ is then cleared so the next start compares against rest unless Finish
        // sets it.
        const double jump = std::fabs(m.profile.v0 * m.dir[i] - lastVel_[i]);
        stats_.maxJunctionJump[i] = std::max(stats_.maxJunctionJump[i], jump);
        lastVel_[i] = 0;
    }
    ExecutedEntry& r = m.record;
    r.number = m.segment.number;
    for (int i = 0; i < 3; ++i) r.start[i] = pos_[i];
    r.plannedEntry = m.segment.entrySpeed;
    r.plannedCruise = m.segment.cruiseSpeed;
    r.plannedExit = m.segment.exitSpeed;
    r.actualStart = r.actualMax = m.profile.v0;
    r.startTime = simTime_;
    current_ = m;
    RecordPathPoint(true);
    return true;
}

void MotionEngine::Evaluate(const Motion& m, double pos[4], double& v) const {
    double s;
    m.profile.At(m.t, s, v);
    for (int i = 0; i < 4; ++i) pos[i] = m.origin[i] + m.dir[i] * s;
}

void MotionEngine::FreezeAtEntry(std::function<bool(const SimSegment&)> at) {
    freezeAt_ = std::move(at);
}

// Consumes dt of simulated time in steps; a manual motion is served first, then the current entry
// unless held, then the next queued entry. The guard bounds the loop's iterations.
void MotionEngine::Advance(double dt) {
    if (frozen_) return;
    double remaining = dt;
    for (int guard = 0; remaining > 1e-12 && guard < 10000000; ++guard) {
        Motion* m = nullptr;
        bool isManual = false;
        if (manual_) {
            m = &*manual_;
            isManual = true;
        } else if (current_ && !held_) {
            m = &*current_;
        } else if (!current_ && !held_ && StartNextSegment()) {
            m = &*current_;
            // The predicate sees the entry just started, before any time runs in it; the rest of
            // dt is dropped and later calls return at once while frozen_ is set.
            if (freezeAt_ && freezeAt_(m->segment)) {
                freezeAt_ = nullptr;
                frozen_ = true;
                break;
            }
        }
        // Nothing to run: time still passes and the speed is zero.
        if (m == nullptr) {
            simTime_ += remaining;
            speed_ = 0;
            for (double& v : lastVel_) v = 0;
            ResetSampler();
            break;
        }
        // A starved entry, planned to stop for lack of a successor, is replanned from the present
        // speed once entries arrived, unless a pause is slowing it.
        if (!isManual && m->starved && !queue_.empty() && !pausing_) PlanSegment(*m, speed_);

        if (nextSample_ <= simTime_) nextSample_ = simTime_ + kSampleStep;
        const double duration = m->profile.Duration();
        // Each step ends at the earliest of dt used up, the profile's end and the next sample
        // instant, so samples fall on the grid and the end is met exactly.
        const double step =
            std::max(0.0, std::min({remaining, duration - m->t, nextSample_ - simTime_}));
        m->t += step;
        simTime_ += step;
        remaining -= step;
        double v;
        Evaluate(*m, pos_, v);
        speed_ = v;

        if (!isManual) {
            m->record.actualMax = std::max(m->record.actualMax, v);
            // An underrun is counted once per entry, when a starved entry enters its final
            // slowdown.
            if (m->starved && !m->record.underrun && m->profile.InFinalSlowDown(m->t)) {
                m->record.underrun = true;
                ++stats_.underruns;
            }
        } else if (m->kind == Kind::Probe) {
            bool contact = probeInput_ && probeInput_();
            // The surface only stops a downward move, and the position is placed on it so the
            // reported steps match the surface.
            if (probeSurfaceZ_ && m->dir[2] < 0 && pos_[2] <= *probeSurfaceZ_) {
                pos_[2] = *probeSurfaceZ_;
                contact = true;
            }
            if (InsideProbeBlock()) {
                // Stopped on the face it reached.
                const ProbeBlock& b = *probeBlock_;
                if (m->axis == 0 && m->dir[0] > 0) pos_[0] = b.x;
                if (m->axis == 1 && m->dir[1] > 0) pos_[1] = b.y;
                if (m->axis == 2 && m->dir[2] < 0) pos_[2] = b.topZ;
                contact = true;
            }
            if (contact) {
                EmitProbeOutcome(m->probeSequence, kProbeContact);
                manual_.reset();
                speed_ = 0;
                ResetSampler();
                RecordPathPoint(true);
                // The contact ends the probe; the loop goes on with the remaining time and the
                // next motion.
                continue;
            }
        }
        if (simTime_ >= nextSample_ - 1e-12) {
            Sample();
            nextSample_ += kSampleStep;
        }
        if (m->t >= duration - 1e-12) Finish(*m, isManual);
    }
}

void MotionEngine::Finish(Motion& m, bool isManual) {
    if (isManual) {
        // A jog stopped by StopJog keeps the point where it came to rest; otherwise the motion is
        // placed exactly on its target.
        if (!m.endsEarly)
            for (int i = 0; i < 4; ++i) pos_[i] = m.target[i];
        // A probe that reached its full travel reports no contact.
        if (m.kind == Kind::Probe) EmitProbeOutcome(m.probeSequence, kProbeNoContact);
        manual_.reset();
        speed_ = 0;
        ResetSampler();
        RecordPathPoint(true);
        return;
    }
    if (m.endsEarly) {
        // A pause came to rest inside this entry: hold it.
        pausing_ = false;
        held_ = true;
        speed_ = 0;
        ResetSampler();
        RecordPathPoint(true);
        return;
    }
    // Only X, Y and Z are placed on the target; the exit speed and velocity carry into the next
    // start's junction check.
    for (int i = 0; i < 3; ++i) pos_[i] = m.target[i];
    speed_ = m.profile.vEnd;
    for (int i = 0; i < 4; ++i) lastVel_[i] = speed_ * m.dir[i];
    lastExecSeg_ = m.segment.number;
    ExecutedEntry r = m.record;
    for (int i = 0; i < 3; ++i) r.end[i] = pos_[i];
    r.actualEnd = speed_;
    r.endTime = simTime_;
    r.completed = true;
    AppendBounded(trace_, std::move(r));
    current_.reset();
    RecordPathPoint(true);
    // A pause that brought the entry to rest at its end holds before the next entry.
    if (pausing_ && speed_ <= kEps) {
        pausing_ = false;
        held_ = true;
    }
}

void MotionEngine::Sample() {
    // Keeps the last three sampled positions; speed is |x0 − x1|/h and acceleration |x0 − 2x1 +
    // x2|/h², so each needs two or three samples in the history.
    for (int k = 2; k > 0; --k)
        for (int i = 0; i < 4; ++i) sampleHist_[k][i] = sampleHist_[k - 1][i];
    for (int i = 0; i < 4; ++i) sampleHist_[0][i] = pos_[i];
    samples_ = std::min(samples_ + 1, 3);
    const double h = kSampleStep;
    for (int i = 0; i < 4; ++i) {
        if (samples_ >= 2) {
            const double v = std::fabs(sampleHist_[0][i] - sampleHist_[1][i]) / h;
            stats_.maxVelocity[i] = std::max(stats_.maxVelocity[i], v);
        }
        if (samples_ >= 3) {
            const double a =
                std::fabs(sampleHist_[0][i] - 2 * sampleHist_[1][i] + sampleHist_[2][i]) / (h * h);
            stats_.maxAcceleration[i] = std::max(stats_.maxAcceleration[i], a);
        }
    }
    RecordPathPoint(false);
}

// Forced points are always kept unless they equal the last point exactly; sampled points only once
// they are kResolution away.
void MotionEngine::RecordPathPoint(bool force) {
    const std::array<double, 3> p = {pos_[0], pos_[1], pos_[2]};
    if (!force && !path_.empty()) {
        const auto& q = path_.back();
        const double d = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        if (d < kPathResolution) return;
    }
    if (!path_.empty() && path_.back() == p) return;
    AppendBounded(path_, p);
}

void MotionEngine::Pause() {
    // Already held: nothing to do. Without a current entry but with queued ones it holds at once;
    // with nothing at all it does nothing.
    if (held_) return;
    if (manual_ && manual_->kind == Kind::Jog) StopJog();
    if (current_) {
        pausing_ = true;
        PlanPauseStop(*current_);
    } else if (!queue_.empty()) {
        held_ = true;
    }
}

void MotionEngine::Resume() {
    // From a standstill the current entry is replanned from 0 from where it stopped; during a
    // slowdown it is replanned from the present speed and speeds up again.
    if (held_) {
        held_ = false;
        pausing_ = false;
        speed_ = 0;
        if (current_) PlanSegment(*current_, 0);
    } else if (pausing_) {
        pausing_ = false;
        if (current_) PlanSegment(*current_, speed_);
    }
}

void MotionEngine::StopAll() {
    // An entry cut short is still traced, with completed false and an end speed of 0.
    if (current_) {
        ExecutedEntry r = current_->record;
        for (int i = 0; i < 3; ++i) r.end[i] = pos_[i];
        r.actualEnd = 0;
        r.endTime = simTime_;
        r.completed = false;
        AppendBounded(trace_, std::move(r));
    }
    current_.reset();
    manual_.reset();
    queue_.clear();
    held_ = false;
    pausing_ = false;
    speed_ = 0;
    for (double& v : lastVel_) v = 0;
    ResetSampler();
    RecordPathPoint(true);
}

void MotionEngine::SetFeedOverride(int percent) {
    // At least 1 %. A held or pausing entry keeps its plan and picks up the new override when
    // Resume replans it.
    feedOverride_ = std::max(1, percent);
    if (current_ && !held_ && !pausing_) PlanSegment(*current_, speed_);
}

bool MotionEngine::StartJog(int axis, int direction, double speed, uint32_t steps) {
    if (axis < 0 || axis > 3 || direction == 0) return false;
    if (axis == 3 && limits_.aFollowsX) return false;
    // Jogging is refused while queued motion runs; a held queue allows it.
    if (!held_ && (current_ || !queue_.empty())) return false;
    const double sign = direction > 0 ? 1.0 : -1.0;
    if (manual_) {
        // A repeated continuous jog on the same axis and direction only changes the speed.
        if (manual_->kind != Kind::Jog || steps != 0 || manual_->axis != axis ||
            manual_->dir[axis] != sign || manual_->endsEarly)
            return false;
        manual_->cruise = speed;
        PlanManual(*manual_, speed_);
        return true;
    }
    Motion m;
    m.kind = Kind::Jog;
    m.axis = axis;
    m.cruise = speed;
    m.dir[axis] = sign;
    const double spu = limits_.stepsPerUnit[axis] > 0 ? limits_.stepsPerUnit[axis] : 1.0;
    // A step count sets a fixed distance: 800 steps at 400 steps/mm is 2 mm; 0 means continuous.
    const double length = steps ? steps / spu : kContinuousJogLength;
    for (int i = 0; i < 4; ++i) m.target[i] = pos_[i] + m.dir[i] * length;
    PlanManual(m, 0);
    manual_ = m;
    RecordPathPoint(true);
    return true;
}

void MotionEngine::StopJog() {
    if (!manual_ || manual_->kind != Kind::Jog) return;
    if (speed_ <= kEps) {
        manual_.reset();
        speed_ = 0;
        return;
    }
    PlanPauseStop(*manual_);
    manual_->endsEarly = true;
}

bool MotionEngine::StartProbe(int axis, int direction, double speed, double maxTravel,
                              uint32_t sequence) {
    // Probing uses X, Y or Z only and needs a positive travel; it is refused while anything moves
    // or waits.
    if (axis < 0 || axis > 2 || direction == 0 || maxTravel <= 0) return false;
    if (manual_ || current_ || !queue_.empty()) return false;
    Motion m;
    m.kind = Kind::Probe;
    m.axis = axis;
    m.cruise = speed;
    m.probeSequence = sequence;
    m.dir[axis] = direction > 0 ? 1.0 : -1.0;
    for (int i = 0; i < 4; ++i) m.target[i] = pos_[i] + m.dir[i] * maxTravel;
    PlanManual(m, 0);
    manual_ = m;
    RecordPathPoint(true);
    // Already touching: the outcome is emitted at once and true is still returned.
    if ((probeInput_ && probeInput_()) || (axis == 2 && direction < 0 && ProbeTouchesSurface()) ||
        InsideProbeBlock()) {
        // Already touching: contact where it stands.
        EmitProbeOutcome(sequence, kProbeContact);
        manual_.reset();
    }
    return true;
}

bool MotionEngine::ProbeTouchesSurface() const {
    return (probeSurfaceZ_ && pos_[2] <= *probeSurfaceZ_) || InsideProbeBlock();
}

// The block fills the region with X and Y at or beyond its corner and Z at or below its top.
bool MotionEngine::InsideProbeBlock() const {
    return probeBlock_ && pos_[0] >= probeBlock_->x && pos_[1] >= probeBlock_->y &&
           pos_[2] <= probeBlock_->topZ;
}

void MotionEngine::EmitProbeOutcome(uint32_t sequence, uint8_t code) {
    ProbeOutcome o;
    o.sequence = sequence;
    o.code = code;
    // Steps are taken from the position at this moment, so the result reports where contact
    // happened.
    for (int i = 0; i < 3; ++i) o.steps[i] = Steps(i);
    probeOutcomes_.push_back(o);
}

std::vector<ProbeOutcome> MotionEngine::TakeProbeOutcomes() {
    std::vector<ProbeOutcome> out;
    // Swapping hands over every pending outcome and leaves the list empty.
    out.swap(probeOutcomes_);
    return out;
}

void MotionEngine::SetPosition(int axis, double value) {
    if (axis < 0 || axis > 3) return;
    pos_[axis] = value;
    // A running entry is replanned from the new position, so it still ends on its own target.
    if (current_ && !held_ && !pausing_) PlanSegment(*current_, speed_);
}

int32_t MotionEngine::Steps(int axis) const {
    // When the fourth axis follows X it reports X's position and scale.
    const int source = (axis == 3 && limits_.aFollowsX) ? 0 : axis;
    const double spu = limits_.stepsPerUnit[source] > 0 ? limits_.stepsPerUnit[source] : 1.0;
    // Rounded to the nearest step: 1.23456 mm at 400 steps/mm gives 493.824, so 494; then clamped
    // to the int32 range.
    const double steps = std::llround(pos_[source] * spu);
    return static_cast<int32_t>(std::clamp(steps, -2147483648.0, 2147483647.0));
}

bool MotionEngine::MotionActive() const {
    // A held queue counts as not active, while a manual motion always does.
    return manual_.has_value() || (!held_ && (current_.has_value() || !queue_.empty()));
}

bool MotionEngine::Jogging() const { return manual_ && manual_->kind == Kind::Jog; }

// Unlike MotionActive, entries waiting in a held queue make the engine not idle.
bool MotionEngine::Idle() const { return queue_.empty() && !current_ && !manual_; }

uint32_t MotionEngine::ActiveSeg() const { return current_ ? current_->segment.number : 0; }

void MotionEngine::Restart() {
    // Besides stopping everything, the counters and the override are reset; the position, limits,
    // capacity and records stay.
    StopAll();
    lastExecSeg_ = 0;
    armResumeAccel_ = false;
    feedOverride_ = 100;
    probeOutcomes_.clear();
}

void MotionEngine::ClearRecords() {
    trace_.clear();
    path_.clear();
    // Clears the statistics too, so maxima and underruns count afresh.
    stats_ = MotionStats{};
}

}  // namespace boardsim
