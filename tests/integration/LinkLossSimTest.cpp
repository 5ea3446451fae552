// Jobs over a lossy link against the simulator: lost, repeated and reordered datagrams never
// change the cut; a hole the board went past stops the job and names the lines; commands that
// stop the machine are sent again until the board shows them (the spindle off, which no status
// shows, a fixed number of times; SetConfig until its read-back matches); a board that restarts
// ends the job.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <functional>
#include <string>

#include "RunControlSimFixture.h"
#include "board/ConfigConfirm.h"

namespace {

using namespace std::chrono_literals;
using namespace runcontrolsim;

constexpr double kPi = 3.14159265358979323846;

// A circle of `count` G1 chords around (radius, 0), from the origin back to it.
std::string CircleProgram(int count, double radius, int feed, std::vector<Point>& polyline) {
    std::string text;
    polyline = {{0, 0, 0}};
    for (int k = 1; k <= count; ++k) {
        const double a = kPi + 2 * kPi * k / count;
        const double x = radius + radius * std::cos(a), y = radius * std::sin(a);
        char line[96];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%.4f Y%.4f F%d\n" : "G1 X%.4f Y%.4f\n", x,
                      y, feed);
        text += line;
        polyline.push_back({x, y, 0});
    }
    return text;
}

// `count` steps of 0.2 mm along X at 3000 mm/min, one line each.
std::string StepsAlongX(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) {
        char line[48];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%.1f F3000\n" : "G1 X%.1f\n", 0.2 * k);
        text += line;
    }
    return text;
}

struct LinkLossSim : RunControlSim {
    size_t Received(uint8_t type, size_t from = 0) {
        const auto log = sim.ReceivedLog();
        size_t n = 0;
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].type == type && log[i].accepted) ++n;
        return n;
    }
    bool Moving() const { return (sim.State().status.flags & kFlagMotionActive) != 0; }
    std::pair<int, int> RunIntoAHole(double timeFactor);
    void RunAndPauseLate(std::vector<Point>& circle);
    void PauseWhereFrozen();
    void ReverseLosing(uint32_t from, uint32_t to, bool lossyLink = false, int diagDelayMs = 0);
    // What the link lost before the job.
    enum class Before { Nothing, AStatusRequest, ConnectRequests };
    void FirstBatchLost(Before lost);
    // Run by ReverseLosing just before Reverse is pressed (more faults for the reverse).
    std::function<void()> atReverse;
    // "" when every entry the board executed started on the polyline, else the first that did not.
    std::string EntriesStartOn(const std::vector<Point>& polyline) {
        for (const auto& e : sim.Trace()) {
            double best = 1e9;
            for (size_t k = 0; k + 1 < polyline.size(); ++k)
                best = std::min(best, DistanceToSegment({e.start[0], e.start[1], e.start[2]},
                                                        polyline[k], polyline[k + 1]));
            if (best >= kTol) return "entry " + std::to_string(e.number) + " started off the program";
        }
        return "";
    }
};

// 5 % of the datagrams lost each way, 1 % repeated, 2 % overtaken, and one whole batch lost on
// purpose in the middle of the job: the job runs to its end along the program, every entry from
// its own start, and what the link cost is counted and told.
TEST_F(LinkLossSim, ALossyLinkNeverChangesTheCut) {
    std::vector<Point> circle;
    Load(CircleProgram(300, 15, 1200, circle));
    boardsim::LinkFaults faults;
    faults.lossIn = faults.lossOut = 0.05;
    faults.duplicateIn = faults.duplicateOut = 0.01;
    faults.reorderIn = faults.reorderOut = 0.02;
    sim.SetFaults(faults);
    // A workshop link that loses datagrams does so before the job too: the PC has seen it.
    ASSERT_TRUE(Pump([&] { return !runtime.LinkTrusted(); }, 20s));
    sim.ClearRecords();

    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(Pump([&] { return MachineX() > 3; })) << Logs();
    sim.LoseNext(TypeByte(PacketType::SegmentBatch), 1);
    ASSERT_TRUE(Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle(); },
                     120s))
        << Logs();

    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_FALSE(Logged("hueco ejecutado")) << Logs();
    EXPECT_GE(rc.LinkHolds(), 1) << Logs();
    EXPECT_TRUE(Logged("LINK: retencion 1:")) << Logs();
    EXPECT_TRUE(Logged("WARN: ")) << "the operator is told what the link cost";
    EXPECT_EQ(linkLostEvents.load(), 0) << "ten silent rounds in a row never happened";
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    const Point end = BoardPosition();
    EXPECT_NEAR(end[0], 0, kTol);
    EXPECT_NEAR(end[1], 0, kTol);
    EXPECT_EQ(EntriesStartOn(circle), "") << "each executed entry started on the program";
}

// The operator presses Pause while a hold of the lost-entry watch is pausing: the job stays
// paused once the hold is confirmed (it used to resume by itself and swallow the pause), and the
// operator's Resume re-injects and runs it to its end along the program.
TEST_F(LinkLossSim, APausePressedDuringALinkHoldKeepsTheJobPaused) {
    std::vector<Point> circle;
    Load(CircleProgram(300, 15, 1200, circle));
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(Pump([&] { return MachineX() > 3; })) << Logs();
    sim.LoseNext(TypeByte(PacketType::SegmentBatch), 1);
    ASSERT_TRUE(Pump([&] { return rc.LinkHolds() >= 1 && runtime.pausePend.load() != 0; }))
        << Logs();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpState(RunState::Pausado)) << Logs();
    Pump([] { return false; }, 1500ms);  // the hold's confirmation has come and gone
    EXPECT_EQ(rc.CurrentRunState(), RunState::Pausado) << Logs();
    EXPECT_TRUE(BoardIdle() || sim.State().held);

    rc.OnBtnPauseClicked();  // the operator's Resume
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_FALSE(Logged("hueco ejecutado")) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "back at the circle's start";
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);
}

