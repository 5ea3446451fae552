// Program lines to motion records, rapid legs and arc chords (the building half of Planner).
#include "gcode/Planner.h"

#include "core/LogFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double Length3(double dx, double dy, double dz) {
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A speed as stored in a record. A feed taken from outside the program (the operator's feed times
// a spindle speed) could exceed single precision, and converting it would be undefined.
float SpeedToFloat(double mmPerSec) {
    return static_cast<float>(std::min(mmPerSec, double(std::numeric_limits<float>::max())));
}

// Where an M code acts on its line, in the order a line is read: the tool change, then the
// spindle (M3, M4 and M5: a torch goes off before the rapid of its line, never after it), then
// coolant (M7, M8, M9) and the override switches before the motion; the stops and ends (M0,
// M1, M2, M30, M60) and the machine's own codes after it. -1: after the motion.
int BeforeMotionRank(int32_t m) {
    switch (m) {
        case 6:
            return 0;
        case 3:
        case 4:
        case 5:
            return 1;
        case 7:
        case 8:
        case 9:
            return 2;
        case 48:
        case 49:
            return 3;
        default:
            return -1;
    }
}

bool IsMBeforeMotion(int32_t m) {
    return BeforeMotionRank(m) >= 0;
}

}  // namespace

double Planner::FeedMmPerSec(const FeedState& feed, double spindleRpm) {
    double mmMin = 0;
    if (feed.perRevMode == 0) {
        mmMin = feed.feedMmMin;
    } else {
        const double rpm = spindleRpm > 0 ? spindleRpm : 0;
        mmMin = rpm * feed.feedPerRevMm;
    }
    return mmMin > 0 && std::isfinite(mmMin) ? mmMin / 60.0 : 0;
}

double Planner::AxisLimitedSpeed(const PlannerLimits& l, double dx, double dy, double dz) {
    const double length = Length3(dx, dy, dz);
    if (!(length > 1e-12))
        return 0;
    double minutes = 0;
    if (l.xMaxSpeedMmMin > 0)
        minutes = std::max(minutes, std::fabs(dx) / l.xMaxSpeedMmMin);
    if (l.yMaxSpeedMmMin > 0)
        minutes = std::max(minutes, std::fabs(dy) / l.yMaxSpeedMmMin);
    if (l.zMaxSpeedMmMin > 0)
        minutes = std::max(minutes, std::fabs(dz) / l.zMaxSpeedMmMin);
    return minutes > 0 ? length / minutes / 60.0 : 0;
}

MotionSegment Planner::MakeSegment(int32_t mCode, float spindleWord, float x, float y, float z,
                                   int32_t line) {
    MotionSegment m;
    m.kind = MotionSegment::kItem;
    m.code = mCode;
    m.mItem = MotionSegment::kMCode;
    m.s = spindleWord;
    m.startX = m.endX = x;
    m.startY = m.endY = y;
    m.startZ = m.endZ = z;
    m.line = line;
    return m;
}

