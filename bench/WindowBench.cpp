// The real main window with a big program, against the board simulator in process (the window
// test rig): what the operator waits for and whether the window answers meanwhile. Prints a
// table; asserts no time.
//
//   quilm_window_bench [lines]      (default 1000000; run it under xvfb-run)
//
// - load: the load button's load of the generated program (bench/ProgramGenerator): time to the
//   list installed and to the preview's first picture, the longest gap between two ticks of a
//   5 ms timer on the UI thread from the load's start to that picture (the longest stall), and
//   the window's resident memory before and after;
// - wheel: the longest wheel notch on the preview (handler and repaint) zooming out to the
//   whole sheet and into one part, the sharp picture (the render worker's) once the wheel
//   rests, at each end, and a right-button pan; the longest UI-thread stall over all of it;
// - edit: the Edit button with an editor that adds a line: the handler's time on the UI thread,
//   the edited program installed and drawn, and the longest UI-thread stall from the press to
//   that picture (the copy written, the editor run, the read-back, parse and picture), the
//   handler included;
// - run: Run to the board's first motion; then, during the job, the UI thread's CPU over 5 s
//   and Pause to the pause packet at the board and to the board's feed 0.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "ProgramGenerator.h"
#include "app/WindowRig.h"
#include "link/WireProtocol.h"