// A lost batch is held and re-injected, and the re-injection's queue flush is lost too: the
// board keeps its old queue, held. The entries re-sent meanwhile would queue behind it and be
// wiped by the flush sent again; the feed starts over from the boundary once the board shows the
// flush, and the path stays the program's.
TEST_F(LinkLossSim, AReInjectionWhoseFlushIsLostStartsOverOnceTheFlushTakes) {
    std::vector<Point> circle;
    Load(CircleProgram(600, 20, 1200, circle));  // longer than the board's queue holds
    rc.OnBtnRunClicked();
    ASSERT_TRUE(Pump([&] { return MachineX() > 3; })) << Logs();
    sim.LoseNext(TypeByte(PacketType::QueueFlush), 1);
    sim.LoseNext(TypeByte(PacketType::SegmentBatch), 1);
    ASSERT_TRUE(Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle(); },
                     60s))
        << Logs();
    EXPECT_TRUE(Logged("LINK: retencion 1:")) << Logs();
    EXPECT_TRUE(Logged("QueueFlush sin efecto en la placa: se reenvia")) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    EXPECT_EQ(EntriesStartOn(circle), "");
}

// Pauses where the board's motion stands frozen (FreezeMotionAtEntry) once the PC shows the
// machine there, and lets it move on once the pause reached the board: it slows down from its
// speed there and the pause is confirmed. A test thread that gets no CPU for a while on a loaded
// machine cannot miss the point, as it could miss a short stretch of the motion.
void LinkLossSim::PauseWhereFrozen() {
    ASSERT_TRUE(Pump([&] {
        const auto board = sim.State();
        return board.motionFrozen &&
               std::hypot(MachineX() - board.positionMm[0], MachineY() - board.positionMm[1]) < kTol;
    })) << Logs();
    const size_t from = sim.ReceivedLog().size();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(Pump([&] { return Received(TypeByte(PacketType::PauseMotion), from) > 0; }))
        << Logs();
    sim.ThawMotion();
    ASSERT_TRUE(PumpState(RunState::Pausado)) << Logs();
}

// A circle longer than the board's queue, run and paused late in its last quarter: what is
// left of it is all queued, and the queue still has room for a reverse.
void LinkLossSim::RunAndPauseLate(std::vector<Point>& circle) {
    Load(CircleProgram(600, 20, 2400, circle));
    sim.FreezeMotionAtEntry(
        [](const boardsim::SimSegment& e) { return e.start[1] > 5 && e.start[0] < 15; });
    rc.OnBtnRunClicked();
    PauseWhereFrozen();
}

// A reverse whose queue flush is lost: the board stays held with the rest of the forward queue,
// and the reverse entries sent meanwhile queue behind it, to be wiped by the flush sent again.
// The reverse starts over from its boundary and feeds once the board shows the flush: back along
// the program to its start, then forward over the whole of it.
TEST_F(LinkLossSim, AReverseWhoseFlushIsLostStartsOverOnceTheFlushTakes) {
    std::vector<Point> circle;
    RunAndPauseLate(circle);
    sim.ClearRecords();
    sim.LoseNext(TypeByte(PacketType::QueueFlush), 1);
    rc.OnBtnReverseClicked();
    ASSERT_TRUE(PumpState(RunState::Retrocediendo)) << Logs();
    ASSERT_TRUE(PumpState(RunState::Pausado, 60s)) << Logs();
    EXPECT_TRUE(Logged("QueueFlush sin efecto en la placa: se reenvia")) << Logs();
    EXPECT_TRUE(Logged("LINK: QueueFlush perdido: el reverse vuelve a empezar")) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    const std::vector<Point> back(circle.rbegin(), circle.rend());
    EXPECT_EQ(FollowsInOrder(sim.Path(), back, kTol), "") << Logs();
    EXPECT_EQ(EntriesStartOn(circle), "");
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "back at the program's start";
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);

    sim.ClearRecords();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    EXPECT_EQ(EntriesStartOn(circle), "");
}

// The switch back from a reverse to forward flushes the queue too. Paused in the reverse, the
// board keeps the rest of the reverse queued and held when that flush is lost, and the forward
// entries sent meanwhile queue behind it. The forward re-injection starts over from the boundary
// once the board shows the flush, and the job runs on along the program to its end.
TEST_F(LinkLossSim, AResumeAfterAReverseWhoseFlushIsLostStartsOverOnceTheFlushTakes) {
    std::vector<Point> circle;
    RunAndPauseLate(circle);
    rc.OnBtnReverseClicked();
    ASSERT_TRUE(PumpState(RunState::Retrocediendo)) << Logs();
    // Near the start: little of the reverse is left queued, and the queue has room for much of
    // the forward run.
    sim.FreezeMotionAtEntry(
        [](const boardsim::SimSegment& e) { return e.start[1] < 0 && e.start[0] < 2; });
    PauseWhereFrozen();
    sim.ClearRecords();
    sim.LoseNext(TypeByte(PacketType::QueueFlush), 1);
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_TRUE(Logged("LINK: QueueFlush perdido: la re-inyeccion vuelve a empezar")) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    EXPECT_EQ(EntriesStartOn(circle), "");
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "at the program's end";
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);
}

