// Rules over generated programs: whatever the path, every planned record keeps its entry and exit
// speeds within its own path acceleration and under its cruise caps, and no record needs entries
// faster than the feed thread can send them.
#include "PlannerTestSupport.h"
#include "gcode/GcodeParser.h"
#include "gcode/Planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// A random program of polylines, arcs by I/J and by R, helices, rapids with Z and M3/M5 pairs
// (without `torchPairs` the rapids come between cuts with no M code: one long run of the
// planner, broken only where a rapid leg stops before it starts).
std::string RandomProgram(std::mt19937& rng, int lines, bool torchPairs = true) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    double x = 0, y = 0, z = 5, heading = 0;
    std::string text = "G21 G90 F600\nG0 X0 Y0 Z5\n";
    char buf[160];
    for (int k = 0; k < lines; ++k) {
        const double roll = unit(rng);
        if (roll < 0.05) {  // new contour: rapid with Z, pierce
            x = pick(-200, 200), y = pick(-200, 200);
            if (torchPairs)
                std::snprintf(buf, sizeof buf, "M5\nG0 X%.4f Y%.4f Z%.3f\nG0 Z1\nM3 S%d\n", x, y,
                              pick(2, 20), int(pick(0, 5000)));
            else
                std::snprintf(buf, sizeof buf, "G0 X%.4f Y%.4f Z%.3f\nG0 Z1\n", x, y, pick(2, 20));
            z = 1;
        } else if (roll < 0.55) {  // short or long line, sometimes a sharp turn
            heading += unit(rng) < 0.3 ? pick(-3.1, 3.1) : pick(-0.3, 0.3);
            const double d = unit(rng) < 0.5 ? pick(0.001, 0.5) : pick(0.5, 30);
            x += d * std::cos(heading), y += d * std::sin(heading);
            std::snprintf(buf, sizeof buf, "G1 X%.4f Y%.4f F%d\n", x, y, int(pick(60, 12000)));
        } else if (roll < 0.85) {  // arc by centre offset, sometimes a helix
            const double r = unit(rng) < 0.5 ? pick(0.05, 3) : pick(3, 80);
            const double a0 = pick(-3.14, 3.14), sweep = pick(-6.2, 6.2);
            const double cx = x - r * std::cos(a0), cy = y - r * std::sin(a0);
            const double ex = cx + r * std::cos(a0 + sweep), ey = cy + r * std::sin(a0 + sweep);
            const double ez = unit(rng) < 0.2 ? z + pick(-1, 1) : z;
            std::snprintf(buf, sizeof buf, "G%d X%.4f Y%.4f Z%.4f I%.4f J%.4f\n", sweep < 0 ? 2 : 3,
                          ex, ey, ez, cx - x, cy - y);
            x = ex, y = ey, z = ez;
            heading = a0 + sweep + (sweep < 0 ? -1.5708 : 1.5708);
        } else if (roll < 0.95) {  // arc by radius
            const double d = pick(0.05, 20);
            const double r = (unit(rng) < 0.3 ? -1 : 1) * d * pick(0.51, 4);
            heading += pick(-1, 1);
            x += d * std::cos(heading), y += d * std::sin(heading);
            std::snprintf(buf, sizeof buf, "G%d X%.4f Y%.4f R%.4f\n", unit(rng) < 0.5 ? 2 : 3, x, y,
                          r);
        } else if (torchPairs) {
            std::snprintf(buf, sizeof buf, "G4 P%.2f\n", pick(0, 0.5));
        } else {
            std::snprintf(buf, sizeof buf, "G1 Z%.3f\n", z = pick(0.5, 2));
        }
        text += buf;
    }
    return text;
}

PlannerLimits RandomLimits(std::mt19937& rng, bool sCurve) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    PlannerLimits l;
    l.xMaxSpeedMmMin = pick(1000, 30000);
    l.yMaxSpeedMmMin = pick(1000, 30000);
    l.zMaxSpeedMmMin = pick(300, 5000);
    l.xMaxAccelMmS2 = pick(20, 5000);
    l.yMaxAccelMmS2 = pick(20, 5000);
    l.zMaxAccelMmS2 = pick(10, 1000);
    l.junctionDeviationMm = pick(0.005, 0.3);
    l.sCurve = sCurve ? 1 : 0;
    l.jerkMmS3 = pick(500, 100000);
    return l;
}

}  // namespace