namespace {

// G0 to G3: a line the walk makes a move of (a G4 or any other code moves nothing).
bool IsMove(const ProgramLine& l) {
    return l.hasCode && l.code >= 0 && l.code <= 3;
}

bool IsRapid(const ProgramLine& l) {
    return l.hasCode && l.code == 0;
}

// M5, M2 and M30 switch the torch (the spindle) off.
bool IsTorchOff(int32_t m) {
    return m == 5 || m == 2 || m == 30;
}

bool SwitchesTorchOff(const ProgramLine& l) {
    return std::any_of(l.mCodes.begin(), l.mCodes.end(), IsTorchOff);
}

// The dwell item of a G4 (P seconds, 0 without P) at the current position.
MotionSegment DwellItem(const ProgramLine& l, float x, float y, float z, int32_t line) {
    MotionSegment rec;
    rec.kind = MotionSegment::kItem;
    rec.code = 4;
    rec.dwell = 1;
    rec.dwellSeconds = l.hasP && l.p > 0 ? l.p : 0.0f;
    rec.startX = rec.endX = x;
    rec.startY = rec.endY = y;
    rec.startZ = rec.endZ = z;
    rec.line = line;
    return rec;
}

// The M3 or M4 in force before line `first` (0: the torch is off there) and the S word in force
// at it.
struct TorchInForce {
    int32_t mCode = 0;
    float s = 0;
};
TorchInForce TorchBefore(const std::vector<ProgramLine>& lines, size_t first) {
    for (size_t k = first; k-- > 0;) {
        const std::vector<int32_t>& codes = lines[k].mCodes;
        for (auto m = codes.rbegin(); m != codes.rend(); ++m) {
            if (IsTorchOff(*m))
                return {};
            if (*m != 3 && *m != 4)
                continue;
            // The speed in force at the start line: an S after the M3 changed it.
            for (size_t q = first; q-- > 0;) {
                if (lines[q].hasS)
                    return {*m, lines[q].s};
            }
            return {*m, 0};
        }
    }
    return {};
}

// The feed mode (1 per revolution) and the S word in force at line `first`, as the program
// has them: a program starts per minute and without a spindle speed.
struct ProgramFeedMode {
    int32_t perRevMode = 0;
    float s = 0;
};
ProgramFeedMode FeedModeBefore(const std::vector<ProgramLine>& lines, size_t first) {
    ProgramFeedMode mode;
    bool modeFound = false, sFound = false;
    for (size_t k = first; k-- > 0 && !(modeFound && sFound);) {
        const ProgramLine& l = lines[k];
        if (!modeFound && l.hasFeedMode)
            mode.perRevMode = l.feedMode == 95 ? 1 : 0, modeFound = true;
        if (!sFound && l.hasS)
            mode.s = l.s, sFound = true;
    }
    return mode;
}

// An S word's item: the spindle that runs takes the program's new speed there.
MotionSegment SpindleSpeedItem(float s, float x, float y, float z, int32_t line) {
    MotionSegment rec = Planner::MakeSegment(-1, s, x, y, z, line);
    rec.mItem = MotionSegment::kSpindleSpeed;
    return rec;
}

// A rapid record between two points, its length 0 when they coincide.
MotionSegment RapidRecord(const PlannerLimits& limits, float fromX, float fromY, float fromZ,
                          float toX, float toY, float toZ, int32_t line) {
    MotionSegment rec;
    rec.kind = MotionSegment::kStraight;
    rec.code = 0;
    rec.line = line;
    rec.startX = fromX, rec.startY = fromY, rec.startZ = fromZ;
    rec.endX = toX, rec.endY = toY, rec.endZ = toZ;
    const double dx = double(toX) - fromX, dy = double(toY) - fromY, dz = double(toZ) - fromZ;
    rec.length = static_cast<float>(rec.Length());
    rec.cruiseSpeed = SpeedToFloat(Planner::AxisLimitedSpeed(limits, dx, dy, dz));
    return rec;
}

// A program without a feed in force feeds at its first positive F until it gives one.
void TakeFirstFeed(const std::vector<ProgramLine>& lines, FeedState& feed) {
    if (feed.perRevMode != 0 || feed.feedMmMin > 0)
        return;
    for (const ProgramLine& l : lines) {
        if (l.hasF && l.f > 0) {
            feed.feedMmMin = l.f;
            return;
        }
    }
}

// Run from line on a feed move: its path starts at the end of the line before it (the origin
// for an X or Y never given), so the machine goes there first with a rapid, and the line is
// cut from there as the program has it: a straight line along its own path (never from
// where the machine stands, over ground the program runs dark), an arc about its own centre
// (I and J are given from its own start). The torch comes on after that rapid, by the
// program's own M3. A line without a move (an M3, a G4, an M8) starts the same way, so the
// next cut runs from the program's own position; one that switches the torch off itself
// (M5, M2, M30) lights nothing first: a pierce there would go out at once. Moves the position
// (x, y, z) to the rapid's end.
template <typename Emit>
void EmitLeadIn(const std::vector<ProgramLine>& lines, size_t first, const PlannerLimits& limits,
                float& x, float& y, float& z, Emit& emit) {
    const ProgramLine& before = lines[first - 1];
    MotionSegment lead = RapidRecord(limits, x, y, z, before.hasX ? before.x : 0.0f,
                                     before.hasY ? before.y : 0.0f, before.hasZ ? before.z : z,
                                     static_cast<int32_t>(first));
    if (lead.length > 0) {
        emit(lead);
        x = lead.endX, y = lead.endY, z = lead.endZ;
    }
    const ProgramLine& start = lines[first];
    const TorchInForce torch =
        IsMove(start) || !SwitchesTorchOff(start) ? TorchBefore(lines, first) : TorchInForce{};
    if (torch.mCode != 0)
        emit(Planner::MakeSegment(torch.mCode, torch.s, x, y, z, static_cast<int32_t>(first)));
}

// The move record of a G0 to G3 line from (x, y, z): a straight record, or an arc (kind 2) about
// its I and J. False when it moves nothing (no record then).
bool MoveRecord(const ProgramLine& l, float x, float y, float z, int32_t lineIndex,
                const PlannerLimits& limits, const FeedState& feed, double feedRpm,
                MotionSegment& rec) {
    rec.startX = x, rec.startY = y, rec.startZ = z;
    rec.endX = l.hasX ? l.x : x;
    rec.endY = l.hasY ? l.y : y;
    rec.endZ = l.hasZ ? l.z : z;
    rec.code = l.code;
    rec.line = lineIndex;
    double length = 0;
    if (l.code <= 1) {
        const double dx = double(rec.endX) - x, dy = double(rec.endY) - y,
                     dz = double(rec.endZ) - z;
        rec.kind = MotionSegment::kStraight;
        length = rec.Length();
        rec.cruiseSpeed = SpeedToFloat(l.code == 0 ? Planner::AxisLimitedSpeed(limits, dx, dy, dz)
                                                   : Planner::FeedMmPerSec(feed, feedRpm));
    } else if (l.shortArc) {
        // An arc a hair long, less than the coordinates tell apart: its Z travel, if any, as a
        // feed move; never a full circle.
        rec.kind = MotionSegment::kStraight;
        rec.code = 1;
        length = rec.Length();
        rec.cruiseSpeed = SpeedToFloat(Planner::FeedMmPerSec(feed, feedRpm));
    } else {
        rec.kind = MotionSegment::kArc;
        rec.cruiseSpeed = SpeedToFloat(Planner::FeedMmPerSec(feed, feedRpm));
        rec.i = l.hasI ? l.i : 0.0f;
        rec.j = l.hasJ ? l.j : 0.0f;
        const double r = std::sqrt(double(rec.i) * rec.i + double(rec.j) * rec.j);
        rec.r = static_cast<float>(r);
        if (r > 0) {
            const double sweep =
                std::fabs(ArcSweepAngle(x, y, rec.endX, rec.endY, l.code == 2, rec.i, rec.j));
            rec.sweep = static_cast<float>(sweep);
            length = sweep * r;
        } else {
            length = rec.Length();
        }
    }
    if (!(length > 0))
        return false;
    rec.length = static_cast<float>(length);
    return true;
}

// The records of lines first..end, in order, each handed to emit(const MotionSegment&): what
// BuildProgramSegments lists, for callers that do not keep the list.
// `stopped()` is asked before each line: true ends the walk there (the feed state then stands
// as it was at that line).
template <typename Emit, typename Stopped>
void WalkProgram(const std::vector<ProgramLine>& lines, size_t first, double startX, double startY,
                 double startZ, double spindleRpm, const PlannerLimits& limits, FeedState& feed,
                 Emit&& emit, Stopped&& stopped) {
    const size_t count = lines.size();
    TakeFirstFeed(lines, feed);
    float x = static_cast<float>(startX), y = static_cast<float>(startY),
          z = static_cast<float>(startZ);
    if (Planner::StartsWithLeadIn(lines, static_cast<int>(first)))
        EmitLeadIn(lines, first, limits, x, y, z, emit);
    // The feed mode is the program's at its first line: per minute at its start, for a run
    // from a line the mode the lines before it left (never the mode another program ended in).
    const ProgramFeedMode programMode = FeedModeBefore(lines, first);
    feed.perRevMode = programMode.perRevMode;
    float spindleWord = programMode.s;
    // The spindle (torch) runs in the program: an S word then changes its speed at once.
    bool spindleOn = TorchBefore(lines, first).mCode != 0;
    std::vector<int32_t> before;  // the line's M codes that act before its motion, in order
    for (size_t k = first; k < count; ++k) {
        if (stopped())
            return;
        const ProgramLine& l = lines[k];
        const int32_t lineIndex = static_cast<int32_t>(k);

        int32_t mode = 0;
        if (l.hasFeedMode)
            mode = l.feedMode;
        else if (l.hasCode && (l.code == 94 || l.code == 95))
            mode = l.code;
        if (mode == 94)
            feed.perRevMode = 0;
        if (mode == 95)
            feed.perRevMode = 1;
        if (l.hasF)
            (feed.perRevMode == 0 ? feed.feedMmMin : feed.feedPerRevMm) = l.f;
        if (l.hasS)
            spindleWord = l.s;

        before.clear();
        bool startsSpindle = false;
        for (const int32_t m : l.mCodes) {
            if (IsMBeforeMotion(m))
                before.push_back(m);
            startsSpindle = startsSpindle || m == 3 || m == 4;
        }
        if (l.hasS && spindleOn && !startsSpindle)
            emit(SpindleSpeedItem(spindleWord, x, y, z, lineIndex));
        std::stable_sort(before.begin(), before.end(), [](int32_t a, int32_t b) {
            return BeforeMotionRank(a) < BeforeMotionRank(b);
        });
        for (const int32_t m : before) {
            emit(Planner::MakeSegment(m, spindleWord, x, y, z, lineIndex));
            if (m == 3 || m == 4 || IsTorchOff(m))
                spindleOn = !IsTorchOff(m);
        }
        // Per revolution, the feed is F times the program's own S (never the window's speed).
        const double feedRpm = feed.perRevMode != 0 ? double(spindleWord) : spindleRpm;
        if (l.dwell)  // G4 on a line with a move: the dwell comes first
            emit(DwellItem(l, x, y, z, lineIndex));

        if (l.hasCode && l.code == 4) {
            emit(DwellItem(l, x, y, z, lineIndex));
        } else if (l.hasCode && l.code >= 0 && l.code <= 3) {
            MotionSegment rec;
            if (MoveRecord(l, x, y, z, lineIndex, limits, feed, feedRpm, rec)) {
                emit(rec);
                x = rec.endX, y = rec.endY, z = rec.endZ;
            }
        }

        for (const int32_t m : l.mCodes) {
            if (!IsMBeforeMotion(m)) {
                emit(Planner::MakeSegment(m, spindleWord, x, y, z, lineIndex));
                if (IsTorchOff(m))
                    spindleOn = false;
            }
        }
    }
}

}  // namespace

