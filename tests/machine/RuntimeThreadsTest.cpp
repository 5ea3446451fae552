// The status and feed threads of the machine runtime: rounds, events, credit, the crash log
// and stopping.

#include "machine/RuntimeTestFakes.h"

using namespace runtimetest;

namespace {

struct RuntimeThreadsTest : RuntimeFixture {};

TEST_F(RuntimeThreadsTest, LinkLostAfterTenSilentRoundsAndAgainAfterTenMore) {
    for (int round = 1; round <= 20; ++round) {
        runtime.StatusThreadRound();
        const auto events = Events();
        const size_t expected = round / 10;
        ASSERT_EQ(expected, events.size()) << "after round " << round;
    }
    EXPECT_EQ(101, NextEvent());
    EXPECT_EQ(101, NextEvent());
    EXPECT_EQ(20, link.Requests());
}

// The status rounds keep a fixed schedule: a round that took part of its period does not push
// the next one later (the deadline used to be taken after each round: a 51.4 ms median that
// drifted); far behind, the missed rounds are not made up in a burst.
TEST(StatusSchedule, TheNextDeadlineIsThePreviousOnePlusThePeriod) {
    using namespace std::chrono;
    const steady_clock::time_point t0{seconds(1000)};
    const auto period = milliseconds(50);
    struct Case {
        const char* what;
        milliseconds now;  // after t0, the round's deadline
        milliseconds next;
    } cases[] = {
        {"the round took 3 ms", milliseconds(3), milliseconds(50)},
        {"the round took 49 ms", milliseconds(49), milliseconds(50)},
        {"a late round: the next one at once", milliseconds(80), milliseconds(50)},
        {"one whole period behind still catches up", milliseconds(100), milliseconds(50)},
        {"far behind: from now on", milliseconds(2100), milliseconds(2100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t0 + c.next, NextStatusDeadline(t0, t0 + c.now, period)) << c.what;
}

// The link's own requests that got no reply (two hellos of the connect, a GetConfig asked again)
// are datagrams lost lately, as an unanswered status request is: the link is not trusted from
// the moment the link counts them, before the status thread has read the count, and is trusted
// again after kTrustRounds statuses with nothing lost.
TEST_F(RuntimeThreadsTest, TheLinksUnansweredRequestsAreALossThatFadesLikeAStatusLoss) {
    link.AnswerEveryRound(StatusWith(0));
    runtime.StatusThreadRound();
    ASSERT_TRUE(runtime.LinkTrusted());
    link.unansweredExchanges = 2;
    EXPECT_FALSE(runtime.LinkTrusted()) << "counted by the link, not read by a round yet";
    for (uint32_t round = 1; round <= MachineRuntime::kTrustRounds; ++round) {
        runtime.StatusThreadRound();
        ASSERT_FALSE(runtime.LinkTrusted()) << "round " << round << " after the loss";
    }
    runtime.StatusThreadRound();
    EXPECT_TRUE(runtime.LinkTrusted()) << "faded after kTrustRounds statuses";
    // One more later: counted from its own round.
    link.unansweredExchanges = 3;
    runtime.StatusThreadRound();
    EXPECT_FALSE(runtime.LinkTrusted());
}

TEST_F(RuntimeThreadsTest, AReplyResetsTheMissCount) {
    for (int k = 0; k < 9; ++k) runtime.StatusThreadRound();
    link.QueueStatus(StatusWith(0));
    runtime.StatusThreadRound();
    for (int k = 0; k < 9; ++k) runtime.StatusThreadRound();
    EXPECT_EQ((std::deque<int>{100}), Events());
}

TEST_F(RuntimeThreadsTest, CreditFollowsTheQueueFill) {
    const struct {
        uint16_t qFill;
        int credit;
    } rows[] = {{0, 255}, {100, 155}, {255, 0}, {300, 0}, {65535, 0}};
    for (const auto& row : rows) {
        link.QueueStatus(StatusWith(row.qFill));
        runtime.StatusThreadRound();
        EXPECT_EQ(row.credit, runtime.sendCredit.load()) << "queue fill " << row.qFill;
        EXPECT_EQ(100, NextEvent()) << "queue fill " << row.qFill;
    }
}

// The feed thread sends on a fresh credit at once, so a batch can leave while the next status is
// on its way; the fill that status reports may not hold it yet. Counting it as free room again
// would let the feed overfill the board's queue, which drops what does not fit.
TEST_F(RuntimeThreadsTest, EntriesSentWhileTheStatusIsOnItsWayAreNotCreditedAgain) {
    Install(Line(40));
    link.OnRequest([&] {
        runtime.sendCredit = 255;
        EXPECT_EQ(16, runtime.FeedRound()) << "one batch per round";
    });
    link.QueueStatus(StatusWith(100));  // counts nothing of that batch
    runtime.StatusThreadRound();
    EXPECT_EQ(255 - 100 - 16, runtime.sendCredit.load());

    // Without a send in between, the credit is the free room again.
    link.OnRequest(nullptr);
    link.QueueStatus(StatusWith(116));
    runtime.StatusThreadRound();
    EXPECT_EQ(255 - 116, runtime.sendCredit.load());
    // A full queue with entries on their way gives 0, never less.
    link.OnRequest([&] {
        runtime.sendCredit = 16;
        runtime.FeedRound();
    });
    link.QueueStatus(StatusWith(250));
    runtime.StatusThreadRound();
    EXPECT_EQ(0, runtime.sendCredit.load());
}

// A reply that comes a round late answers the earlier request: what went out after that
// request is still on its way, even though it left before the later one.
TEST_F(RuntimeThreadsTest, ALateReplyCountsWhatWentOutSinceItsOwnRequest) {
    Install(Line(40));
    runtime.StatusThreadRound();  // no reply yet
    runtime.sendCredit = 255;
    ASSERT_EQ(16, runtime.FeedRound());
    link.QueueStatus(StatusWith(100));  // the reply to the first request
    runtime.StatusThreadRound();
    EXPECT_EQ(255 - 100 - 16, runtime.sendCredit.load());
}

// The credit counts only what the board has not answered for yet. Each status is matched by its
// number to the request it answers, so a reply that is lost, or overtaken by the next one (the
// link drops it as older), leaves nothing behind: the entries sent before the request a later
// status answers are in that status's queue fill. Every round sends a batch; a row gives the
// fate of each round's reply, and every status must give the credit counted from its own
// request. At the end the board has run everything and the next batch goes at once. (Each
// request used to keep a count that only a status took away, oldest first: every lost or
// overtaken reply left one more behind, the credit counted entries run long ago as in flight
// and fell to 0 with the board standing empty.)
TEST_F(RuntimeThreadsTest, TheCreditAfterLostOvertakenAndInOrderReplies) {
    // o: in order; L: a round late, before the next round's reply; l: lost; v: overtaken, it
    // arrives after the next round's reply and is dropped as older.
    const struct {
        const char* name;
        const char* fates;
    } rows[] = {
        {"in order", "oooooooooooooooooooooooooooooooooooooooo"},
        {"every reply a round late", "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},
        {"every other reply lost", "lolololololololololololololololololololo"},
        {"every other reply overtaken", "vovovovovovovovovovovovovovovovovovovovo"},
        {"twenty replies lost in a row", "oooollllllllllllllllllllooooooooooooooooo"},
        {"late, lost and overtaken mixed", "oLlvoLvloolLvvoLlooLvlooLlvooolLlvooLlvo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLink numbered;
        LogFile log(0, false, false, (crashPath.string() + ".numbered"));
        MachineRuntime rt(numbered, log);
        rt.connected = 1;
        rt.feedRun = 1;
        numbered.NumberPackets();
        {
            std::lock_guard<std::mutex> lock(rt.programLock);
            rt.InstallSegmentsLocked(Line(1000));
        }
        const std::string fates = std::string(row.fates) + "o";  // the last one in order
        std::map<uint32_t, uint64_t> sentAtRequest;
        std::vector<uint32_t> request(fates.size());
        std::vector<ControllerStatus> dueFirst, dueAfter;  // replies of the round before
        uint32_t lastPassed = 0;
        for (size_t k = 0; k < fates.size(); ++k) {
            const bool last = k + 1 == fates.size();
            numbered.OnRequest([&] {
                request[k] = numbered.LastRequest();
                sentAtRequest[request[k]] = rt.entriesSent.load();
                // The board has run everything sent so far: an empty queue.
                const ControllerStatus reply = StatusAnswering(request[k], 0);
                for (const auto& s : dueFirst) numbered.QueueStatus(s);
                if (fates[k] == 'o') numbered.QueueStatus(reply);
                for (const auto& s : dueAfter) numbered.QueueStatus(s);
                dueFirst.clear();
                dueAfter.clear();
                if (fates[k] == 'L') dueFirst.push_back(reply);
                if (fates[k] == 'v') dueAfter.push_back(reply);
            });
            // What the link passes this round, and the newest of it: the request it answers.
            const uint32_t before = lastPassed;
            rt.StatusThreadRound();
            std::vector<uint32_t> delivered;  // in the order they arrive
            if (k > 0 && fates[k - 1] == 'L') delivered.push_back(request[k - 1]);
            if (fates[k] == 'o') delivered.push_back(request[k]);
            if (k > 0 && fates[k - 1] == 'v') delivered.push_back(request[k - 1]);
            for (uint32_t n : delivered)
                if (IsNewerStatusSequence(n, lastPassed)) lastPassed = n;
            if (lastPassed != before) {
                const uint64_t inFlight = rt.entriesSent.load() - sentAtRequest[lastPassed];
                ASSERT_EQ(255 - static_cast<int>(std::min<uint64_t>(inFlight, 255)),
                          rt.sendCredit.load())
                    << "round " << k << ": counted from request " << lastPassed;
            }
            if (last) {
                EXPECT_EQ(255, rt.sendCredit.load()) << "everything sent has run";
                EXPECT_EQ(16, rt.FeedRound()) << "the next batch goes at once";
            } else {
                rt.FeedRound();
            }
        }
    }
}

TEST_F(RuntimeThreadsTest, TheNewestOfSeveralStatusesIsKept) {
    link.QueueStatus(StatusWith(10, 0, 1));
    link.QueueStatus(StatusWith(20, 0, 2));
    runtime.StatusThreadRound();
    EXPECT_EQ(235, runtime.sendCredit.load());
    EXPECT_EQ(2u, runtime.lastExecSeg.load());
    EXPECT_EQ((std::deque<int>{100}), Events());
}

TEST_F(RuntimeThreadsTest, SessionWatch) {
    // The board lost the session: a new handshake.
    link.LoseSession();
    link.QueueStatus(StatusWith(0));
    runtime.StatusThreadRound();
    EXPECT_EQ(1, link.handshakes.load());
    // Another computer takes it: 103 once, then not again while it lasts.
    link.boardHeldByOther = true;
    link.QueueStatus(StatusWith(0));
    runtime.StatusThreadRound();
    link.QueueStatus(StatusWith(0));
    runtime.StatusThreadRound();
    EXPECT_EQ((std::deque<int>{100, 103, 100, 100}), Events());
    // Released and taken again: posted again.
    link.boardHeldByOther = false;
    link.QueueStatus(StatusWith(0));
    runtime.StatusThreadRound();
    link.boardHeldByOther = true;
    link.QueueStatus(StatusWith(0));
    runtime.StatusThreadRound();
    EXPECT_EQ((std::deque<int>{100, 103, 100, 100, 100, 103, 100}), Events());
}

TEST_F(RuntimeThreadsTest, ClosingOrDisconnectedRoundsDoNothing) {
    runtime.closing = 1;
    runtime.StatusThreadRound();
    runtime.closing = 0;
    runtime.connected = 0;
    runtime.StatusThreadRound();
    EXPECT_EQ(0, link.Requests());
    Install(Line(10));
    runtime.sendCredit = 100;
    runtime.FeedRound();
    EXPECT_TRUE(link.Batches().empty());
}

TEST_F(RuntimeThreadsTest, FeedRoundGates) {
    const struct {
        const char* name;
        int credit;
        uint8_t feedEnable, paused, reverse, pausePend;
        bool feeds;
    } rows[] = {
        {"running", 40, 1, 0, 0, 0, true},
        {"no credit", 0, 1, 0, 0, 0, false},
        {"paused", 40, 0, 1, 0, 0, false},
        {"pause requested", 40, 1, 0, 0, 1, false},
        {"reverse runs while paused with the feed disabled", 40, 0, 1, 1, 0, true},
    };
    for (const auto& row : rows) {
        RecordingLink fresh;
        MachineRuntime rt(fresh, crashLog);
        rt.SetSessionHost(&host);
        rt.connected = 1;
        {
            std::lock_guard<std::mutex> lock(rt.programLock);
            rt.InstallSegmentsLocked(Line(10));
        }
        rt.reverse.next = 5;
        rt.sendCredit = row.credit;
        rt.feedEnable = row.feedEnable;
        rt.paused = row.paused;
        if (row.reverse) rt.reverse.Go();
        rt.pausePend = row.pausePend;
        rt.FeedRound();
        EXPECT_EQ(row.feeds, !fresh.Batches().empty()) << row.name;
        if (row.feeds) {
            EXPECT_EQ(row.credit - rt.itemsConsumed.load(), rt.sendCredit.load()) << row.name;
        }
    }
}

TEST_F(RuntimeThreadsTest, ExceptionsGoToTheCrashLogAndAbort) {
    const struct {
        int kind;
        const char* line;
    } rows[] = {
        {1, "FeedThread exception: boom in M3\n"},
        {2, "FeedThread unknown exception\n"},
    };
    for (const auto& row : rows) {
        host.throwOnMcode = row.kind;
        runtime.stop = 0;
        runtime.feedEnable = 1;
        runtime.sendCredit = 50;
        Install({MItem(3)});
        runtime.FeedRound();
        EXPECT_EQ(1, runtime.stop.load()) << row.line;
        EXPECT_EQ(0, runtime.feedEnable.load()) << row.line;
        EXPECT_EQ(50, runtime.sendCredit.load()) << row.line << ": the credit is not reduced";
        EXPECT_NE(std::string::npos, ReadFile(crashPath).find(row.line)) << row.line;
    }
    EXPECT_EQ((std::vector<std::string>{"stop", "out1 off", "stop", "out1 off"}), link.Wire());
}

TEST_F(RuntimeThreadsTest, TheFeedThreadLivesOnAfterAnException) {
    host.throwOnMcode = 1;
    link.AnswerEveryRound(StatusWith(0));
    Install({MItem(3)});
    runtime.StartThreads();
    ASSERT_TRUE(Eventually([&] { return runtime.stop.load() == 1; }));
    EXPECT_NE(std::string::npos, ReadFile(crashPath).find("FeedThread exception: boom in M3"));

    // A new job after the abort is fed by the same thread.
    Install(Line(20));
    runtime.stop = 0;
    runtime.feedEnable = 1;
    ASSERT_TRUE(Eventually([&] { return link.AllEntries().size() == 20; }));
    runtime.StopThreads();
}

TEST_F(RuntimeThreadsTest, StopThreadsEndsTheWaitsAndJoins) {
    runtime.StartThreads();
    ASSERT_TRUE(Eventually([&] { return link.Requests() >= 1; }))
        << "the status thread runs its rounds";
    runtime.StopThreads();  // returns once both threads have left their waits
    EXPECT_EQ(0, runtime.feedRun.load());
    EXPECT_EQ(0, runtime.statusRun.load());
    const int requests = link.Requests();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(requests, link.Requests()) << "no round after the stop";
    // The threads can be started again after a stop.
    runtime.StartThreads();
    ASSERT_TRUE(Eventually([&] { return link.Requests() > requests; }));
    runtime.StopThreads();
}

// Disconnect used to join the feed thread while an M-code macro on it waited for the UI thread.
TEST_F(RuntimeThreadsTest, StopThreadsReleasesACallbackWaitingForTheUiThread) {
    host.blockMacros = true;
    link.AnswerEveryRound(StatusWith(0));
    Install({MItem(100)});
    runtime.StartThreads();
    ASSERT_TRUE(Eventually([&] { return host.inMacro.load(); }));
    runtime.StopThreads();  // would never return without the release
    EXPECT_EQ(0, runtime.feedRun.load());
}

// The feed values were plain fields that the feed thread read while the UI wrote them (a race
// ThreadSanitizer reports); they are atomics now.
TEST_F(RuntimeThreadsTest, TheUiWritesFeedValuesWhileTheFeedThreadStreams) {
    link.AnswerEveryRound(StatusWith(0, 0, 0xFFFFFFFFu));  // the board has executed everything
    std::vector<MotionSegment> list;
    for (int k = 0; k < 60; ++k) {
        list.push_back(Straight(k, 0, k + 1, 0, 0));  // unplanned: the fallback reads the feed
        if (k % 10 == 0) list.push_back(MItem(3));
        if (k % 15 == 0) list.push_back(Dwell(0.001f));
    }
    const size_t count = list.size();
    Install(list);
    runtime.StartThreads();
    for (int k = 0; !Eventually([&] { return SendPosition() == count; }, 1ms); ++k) {
        runtime.spindleRpm = 1000 + k % 7;
        runtime.feedMmMin = 600 + k % 5;
        runtime.spinUpDwellMs = k % 3;
        runtime.commandedSpindleRpm = 500 + k % 11;
        runtime.feedPerRevMode = k % 2;
        runtime.maxRpm = 20000 + k % 13;
        ASSERT_LT(k, 20000) << "the program never finished streaming";
    }
    runtime.StopThreads();
    EXPECT_EQ(60u, link.AllEntries().size());
    EXPECT_EQ(6u, host.Executed().size());
}

TEST_F(RuntimeThreadsTest, HoldFeed) {
    runtime.rezeroedInPause = 1;
    EXPECT_TRUE(runtime.HoldFeed());
    EXPECT_EQ(1, runtime.paused.load());
    EXPECT_EQ(0, runtime.feedEnable.load());
    EXPECT_EQ(0, runtime.rezeroedInPause);
    EXPECT_FALSE(runtime.HoldFeed());
}

TEST_F(RuntimeThreadsTest, ListMutatorsChangeTheGeneration) {
    Install(Line(10));
    runtime.FeedStep(16);
    std::lock_guard<std::mutex> lock(runtime.programLock);
    const uint32_t first = runtime.listGeneration;
    runtime.RestartFromLocked(99);
    EXPECT_EQ(10u, runtime.sendPosition) << "at most the list size";
    EXPECT_TRUE(runtime.segmentMap.empty());
    EXPECT_EQ(0u, runtime.lastSentSeg.load());
    EXPECT_NE(first, runtime.listGeneration);
    const uint32_t second = runtime.listGeneration;
    runtime.ClearSegmentsLocked();
    EXPECT_TRUE(runtime.segments.empty());
    EXPECT_EQ(0u, runtime.sendPosition);
    EXPECT_NE(second, runtime.listGeneration);
}

}  // namespace
