// The system text editor: how the command is chosen and split, and what a started editor gets.
// Every launch runs a fake editor script from a temporary folder through $VISUAL; no real editor
// is ever started.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/TextEditor.h"

namespace {

namespace fs = std::filesystem;
using platform::EditResult;
using platform::SystemTextEditor;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Brackets each word, so a single empty word ("[]") differs from no words at all ("").
std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += "[" + w + "]";
    return out;
}

TEST(TextEditorCommand, SplitsWordsLikeAShellWithoutRunningOne) {
    struct Case {
        const char* text;
        bool ok;
        const char* words;  // each word in brackets
    } cases[] = {
        {"vim", true, "[vim]"},
        {"  code   --wait ", true, "[code][--wait]"},
        {"'/opt/my editor/ed' -n", true, "[/opt/my editor/ed][-n]"},
        {"\"a b\"c d", true, "[a bc][d]"},
        {"\"say \\\"hi\\\"\"", true, "[say \"hi\"]"},
        {"'no $expansion; here'", true, "[no $expansion; here]"},
        {"a\\ b", true, "[a b]"},
        {"''", true, "[]"},
        {"", true, ""},
        // Refused
        {"\"unterminated", false, ""},
        {"'unterminated", false, ""},
        {"trailing\\", false, ""},
    };
    // Single quotes keep text literal, double quotes allow backslash escapes, quoted and bare text
    // next to each other join into one word, and a backslash outside quotes escapes a space.
    // Unterminated quotes and a trailing backslash are refused.
    for (const Case& c : cases) {
        std::vector<std::string> words;
        const bool ok = platform::SplitCommandWords(c.text, words);
        EXPECT_EQ(ok, c.ok) << "text: " << c.text;
        // Words are compared only when both sides accept the text, since a refused text leaves the
        // words unspecified.
        if (ok && c.ok) {
            EXPECT_EQ(Joined(words), c.words) << "text: " << c.text;
        }
    }
}

TEST(TextEditorCommand, VisualThenEditorThenTheDesktopOpener) {
    struct Case {
        const char* visual;
        const char* editor;
        bool ok;
        const char* words;
        bool waits;
        const char* source;
    } cases[] = {
        {"gvim -f", "nano", true, "[gvim][-f]", true, "VISUAL"},
        {nullptr, "nano", true, "[nano]", true, "EDITOR"},
        {"  ", "nano", true, "[nano]", true, "EDITOR"},
        {nullptr, nullptr, true, "[xdg-open]", false, "xdg-open"},
        {"", "", true, "[xdg-open]", false, "xdg-open"},
        // A broken $VISUAL is reported, not skipped for $EDITOR.
        {"'broken", "nano", false, "", true, "VISUAL"},
    };
    // A VISUAL made only of spaces counts as unset and falls through to EDITOR. When both are
    // unset or empty, xdg-open is chosen and does not wait for the edit. A broken VISUAL fails
    // with source VISUAL instead of falling through.
    for (const Case& c : cases) {
        platform::EditorCommand command;
        const bool ok = platform::ChooseEditorCommand(c.visual, c.editor, command);
        const std::string row = std::string("visual=") + (c.visual ? c.visual : "(unset)") +
                                " editor=" + (c.editor ? c.editor : "(unset)");
        EXPECT_EQ(ok, c.ok) << row;
        EXPECT_EQ(command.source, c.source) << row;
        if (c.ok) {
            EXPECT_EQ(Joined(command.words), c.words) << row;
            EXPECT_EQ(command.waitsForEdit, c.waits) << row;
        }
    }
}