bool Planner::StartsWithLeadIn(const std::vector<ProgramLine>& lines, int startIndex) {
    return startIndex > 0 && static_cast<size_t>(startIndex) < lines.size() &&
           !IsRapid(lines[static_cast<size_t>(startIndex)]);
}

namespace {

size_t FirstLine(const std::vector<ProgramLine>& lines, int startIndex) {
    return startIndex <= 0 ? 0 : std::min(static_cast<size_t>(startIndex), lines.size());
}

}  // namespace

std::vector<MotionSegment> Planner::BuildProgramSegments(
    const std::vector<ProgramLine>& lines, int startIndex, double startX, double startY,
    double startZ, double spindleRpm, const PlannerLimits& limits, FeedState& feed) {
    std::vector<MotionSegment> out;
    const size_t first = FirstLine(lines, startIndex);
    // Every line gives at most one move and one dwell plus its M items; a run from a feed move
    // one rapid and one M item more.
    size_t items = 2 * (lines.size() - first) + 2;
    for (size_t k = first; k < lines.size(); ++k)
        items += lines[k].mCodes.size();
    out.reserve(items);
    WalkProgram(lines, first, startX, startY, startZ, spindleRpm, limits, feed,
                [&](const MotionSegment& r) { out.push_back(r); }, [] { return false; });
    return out;
}