// A circle of 60 chords with a dwell after its 40th, paused in the dwell: the board stands at
// the end of chord 40, and the reverse from there sends 40 entries, in batches of 16, 16 and 8.
// The reverse entries `from` to `to` (counted from 0) never arrive. The reverse is held before
// the board reaches the hole and goes on backwards from its boundary: back along the program to
// its start, never across, and the pause there is at the program's start. `lossyLink`: the link
// lost a status request just before the reverse, so each reverse batch waits at the gate until
// enough of the ones before it are confirmed. `diagDelayMs`: the board's diagnostics replies
// come that much late from the reverse on (the order evidence lags the count).
void LinkLossSim::ReverseLosing(uint32_t from, uint32_t to, bool lossyLink, int diagDelayMs) {
    std::vector<Point> circle;
    std::string text = CircleProgram(60, 20, 1200, circle);
    size_t at = 0;
    for (int k = 0; k < 40; ++k) at = text.find('\n', at) + 1;
    text.insert(at, "G4 P4\n");
    Load(text);
    rc.OnBtnRunClicked();
    const Point corner = circle[40];
    PauseWhen([&] {
        return BoardIdle() && std::hypot(MachineX() - corner[0], MachineY() - corner[1]) < kTol;
    });
    ASSERT_NEAR(BoardPosition()[0], corner[0], kTol);
    if (lossyLink) {
        sim.LoseNext(TypeByte(PacketType::RequestStatus), 1);
        ASSERT_TRUE(Pump([&] { return !runtime.LinkTrusted(); }, 5s));
    }
    // The reverse's entries are numbered on from the last forward one.
    const uint32_t first = runtime.lastSentSeg.load() + 1;
    for (uint32_t k = from; k <= to; ++k) sim.DropSegment(first + k);
    if (diagDelayMs > 0) {
        boardsim::LinkFaults faults;
        faults.diagDelayMs = diagDelayMs;
        sim.SetFaults(faults);
    }
    if (atReverse) atReverse();
    sim.ClearRecords();
    rc.OnBtnReverseClicked();
    ASSERT_TRUE(PumpState(RunState::Retrocediendo)) << Logs();
    // (The hold's own pause is a Pausado too, on the way.)
    ASSERT_TRUE(Pump([&] {
        return Logged("reverse-at-start") && rc.CurrentRunState() == RunState::Pausado &&
               BoardIdle();
    }, 60s)) << Logs();

    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_FALSE(Logged("hueco ejecutado")) << Logs();
    if (from <= to) {
        EXPECT_TRUE(Logged("LINK: retencion 1:")) << Logs();
        EXPECT_GE(rc.LinkHolds(), 1);
    }
    const std::vector<Point> back(circle.rend() - 41, circle.rend());
    EXPECT_EQ(FollowsInOrder(sim.Path(), back, kTol), "") << Logs();
    EXPECT_EQ(EntriesStartOn(circle), "");
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "back at the program's start";
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);
}

// The middle batch is lost: the board counts the skipped numbers when the last one arrives.
TEST_F(LinkLossSim, ALostReverseBatchIsHeldBeforeTheHole) { ReverseLosing(16, 31); }

// The last batch is lost: nothing follows it, only the count shows it; the board standing idle
// with everything sent is not the reverse at the program's start.
TEST_F(LinkLossSim, ALostLastReverseBatchIsNotTheProgramStart) { ReverseLosing(32, 39); }

// The same with the diagnostics replies late (a loaded PC or board): the count finds the last
// batch lost while the first reverse entries still wait for their order reply, and the board
// runs on past them before the hold takes. It ran nothing after a hole (its skipped numbers did
// not rise in the reply asked for after the status that placed it): held and re-injected, not
// ended as a crossed hole.
TEST_F(LinkLossSim, ALostLastReverseBatchFoundBeforeTheOrderRepliesIsHeldNotAFault) {
    ReverseLosing(32, 39, false, 400);
}

// The middle batch is lost while the order replies of the reverse's first entries are lost
// (the first six diagnostics requests of the reverse), on a board twice as fast as the plan: the
// board's skipped numbers rose by the lost batch's 16 and the hold finds it inside the first
// batch, which no reply confirmed yet. The same replies come when the second batch overtook the
// first and the board ran it first and came back, so counting alone must call it a crossed hole.
// The first batch went out alone until a status showed it on the board: it came before every
// later batch, so a board inside it crossed nothing. Held and re-injected, the reverse goes on to
// the program's start. (Before, the job ended as a hole fault: "hueco ejecutado, lineas 37 a
// 39" with the board inside the first batch.)
TEST_F(LinkLossSim, ABoardInsideTheReversesFirstBatchWithTheSkippedNumbersRisenIsHeldNotAFault) {
    uint16_t skippedBefore = 0;
    atReverse = [&] {
        skippedBefore = runtime.boardSkipped.load();
        sim.LoseNext(TypeByte(PacketType::DiagRequest), 6);
        sim.SetTimeFactor(2);
    };
    ReverseLosing(16, 31);
    EXPECT_EQ(runtime.boardSkipped.load(), skippedBefore + 16) << "the lost batch was counted";
}

// On a lossy link the reverse's batches wait at the gate (each fed again from its first record,
// the anchor and the speeds as they were); the lost one is held all the same.
TEST_F(LinkLossSim, ALostReverseBatchOnALossyLinkIsHeldBeforeTheHole) {
    ReverseLosing(16, 31, true);
}

// The forward run after a reverse loses its first batch on a lossy link: it went out alone, is
// found missing by count before anything of it ran, and is sent again from the run's first
// record (nothing executed yet is a boundary too); the job completes along the program.
TEST_F(LinkLossSim, ALostFirstBatchOfTheForwardRunAfterAReverseIsSentAgain) {
    ReverseLosing(1, 0);  // nothing lost: back at the program's start
    if (HasFatalFailure()) return;
    std::vector<Point> circle;
    CircleProgram(60, 20, 1200, circle);
    sim.LoseNext(TypeByte(PacketType::RequestStatus), 1);
    ASSERT_TRUE(Pump([&] { return !runtime.LinkTrusted(); }, 5s));
    const uint32_t first = runtime.lastSentSeg.load() + 1;  // numbered on from the reverse
    for (uint32_t k = 0; k < 16; ++k) sim.DropSegment(first + k);
    sim.ClearRecords();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(Pump([&] { return Logged("LINK: retencion 1:"); }, 10s)) << Logs();
    ASSERT_TRUE(Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle(); },
                     60s))
        << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_FALSE(Logged("hueco ejecutado")) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    EXPECT_EQ(EntriesStartOn(circle), "");
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "at the program's end";
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);
}