TEST(PlannerPropertyTest, EveryRecordKeepsItsAccelerationAndCruiseCaps) {
    std::mt19937 rng(20261215);
    size_t checked = 0;
    for (int program = 0; program < 120; ++program) {
        const std::string text = RandomProgram(rng, 150);
        GcodeParser parser;
        const auto lines = parser.ParseText(text);
        ASSERT_FALSE(lines.empty())
            << "program " << program << " rejected: " << parser.FirstError();
        for (const bool sCurve : {false, true}) {
            const PlannerLimits limits = RandomLimits(rng, sCurve);
            FeedState feed;
            auto records = Planner::BuildSegments(
                Planner::BuildProgramSegments(lines, 0, 0, 0, 5, 1000, limits, feed));
            ASSERT_TRUE(Planner::PlanMotion(records, limits));
            const double arcAccel = std::min(limits.xMaxAccelMmS2, limits.yMaxAccelMmS2);

            for (size_t k = 0; k < records.size(); ++k) {
                const MotionSegment& s = records[k];
                const std::string where = "program " + std::to_string(program) + " scurve " +
                                          std::to_string(sCurve) + " record " + std::to_string(k) +
                                          " line " + std::to_string(s.line);
                if (s.kind != MotionSegment::kStraight || s.mItem) {
                    EXPECT_EQ(s.entrySpeed + s.exitSpeed, 0) << where;
                    continue;
                }
                ++checked;
                ASSERT_TRUE(std::isfinite(s.entrySpeed) && std::isfinite(s.exitSpeed) &&
                            std::isfinite(s.cruiseSpeed))
                    << where;
                EXPECT_GE(s.entrySpeed, 0) << where;
                EXPECT_GE(s.exitSpeed, 0) << where;
                EXPECT_EQ(plantest::AccelerationFault(s, limits), "") << where;

                // The cruise caps, computed here from the program and the limits.
                double cap = plantest::AlongPath(s, limits.xMaxSpeedMmMin, limits.yMaxSpeedMmMin,
                                                 limits.zMaxSpeedMmMin) /
                             60.0;
                const ProgramLine& source = lines[static_cast<size_t>(s.line)];
                // Lines before the first F run at the feed state's 10 mm/min.
                if (s.code != 0)
                    cap = std::min(cap, (source.hasF ? source.f : 10.0) / 60.0);
                const bool chord = source.code == 2 || source.code == 3;
                if (chord)
                    cap = std::min(cap, std::sqrt(arcAccel * std::hypot(source.i, source.j)));
                // The link's rate: the board runs one entry per record.
                cap = std::min(cap, plantest::Length(s) * Planner::kMaxEntriesPerSecond);
                const double tolerance = 1e-6 * cap + 1e-9;
                EXPECT_LE(s.cruiseSpeed, cap + tolerance) << where;
                EXPECT_LE(s.entrySpeed, s.cruiseSpeed + tolerance) << where;
                EXPECT_LE(s.exitSpeed, s.cruiseSpeed + tolerance) << where;

                // Runs start and end at rest and are continuous in between.
                const bool runStart = k == 0 || records[k - 1].mItem ||
                                      records[k - 1].kind != MotionSegment::kStraight;
                if (runStart || s.stopBefore) {
                    EXPECT_EQ(s.entrySpeed, 0) << where;
                }
                if (!runStart) {
                    EXPECT_EQ(s.entrySpeed, records[k - 1].exitSpeed) << where;
                }
                const bool runEnd = k + 1 == records.size() || records[k + 1].mItem ||
                                    records[k + 1].kind != MotionSegment::kStraight;
                if (runEnd) {
                    EXPECT_EQ(s.exitSpeed, 0) << where;
                }
            }
            if (HasFailure())
                return;  // one program's report is enough
        }
    }
    EXPECT_GT(checked, 100000u);
}

// Keeps what BuildPlan hands over and where each stretch ends; stops the build at a given end.
struct RecordingSink : IPlanSink {
    void Add(const MotionSegment& record) override { records.push_back(record); }
    bool StretchEnd(bool atRest) override {
        ends.push_back({records.size(), atRest});
        return ends.size() != stopAt;
    }
    struct End {
        size_t records;  // added before this end
        bool atRest;
    };
    std::vector<MotionSegment> records;
    std::vector<End> ends;
    size_t stopAt = 0;  // the end whose answer stops the build (1 = the first)
};

