// The launcher: one macro at a time, deliveries through the queued-call interface, event and
// M-code macros, the failed-macro pause, and the prompt protocol.

#include <gtest/gtest.h>

#include <fstream>

#include <wx/arrstr.h>
#include <sstream>

#include "MacroFakes.h"
#include "MacroTempDir.h"
#include "core/Translation.h"
#include "scripting/MacroFiles.h"
#include "scripting/MacroLauncher.h"
#include "scripting/MacroPrompts.h"
#include "scripting/MacroText.h"

namespace {

struct LauncherFixture : testing::Test {
    MacroTempDir dir;
    MachineRuntime runtime;
    FakeMacroHost host;
    FakeMacroUi ui;
    LogFile diag{0, true, false, (dir.root / "diag.txt").string()};
    MacroEngine engine;
    MacroLauncher launcher{engine, runtime, ui, diag};

    // The launcher's texts as the Spanish interface shows them.
    LauncherFixture() {
        TranslationTable.clear();
        LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_es.ini");
        engine.host = &host;
        launcher.SetMacroFolder(dir.Macros());
    }
    ~LauncherFixture() override {
        launcher.Shutdown();
        TranslationTable.clear();
    }

    // Waits for the worker to hand over its delivery, then runs the queued calls.
    void FinishWorker() {
        ASSERT_TRUE(WaitUntil([this] { return !launcher.WorkerBusy(); }));
        ui.Drain();
    }
    // A macro that stays in a prompt until the engine is aborted.
    void LaunchBlockingMacro(const wxString& name) {
        host.promptAnswer = -1;
        launcher.LaunchMacroAsync("WaitForResume()", name, nullptr);
        ASSERT_TRUE(WaitUntil([this] { return host.promptPolls.load() > 0; }));
    }
    std::string DiagText() {
        diag.SetEnabled(false);
        std::ifstream in(diag.Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(LauncherFixture, DeliversOutputAndResult) {
    std::vector<bool> outcomes;
    launcher.LaunchMacroAsync("Message('hola')", "a", [&](bool ok) { outcomes.push_back(ok); });
    FinishWorker();
    launcher.LaunchMacroAsync("error('mal', 0)", "b", [&](bool ok) { outcomes.push_back(ok); });
    FinishWorker();
    launcher.LaunchMacroAsync("error('', 0)", "c", nullptr);
    FinishWorker();

    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui.console, "hola\n[a OK]\nmal\n[b ERROR]\n\n[c ERROR]\n");
    ASSERT_EQ(ui.warnings.size(), 2u);
    EXPECT_EQ(ui.warnings[0], "Error en macro b:\n\nmal");
    EXPECT_EQ(ui.warnings[1], "Error en macro c:\n\nNo se recibieron detalles del error.");
}

// One byte that is not UTF-8 blanked a macro's whole output and its error ("No se recibieron
// detalles del error"); a MiB of output went whole into the warning box.
TEST_F(LauncherFixture, BadBytesAndLongOutputStillReachTheOperator) {
    launcher.LaunchMacroAsync("print('a\\255b') error('mal\\192', 0)", "m", nullptr);
    FinishWorker();
    EXPECT_EQ(ui.console, wxString::FromUTF8("a\uFFFDb\nmal\uFFFD\n[m ERROR]\n"));
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_EQ(ui.warnings[0], wxString::FromUTF8("Error en macro m:\n\na\uFFFDb\nmal\uFFFD"));

    ui.warnings.clear();
    launcher.LaunchMacroAsync("for i = 1, 1000 do print(('p'):rep(999)) end error('fin', 0)", "n",
                              nullptr);
    FinishWorker();
    ASSERT_EQ(ui.warnings.size(), 1u);
    const wxString head = "Error en macro n:\n\n...";
    EXPECT_TRUE(ui.warnings[0].StartsWith(head)) << ui.warnings[0].Left(40);
    EXPECT_TRUE(ui.warnings[0].EndsWith("ppp\nfin"));
    EXPECT_EQ(ui.warnings[0].length(), head.length() + MacroLauncher::kWarnDetailChars);
}

TEST_F(LauncherFixture, OneMacroAtATime) {
    LaunchBlockingMacro("first");

    bool refusedOutcome = true;
    launcher.LaunchMacroAsync("Message('second')", "second", [&](bool ok) { refusedOutcome = ok; });
    EXPECT_FALSE(refusedOutcome);
    EXPECT_EQ(ui.console, "[second] saltado: hay un macro en curso\n");

    // An M-code macro reaching the engine meanwhile loses the compare-and-set and fails.
    dir.Write("macros/M7.lua", "Message('m7')");
    bool failed = false;
    EXPECT_TRUE(launcher.RunMcodeMacro(7, &failed));
    EXPECT_TRUE(failed);

    engine.abort = true;
    FinishWorker();
    EXPECT_EQ(ui.console, U("[second] saltado: hay un macro en curso\n"
                            "Ya hay un macro en ejecución.\n[M7 ERROR]\n"
                            "macro abortado\n[first ERROR]\n"));
    EXPECT_EQ(host.promptCancels, 1);

    // Free again.
    launcher.LaunchMacroAsync("Message('third')", "third", nullptr);
    FinishWorker();
    EXPECT_NE(ui.console.find("third\n[third OK]\n"), wxString::npos);
}

TEST_F(LauncherFixture, DeliveriesDuringCloseDoNothing) {
    bool completed = false;
    launcher.LaunchMacroAsync("error('x')", "a", [&](bool) { completed = true; });
    ASSERT_TRUE(WaitUntil([this] { return !launcher.WorkerBusy(); }));
    runtime.closing = 1;
    ui.Drain();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(ui.console.empty());
    EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(LauncherFixture, ShutdownAbortsAndJoinsTheWorker) {
    LaunchBlockingMacro("stuck");
    EXPECT_TRUE(launcher.Shutdown());  // returns when the worker has ended
    EXPECT_FALSE(engine.running.load());
    EXPECT_FALSE(launcher.WorkerBusy());
}

// Shutdown waited for ever on a macro that did not stop, so the window could not close.
TEST_F(LauncherFixture, ShutdownGivesUpOnAMacroThatDoesNotStop) {
    std::atomic<bool> release{false}, inside{false};
    host.promptAnswer = -1;
    host.onCall = [&](const char* op) {
        if (std::string(op) != "GetPromptResult")
            return;
        inside = true;
        while (!release.load())  // a host call that ignores the abort
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    launcher.LaunchMacroAsync("WaitForResume()", "stuck", nullptr);
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    EXPECT_FALSE(launcher.Shutdown());
    // Still claimed: a later macro is refused, not run beside it.
    launcher.LaunchMacroAsync("Message('x')", "later", nullptr);
    EXPECT_NE(ui.console.find("[later] saltado"), wxString::npos) << ui.console;
    release = true;
    ASSERT_TRUE(WaitUntil([this] { return !engine.running.load(); }));
    // The abandoned worker still hands over its delivery; nothing else waits for it.
    ASSERT_TRUE(WaitUntil([this] { return !launcher.WorkerBusy(); }));
}

// A worker started just before close ran on: its Run cleared the abort of the close.
TEST_F(LauncherFixture, AStopBeforeTheWorkerRunsIsKept) {
    host.promptAnswer = -1;
    std::mutex gate;
    gate.lock();  // holds the worker at its first host call
    host.onCall = [&](const char* op) {
        if (std::string(op) == "GetPos") {
            gate.lock();
            gate.unlock();
        }
    };
    launcher.LaunchMacroAsync("while true do end", "late", nullptr);
    engine.abort = true;  // the Stop button, before the run has begun
    gate.unlock();
    FinishWorker();
    EXPECT_NE(ui.console.find("macro abortado (watchdog)"), wxString::npos) << ui.console;

    // While the window closes nothing is claimed at all.
    ui.console.clear();
    runtime.closing = 1;
    launcher.LaunchMacroAsync("Message('x')", "closing", nullptr);
    EXPECT_FALSE(launcher.WorkerBusy());
    bool failed = false;
    dir.Write("macros/M7.lua", "Message('m7')");
    EXPECT_TRUE(launcher.RunMcodeMacro(7, &failed));
    EXPECT_TRUE(failed);
    runtime.closing = 0;
    EXPECT_FALSE(engine.running.load());
}

TEST_F(LauncherFixture, McodeMacros) {
    dir.Write("macros/M7.lua", "Message('m7') record = IsRunning()");
    dir.Write("macros/M9.lua", "error('fallo', 0)");
    bool activeDuringRun = false;
    host.onCall = [&](const char* op) {
        if (std::string(op) == "IsRunning")
            activeDuringRun = runtime.mcodeMacroActive.load();
    };

    bool failed = true;
    EXPECT_TRUE(launcher.RunMcodeMacro(7, &failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(activeDuringRun);
    EXPECT_FALSE(runtime.mcodeMacroActive.load());

    failed = true;
    EXPECT_FALSE(launcher.RunMcodeMacro(8, &failed));  // no file: the feed thread executes M8
    EXPECT_FALSE(failed);

    EXPECT_TRUE(launcher.RunMcodeMacro(9, &failed));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(launcher.RunMcodeMacro(9, nullptr));

    ui.Drain();
    EXPECT_EQ(ui.console, "m7\n[M7 OK]\nfallo\n[M9 ERROR]\nfallo\n[M9 ERROR]\n");
    EXPECT_EQ(ui.warnings, (std::vector<wxString>{U("Macro M9 falló"), U("Macro M9 falló")}));
}

// An event or M-code macro whose file is no text ran as an empty script and "succeeded": it
// fails with its reason, and the engine is never started.
TEST_F(LauncherFixture, MacrosThatCannotBeReadFailWithTheirReason) {
    dir.Write("macros/M7.lua", std::string("\xFF\xFEM\0(", 5));
    dir.Write("macros/events/onConnect.lua", std::string(kMaxMacroFileBytes + 1, '-'));
    bool failed = false;
    EXPECT_TRUE(launcher.RunMcodeMacro(7, &failed));
    EXPECT_TRUE(failed);
    runtime.connected = 1;
    launcher.FireMacroEvents();
    EXPECT_FALSE(launcher.WorkerBusy());
    ui.Drain();
    // The reasons are the Spanish file's texts (the fixture loads ui_es.ini).
    EXPECT_EQ(ui.console, U("[M7 ERROR] no es un texto legible (codificación dañada)\n"));
    ASSERT_EQ(ui.warnings.size(), 2u);
    EXPECT_EQ(ui.warnings[0], U("Macro de evento onConnect no ejecutada: ocupa más de 1024 KiB"));
    EXPECT_EQ(ui.warnings[1], U("Macro M7 falló: no es un texto legible (codificación dañada)"));
}

// mcodeMacroActive was published before the engine was claimed: a Pause in between aborted
// nothing, because the claim cleared the abort.
TEST_F(LauncherFixture, McodeMacroIsMarkedActiveOnlyOnceItHoldsTheEngine) {
    dir.Write("macros/M7.lua", "Message('m7')");
    std::string busy;
    ASSERT_TRUE(engine.Claim(busy));  // another macro holds the engine
    bool activeSeen = false;
    std::thread watcher([&] {
        for (int i = 0; i < 200 && !activeSeen; ++i) {
            activeSeen = runtime.mcodeMacroActive.load() != 0;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    bool failed = false;
    EXPECT_TRUE(launcher.RunMcodeMacro(7, &failed));
    watcher.join();
    engine.ReleaseRunFlag();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(activeSeen);
    ui.Drain();
    EXPECT_NE(ui.console.find(U("Ya hay un macro en ejecución.\n[M7 ERROR]")), wxString::npos)
        << ui.console;
}

TEST_F(LauncherFixture, McodeMacroStoppedByPause) {
    dir.Write("macros/M100.lua", "Probe() while true do end");
    host.onCall = [&](const char* op) {
        if (std::string(op) == "GetProbeInput") {
            // The Pause button during the macro.
            runtime.macroStoppedByOperator = 1;
            engine.abort = true;
        }
    };
    bool failed = false;
    EXPECT_TRUE(launcher.RunMcodeMacro(100, &failed));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(runtime.macroStoppedByOperator.load());
    ui.Drain();
    EXPECT_NE(ui.console.find("[M100 detenida por el operario]\n"), wxString::npos) << ui.console;
    EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(LauncherFixture, McodeMacroMayMoveWhileTheProgramRuns) {
    // The real host's rule, through the launcher's flag.
    dir.Write("macros/M7.lua", "MoveTo({x = 1})");
    runtime.connected = 1;
    runtime.run = 1;
    host.canMove = [this] { return !runtime.run.load() || runtime.mcodeMacroActive.load(); };
    bool failed = true;
    EXPECT_TRUE(launcher.RunMcodeMacro(7, &failed));
    EXPECT_FALSE(failed);

    // An event macro started by the program start cannot.
    dir.Write("macros/events/onProgramStart.lua", "MoveTo({x = 1})");
    launcher.RunEventMacro(kEventOnProgramStart);
    FinishWorker();
    EXPECT_NE(ui.console.find(U("máquina no lista")), wxString::npos) << ui.console;
}

TEST_F(LauncherFixture, ReleaseFeedWaitsAbortsOnlyAnMcodeMacro) {
    launcher.ReleaseFeedWaits();
    EXPECT_FALSE(engine.abort.load());
    dir.Write("macros/M7.lua", "WaitForResume()");
    host.promptAnswer = -1;
    host.onCall = [&](const char* op) {
        if (std::string(op) == "GetPromptResult")
            launcher.ReleaseFeedWaits();
    };
    bool failed = false;
    EXPECT_TRUE(launcher.RunMcodeMacro(7, &failed));
    EXPECT_TRUE(failed);
}

TEST_F(LauncherFixture, MacroFallidaPausesARunningProgramOnly) {
    struct Case {
        const char* name;
        uint8_t run, paused, pausePend, closing;
        int pauses;
    } cases[] = {
        {"running", 1, 0, 0, 0, 1},       {"already paused", 1, 1, 0, 0, 0},
        {"pause pending", 1, 0, 1, 0, 0}, {"not running", 0, 0, 0, 0, 0},
        {"closing", 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.run = c.run;
        runtime.paused = c.paused;
        runtime.pausePend = c.pausePend;
        runtime.closing = c.closing;
        ui.pauseCalls = 0;
        launcher.MacroFallida(12);
        EXPECT_EQ(ui.pauseCalls, 0);  // only through the UI queue
        ui.Drain();
        EXPECT_EQ(ui.pauseCalls, c.pauses);
    }
    runtime.closing = 0;
    const std::string log = DiagText();
    EXPECT_NE(log.find("M12 fallo durante el programa -> PAUSA (revisar y reanudar/cancelar)"),
              std::string::npos)
        << log;
}

TEST_F(LauncherFixture, EventMacrosFollowTheLevels) {
    dir.Write("macros/onConnect.lua", "Message('connect')");  // no events/ copy: fallback
    // Stays in its prompt until the tick has made all its launches.
    dir.Write("macros/events/onProgramStart.lua", "Message('start') WaitForResume()");
    dir.Write("macros/events/onProgramEnd.lua", "Message('end')");
    dir.Write("macros/events/onProbeTrip.lua", "Message('probe')");

    // Program start and end fired on any board motion (a jog, an MDI line, a macro's own move
    // set `run`): they follow run control's program job.
    struct Tick {
        const char* name;
        uint8_t connected, run, job, probe;
        const char* console;  // what this tick adds
    } ticks[] = {
        {"first connection", 1, 0, 0, 0, "connect\n[onConnect OK]\n"},
        {"no change", 1, 0, 0, 0, ""},
        {"a jog moves the board: no event", 1, 1, 0, 0, ""},
        {"the jog ends: no event", 1, 0, 0, 0, ""},
        {"program start with a probe trip: only the first starts", 1, 1, 1, 1,
         "[onProbeTrip] saltado: hay un macro en curso\nstart\n[onProgramStart OK]\n"},
        {"probe falls: no event", 1, 1, 1, 0, ""},
        {"program end", 1, 0, 0, 0, "end\n[onProgramEnd OK]\n"},
        {"disconnection: no event", 0, 0, 0, 0, ""},
        {"reconnection", 1, 0, 0, 0, "connect\n[onConnect OK]\n"},
        {"probe trip", 1, 0, 0, 1, "probe\n[onProbeTrip OK]\n"},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.name);
        runtime.connected = t.connected;
        runtime.run = t.run;
        runtime.programJob = t.job;
        runtime.probeInput = t.probe;
        ui.console.clear();
        host.promptAnswer = -1;
        launcher.FireMacroEvents();
        host.promptAnswer = 1;
        FinishWorker();
        EXPECT_EQ(ui.console, t.console);
    }
}

// ---- Prompts ----

struct PromptFixture : testing::Test {
    MacroTempDir dir;
    FakeMacroUi ui;
    std::atomic<uint8_t> closing{0};
    LogFile diag{0, true, false, (dir.root / "diag.txt").string()};
    MacroPrompts prompts{ui, closing, diag};
};

TEST_F(PromptFixture, AnswersComeFromTheUiThread) {
    struct Case {
        const char* name;
        bool accepted;
        bool retry;
        int answer;
    } cases[] = {
        {"continue accepted", true, false, 1},
        {"continue refused", false, false, 0},
        {"retry accepted", true, true, 1},
        {"retry refused", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shownPrompts.clear();
        ui.promptAccepted = c.accepted;
        prompts.Start("¿Seguir?", c.retry);
        EXPECT_EQ(prompts.Result(), -1);
        EXPECT_TRUE(ui.shownPrompts.empty());
        ui.Drain();
        ASSERT_EQ(ui.shownPrompts.size(), 1u);
        EXPECT_EQ(ui.shownPrompts[0].first, U("¿Seguir?"));
        EXPECT_EQ(ui.shownPrompts[0].second, c.retry);
        EXPECT_EQ(prompts.Result(), c.answer);
    }
}

TEST_F(PromptFixture, ClosingAnswersZeroWithoutShowing) {
    prompts.Start("x", false);
    closing = 1;
    ui.Drain();
    EXPECT_TRUE(ui.shownPrompts.empty());
    EXPECT_EQ(prompts.Result(), 0);
}

TEST_F(PromptFixture, CancelEndsTheShownPromptThroughTheQueue) {
    prompts.Cancel();
    EXPECT_EQ(ui.endPromptCalls, 0);
    ui.Drain();
    EXPECT_EQ(ui.endPromptCalls, 1);
}

// An aborted macro's dialog that closed after the next macro asked answered the new question.
TEST_F(PromptFixture, ALateAnswerDoesNotAnswerANewerPrompt) {
    prompts.Start("old", false);
    prompts.Start("new", true);
    ui.Drain();  // only the newer question comes up: the older one's answer would count for nothing
    ASSERT_EQ(ui.shownPrompts.size(), 1u);
    EXPECT_EQ(ui.shownPrompts[0].first, "new");
    EXPECT_EQ(prompts.Result(), 1);

    ui.shownPrompts.clear();
    ui.promptAccepted = true;
    prompts.Start("old", false);
    std::function<void()> oldCall;
    {
        std::lock_guard<std::mutex> guard(ui.lock);
        oldCall = std::move(ui.queue.front());
        ui.queue.pop_front();
    }
    prompts.Start("new", false);
    oldCall();  // the old dialog answers while the new prompt is pending
    EXPECT_EQ(prompts.Result(), -1);
    ui.promptAccepted = false;
    ui.Drain();
    EXPECT_EQ(prompts.Result(), 0);
}

TEST_F(PromptFixture, SelfTestAnswersAtOnceAndLogs) {
    prompts.SetSelfTestMode(true);
    prompts.Start("Cambia", false);
    EXPECT_EQ(prompts.Result(), 1);
    prompts.Start("Otra", true);
    EXPECT_EQ(prompts.Result(), 1);
    EXPECT_EQ(ui.Pending(), 0u);
    diag.SetEnabled(false);
    std::ifstream in(diag.Path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("MACRO-PROMPT"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Cambia [auto-Continuar por selftest]"), std::string::npos);
    EXPECT_NE(text.str().find("Otra [auto-Retry por selftest]"), std::string::npos);
}

// In self-test mode the probing macro without contact asked Retry for ever.
TEST_F(PromptFixture, SelfTestRetriesAreBounded) {
    prompts.SetSelfTestMode(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < MacroPrompts::kSelfTestRetries; ++i) {
            prompts.Start("sin contacto", true);
            EXPECT_EQ(prompts.Result(), 1);
        }
        prompts.Start("sin contacto", true);
        EXPECT_EQ(prompts.Result(), 0);  // Cancel, and the count starts again
    }
    prompts.Start("a", true);
    prompts.Start("b", false);  // a Continue in between starts the count again
    for (int i = 0; i < MacroPrompts::kSelfTestRetries; ++i) {
        prompts.Start("c", true);
        EXPECT_EQ(prompts.Result(), 1);
    }
}

// A megabyte of words froze the window for minutes (8.8 s without spaces): the dialog and the
// self-test log get what a dialog can show, a word longer than a line broken.
TEST_F(PromptFixture, TheQuestionIsCutToWhatADialogShows) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a megabyte of words", [] {
             std::string t;
             while (t.size() < (1u << 20))
                 t += "palabra ";
             return t;
         }()},
        {"a megabyte without spaces", std::string(1u << 20, 'x')},
        {"a hundred thousand lines", [] {
             std::string t;
             for (int i = 0; i < 100000; ++i)
                 t += "l\n";
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shownPrompts.clear();
        prompts.Start(c.text, false);
        ui.Drain();
        ASSERT_EQ(ui.shownPrompts.size(), 1u);
        const wxString& shown = ui.shownPrompts[0].first;
        EXPECT_TRUE(shown.EndsWith("...")) << shown.Left(80);
        EXPECT_LE(shown.length(), kPromptChars + kPromptLines + 3);
        EXPECT_LE(shown.Freq('\n') + 1, int(kPromptLines));
        wxString words = shown;
        words.Replace("\n", " ");
        for (const wxString& word : wxSplit(words, ' '))
            EXPECT_LE(word.length(), kPromptWordChars + 3);
    }
    // A short question comes up as it stands.
    ui.shownPrompts.clear();
    prompts.Start("Cambia la herramienta\ny pulsa Continuar", false);
    ui.Drain();
    ASSERT_EQ(ui.shownPrompts.size(), 1u);
    EXPECT_EQ(ui.shownPrompts[0].first, "Cambia la herramienta\ny pulsa Continuar");
}

// The modal prompt covered the Macros tab's Stop: a macro asking again after Cancel could only
// be ended by the board's E-stop. The prompt's own Stop stops the macro; a macro stopped before
// its question came up (a __close handler asking after the stop) opens none.
TEST_F(PromptFixture, ThePromptsStopStopsTheMacroAndAStoppedMacroAsksNothing) {
    MacroEngine engine;
    prompts.AttachEngine(engine);
    ui.promptStops = true;
    prompts.Start("¿Seguir?", false);
    ui.Drain();
    EXPECT_EQ(ui.shownPrompts.size(), 1u);
    EXPECT_TRUE(engine.abort.load());
    EXPECT_EQ(prompts.Result(), 0);

    ui.shownPrompts.clear();
    prompts.Start("otra vez", false);
    ui.Drain();
    EXPECT_TRUE(ui.shownPrompts.empty()) << "the stopped macro's question is not shown";
    EXPECT_EQ(prompts.Result(), 0);
}

}  // namespace
