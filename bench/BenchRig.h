#pragma once
// The setup the benchmarks that stream to the board simulator share: the simulator on loopback
// with a session side, a MachineRuntime whose client is connected to it (config read, session
// handshake), and, for the benches that press Run (RunToMotionBench, LossyLinkBench), run control
// over that runtime with this thread playing the window's UI thread (Pump). FeedRateBench uses
// the connected runtime alone. The rig stops the threads, closes the client and stops the
// simulator when it goes.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchView.h"
#include "boardsim/BoardSimulator.h"
#include "boardsim/SimSession.h"
#include "gcode/PlannerLimits.h"
#include "job/RunControl.h"
#include "job/RunControlLink.h"
#include "machine/MachineRuntime.h"

class BenchRig {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts the simulator and connects: the board's config read (up to four tries) and the
    // handshake (three attempts). A bench without its board cannot measure anything: either
    // failing ends the process with a message.
    BenchRig() {
        sim.SetSessionSide(std::make_unique<boardsim::SimSession>());
        std::string error;
        simStart = Clock::now();
        if (!sim.Start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            std::exit(1);
        }
        bool got = runtime.client.Open("127.0.0.1", sim.Port());
        if (got) {
            got = false;
            for (int k = 0; k < 4 && !got; ++k) got = runtime.client.GetConfig(board);
        }
        if (!got || !runtime.client.Handshake(3)) {
            std::fprintf(stderr, "no board\n");
            std::exit(1);
        }
    }
    ~BenchRig() {
        runtime.StopThreads();
        runtime.SetSessionHost(nullptr);
        if (rc_) rc_->JoinPlanning();
        runtime.client.Close();
        sim.Stop();
    }
    BenchRig(const BenchRig&) = delete;
    BenchRig& operator=(const BenchRig&) = delete;

    // The feed thread's planner limits from the board's config as it stands.
    PlannerLimits FeedLimits() const {
        PlannerLimits limits;
        FillFeedPlannerLimits(AxisValuesFromConfig(board), limits);
        return limits;
    }

    // The feed thread's session host, kept by the rig so that it outlives the threads.
    void SetSessionHost(std::unique_ptr<ISessionHost> host) {
        host_ = std::move(host);
        runtime.SetSessionHost(host_.get());
    }

    // Run control over the runtime, as the window has it once connected: the board's config in
    // the runtime, every status counted, the program loaded, no diagnostics or log, warnings on
    // stderr. The session host is set first; the threads are not started.
    RunControl& AttachRunControl(const std::vector<ProgramLine>& program) {
        runtime.machineConfig = board;
        runtime.SetEventSink([this](int code) {
            if (code == kWorkerStatusReceived) statuses.fetch_add(1);
        });
        runtime.connected = 1;
        axes_.StoreFromConfig(board);
        link_ = std::make_unique<ControllerRunLink>(runtime.client);
        rc_ = std::make_unique<RunControl>(runtime, *link_, view, axes_);
        rc_->SetDiagEnabled([] { return false; });
        rc_->SetLogSink([](const char*, const wxString&) {});
        rc_->SetWarnSink([](const wxString& text) {
            std::fprintf(stderr, "warn: %s\n", text.utf8_string().c_str());
        });
        {
            std::lock_guard<std::mutex> lock(runtime.programLinesLock);
            runtime.programLines = std::vector<ProgramLine>(program);
        }
        return *rc_;
    }

    // The UI thread's side: each status the status thread posts is handled as the window
    // handles it (OnStatusPoll, then the calls it queued), every `tick`, until done() holds or
    // `patience` has passed; `eachTick()` runs once a tick before done() is asked. done()'s
    // answer at the end.
    template <class Done, class EachTick>
    bool Pump(Done&& done, Clock::duration patience, Clock::duration tick, EachTick&& eachTick) {
        const auto until = Clock::now() + patience;
        while (Clock::now() < until) {
            const uint32_t now = statuses.load();
            if (now != seen_) {
                seen_ = now;
                rc_->OnStatusPoll();
                view.RunQueued();
            }
            eachTick();
            if (done()) return true;
            std::this_thread::sleep_for(tick);
        }
        return done();
    }
    template <class Done>
    bool Pump(Done&& done, Clock::duration patience, Clock::duration tick) {
        return Pump(std::forward<Done>(done), patience, tick, [] {});
    }

    boardsim::BoardSimulator sim;
    Clock::time_point simStart;  // the simulator's start: the clock of its receive log
    MachineRuntime runtime;
    MachineConfig board{};  // as the board reported it at the connect
    BenchView view;
    std::atomic<uint32_t> statuses{0};  // statuses the status thread posted

  private:
    std::unique_ptr<ISessionHost> host_;
    PlannerAxisLimits axes_;
    std::unique_ptr<ControllerRunLink> link_;
    std::unique_ptr<RunControl> rc_;
    uint32_t seen_ = 0;
};