// A temporary folder with fake editor scripts; $VISUAL and $EDITOR are restored afterwards.
class TextEditorLaunch : public ::testing::Test {
  protected:
    // mkdtemp fills in the XXXXXX in place, which is why the template is a mutable string passed
    // through data().
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quilm-editor-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        for (const char* name : {"VISUAL", "EDITOR"}) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        // EDITOR is cleared so that only the VISUAL each test sets chooses the editor.
        unsetenv("EDITOR");
    }
    // names[] follows the order of saved_; a variable that was unset is unset again rather than
    // set to empty.
    void TearDown() override {
        const char* names[] = {"VISUAL", "EDITOR"};
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(names[i], saved_[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes an executable /bin/sh script into the folder and returns its path.
    fs::path Script(const std::string& name, const std::string& body) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
        // The script needs execute bits to start; File below never sets them, which the
        // not-runnable case relies on.
        chmod(path.c_str(), 0755);
        return path;
    }
    fs::path File(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The script that records its arguments, one per line, and appends a line to the last one.
    fs::path RecordingEditor() {
        // The script empties args.txt beside itself and writes each argument on its own line. It
        // then walks to the last argument and appends "G1 X5" to that file, so a test can see both
        // what was passed and that the edit finished.
        return Script("editor.sh",
                      "rec=\"$(dirname \"$0\")/args.txt\"\n"
                      ": > \"$rec\"\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$rec\"; done\n"
                      "for last in \"$@\"; do :; done\n"
                      "printf 'G1 X5\\n' >> \"$last\"\n");
    }
    std::string RecordedArgs() { return ReadAll(dir_ / "args.txt"); }

    fs::path dir_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(TextEditorLaunch, FileNameIsOneArgumentAndNeverACommand) {
    const fs::path editor = RecordingEditor();
    setenv("VISUAL", editor.c_str(), 1);
    // The name holds ;, $(), backticks and quotes, so any shell that read it would run the touch
    // commands.
    const std::string name = "prog; touch pwned $(touch pwned2) `touch pwned3` 'q\" .nc";
    const fs::path file = File(name, "G0 X1\n");

    EditResult result = SystemTextEditor().Edit(file.string());

    EXPECT_TRUE(result.started) << static_cast<int>(result.failure);
    EXPECT_TRUE(result.editorWaited);
    EXPECT_EQ(result.exitCode, 0);
    // args.txt holding just the path and one newline shows that the whole name arrived as a single
    // argument.
    EXPECT_EQ(RecordedArgs(), file.string() + "\n");
    EXPECT_EQ(ReadAll(file), "G0 X1\nG1 X5\n") << "the edit is done when Edit returns";
    for (const char* p : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(fs::exists(dir_ / p)) << p;
}

TEST_F(TextEditorLaunch, CommandWordsComeBeforeTheFile) {
    const fs::path editor = RecordingEditor();
    const fs::path file = File("a.nc", "");
    // The quoted path stays one word even with a space in the folder name, and the flags follow
    // it, ahead of the file argument.
    const std::string visual = "'" + editor.string() + "' --wait -n";
    setenv("VISUAL", visual.c_str(), 1);

    EditResult result = SystemTextEditor().Edit(file.string());

    ASSERT_TRUE(result.started) << static_cast<int>(result.failure);
    EXPECT_EQ(RecordedArgs(), "--wait\n-n\n" + file.string() + "\n");
}

TEST_F(TextEditorLaunch, RelativePathReachesTheEditorAbsolute) {
    const fs::path editor = RecordingEditor();
    // A leading dash would look like an option if passed as is; arriving as an absolute path, it
    // can't be read as one.
    File("-rel.nc", "");
    setenv("VISUAL", editor.c_str(), 1);
    const fs::path before = fs::current_path();
    fs::current_path(dir_);

    EditResult result = SystemTextEditor().Edit("-rel.nc");
    // The working directory is restored before any ASSERT can end the test early and leave it
    // changed.
    fs::current_path(before);

    ASSERT_TRUE(result.started) << static_cast<int>(result.failure);
    EXPECT_EQ(RecordedArgs(), (dir_ / "-rel.nc").string() + "\n");
}

// A failure comes back as its reason with the names it concerns; the caller words it.
TEST_F(TextEditorLaunch, ExitStatusAndStartFailureAreReported) {
    using platform::EditFailure;
    const fs::path failing = Script("fail.sh", "exit 3\n");
    const fs::path notRunnable = File("not-runnable.sh", "#!/bin/sh\n");
    const fs::path file = File("a.nc", "");
    const std::string missing = (dir_ / "no-such-editor").string();
    struct Case {
        std::string visual;
        bool started;
        int exitCode;
        EditFailure failure;
        std::string program;
        int systemError;
    } cases[] = {
        {failing.string(), true, 3, EditFailure::None, "", 0},
        {missing + " -f", false, -1, EditFailure::StartFailed, missing, ENOENT},
        {"quilm-no-such-editor-on-path", false, -1, EditFailure::StartFailed,
         "quilm-no-such-editor-on-path", ENOENT},
        {notRunnable.string(), false, -1, EditFailure::StartFailed, notRunnable.string(), EACCES},
        {"'unbalanced", false, -1, EditFailure::CommandUnreadable, "", 0},
    };
    // A started editor that exits 3 is not a failure and only sets exitCode. Only the command's
    // first word is reported as the program, a file without execute permission fails with EACCES,
    // and an unreadable command fails before any program is named.
    for (const Case& c : cases) {
        setenv("VISUAL", c.visual.c_str(), 1);
        EditResult result = SystemTextEditor().Edit(file.string());
        EXPECT_EQ(result.started, c.started) << c.visual;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.visual;
        EXPECT_EQ(result.failure, c.failure) << c.visual;
        EXPECT_EQ(result.program, c.program) << c.visual;
        EXPECT_EQ(result.systemError, c.systemError) << c.visual;
        // source names the variable only when the editor did not start.
        EXPECT_EQ(result.source, c.started ? "" : "VISUAL") << c.visual;
    }
}

// Regression: an editor that outlives the application must not hold its sockets or lock files.
TEST_F(TextEditorLaunch, EditorInheritsNoOtherDescriptor) {
    const fs::path editor =
        Script("fds.sh",
               "if [ -e /proc/$$/fd/200 ]; then echo open; else echo closed; fi > "
               "\"$(dirname \"$0\")/fd.txt\"\n");
    const fs::path file = File("a.nc", "");
    // Moved to descriptor 200 without close-on-exec, the file would be inherited by the editor
    // unless Edit closes other descriptors for the child.
    const int fd = open(file.c_str(), O_RDONLY);  // no close-on-exec
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 200), 200);
    setenv("VISUAL", editor.c_str(), 1);

    EditResult result = SystemTextEditor().Edit(file.string());
    // Both descriptors are closed before the ASSERT so that a failure can't leak them.
    close(200);
    close(fd);

    ASSERT_TRUE(result.started) << static_cast<int>(result.failure);
    EXPECT_EQ(ReadAll(dir_ / "fd.txt"), "closed\n");
}

TEST_F(TextEditorLaunch, PumpRunsWhileTheEditorIsOpen) {
    // The editor ends only once the pump has run (it waits for the pump's marker file).
    const fs::path editor = Script("wait.sh",
                                   "m=\"$(dirname \"$0\")/pumped\"\n"
                                   "i=0\n"
                                   "while [ ! -e \"$m\" ]; do\n"
                                   "  i=$((i+1)); [ $i -gt 1200 ] && exit 1\n"
                                   "  sleep 0.05\n"
                                   "done\n"
                                   "exit 0\n");
    const fs::path file = File("a.nc", "");
    setenv("VISUAL", editor.c_str(), 1);
    int pumps = 0;
    const fs::path marker = dir_ / "pumped";
    // Edit runs this callable while it waits for the editor; the first call creates the marker the
    // script is waiting for.
    SystemTextEditor withPump([&] {
        if (++pumps == 1)
            std::ofstream(marker) << "x";
    });

    EditResult result = withPump.Edit(file.string());

    ASSERT_TRUE(result.started) << static_cast<int>(result.failure);
    // The script exits 1 after 1200 checks 0.05 s apart, about a minute, so exit code 0 means the
    // marker appeared while Edit was still waiting.
    EXPECT_EQ(result.exitCode, 0) << "the editor never saw the pump run";
    EXPECT_GE(pumps, 1);
}

}  // namespace