// The first entry of the second batch never arrives while the board, running far faster than
// real time, has already emptied the first: it runs straight on from the end of entry 16. The
// job stops as a fault and names the lines that may not be cut as programmed, the hole's line
// among them; nothing moves or is sent after it. Returns the named lines.
std::pair<int, int> LinkLossSim::RunIntoAHole(double timeFactor) {
    Load(StepsAlongX(60));
    sim.SetTimeFactor(timeFactor);
    // The run's marker goes first (the board forgot its numbers at the handshake).
    const uint32_t first = runtime.client.NextSegmentNumber() + 2;  // the job's first entry
    sim.DropSegment(first + 16);

    rc.OnBtnRunClicked();
    EXPECT_TRUE(PumpState(RunState::Abortado)) << Logs();
    EXPECT_TRUE(Logged("hueco ejecutado")) << Logs();
    EXPECT_TRUE(Logged("WARN: ")) << Logs();
    // (A board slow to take the batch after the hole may first show it short of entries: a
    // hold, then the fault once it went on.)
    EXPECT_TRUE(Pump([&] { return BoardIdle(); }, 5s));
    const Point stopped = BoardPosition();
    const size_t mark = sim.ReceivedLog().size();
    std::this_thread::sleep_for(300ms);
    Pump([] { return true; });
    EXPECT_NEAR(BoardPosition()[0], stopped[0], 1e-9) << "nothing moves after the fault";
    EXPECT_EQ(Received(TypeByte(PacketType::SegmentBatch), mark), 0u);

    int from = -1, to = -1;
    std::lock_guard<std::mutex> lock(logLock);
    for (const auto& l : logs)
        if (const auto at = l.find("lineas "); at != std::string::npos)
            std::sscanf(l.c_str() + at, "lineas %d a %d", &from, &to);
    return {from, to};
}

// A link that lost a status request just before: the first batch went out alone and was
// confirmed before the next, so the named lines start at the hole.
TEST_F(LinkLossSim, AHoleTheBoardWentPastOnALossyLinkNamesTheLinesFromTheHole) {
    sim.LoseNext(TypeByte(PacketType::RequestStatus), 1);
    ASSERT_TRUE(Pump([&] { return !runtime.LinkTrusted(); }, 5s));
    EXPECT_GE(runtime.UnansweredRequests(), 1u);
    const auto [from, to] = RunIntoAHole(10);
    EXPECT_EQ(from, 16) << Logs();
    EXPECT_GE(to, 16) << Logs();
}

// A link that lost nothing: the batches went out back to back, and the named lines start where
// nothing was confirmed yet, at the hole or before it.
TEST_F(LinkLossSim, AHoleTheBoardWentPastOnATrustedLinkIsFoundAndNamed) {
    ASSERT_TRUE(runtime.LinkTrusted());
    const auto [from, to] = RunIntoAHole(50);
    EXPECT_GE(from, 0) << Logs();
    EXPECT_LE(from, 16) << Logs();
    EXPECT_GE(to, 16) << Logs();
}

// A board four times faster than the plan (a feed override, a board with speed limits of its
// own): the job's middle batch of three is lost, and the board runs across the hole and on to the
// end before any reply shows the numbers it skipped. The end of the job waits for every entry
// to be confirmed, so the reply that shows the skip still comes in a running job: a fault that
// names the lines, never a job ended as complete.
TEST_F(LinkLossSim, AFastBoardPastALostBatchGetsTheFaultNeverAComplete) {
    Load(StepsAlongX(48));
    sim.SetTimeFactor(4);
    const uint32_t first = runtime.client.NextSegmentNumber() + 2;  // after the run's marker
    for (uint32_t k = 16; k < 32; ++k) sim.DropSegment(first + k);  // the second batch

    rc.OnBtnRunClicked();
    bool completed = false;
    ASSERT_TRUE(Pump([&] {
        completed = completed || (rc.CurrentRunState() == RunState::Parado && !runtime.stop.load());
        return rc.CurrentRunState() == RunState::Abortado;
    })) << Logs();
    EXPECT_FALSE(completed) << Logs();
    EXPECT_TRUE(Logged("hueco ejecutado")) << Logs();
    EXPECT_TRUE(Logged("lineas ")) << Logs();
    EXPECT_TRUE(Logged("WARN: ")) << Logs();
}

// The board forgot the numbers it received (a new session here, as at every connect; a
// ResetController after a cancel or a stop), and the job's first batch is lost with more behind
// it. The run's marker went first, so the board counts the lost numbers when the next batch
// arrives (before, it counted no gap ahead of its first entry, ran the second batch from where
// it stood and the job ended as complete). The first batch after the marker goes out alone, on
// a trusted link too, is found missing by count and sent again: the job completes along the
// program. (On a trusted link the batches used to go out back to back: the board went past, and
// the job ended as a fault naming the lines.) `lost`: what the link lost before (a status
// request; the connect's own requests, set by the fixture below; or nothing).
void LinkLossSim::FirstBatchLost(Before lost) {
    std::vector<Point> circle;
    Load(CircleProgram(120, 15, 1800, circle));
    if (lost == Before::AStatusRequest) {
        sim.LoseNext(TypeByte(PacketType::RequestStatus), 1);
        ASSERT_TRUE(Pump([&] { return !runtime.LinkTrusted(); }, 5s));
    } else if (lost == Before::ConnectRequests) {
        ASSERT_FALSE(runtime.LinkTrusted()) << "the requests the connect asked again were losses";
    } else {
        // A connect on a loaded machine may have asked again (a starved simulator): that fades.
        ASSERT_TRUE(Pump([&] { return runtime.LinkTrusted(); }, 30s));
    }
    const uint32_t marker = runtime.client.NextSegmentNumber() + 1;
    for (uint32_t k = 1; k <= 16; ++k) sim.DropSegment(marker + k);
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_TRUE(Logged("LINK: retencion 1:")) << Logs();
    EXPECT_FALSE(Logged("hueco ejecutado")) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "at the program's end";
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);
}

TEST_F(LinkLossSim, ALostFirstBatchOnALossyLinkIsSentAgainAndTheJobCompletes) {
    FirstBatchLost(Before::AStatusRequest);
}