void Planner::AddLine(std::vector<MotionSegment>& out, const MotionSegment& record) {
    const double length = record.Length();
    if (!(length >= 1e-9))
        return;
    out.push_back(record);
    out.back().length = static_cast<float>(length);
}

void Planner::SplitArc(const MotionSegment& arc, std::vector<MotionSegment>& out) {
    const double r = arc.r;
    if (!(r > 0)) {
        MotionSegment line = arc;
        line.kind = MotionSegment::kStraight;
        line.code = 1;
        line.entrySpeed = line.exitSpeed = 0;
        line.mItem = 0;
        const double length = line.Length();
        if (length > 0) {
            line.length = static_cast<float>(length);
            out.push_back(line);
        }
        return;
    }
    const double sweep =
        ArcSweepAngle(arc.startX, arc.startY, arc.endX, arc.endY, arc.code == 2, arc.i, arc.j);
    const double z0 = arc.startZ, dz = double(arc.endZ) - arc.startZ;
    MotionSegment chord;
    chord.kind = MotionSegment::kStraight;
    chord.code = 1;
    chord.line = arc.line;
    chord.cruiseSpeed = arc.cruiseSpeed;
    chord.r = arc.r;
    float px = arc.startX, py = arc.startY, pz = arc.startZ;
    ForEachChordEnd(arc.startX, arc.startY, arc.endX, arc.endY, arc.i, arc.j, r, sweep,
                    kCutChords, [&](int k, int n, double x, double y) {
                        // The last chord ends at the record's own end, Z included.
                        const float qx = static_cast<float>(x), qy = static_cast<float>(y);
                        const float qz = k == n ? arc.endZ : static_cast<float>(z0 + dz * k / n);
                        chord.startX = px, chord.startY = py, chord.startZ = pz;
                        chord.endX = qx, chord.endY = qy, chord.endZ = qz;
                        const double length = chord.Length();
                        if (length > 0) {
                            chord.length = static_cast<float>(length);
                            out.push_back(chord);
                        }
                        px = qx, py = qy, pz = qz;
                    });
}