// The one-pass load gives what building, splitting and planning the whole list give, record for
// record, apart from the chords' radius; from any start line, with and without S-curve, with
// the torch switched between cuts and without (one long run broken at rapid legs). Handed to a
// sink, the same records come, also when long runs go in settled parts (a small window), with
// every stretch end said to be at rest where the machine stands still: after an item, or after
// a record that ends at speed 0 (the run's end, or the leg before one that stops before it
// starts).
TEST(PlannerPropertyTest, OnePassLoadEqualsBuildSplitAndPlan) {
    std::mt19937 rng(20261216);
    size_t restsInsideRuns = 0;  // rests before a leg that stops before it starts
    size_t settledEnds = 0;      // stretch ends inside a run, at speed
    for (int program = 0; program < 60; ++program) {
        const std::string text = RandomProgram(rng, 150, program % 4 != 1);
        GcodeParser parser;
        const auto lines = parser.ParseText(text);
        ASSERT_FALSE(lines.empty()) << "program " << program << ": " << parser.FirstError();
        for (const bool sCurve : {false, true}) {
            const PlannerLimits limits = RandomLimits(rng, sCurve);
            const int start = program % 3 == 0 ? 0 : int(rng() % lines.size());
            FeedState feedThreePass;
            feedThreePass.feedMmMin = program % 2 == 0 ? 0 : 600;
            FeedState feedOnePass = feedThreePass;
            auto expected = Planner::BuildSegments(Planner::BuildProgramSegments(
                lines, start, 1, 2, 5, 1000, limits, feedThreePass));
            ASSERT_TRUE(Planner::PlanMotion(expected, limits));
            SegmentList list;
            ASSERT_TRUE(
                Planner::BuildPlan(lines, start, 1, 2, 5, 1000, limits, feedOnePass, list));

            const std::string where = "program " + std::to_string(program) + " scurve " +
                                      std::to_string(sCurve) + " start " + std::to_string(start);
            EXPECT_EQ(feedOnePass.perRevMode, feedThreePass.perRevMode) << where;
            EXPECT_EQ(feedOnePass.feedMmMin, feedThreePass.feedMmMin) << where;
            EXPECT_EQ(feedOnePass.feedPerRevMm, feedThreePass.feedPerRevMm) << where;
            ASSERT_EQ(list.size(), expected.size()) << where;
            const std::vector<MotionSegment> got = list.ToVector();
            for (size_t k = 0; k < expected.size(); ++k) {
                MotionSegment want = expected[k];
                if (want.kind == MotionSegment::kStraight)
                    want.r = 0;
                EXPECT_EQ(std::memcmp(&got[k], &want, sizeof want), 0)
                    << where << " record " << k << " line " << want.line;
            }
            // Nearly all of a planned program fits the compact form.
            EXPECT_LE(list.WholeRecords() * 5, list.size() + 5) << where;

            FeedState feedSink;
            feedSink.feedMmMin = program % 2 == 0 ? 0 : 600;
            RecordingSink sink;
            ASSERT_TRUE(
                Planner::BuildPlan(lines, start, 1, 2, 5, 1000, limits, feedSink, sink, 16));
            ASSERT_EQ(sink.records.size(), got.size()) << where;
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(std::memcmp(&sink.records[k], &got[k], sizeof got[k]), 0)
                    << where << " in stretches, record " << k << " line " << got[k].line;
            }
            ASSERT_FALSE(sink.ends.empty()) << where;
            EXPECT_EQ(sink.ends.back().records, got.size()) << where << ": the end is a rest";
            for (const RecordingSink::End& end : sink.ends) {
                const size_t rest = end.records;
                if (!end.atRest) {
                    ++settledEnds;
                    continue;
                }
                if (rest == 0)
                    continue;
                const MotionSegment& before = got[rest - 1];
                EXPECT_TRUE(before.kind == MotionSegment::kItem || before.exitSpeed == 0)
                    << where << " rest after record " << rest - 1;
                if (rest < got.size() && got[rest].stopBefore)
                    ++restsInsideRuns;
            }
            // A sink that refuses a stretch end ends the build there.
            if (sink.ends.size() >= 3) {
                RecordingSink stopping;
                stopping.stopAt = 2;
                FeedState feedStopped;
                ASSERT_TRUE(Planner::BuildPlan(lines, start, 1, 2, 5, 1000, limits, feedStopped,
                                               stopping, 16));
                EXPECT_EQ(stopping.records.size(), sink.ends[1].records) << where;
                EXPECT_EQ(stopping.ends.size(), 2u) << where;
            }
        }
    }
    EXPECT_GT(restsInsideRuns, 50u);
    EXPECT_GT(settledEnds, 50u);

    // Invalid limits: nothing planned, the feed state still carried through the program.
    GcodeParser parser;
    const auto lines = parser.ParseText("G1 X10 F300\nS1000 G95 G1 X20 F0.5\n");
    PlannerLimits bad = RandomLimits(rng, false);
    bad.xMaxAccelMmS2 = -1;
    FeedState feed;
    SegmentList list;
    list.push_back(plantest::Straight(0, 0, 0, 1, 0, 0, 1, 0));
    EXPECT_FALSE(Planner::BuildPlan(lines, 0, 0, 0, 0, 0, bad, feed, list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(feed.perRevMode, 1);
    EXPECT_EQ(feed.feedMmMin, 300);
    EXPECT_FLOAT_EQ(static_cast<float>(feed.feedPerRevMm), 0.5f);
}