TEST_F(LinkLossSim, ALostFirstBatchOnATrustedLinkIsSentAgainAndTheJobCompletes) {
    FirstBatchLost(Before::Nothing);
}

// The connect lost two of its three hellos and its first GetConfig, and no status request was
// lost since. Those requests asked again are losses on the link lately as a lost status request
// is: the link is not trusted, and the job's first batch after the marker, lost, is held and sent
// again.
struct LinkLossAtConnect : LinkLossSim {
    void BeforeConnect() override {
        sim.LoseNext(TypeByte(PacketType::GetConfig), 1);
        sim.LoseNext(TypeByte(PacketType::SessionHello), 2);
    }
};

TEST_F(LinkLossAtConnect, ALostFirstBatchAfterAConnectThatAskedAgainIsSentAgainAndTheJobCompletes) {
    ASSERT_TRUE(runtime.client.SessionActive()) << "the third hello was answered";
    EXPECT_EQ(3u, runtime.client.UnansweredExchanges());
    FirstBatchLost(Before::ConnectRequests);
}

// The window's thread handles no status for three seconds (a loaded machine: the toolkit, the
// display server) while a batch in the middle of the job is lost on a lossy link. The board runs
// in real time meanwhile and must not cross the hole: the status thread, which finds the loss,
// holds the board itself, without waiting for the window's thread; once that thread is back it
// settles the hold and re-injects, and the job completes along the program. (It used to wait for
// the window's thread to hold: the board ran on across the lost batch and the job ended as a
// hole fault.)
TEST_F(LinkLossSim, AStarvedWindowThreadNeverLetsTheBoardCrossALostBatch) {
    std::vector<Point> circle;
    Load(CircleProgram(240, 12, 1200, circle));  // 240 entries of 16 ms: 3.8 s
    sim.LoseNext(TypeByte(PacketType::RequestStatus), 1);
    ASSERT_TRUE(Pump([&] { return !runtime.LinkTrusted(); }, 5s));
    const uint32_t marker = runtime.client.NextSegmentNumber() + 1;
    for (uint32_t k = 49; k <= 64; ++k) sim.DropSegment(marker + k);  // the job's fourth batch
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    std::this_thread::sleep_for(3s);  // no status handled: the window's thread starved
    ASSERT_TRUE(Pump([&] {
        const RunState state = rc.CurrentRunState();
        return (state == RunState::Parado || state == RunState::Abortado) && BoardIdle();
    }, 60s)) << Logs();
    EXPECT_EQ(rc.CurrentRunState(), RunState::Parado) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_GE(runtime.LostEntryPauses(), 1u) << "the status thread held the board";
    EXPECT_FALSE(Logged("hueco ejecutado")) << Logs();
    EXPECT_TRUE(Logged("LINK: retencion 1:")) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
    EXPECT_EQ(EntriesStartOn(circle), "");
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "at the program's end";
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);
}