void Planner::SplitRecord(const MotionSegment& s, std::vector<MotionSegment>& out) {
    if (s.kind == MotionSegment::kItem) {
        if (s.mItem || s.dwell)
            out.push_back(s);
    } else if (s.kind == MotionSegment::kStraight) {
        const double dx = double(s.endX) - s.startX, dy = double(s.endY) - s.startY,
                     dz = double(s.endZ) - s.startZ;
        const bool movesXY = std::fabs(dx) > 1e-9 || std::fabs(dy) > 1e-9;
        if (s.code == 0 && movesXY && std::fabs(dz) > 1e-9) {
            MotionSegment first = s, second = s;
            if (s.endZ > s.startZ) {  // rising: up first, then across
                first.endX = s.startX, first.endY = s.startY;
            } else {  // descending: across first, then down
                first.endZ = s.startZ;
            }
            second.startX = first.endX, second.startY = first.endY;
            second.startZ = first.endZ;
            second.stopBefore = 1;
            AddLine(out, first);
            AddLine(out, second);
        } else {
            AddLine(out, s);
        }
    } else if (s.kind == MotionSegment::kArc) {
        SplitArc(s, out);
    }
}

std::vector<MotionSegment> Planner::BuildSegments(const std::vector<MotionSegment>& records) {
    // Count first so that the list is allocated once: growing a list of millions of records
    // would copy it and briefly hold it twice.
    // An arc's stored sweep (single precision, slightly enlarged) bounds its chord count from
    // above; an arc built without one has its sweep computed.
    size_t count = 0;
    for (const MotionSegment& s : records) {
        if (s.kind != MotionSegment::kArc) {
            count += 2;
        } else if (!(s.r > 0)) {
            count += 1;
        } else {
            const double sweep = s.sweep > 0 ? s.sweep * (1 + 1e-6)
                                             : ArcSweepAngle(s.startX, s.startY, s.endX, s.endY,
                                                             s.code == 2, s.i, s.j);
            count += static_cast<size_t>(ArcChordCount(sweep, s.r, kCutChords));
        }
    }
    std::vector<MotionSegment> out;
    out.reserve(count);

    for (const MotionSegment& s : records)
        SplitRecord(s, out);
    return out;
}

namespace {

// BuildPlan's own sink for a whole list.
class ListSink : public IPlanSink {
  public:
    explicit ListSink(SegmentList& out) : out_(out) {}
    void Add(const MotionSegment& record) override { out_.push_back(record); }
    bool StretchEnd(bool) override { return true; }

  private:
    SegmentList& out_;
};

}  // namespace

bool Planner::BuildPlan(const std::vector<ProgramLine>& lines, int startIndex, double startX,
                        double startY, double startZ, double spindleRpm,
                        const PlannerLimits& limits, FeedState& feed, SegmentList& out) {
    out.clear();
    // A line gives one stretch in most programs (the chords of an arc share one); room for twice
    // that covers M items and rapid legs, and what is not filled takes no memory.
    out.ReserveStretches(ListStretchesFor(lines, startIndex));
    ListSink sink(out);
    return BuildPlan(lines, startIndex, startX, startY, startZ, spindleRpm, limits, feed, sink);
}

size_t Planner::ListStretchesFor(const std::vector<ProgramLine>& lines, int startIndex) {
    return 2 * (lines.size() - FirstLine(lines, startIndex)) + 16;
}

