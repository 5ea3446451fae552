// The compact list of planned records: every record reads back bit for bit, however it fits the
// compact form, and segment numbers land on the record they were given to.
#include "PlannerTestSupport.h"
#include "gcode/SegmentList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using plantest::Straight;

// The length building and planning give a straight record.
float BuiltLength(const MotionSegment& s) {
    const double dx = double(s.endX) - s.startX, dy = double(s.endY) - s.startY,
                 dz = double(s.endZ) - s.startZ;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

bool SameRecord(const MotionSegment& a, const MotionSegment& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A planned-looking chain: each record starts at the end of the one before it and enters at its
// exit speed; the length is the one building gives.
std::vector<MotionSegment> Chain(int count, int line, float x0, float step, float speed) {
    std::vector<MotionSegment> out;
    float x = x0, y = 0;
    float entry = 0;
    for (int k = 0; k < count; ++k) {
        MotionSegment s = Straight(0, 0, 0, 0, 0, 0, speed, line);
        s.startX = x, s.endX = x + step;
        s.startY = y, s.endY = y + (k % 2 == 0 ? 0.5f : -0.5f) * step;
        s.entrySpeed = entry;
        s.exitSpeed = k + 1 == count ? 0.0f : speed * 0.5f;
        s.length = BuiltLength(s);
        entry = s.exitSpeed;
        x = s.endX, y = s.endY;
        out.push_back(s);
    }
    return out;
}

void ExpectRoundTrip(const std::vector<MotionSegment>& records, const std::string& name) {
    const SegmentList list(records);
    ASSERT_EQ(list.size(), records.size()) << name;
    for (size_t k = 0; k < records.size(); ++k)
        EXPECT_TRUE(SameRecord(list[k], records[k])) << name << " record " << k;
    const std::vector<MotionSegment> back = list.ToVector();
    ASSERT_EQ(back.size(), records.size()) << name;
    for (size_t k = 0; k < records.size(); ++k)
        EXPECT_TRUE(SameRecord(back[k], records[k])) << name << " walked record " << k;
}

MotionSegment Item(int code, float x, int line) {
    MotionSegment m;
    m.kind = MotionSegment::kItem;
    m.code = code;
    m.mItem = 1;
    m.s = 2500;
    m.startX = m.endX = x;
    m.line = line;
    return m;
}

}  // namespace

TEST(SegmentListTest, EveryRecordReadsBackAsStored) {
    struct Case {
        const char* name;
        std::vector<MotionSegment> records;
        size_t wholeAtMost;  // records that may not fit the compact form
    };
    std::vector<Case> cases;

    cases.push_back({"chord chain", Chain(50, 3, 10, 0.25f, 40), 0});

    // Coordinates at the parser's limit, where single precision steps are 64 mm apart.
    cases.push_back({"huge coordinates", Chain(20, 0, -1e9f, 128.0f, 1000), 0});

    // Negative zero is not zero bit for bit: such a start is kept whole, never turned into +0.
    {
        auto r = Chain(3, 1, 0, 1, 10);
        r[0].startX = -0.0f;
        r[0].length = BuiltLength(r[0]);
        r.push_back(Straight(r.back().endX, r.back().endY, 0, 5, 5, 0, 10, 2));
        r.back().startZ = -0.0f;  // the chain ends at Z +0
        r.back().length = BuiltLength(r.back());
        cases.push_back({"negative zero", r, 1});
    }

    // Arcs before splitting, helices, a chord that still carries its radius.
    {
        std::vector<MotionSegment> r;
        MotionSegment arc = Straight(0, 0, 0, 10, 0, -1, 20, 4, 2);
        arc.kind = MotionSegment::kArc;
        arc.i = 5, arc.j = 0, arc.r = 5, arc.sweep = 3.14159f, arc.length = 15.70795f;
        r.push_back(arc);
        MotionSegment chord = Straight(10, 0, -1, 10, 1, -1, 20, 5);
        chord.r = 3;
        chord.length = 1;
        r.push_back(chord);
        cases.push_back({"arcs", r, 2});
    }

    // Dwells and M items between chains; the chains around them stay compact.
    {
        auto r = Chain(5, 6, 0, 1, 30);
        r.push_back(Item(3, r.back().endX, 7));
        MotionSegment dwell = Item(4, r.back().endX, 8);
        dwell.mItem = 0, dwell.dwell = 1, dwell.dwellSeconds = 0.75f, dwell.s = 0;
        r.push_back(dwell);
        for (MotionSegment s : Chain(5, 9, r.back().endX, 1, 30))
            r.push_back(s);
        r.push_back(Item(5, r.back().endX, 10));
        cases.push_back({"items", r, 3});
    }

    // Records that do not follow the one before them: a gap in the path, an entry speed that is
    // not the previous exit, a length that is not the ends' distance, a rapid leg that stops
    // before it starts, a code beyond 16 bits, a line of -1.
    {
        auto r = Chain(4, 11, 0, 2, 50);
        MotionSegment gap = Straight(100, 100, 0, 101, 100, 0, 50, 11);
        gap.length = 1;
        r.push_back(gap);
        MotionSegment fast = Straight(101, 100, 0, 102, 100, 0, 50, 11);
        fast.entrySpeed = 7, fast.length = 1;
        r.push_back(fast);
        MotionSegment longer = Straight(102, 100, 0, 103, 100, 0, 50, 11);
        longer.entrySpeed = 0, longer.length = 1.5f;
        r.push_back(longer);
        MotionSegment leg = Straight(103, 100, 0, 103, 100, 10, 80, 11, 0);
        leg.stopBefore = 1, leg.length = 10;
        r.push_back(leg);
        MotionSegment odd = Straight(103, 100, 10, 104, 100, 10, 80, 12, 70000);
        odd.length = 1;
        r.push_back(odd);
        MotionSegment noLine = Straight(104, 100, 10, 105, 100, 10, 80, -1, 0);
        noLine.length = 1;
        r.push_back(noLine);
        cases.push_back({"breaks in the chain", r, 4});
    }

    // More records than one block holds.
    cases.push_back({"across blocks", Chain(300000, 13, 0, 0.01f, 60), 0});

    for (const Case& c : cases) {
        ExpectRoundTrip(c.records, c.name);
        EXPECT_LE(SegmentList(c.records).WholeRecords(), c.wholeAtMost) << c.name;
    }
}

TEST(SegmentListTest, AStopBeforeInsideALineStartsAStretchOfItsOwn) {
    // The two legs of a rapid share their line and code; only the second stops before it.
    std::vector<MotionSegment> r;
    MotionSegment up = Straight(0, 0, 0, 0, 0, 10, 100, 2, 0);
    up.length = 10;
    MotionSegment across = Straight(0, 0, 10, 30, 40, 10, 100, 2, 0);
    across.stopBefore = 1, across.length = 50;
    MotionSegment onward = Straight(30, 40, 10, 30, 40, 20, 100, 2, 0);
    onward.length = 10;
    r = {up, across, onward};
    const SegmentList list(r);
    EXPECT_EQ(list.WholeRecords(), 0u);
    EXPECT_EQ(list[0].stopBefore, 0);
    EXPECT_EQ(list[1].stopBefore, 1);
    EXPECT_EQ(list[2].stopBefore, 0);
}

TEST(SegmentListTest, SegmentNumbersLandOnTheirRecords) {
    auto records = Chain(10, 1, 0, 1, 20);
    records.insert(records.begin() + 5, Item(3, records[4].endX, 2));
    SegmentList list(records);
    for (size_t k = 0; k < list.size(); ++k)
        list.SetSegmentNumber(k, static_cast<uint32_t>(100 + k));
    list.SetSegmentNumber(8, 104);  // a number given twice: the later record is found
    for (size_t k = 0; k < list.size(); ++k) {
        const uint32_t expected = k == 8 ? 104 : static_cast<uint32_t>(100 + k);
        EXPECT_EQ(list.SegmentNumber(k), expected) << k;
        EXPECT_EQ(list[k].segmentNumber, expected) << k;
        MotionSegment want = records[k];
        want.segmentNumber = expected;
        EXPECT_TRUE(SameRecord(list[k], want)) << "only the number changed, record " << k;
    }
    uint32_t index = 0;
    ASSERT_TRUE(list.FindLastSegmentNumber(104, index));
    EXPECT_EQ(index, 8u);
    ASSERT_TRUE(list.FindLastSegmentNumber(105, index));
    EXPECT_EQ(index, 5u) << "the M item's number";
    EXPECT_FALSE(list.FindLastSegmentNumber(99, index));

    // A copy keeps the numbers and then goes its own way.
    SegmentList copy(list);
    copy.SetSegmentNumber(0, 7);
    EXPECT_EQ(copy.SegmentNumber(1), 101u);
    EXPECT_EQ(list.SegmentNumber(0), 100u);
    EXPECT_EQ(copy.SegmentNumber(0), 7u);

    EXPECT_THROW((void)list.at(list.size()), std::out_of_range);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.FindLastSegmentNumber(100, index));
}