// The job's last batch is lost (it follows a dwell, so it is known which one goes last): the
// board stands idle short of the last entry sent. The job does not end there: the missing tail
// is found, the job held and the tail sent again, and the job then ends at the program's end.
TEST_F(LinkLossSim, ALostLastBatchIsSentAgainBeforeTheJobEnds) {
    std::string text;
    for (int k = 1; k <= 40; ++k) {
        char line[48];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%.1f F1200\n" : "G1 X%.1f\n", 0.5 * k);
        text += line;
        if (k == 32) text += "G4 P0.5\n";
    }
    Load(text);
    rc.OnBtnRunClicked();
    const uint8_t batch = TypeByte(PacketType::SegmentBatch);
    ASSERT_TRUE(Pump([&] { return Received(batch) >= 2 && BoardIdle() && MachineX() > 15.9; }))
        << Logs();
    sim.LoseNext(batch, 1);  // the batch after the dwell: the job's last
    ASSERT_TRUE(Pump([&] { return Logged("LINK: retencion 1:"); }, 10s)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_NEAR(BoardPosition()[0], 20, kTol) << "the tail was cut";
    EXPECT_FALSE(Logged("hueco ejecutado")) << Logs();
    EXPECT_GE(rc.LinkHolds(), 1);
    EXPECT_TRUE(Logged("WARN: ")) << "the operator is told what the link cost";
    EXPECT_EQ(runtime.lastExecSeg.load(), runtime.lastSentSeg.load());
}

// The trip's StopMotion and output 1 off are lost twice each; the statuses that follow show a
// moving board with the torch on, and both are sent again until the board shows them.
TEST_F(LinkLossSim, StopAndOutputOffAreSentAgainUntilTheBoardShowsThem) {
    Load("G1 X40 F600\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(Pump([&] { return MachineX() > 2; })) << Logs();
    ASSERT_TRUE(runLink.SendSetOutput(1, true));
    ASSERT_TRUE(sim.WaitUntil([](const boardsim::BoardState& b) { return b.outputs[0]; }, 2s));

    sim.LoseNext(TypeByte(PacketType::StopMotion), 2);
    sim.LoseNext(TypeByte(PacketType::SetOut1), 2);
    rc.softEStopLatch = 1;
    ASSERT_TRUE(Pump([&] { return BoardIdle() && !sim.State().outputs[0]; }, 5s)) << Logs();
    EXPECT_EQ(rc.CurrentRunState(), RunState::Abortado);
    EXPECT_TRUE(Logged("StopMotion sin efecto en la placa: se reenvia")) << Logs();
    EXPECT_TRUE(Logged("SetOut1 OFF sin efecto en la placa: se reenvia")) << Logs();
    EXPECT_GE(Received(TypeByte(PacketType::StopMotion)), 1u);
    const Point stopped = BoardPosition();
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(BoardPosition()[0], stopped[0], 1e-9);
}

// The torch switch of an M code is lost: the motion after it waits until the board shows the
// switch, sent again, so no cut runs with the torch in the wrong state.
TEST_F(LinkLossSim, NoMotionFollowsAnMCodeTorchSwitchBeforeTheBoardShowsIt) {
    struct Case {
        const char* what;
        int lostAt;  // the SetOut1 lost: 1 the M3's, 2 the M5's
    } cases[] = {{"M3 lost: nothing cut without the torch", 1},
                 {"M5 lost: no cut across to the next start", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window's session host switches output 1 for M3/M4 on and M5 off.
        host.onMcode = [this] {
            const int code = host.Executed().back().first;
            runLink.SendSetOutput(1, code == 3 || code == 4);
        };
        Load("G1 X5 F600\nM3\nG1 X10\nM5\nG1 X15\n");
        if (c.lostAt == 1) sim.LoseNext(TypeByte(PacketType::SetOut1), 1);
        rc.OnBtnRunClicked();
        // The torch as the board has it while each cut runs: on inside (5, 10), off past 10.
        bool wrong = false;
        bool lossArmed = c.lostAt == 1;
        ASSERT_TRUE(Pump([&] {
            const auto b = sim.State();
            const double x = b.positionMm[0];
            if (!lossArmed && b.outputs[0]) {
                sim.LoseNext(TypeByte(PacketType::SetOut1), 1);  // the M5's switch
                lossArmed = true;
            }
            if (x > 5.05 && x < 9.95 && !b.outputs[0]) wrong = true;
            if (x > 10.05 && b.outputs[0]) wrong = true;
            return rc.CurrentRunState() == RunState::Parado && BoardIdle() && x > 14.99;
        }, 60s)) << Logs();
        EXPECT_FALSE(wrong) << "a cut ran with the torch in the wrong state\n" << Logs();
        EXPECT_EQ(runtime.stop.load(), 0) << Logs();
        EXPECT_FALSE(sim.State().outputs[0]);
        // Back to the start for the next case.
        host.onMcode = nullptr;
        Load("G0 X0\n");
        rc.OnBtnRunClicked();
        ASSERT_TRUE(Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle() &&
                                      std::abs(sim.State().positionMm[0]) < 1e-6; }))
            << Logs();
    }
}

// A lost PauseMotion and a lost ResumeMotion: the pause still comes, the resume still goes.
TEST_F(LinkLossSim, PauseAndResumeAreSentAgainUntilTheBoardShowsThem) {
    Load("G1 X30 F600\nG1 Y5\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(Pump([&] { return MachineX() > 2; })) << Logs();
    sim.LoseNext(TypeByte(PacketType::PauseMotion), 1);
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpState(RunState::Pausado, 5s)) << Logs();
    EXPECT_TRUE(Logged("PauseMotion sin efecto en la placa: se reenvia")) << Logs();
    EXPECT_TRUE(sim.State().held);

    sim.LoseNext(TypeByte(PacketType::ResumeMotion), 1);
    rc.OnBtnPauseClicked();  // a plain resume: the board held its queue
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_TRUE(Logged("ResumeMotion sin efecto en la placa: se reenvia")) << Logs();
    EXPECT_NEAR(BoardPosition()[0], 30, kTol);
    EXPECT_NEAR(BoardPosition()[1], 5, kTol);
}

uint16_t Spindle(const boardsim::BoardSimulator& sim) { return sim.State().spindlePermille; }

// The spindle off is lost on the way (the very datagram, then at 5 % loss each way): it is sent
// again until the board has it, though no status can show it.
TEST_F(LinkLossSim, SpindleOffIsSentAgainUntilTheBoardHasIt) {
    const uint8_t setSpindle = TypeByte(PacketType::SetSpindle);
    struct Case {
        const char* what;
        double loss;
    } cases[] = {{"the off itself lost", 0}, {"the off lost at 5 % loss each way", 0.05}};
    for (const Case& c : cases) {
        boardsim::LinkFaults faults;
        faults.lossIn = faults.lossOut = c.loss;
        sim.SetFaults(faults);
        for (int round = 0; round < 3; ++round) {
            // The speed goes on as the jog panel would send it, until the board has it.
            ASSERT_TRUE(Pump([&] {
                if (Spindle(sim) != 800) runtime.client.SendSetSpindle(800);
                return Spindle(sim) == 800;
            }, 5s)) << c.what;
            const size_t mark = sim.ReceivedLog().size();
            sim.LoseNext(setSpindle, 1);
            ASSERT_EQ(12, runtime.client.SendSetSpindle(0)) << c.what;
            ASSERT_TRUE(Pump([&] { return Spindle(sim) == 0; }, 5s)) << c.what << Logs();
            EXPECT_GE(Received(setSpindle, mark), 1u) << c.what;
            // It stops at five copies.
            Pump([&] { return false; }, 600ms);
            EXPECT_LE(Received(setSpindle, mark), 4u) << c.what << ": the first was lost";
        }
    }
    EXPECT_TRUE(Logged("SetSpindle 0: la placa no informa del husillo")) << Logs();
    EXPECT_EQ(linkLostEvents.load(), 0);
}

// A speed sent right after a spindle off is what the board keeps: a repeat of the off never
// overtakes it.
TEST_F(LinkLossSim, ASpeedAfterASpindleOffIsNeverOvertakenByItsRepeat) {
    ASSERT_EQ(12, runtime.client.SendSetSpindle(0));
    Pump([&] { return false; }, 120ms);  // some repeats went out
    ASSERT_EQ(12, runtime.client.SendSetSpindle(300));
    Pump([&] { return false; }, 600ms);
    EXPECT_EQ(300, Spindle(sim));
    EXPECT_EQ(0u, runtime.client.SpindleOffPacket());
}

// SetConfig while connected (the settings tab): lost SetConfigs and lost read-backs are sent
// again until the board answers with the configuration sent; at 5 % loss each way too.
TEST_F(LinkLossSim, SetConfigIsReadBackAndSentAgainUntilTheBoardHasIt) {
    struct Case {
        const char* what;
        int lostSets, lostReads;
        double loss;
    } cases[] = {
        {"the SetConfig lost", 1, 0, 0},
        {"two SetConfigs and a read-back lost", 2, 1, 0},
        {"5 % loss each way, the SetConfig lost", 1, 0, 0.05},
    };
    float speed = 9000;
    for (const Case& c : cases) {
        boardsim::LinkFaults faults;
        faults.lossIn = faults.lossOut = c.loss;
        sim.SetFaults(faults);
        MachineConfig config = runtime.machineConfig;
        config.xMaxSpeedMmMin = speed += 100;
        sim.LoseNext(TypeByte(PacketType::SetConfig), c.lostSets);
        sim.LoseNext(TypeByte(PacketType::GetConfig), c.lostReads);
        const ConfigConfirmation pushed =
            PushConfigConfirmed(PolledConfigLink(runtime.client), config);
        EXPECT_EQ(ConfigConfirmation::Outcome::Confirmed, pushed.outcome) << c.what;
        EXPECT_GE(pushed.sends, c.lostSets + 1) << c.what;
        EXPECT_EQ(speed, sim.State().config.maxSpeedMmMin[0]) << c.what;
    }
}

// A board that does not take the settings answers with its own: after the attempts the push is
// reported as such, and the operator gets a text that says so.
TEST_F(LinkLossSim, ABoardThatKeepsItsOwnConfigurationIsReported) {
    sim.SetConfigRefused(true);
    MachineConfig config = runtime.machineConfig;
    config.xMaxSpeedMmMin += 1000;
    const ConfigConfirmation pushed = PushConfigConfirmed(PolledConfigLink(runtime.client), config);
    EXPECT_EQ(ConfigConfirmation::Outcome::Differs, pushed.outcome);
    EXPECT_EQ(kConfigConfirmAttempts, pushed.sends);
    EXPECT_EQ(runtime.machineConfig.xMaxSpeedMmMin, pushed.board.xMaxSpeedMmMin);
    EXPECT_FALSE(UnconfirmedConfigText(pushed).empty());
}

// A board that restarts during a job (a power glitch) has forgotten it: the job ends like a
// trip, the operator is told, and no entry is sent into the empty board.
TEST_F(LinkLossSim, ABoardThatRestartsEndsTheJob) {
    Load("G1 X40 F600\nG1 Y10\nG1 X0\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(Pump([&] { return MachineX() > 2; })) << Logs();
    sim.Restart(9);
    ASSERT_TRUE(PumpState(RunState::Abortado)) << Logs();
    EXPECT_EQ(view.LastBanner(), "banner.board_restarted");
    EXPECT_TRUE(Logged("la placa se reinicio durante el trabajo")) << Logs();
    EXPECT_TRUE(Logged("WARN: ")) << Logs();
    const size_t mark = sim.ReceivedLog().size();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Pump([] { return true; }));
    EXPECT_EQ(Received(TypeByte(PacketType::SegmentBatch), mark), 0u);
    EXPECT_EQ(Received(TypeByte(PacketType::Move), mark), 0u);
    EXPECT_FALSE(Moving());
}

// Replies overtaken by later ones and repeated: an older diagnostics reply tells of a shorter
// time since start than the one before it, yet it answers an older request; neither it nor a
// repeat is taken for a restart, and the job runs to its end.
TEST_F(LinkLossSim, ReorderedAndRepeatedDiagnosticsRepliesNeverEndTheJob) {
    std::vector<Point> circle;
    Load(CircleProgram(200, 10, 1800, circle));
    boardsim::LinkFaults faults;
    faults.reorderOut = 0.3;
    faults.duplicateOut = 0.1;
    sim.SetFaults(faults);
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle(); },
                     120s))
        << Logs();
    EXPECT_FALSE(Logged("la placa se reinicio")) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
}

