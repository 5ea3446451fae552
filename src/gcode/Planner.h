#pragma once
// Segment building and speed planning.
//
// Units: lengths mm, speeds mm/s inside the planner (a squared speed is called so), accelerations
// mm/s^2, jerk mm/s^3, angles radians (degrees only in the dump). The limits arrive with axis
// speeds in mm/min and are converted where they are used (/ 60).
//
// Building. BuildProgramSegments turns program lines into records: moves (kind 1), arcs (kind 2),
// dwells and M items (kind 0); M3, M4, M6, M7 and M8 come before the line's motion, every other M
// after it. BuildSegments then splits rapids that move in XY and in Z into two legs (up first,
// down last, the second leg stopping before it starts) and arcs into chords of at most 0.05 rad and
// 5 mm of arc (kCutChords, gcode/ArcChords.h). The records of one source line share its line index.
//
// Planning. PlanMotion cuts the list into runs: maximal stretches of straight records. Items end a
// run, so the machine is at rest at every dwell and M code. Each run of n records gets n + 1
// speeds p[0..n] (p[j] at the start of record j, p[n] at the end of the run) in these passes:
//
//  1. Cruise caps. Each record's cruise speed Vm is lowered so that no axis exceeds its maximum
//     speed along the record's direction u (Vm <= vmax_axis / 60 / |u_axis|). A chord of an arc of
//     radius R is also capped at sqrt(a * R), a the smaller of the X and Y accelerations: at that
//     speed the centripetal acceleration v^2 / R the axes see along the arc stays within a. And
//     every record is capped at L * kFeedEntriesPerSecond * kFeedRateMargin: the board runs one
//     entry per record, so a record run faster than that would need entries faster than the feed
//     thread can send them, and the board's queue would run dry mid-cut (tiny chords of small
//     arcs at a high acceleration are the case). Entry and exit speeds never exceed the cruise
//     caps on either side, so the whole run stays within the rate. The
//     record's path acceleration a_i is the largest acceleration along u that keeps every axis
//     within its own (min over the axes of a_axis / |u_axis|).
//  2. Junctions. p[0] = p[n] = 0: a run starts and ends at rest. An inner junction gets the
//     junction-deviation speed of its corner: for a turn with cos c between the directions,
//     s = sqrt((c + 1) / 2) and v = sqrt(a * delta / (1 - s)), a the smaller path acceleration of
//     the two records. A full reversal gives sqrt(a * delta), not 0: a deliberate choice that the
//     machine's behaviour relies on. Records of one source line (chords of an arc, legs of a
//     rapid) meet at min(Vm1, Vm2) without a corner limit, their cruise caps already holding the
//     arc limit. A record with stop before gets 0 at its start.
//  3. Backward pass (end to start): p[i] <= sqrt(p[i+1]^2 + 2 a_i L_i). Afterwards every record can
//     slow down from its entry to its exit within a_i.
//  4. Forward pass (start to end): p[j+1] <= sqrt(p[j]^2 + 2 a_j L_j). Afterwards every record can
//     also speed up from its entry to its exit within a_i. Both passes only lower speeds, and a
//     lowered speed never breaks the rule on the other side of it, so after 3 and 4 every record
//     satisfies |exit^2 - entry^2| <= 2 a_i L_i, and every speed is at most the cruise caps of the
//     records on both sides of it.
//  5. S-curve (optional, jerk B = max(jerk, 1)). A jerk-limited backward and forward pass lower
//     p further where a short record could not build up its acceleration within its own time
//     (a <= min(a_i, B t + carried acceleration, sqrt(2 B (Vm - p)))); they keep the invariant
//     of 4. Then up to 32 alternating sweeps lower speed peaks at junctions where the acceleration
//     changes by more than the jerk allows over the two records' times. The smoothing only lowers a
//     junction, but a lowered junction can make its neighbours brake harder than a_i; so the
//     backward and forward passes run once more after it, which restores the invariant of 4.
//  6. Write back: entry = p[j], exit = p[j+1], cruise = the capped Vm, length = L. Records hold
//     single precision, so the invariants hold on the stored values within its rounding.
//
// Rests. A junction set to 0 in pass 2 (a record with stop before) stays 0 through every pass,
// since each pass only lowers speeds, and nothing crosses it: the acceleration passes meet 0
// there from either side, the S-curve's carried acceleration starts again from 0 and the
// smoothing skips it. The records on either side plan as two runs would. BuildPlan therefore
// also ends a run there, and a stretch of the planned list that ends at any rest keeps its
// speeds whatever is planned after it.
//
// Settled prefixes. Without S-curve, passes 3 and 4 are min-plus chains: a speed after the
// backward pass depends on the records after it only through the speed at the run's end, and
// monotonically. Planned once with the end at 0 and once with no limit there, the speeds both
// give are the ones every continuation gives, and the forward pass only looks back; so the
// records before the last such speed are final while the run is still being built, and the rest
// of the run is planned later entering at that speed, exactly as the whole run would be
// (PlanRunPrefix). BuildPlan does this for runs longer than its window.
//
// Why speeds are what they are: a record whose entry and exit are both below its cruise speed is
// short or ends at a corner; the board accelerates and decelerates within the record itself, so a
// single isolated record has entry and exit 0 and still runs at its cruise speed in the middle.
//
// Work is linear in the records of a run apart from the smoothing, bounded by 32 sweeps. Passes 3
// and 4 carry p^2 (the square grows by 2 a L over a record, so no square root sits in the chain
// from one record to the next); the S-curve passes work on p. The squared speeds, the speeds and
// the path accelerations of a run live in scratch arrays reused from run to run.
//
// Invalid limits (PlannerLimitsValid: a negative or non-finite axis value) are refused before
// any pass runs, so no negative or NaN speed is ever written.
//
// Threads: a Planner touches only the lists its caller passes and, in PlanMotion, the diagnostic
// log (under the log's own lock). Run planning happens on the planning thread, MDI planning on
// the UI thread; each uses its own list.