bool Planner::BuildPlan(const std::vector<ProgramLine>& lines, int startIndex, double startX,
                        double startY, double startZ, double spindleRpm,
                        const PlannerLimits& limits, FeedState& feed, IPlanSink& sink,
                        size_t windowRecords) {
    const size_t first = FirstLine(lines, startIndex);
    const bool valid = PlannerLimitsValid(limits);
    Planner planner(limits);
    // The dump needs the whole list; it is kept only while the diagnostic log is on.
    const bool dump = valid && GetDiagLog().IsEnabled();
    std::vector<MotionSegment> dumped;
    bool goOn = true;
    auto add = [&](const MotionSegment& record) {
        sink.Add(record);
        if (dump)
            dumped.push_back(record);
    };
    // The straight records since the last rest: one run of the planner, planned as soon as a
    // rest closes it and then handed on. Only this run is ever held in full records. A long run
    // without S-curve is handed on in parts as far as its speeds are settled; `entrySq` is then
    // the squared speed the rest of it enters with.
    std::vector<MotionSegment> run;
    double entrySq = 0;
    const size_t baseWindow = std::max<size_t>(windowRecords, 2);
    size_t window = baseWindow;
    auto handOn = [&](size_t end) {
        for (size_t k = 0; k < end; ++k) {
            run[k].r = 0;  // read by planning only; without it a chord is stored compact
            add(run[k]);
        }
        run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(end));
    };
    // Plans and hands on run[0, end), a run that ends at rest, and drops it from `run`.
    auto flush = [&](size_t end) {
        if (end == 0)
            return;
        planner.PlanRun(run, 0, end, entrySq);
        entrySq = 0;
        window = baseWindow;
        handOn(end);
    };
    // A run grown to the window: its settled part goes on (the window grows when none is).
    auto settle = [&] {
        if (limits.sCurve || run.size() < window)
            return;
        double settledSq = 0;
        const size_t settled = planner.PlanRunPrefix(run, 0, run.size(), entrySq, settledSq);
        if (settled == 0) {
            window *= 2;
            return;
        }
        entrySq = settledSq;
        window = baseWindow;
        handOn(settled);
        goOn = sink.StretchEnd(false);
    };
    WalkProgram(
        lines, first, startX, startY, startZ, spindleRpm, limits, feed,
        [&](const MotionSegment& record) {
            if (!valid || !goOn)
                return;  // the walk still carries the feed state through the program
            if (record.kind == MotionSegment::kItem) {
                if (record.mItem || record.dwell) {
                    flush(run.size());
                    add(record);
                    goOn = sink.StretchEnd(true);
                }
                return;
            }
            const size_t before = run.size();
            SplitRecord(record, run);
            // A record that stops before it starts (the second leg of a split rapid) starts
            // at rest: the junction's speed is 0 and every pass only lowers speeds, so the
            // records before it are planned as a run of their own exactly as they would be in
            // the whole run, and a stretch may end there.
            for (size_t k = std::max<size_t>(before, 1); k < run.size(); ++k) {
                if (run[k].stopBefore) {
                    flush(k);
                    goOn = sink.StretchEnd(true);
                    break;
                }
            }
            if (goOn)
                settle();
        },
        [&] { return !goOn; });
    if (!valid)
        return false;
    if (!goOn)
        return true;  // the sink stopped the build; no dump of a part
    flush(run.size());
    sink.StretchEnd(true);
    if (dump)
        LogPlanDump(dumped, limits);
    return true;
}

void Planner::AppendMoveLeg(std::vector<MotionSegment>& out, const PlannerLimits& limits,
                            double fromX, double fromY, double fromZ, double toX, double toY,
                            double toZ) {
    const double dx = toX - fromX, dy = toY - fromY, dz = toZ - fromZ;
    if (!(Length3(dx, dy, dz) >= 0.01))
        return;
    MotionSegment leg;
    leg.kind = MotionSegment::kStraight;
    leg.code = 0;
    leg.line = -1;
    leg.startX = static_cast<float>(fromX), leg.startY = static_cast<float>(fromY),
    leg.startZ = static_cast<float>(fromZ);
    leg.endX = static_cast<float>(toX), leg.endY = static_cast<float>(toY),
    leg.endZ = static_cast<float>(toZ);
    leg.cruiseSpeed = SpeedToFloat(AxisLimitedSpeed(limits, dx, dy, dz));
    out.push_back(leg);
}

std::vector<MotionSegment> Planner::MakeSafeMove(const PlannerLimits& limits, double startX,
                                                 double startY, double startZ, double targetX,
                                                 double targetY, double targetZ, double safeZ) {
    const double h = std::max({std::max(0.1, safeZ), startZ, targetZ});
    std::vector<MotionSegment> out;
    out.reserve(3);
    AppendMoveLeg(out, limits, startX, startY, startZ, startX, startY, h);
    AppendMoveLeg(out, limits, startX, startY, h, targetX, targetY, h);
    AppendMoveLeg(out, limits, targetX, targetY, h, targetX, targetY, targetZ);
    return out;
}