namespace {

using Clock = std::chrono::steady_clock;
using Access = MyFrameTestAccess;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double RssMiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// User + system CPU of one thread of this process, ms.
double ThreadCpuMs(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the name: state is 3; utime and stime are 14 and 15.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && rest >> field; ++k) {
        if (k == 14)
            utime = std::stol(field);
        if (k == 15)
            stime = std::stol(field);
    }
    return (utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The longest gap between two ticks of a fast timer on the UI thread: how long the UI thread
// was busy at most.
class StallWatch : public wxTimer {
  public:
    void Begin() {
        last_ = Clock::now();
        longest_ = Clock::duration::zero();
        Start(5);
    }
    double LongestMs() {
        Notify();
        Stop();
        return Ms(longest_);
    }
    void Notify() override {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

  private:
    Clock::time_point last_;
    Clock::duration longest_{};
};

// One wheel notch on the preview, as the toolkit delivers it, and the repaint: ms.
double WheelStep(ToolpathPreview* preview, bool in) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    const wxSize size = preview->GetClientSize();
    wheel.m_x = size.GetWidth() / 2;
    wheel.m_y = size.GetHeight() / 2;
    wheel.m_wheelRotation = in ? 120 : -120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    wheel.SetEventObject(preview);
    const Clock::time_point start = Clock::now();
    preview->GetEventHandler()->ProcessEvent(wheel);
    preview->Update();
    return Ms(Clock::now() - start);
}

long LinesArgument() {
    const char* env = std::getenv("QUILM_BENCH_LINES");
    return env != nullptr ? std::atol(env) : 1000000;
}

TEST(WindowBench, BigProgramInTheRealWindow) {
    const long lines = LinesArgument();
    std::printf("window bench: %ld lines, load average %.1f\n", lines, LoadAverage());
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    rig.PumpFor(std::chrono::milliseconds(500));
    const double rssEmpty = RssMiB();

    const std::string path = (rig.Folder() / "bench.nc").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << GeneratePlasmaProgram(lines);
    }
    ProgramFile& files = Access::Program(f);
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    StallWatch stalls;
    bool installed = false;
    stalls.Begin();
    const Clock::time_point start = Clock::now();
    Clock::time_point listed;
    files.StartLoad(wxString::FromUTF8(path), [&](bool ok) {
        installed = ok;
        listed = Clock::now();
    });
    ASSERT_TRUE(rig.PumpUntil([&] { return installed; }, std::chrono::minutes(5)));
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->PictureCurrent(); }, std::chrono::minutes(2)));
    const Clock::time_point drawn = Clock::now();
    const double longestStall = stalls.LongestMs();
    rig.PumpFor(std::chrono::milliseconds(300));
    const double rssLoaded = RssMiB();
    std::printf("load: list %.0f ms, preview %.0f ms, longest UI stall %.0f ms; RSS empty %.0f MiB, "
                "loaded %.0f MiB (load average %.1f)\n",
                Ms(listed - start), Ms(drawn - start), longestStall, rssEmpty, rssLoaded,
                LoadAverage());

    // Wheel: notches out from the view the load left to the whole sheet, then into a part; each
    // step as the operator sees it (the scaled picture), and the sharp picture after the rest.
    stalls.Begin();
    double step = 0;
    for (int k = 0; k < 8; ++k)
        step = std::max(step, WheelStep(preview, false));
    const Clock::time_point rest = Clock::now();
    rig.PumpUntil([&] { return preview->PictureCurrent(); }, std::chrono::minutes(2));
    const double wideSharp = Ms(Clock::now() - rest) - ToolpathPreview::kWheelRestMs;
    // A screenshot holds the UI thread (the tool runs from it): left out of the stalls.
    double viewStall = stalls.LongestMs();
    rig.KeepScreenshot("bench-whole-sheet");
    stalls.Begin();
    for (int k = 0; k < 20; ++k)
        step = std::max(step, WheelStep(preview, true));
    const Clock::time_point rest2 = Clock::now();
    rig.PumpUntil([&] { return preview->PictureCurrent(); }, std::chrono::minutes(2));
    const double narrowSharp = Ms(Clock::now() - rest2) - ToolpathPreview::kWheelRestMs;
    viewStall = std::max(viewStall, stalls.LongestMs());
    rig.KeepScreenshot("bench-zoomed-in");
    stalls.Begin();
    // Back out a few notches, then a pan: the button held through 20 moves, the picture of the
    // new view after the release.
    for (int k = 0; k < 12; ++k)
        step = std::max(step, WheelStep(preview, false));
    rig.PumpUntil([&] { return preview->PictureCurrent(); }, std::chrono::minutes(2));
    const wxSize size = preview->GetClientSize();
    auto mouse = [&](wxEventType type, int x) {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = size.GetHeight() / 2;
        event.m_rightDown = type != wxEVT_RIGHT_UP;
        event.SetEventObject(preview);
        preview->GetEventHandler()->ProcessEvent(event);
        preview->Update();
    };
    double panStep = 0;
    mouse(wxEVT_RIGHT_DOWN, size.GetWidth() / 2);
    for (int k = 1; k <= 20; ++k) {
        const Clock::time_point t = Clock::now();
        mouse(wxEVT_MOTION, size.GetWidth() / 2 + 10 * k);
        panStep = std::max(panStep, Ms(Clock::now() - t));
    }
    const Clock::time_point release = Clock::now();
    mouse(wxEVT_RIGHT_UP, size.GetWidth() / 2 + 200);
    rig.PumpUntil([&] { return preview->PictureCurrent(); }, std::chrono::minutes(2));
    const double panSharp = Ms(Clock::now() - release);
    viewStall = std::max(viewStall, stalls.LongestMs());
    rig.KeepScreenshot("bench-panned");
    std::printf("wheel: longest step %.1f ms; sharp picture after the rest: %.0f ms whole sheet, "
                "%.0f ms zoomed in; pan: longest move %.1f ms, sharp picture %.0f ms after the "
                "release; longest UI stall %.0f ms (load average %.1f)\n",
                step, wideSharp, narrowSharp, panStep, panSharp, viewStall, LoadAverage());
    rig.Click(Access::RedrawButton(f));

    // Edit: an editor that adds a line at the end; the copy written on the loader's worker, the
    // editor run from the UI thread, then the read-back, parse and picture off it.
    const std::string editor = (rig.Folder() / "append-editor.sh").string();
    {
        std::ofstream out(editor, std::ios::binary);
        out << "#!/bin/sh\nprintf 'G1 X1 Y1 F600\\n' >> \"$1\"\n";
    }
    chmod(editor.c_str(), 0755);
    setenv("VISUAL", editor.c_str(), 1);
    const int generation = preview->ProgramGeneration();
    stalls.Begin();
    const Clock::time_point editPress = Clock::now();
    {
        wxCommandEvent click(wxEVT_BUTTON, Access::EditFileButton(f)->GetId());
        click.SetEventObject(Access::EditFileButton(f));
        Access::EditFileButton(f)->GetEventHandler()->ProcessEvent(click);
    }
    const double editHandler = Ms(Clock::now() - editPress);
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->ProgramGeneration() != generation; },
                              std::chrono::minutes(5)));
    const double editListed = Ms(Clock::now() - editPress);
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->PictureCurrent(); }, std::chrono::minutes(2)));
    const double editDrawn = Ms(Clock::now() - editPress);
    const double editStall = stalls.LongestMs();
    unsetenv("VISUAL");
    std::printf("edit: handler %.0f ms; edited program installed %.0f ms, drawn %.0f ms after "
                "the press; longest UI stall from the press %.0f ms (load average %.1f)\n",
                editHandler, editListed, editDrawn, editStall, LoadAverage());

    // Run to the first motion.
    const Clock::time_point press = Clock::now();
    {
        wxCommandEvent click(wxEVT_BUTTON, Access::RunButton(f)->GetId());
        click.SetEventObject(Access::RunButton(f));
        Access::RunButton(f)->GetEventHandler()->ProcessEvent(click);
    }
    const double handler = Ms(Clock::now() - press);
    ASSERT_TRUE(rig.PumpUntil([&] { return (rig.Sim().State().status.flags & 1) != 0; },
                              std::chrono::minutes(2)));
    const double motion = Ms(Clock::now() - press);
    std::printf("run: handler %.1f ms, first motion %.0f ms (load average %.1f)\n", handler,
                motion, LoadAverage());

    // During the job: the UI thread's CPU and the window's memory.
    rig.PumpFor(std::chrono::milliseconds(1000));
    const long tid = static_cast<long>(syscall(SYS_gettid));
    const double cpu0 = ThreadCpuMs(tid);
    const Clock::time_point cpuStart = Clock::now();
    rig.PumpFor(std::chrono::milliseconds(5000));
    const double uiCpu = (ThreadCpuMs(tid) - cpu0) / Ms(Clock::now() - cpuStart) * 100;
    const double rssRunning = RssMiB();

    // Pause: to the packet at the board and to the board's feed 0, watched every millisecond.
    std::atomic<bool> watching{true};
    std::atomic<double> feedZeroMs{-1}, packetMs{-1};
    const size_t logBefore = rig.Sim().ReceivedLog().size();
    const Clock::time_point pause = Clock::now();
    std::thread watch([&] {
        while (watching.load()) {
            const double now = Ms(Clock::now() - pause);
            if (packetMs.load() < 0) {
                const auto log = rig.Sim().ReceivedLog();
                for (size_t k = logBefore; k < log.size(); ++k) {
                    if (log[k].type == TypeByte(PacketType::PauseMotion))
                        packetMs = now;
                }
            }
            if (feedZeroMs.load() < 0 && rig.Sim().State().status.feedMmMin == 0)
                feedZeroMs = now;
            if (packetMs.load() >= 0 && feedZeroMs.load() >= 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        wxCommandEvent click(wxEVT_BUTTON, Access::PauseButton(f)->GetId());
        click.SetEventObject(Access::PauseButton(f));
        Access::PauseButton(f)->GetEventHandler()->ProcessEvent(click);
    }
    rig.PumpUntil([&] { return feedZeroMs.load() >= 0 && packetMs.load() >= 0; },
                  std::chrono::seconds(20));
    watching = false;
    watch.join();
    std::printf("job: UI thread %.1f %% of a core, RSS %.0f MiB; Pause to the board %.0f ms, to "
                "feed 0 %.0f ms (load average %.1f)\n",
                uiCpu, rssRunning, packetMs.load(), feedZeroMs.load(), LoadAverage());
}

// The self-test's load (`--selftest-run-placa`): the window started with the switch connects,
// then loads the program through the Load button's worker and presses Run once it is
// installed. The longest UI stall from the connect's end to the program installed and drawn.
TEST(WindowBench, SelfTestLoadOfABigProgram) {
    const long lines = LinesArgument();
    std::printf("self-test load bench: %ld lines, load average %.1f\n", lines, LoadAverage());
    const std::string path =
        (std::filesystem::temp_directory_path() / "quilm-selftest-bench.nc").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << GeneratePlasmaProgram(lines);
    }
    // The window reads the switch from the application's arguments as it is built.
    char name[] = "quilm", selfTest[] = "--selftest-run-placa", address[] = "127.0.0.1",
         cap[] = "600";
    std::string program = path;
    char* args[] = {name, selfTest, address, program.data(), cap, nullptr};
    wxTheApp->argc = 5;
    wxTheApp->argv.Init(5, args);
    {
        WindowRig rig;
        MyFrame& f = rig.Frame();
        wxTheApp->argc = 1;
        wxTheApp->argv.Init(1, args);
        ASSERT_TRUE(f.SelfTestActive());
        ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().connected.load() != 0; },
                                  std::chrono::seconds(30)));
        ToolpathPreview* preview = Access::PreviewCanvas(f);
        StallWatch stalls;
        stalls.Begin();
        const Clock::time_point start = Clock::now();
        const auto installed = [&] {
            std::lock_guard<std::mutex> lock(f.Runtime().programLinesLock);
            return f.Runtime().programLines.size() > 0;
        };
        ASSERT_TRUE(rig.PumpUntil(installed, std::chrono::minutes(5)));
        const Clock::time_point listed = Clock::now();
        ASSERT_TRUE(rig.PumpUntil([&] { return preview->PictureCurrent(); },
                                  std::chrono::minutes(2)));
        const Clock::time_point drawn = Clock::now();
        const double longestStall = stalls.LongestMs();
        std::printf("self-test load: list %.0f ms, preview %.0f ms after the connect, longest UI "
                    "stall %.0f ms (load average %.1f)\n",
                    Ms(listed - start), Ms(drawn - start), longestStall, LoadAverage());
    }
    std::filesystem::remove(path);
}

}  // namespace