#include "gcode/FeedState.h"
#include "gcode/ArcChords.h"
#include "gcode/MotionSegment.h"
#include "gcode/PlannerLimits.h"
#include "gcode/ProgramLine.h"
#include "gcode/SegmentList.h"

#include <cstddef>
#include <string>
#include <vector>

// Where BuildPlan puts the planned program, record by record, in order. StretchEnd follows each
// point up to which the records added keep the speeds they have whatever is planned after them,
// so a stretch of the list may end there and go to the board while the rest is still being
// planned: `atRest` where the plan stands still there (a run's end: an item, the program's end;
// the start of a record that stops before it starts), otherwise inside a long run
// (PlanRunPrefix), where the machine passes at speed and the next stretch must reach the board
// before the machine does. StretchEnd returning false ends the build there.
class IPlanSink {
  public:
    virtual ~IPlanSink() = default;
    virtual void Add(const MotionSegment& record) = 0;
    virtual bool StretchEnd(bool atRest) = 0;
};

class Planner {
  public:
    // Entries per second the feed thread sustains over the link (one batch of 16 per 20 ms of
    // link pacing, less its own time), and the share of it a plan may use: no record is planned
    // faster than its length times both.
    static constexpr double kFeedEntriesPerSecond = 760;
    static constexpr double kFeedRateMargin = 0.8;
    static constexpr double kMaxEntriesPerSecond = kFeedEntriesPerSecond * kFeedRateMargin;

    explicit Planner(const PlannerLimits& limits);