// A status as a device that forges the board's address would send it, written from the
// documented layout: the latest real one with another sequence, session byte and safety byte.
std::vector<uint8_t> ForgedStatus(const ControllerStatus& like, uint32_t sequence,
                                  uint8_t sessionByte, uint8_t safety) {
    std::vector<uint8_t> p(42, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&p[at], &v, 4); };
    p[0] = 0x9A;
    p[1] = 0x3C;
    p[2] = 1;
    p[3] = 9;
    put32(4, sequence);
    put32(8, static_cast<uint32_t>(like.xSteps) + 50000);  // an invented position
    put32(12, static_cast<uint32_t>(like.ySteps));
    put32(16, static_cast<uint32_t>(like.zSteps));
    put32(20, static_cast<uint32_t>(like.aSteps));
    p[24] = like.machineFlags;
    p[25] = like.io;
    p[26] = safety;
    std::memcpy(&p[28], &like.qFill, 2);
    put32(30, like.activeSeg);
    put32(34, like.lastExecSeg);
    p[40] = sessionByte;
    return p;
}

// Datagrams from anyone but the board cost nothing: 20,000 a second from another port of the
// board's host during a whole job (junk statuses, each a datagram the status thread used to
// count against its drain of 256 a round, while the socket's queue filled and the kernel dropped
// the board's replies: the link was declared lost within a second at 10,000 a second). The
// link's socket is connected to the board, so the kernel drops them before they are queued.
TEST_F(LinkLossSim, AStrangersFloodDuringAJobCostsNothing) {
    std::vector<Point> circle;
    Load(CircleProgram(200, 10, 1800, circle));
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> flooded{0};
    const Ipv4Endpoint pc{0x7F000001, runtime.client.LocalEndpoint().port};
    std::thread flood([&] {
        UdpSocket stranger;
        if (!stranger.Open({0x7F000001, 0})) return;
        const auto junk = ForgedStatus(ControllerStatus{}, 1, 0, 0);
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            // 200 every 10 ms: 20,000 a second.
            for (int k = 0; k < 200; ++k)
                if (stranger.SendTo(junk.data(), junk.size(), pc) > 0) ++flooded;
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
    });
    rc.OnBtnRunClicked();
    const bool ran = PumpState(RunState::Corriendo);
    const bool ended =
        ran && Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle(); }, 120s);
    stop = true;
    flood.join();
    ASSERT_TRUE(ran) << Logs();
    ASSERT_TRUE(ended) << Logs();
    EXPECT_GT(flooded.load(), 20000u) << "the flood lasted at least a second";
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_EQ(linkLostEvents.load(), 0) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
}