    // ---- Building -------------------------------------------------------------------------
    // Program lines from `startIndex` (clamped to 0..size) to records, starting at the given
    // position. Only the axis maximum speeds of `limits` are read. `feedState` is read and
    // updated. The records are still unsplit (arcs, rapid legs).
    static std::vector<MotionSegment> BuildProgramSegments(
        const std::vector<ProgramLine>& lines, int startIndex, double startX, double startY,
        double startZ, double spindleRpm, const PlannerLimits& limits, FeedState& feedState);
    // A run from `startIndex` that starts on any line but a rapid (G0): the records first go to
    // the program's position at that line (the end of the line before it) with a rapid, none
    // where the machine stands there already, and an M3/M4 in force there (the last of them
    // before the line, no M5, M2 or M30 after it) is repeated after that rapid, so the torch is
    // never on over it; not on a line without a move that switches the torch off itself.
    static bool StartsWithLeadIn(const std::vector<ProgramLine>& lines, int startIndex);
    // Records ready for the planner: rapid legs split, arcs in chords, nothing of kind 2 left.
    static std::vector<MotionSegment> BuildSegments(const std::vector<MotionSegment>& records);
    // Appends what BuildSegments makes of one record.
    static void SplitRecord(const MotionSegment& record, std::vector<MotionSegment>& out);
    // The whole load of a program in one pass: the records of BuildProgramSegments, split as by
    // BuildSegments and planned as by PlanMotion with `limits` (axis speeds for the rapids'
    // cruise speeds as well), one run at a time, straight into `out`. The list is what those
    // three steps give, except that chords keep no radius (only planning reads it). Writes the
    // dump as PlanMotion does. False, with `out` empty, when the limits are invalid; the feed
    // state is carried through the program either way.
    static bool BuildPlan(const std::vector<ProgramLine>& lines, int startIndex, double startX,
                          double startY, double startZ, double spindleRpm,
                          const PlannerLimits& limits, FeedState& feedState, SegmentList& out);
    // The same load handed to `sink` in stretches (IPlanSink), so that the first part of a
    // program can run while the rest is planned. Without S-curve a run grown to
    // `windowRecords` records is planned as far as its speeds are settled (PlanRunPrefix) and
    // that part handed on; the rest of the run follows. False, with nothing added, when the
    // limits are invalid. When the sink stops the build, the feed state stands as it was at the
    // line where it stopped and no dump is written.
    static constexpr size_t kPlanWindowRecords = 16384;
    static bool BuildPlan(const std::vector<ProgramLine>& lines, int startIndex, double startX,
                          double startY, double startZ, double spindleRpm,
                          const PlannerLimits& limits, FeedState& feedState, IPlanSink& sink,
                          size_t windowRecords = kPlanWindowRecords);
    // The stretches (SegmentList::ReserveStretches) to reserve for the plan from `startIndex`.
    static size_t ListStretchesFor(const std::vector<ProgramLine>& lines, int startIndex);
    // Appends the chords of one arc record (a straight copy when its radius is 0), divided as
    // ForEachChordEnd does with kCutChords (gcode/ArcChords.h).
    static void SplitArc(const MotionSegment& arc, std::vector<MotionSegment>& out);
    // Up to three rapid legs over the safe height: up, across, down. Legs shorter than 0.01 mm are
    // left out. The legs are sent as single moves and never planned.
    static std::vector<MotionSegment> MakeSafeMove(const PlannerLimits& limits, double startX,
                                                   double startY, double startZ, double targetX,
                                                   double targetY, double targetZ, double safeZ);
    // The fastest speed (mm/s) along (dx, dy, dz) that keeps every axis within its maximum
    // speed; 0 when no axis limit is known or the displacement is 0.
    static double AxisLimitedSpeed(const PlannerLimits& limits, double dx, double dy, double dz);
    // The programmed feed in mm/s.
    static double FeedMmPerSec(const FeedState& feedState, double spindleRpm);
    // An M-code item at a position.
    static MotionSegment MakeSegment(int32_t mCode, float spindleWord, float x, float y, float z,
                                     int32_t line);
    // Appends a straight record with its length recomputed; dropped below 1e-9 mm.
    static void AddLine(std::vector<MotionSegment>& out, const MotionSegment& record);
    // Appends one safe-move leg; left out below 0.01 mm.
    static void AppendMoveLeg(std::vector<MotionSegment>& out, const PlannerLimits& limits,
                              double fromX, double fromY, double fromZ, double toX, double toY,
                              double toZ);

    // ---- Planning -------------------------------------------------------------------------
    // Plans every run of straight records in place and writes the dump when the diagnostic log
    // is on. Items are untouched. Returns false, touching nothing, when the limits are invalid
    // (PlannerLimitsValid): the caller must not send the records then.
    static bool PlanMotion(std::vector<MotionSegment>& records, const PlannerLimits& limits);
    // Plans records first..end-1, all straight, as a run that enters at the speed whose square
    // is `entrySpeedSq` (0: at rest; otherwise the settled speed PlanRunPrefix gave there) and
    // ends at rest.
    void PlanRun(std::vector<MotionSegment>& records, size_t first, size_t end,
                 double entrySpeedSq = 0);
    // A long run still being built, S-curve off: plans first..end-1 as PlanRun does and returns
    // how many leading records already have the speeds the whole run will give them whatever
    // comes after `end`, with `settledSpeedSq` the squared speed at the end of the last of
    // them. The backward pass runs twice, once with the run stopping at `end` and once with
    // no limit there; a speed both give is the one any continuation gives (every pass is
    // monotone in it), and the speeds before it depend on nothing later. 0 with S-curve on.
    size_t PlanRunPrefix(std::vector<MotionSegment>& records, size_t first, size_t end,
                         double entrySpeedSq, double& settledSpeedSq);
    // The highest speed allowed at the corner between two straight records (cruise speeds
    // already capped).
    double JunctionSpeed(const MotionSegment& previous, const MotionSegment& next) const;
    // Turn in degrees between the j-th and (j+1)-th record (0 when j+1 is past the end; a record
    // of length 0 counts as the zero vector, giving 90).
    static double TurnAngle(const std::vector<MotionSegment>& list, size_t j);

    // The "[PLAN]" dump of a planned list as one text (lines separated by "\n", the last one
    // included), numbers in the C locale.
    static std::string FormatPlanDump(const std::vector<MotionSegment>& records,
                                      const PlannerLimits& limits);

  private:
    // Writes the dump of a planned list when the diagnostic log is on.
    static void LogPlanDump(const std::vector<MotionSegment>& records, const PlannerLimits& limits);
    static double TurnAngleBetween(const MotionSegment& first, const MotionSegment& second);
    // Largest acceleration along the record (mm/s^2); `length` is its length.
    double PathAcceleration(const MotionSegment& record, double length) const;
    void BackwardPass(const std::vector<MotionSegment>& records, size_t first, size_t n);
    void ForwardPass(const std::vector<MotionSegment>& records, size_t first, size_t n);
    void JerkLimitedPasses(const std::vector<MotionSegment>& records, size_t first, size_t n);
    void SmoothPeaks(const std::vector<MotionSegment>& records, size_t first, size_t n);
    // Steps 1 and 2 of a run of n records entering at sqrt(entrySpeedSq).
    void CapsAndJunctions(std::vector<MotionSegment>& records, size_t first, size_t n,
                          double entrySpeedSq);
    void WriteBack(std::vector<MotionSegment>& records, size_t first, size_t n);

    PlannerLimits limits_;
    double deviationMm_;      // junction deviation, at least 0.001
    double jerkMmS3_;         // at least 1
    double arcAccelMmS2_;     // the smaller of the X and Y accelerations
    double inverseAccel_[3];  // 1 / (X, Y, Z acceleration), s^2/mm; +inf for 0
    double inverseSpeed_[3];  // 1 / (X, Y, Z maximum speed in mm/s), s/mm; +inf for 0
    // Scratch of the run being planned, reused from run to run: the squared speeds v^2[0..n]
    // (mm^2/s^2) of the acceleration passes, the speeds p[0..n] (mm/s) of the S-curve passes and
    // the path acceleration a_i of each record (mm/s^2).
    std::vector<double> speedSq_;
    std::vector<double> unboundSq_;  // PlanRunPrefix: the backward pass with no stop at the end
    std::vector<double> speed_;
    std::vector<double> accel_;
};