// Statuses travel untagged, and any device on the shop network can forge the board's source
// address. A forged status with a sequence far ahead of every request put invented positions
// and a red E-stop lamp on screen, then every real status counted as older and the link was
// declared lost; one with another session byte cancelled the job. The PC knows the numbers it
// used and drops a status ahead of its newest request; a session byte that only some statuses
// show is not the board's (a board that restarted or gave its session away shows the new byte
// in every status from then on).
TEST_F(LinkLossSim, ForgedStatusesFromTheBoardsAddressNeverEndTheJob) {
    enum Session { Own, None, Other };
    struct Case {
        const char* name;
        uint32_t ahead;  // the forged sequence, past the last accepted one
        Session session;
        uint8_t safety;
    } cases[] = {
        {"far ahead, E-stop lamp red", 1'000'000, Own, 0x11},
        {"2^31 - 1 ahead, E-stop lamp red", 0x7FFFFFFFu, Own, 0x11},
        {"within the numbers used, no session (a restart)", 1, None, 0},
        {"within the numbers used, another computer's session", 1, Other, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> circle;
        Load(CircleProgram(160, 10, 1800, circle));
        sim.ClearRecords();
        rc.OnBtnRunClicked();
        ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
        const uint8_t own = runtime.client.OwnSessionByte();
        ASSERT_NE(own, 0) << "the fixture connects with a session";
        const uint8_t forgedByte = c.session == Own    ? own
                                   : c.session == None ? uint8_t{0}
                                                       : static_cast<uint8_t>(own ^ 0x5A);
        // Four of them, a round apart, while the job runs (four stopped an unattended job).
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(Pump([&] { return MachineX() > 1 + k; })) << Logs();
            const ControllerStatus last = runtime.client.LastStatus();
            sim.SendAsBoard(
                ForgedStatus(last, last.header.sequence + c.ahead, forgedByte, c.safety));
        }
        ASSERT_TRUE(Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle(); },
                         120s))
            << Logs();
        EXPECT_EQ(runtime.stop.load(), 0) << Logs();
        EXPECT_EQ(linkLostEvents.load(), 0) << Logs();
        EXPECT_FALSE(runtime.client.OtherSessionFlag());
        EXPECT_FALSE(runtime.client.SessionLostFlag());
        EXPECT_EQ(0u, runtime.client.SessionLosses());
        EXPECT_EQ(FollowsInOrder(sim.Path(), circle, kTol), "") << Logs();
        EXPECT_NEAR(MachineX(), 0, kTol) << "the read-outs follow the board";
    }
}

// The application is killed in the middle of a job: nothing more comes from the PC, and the
// board's dead-man stops the machine, switches the outputs off and reports it; nothing moves
// after that. The application here is a child process streaming a long job with the product's
// runtime and link. The child is forked before the simulator starts its threads: a child of a
// threaded process may not start threads of its own (a lock held by another thread at the fork
// stays held in the child for ever), and ThreadSanitizer ends such a child. The simulator's port
// reaches it through a pipe.
TEST(DeadMan, AKilledApplicationLeavesABoardThatStops) {
    int portPipe[2];
    ASSERT_EQ(pipe(portPipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The application: connect, install one long feed move, stream it, never return.
        close(portPipe[1]);
        uint16_t port = 0;
        if (read(portPipe[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port) || port == 0)
            _exit(3);
        MachineRuntime runtime;
        runtimetest::FakeHost host;
        MachineConfig board{};
        if (!runtime.client.Open("127.0.0.1", port) || !integrationtest::AskConfig(runtime.client, board)) _exit(2);
        runtime.client.Handshake();
        FillFeedPlannerLimits(AxisValuesFromConfig(board), host.limits);
        runtime.SetSessionHost(&host);
        {
            std::lock_guard<std::mutex> lock(runtime.programLock);
            runtime.InstallSegmentsLocked({runtimesim::Chord(0, 0, 200, 0, 10)});
        }
        runtime.connected = 1;
        runtime.run = 1;
        runtime.client.SendSetOut1(true);
        runtime.StartThreads();
        for (;;) pause();
    }
    close(portPipe[0]);

    boardsim::BoardSimulator sim;
    sim.SetSessionSide(std::make_unique<boardsim::SimSession>());
    std::string error;
    const bool started = sim.Start(&error);
    // Port 0 tells the child that there is no board: it ends at once.
    const uint16_t port = started ? sim.Port() : 0;
    const bool told = write(portPipe[1], &port, sizeof port) == static_cast<ssize_t>(sizeof port);
    close(portPipe[1]);
    if (!started || !told) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << (started ? "the port did not reach the child" : error);
    }

    const bool moving = sim.WaitUntil(
        [](const boardsim::BoardState& b) {
            return (b.status.flags & kFlagMotionActive) && b.positionMm[0] > 2 && b.outputs[0];
        },
        10s);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(moving) << "the child never got the board moving";
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_TRUE(sim.WaitUntil(
        [](const boardsim::BoardState& b) { return (b.status.safety & kSafetyDeadMan) != 0; }, 3s));
    const boardsim::BoardState stopped = sim.State();
    EXPECT_FALSE(stopped.status.flags & kFlagMotionActive);
    EXPECT_FALSE(stopped.outputs[0]) << "the dead-man switches the torch off";
    EXPECT_LT(stopped.positionMm[0], 200);
    std::this_thread::sleep_for(500ms);
    const boardsim::BoardState later = sim.State();
    EXPECT_EQ(later.positionMm[0], stopped.positionMm[0]) << "no motion after the dead-man stop";
    EXPECT_FALSE(later.status.flags & kFlagMotionActive);
    sim.Stop();
}

}  // namespace
