/*
 * Picks the editor command from $VISUAL, then $EDITOR, then xdg-open, and splits it into words
 * without a shell. It appends the absolute file path and starts the program with posix_spawnp.
 * SpawnSetup owns the spawn attributes and file actions for that one start. Edit then waits for
 * the child, calling the pump between non-blocking waitpid polls.
 */
#include "platform/TextEditor.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace platform {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsSet(const char* value) {
    if (value == nullptr)
        return false;
    for (const char* p = value; *p != '\0'; ++p) {
        if (!IsBlank(*p))
            return true;
    }
    return false;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
  public:
    // Each init result is kept, so the destructor destroys only what was set up.
    SpawnSetup() {
        okActions_ = posix_spawn_file_actions_init(&actions_) == 0;
        okAttr_ = posix_spawnattr_init(&attr_) == 0;
    }
    ~SpawnSetup() {
        if (okActions_)
            posix_spawn_file_actions_destroy(&actions_);
        if (okAttr_)
            posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The editor gets descriptors 0-2 only, every signal at its default action and an empty
    // signal mask (the application may ignore SIGPIPE or block signals in its threads).
    bool Prepare() {
        if (!okActions_ || !okAttr_)
            return false;
        if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0)
            return false;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        return posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
               posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
                   0;
    }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attr() const { return &attr_; }

  private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attr_{};
    bool okActions_ = false, okAttr_ = false;
};

}  // namespace

bool SplitCommandWords(const std::string& text, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else if (c == '\\' && i + 1 < text.size() &&
                       (text[i + 1] == '"' || text[i + 1] == '\\')) {
                word += text[++i];
            } else {
                word += c;
            }
            continue;
        }
        // A blank outside quotes ends the current word; a run of blanks adds nothing, since inWord
        // is then false.
        if (IsBlank(c)) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\') {
            // A backslash as the last character has nothing to take, so the whole text is refused.
            if (i + 1 >= text.size())
                return false;
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (quote != 0)
        return false;
    if (inWord)
        words.push_back(std::move(word));
    return true;
}

bool ChooseEditorCommand(const char* visual, const char* editor, EditorCommand& command) {
    command = EditorCommand{};
    const char* chosen = nullptr;
    // A blank value counts as unset: a VISUAL of "  " falls through to EDITOR.
    if (IsSet(visual)) {
        chosen = visual;
        command.source = "VISUAL";
    } else if (IsSet(editor)) {
        chosen = editor;
        command.source = "EDITOR";
    }
    // When neither variable is set, the command is the desktop opener, which returns before the
    // edit ends.
    if (chosen == nullptr) {
        command.words = {"xdg-open"};
        command.waitsForEdit = false;
        command.source = "xdg-open";
        return true;
    }
    // On a split failure, command.source still names the variable, and Edit copies it into the
    // result.
    return SplitCommandWords(chosen, command.words) && !command.words.empty();
}

EditResult SystemTextEditor::Edit(const std::string& path) {
    EditResult result;
    EditorCommand command;
    if (!ChooseEditorCommand(std::getenv("VISUAL"), std::getenv("EDITOR"), command)) {
        result.failure = EditFailure::CommandUnreadable;
        result.source = command.source;
        return result;
    }

    std::error_code ec;
    // An absolute path starts with '/', so a file named "-x" reaches the editor as "<current
    // folder>/-x" and not as an option.
    const std::string file = std::filesystem::absolute(path, ec).string();
    if (ec || file.empty()) {
        result.failure = EditFailure::NoAbsolutePath;
        result.path = path;
        return result;
    }

    std::vector<std::string> words = command.words;
    words.push_back(file);
    // argv points into the buffers of words, so words must not be modified after this until
    // posix_spawnp returns.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.Prepare()) {
        result.failure = EditFailure::PrepareFailed;
        return result;
    }
    pid_t pid = -1;
    // posix_spawnp searches PATH for the first word. It returns its error itself instead of
    // setting errno, and that value goes to systemError.
    const int rc = posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attr(), argv.data(), environ);
    if (rc != 0) {
        result.failure = EditFailure::StartFailed;
        result.program = command.words[0];
        result.source = command.source;
        result.systemError = rc;
        return result;
    }
    result.started = true;
    result.editorWaited = command.waitsForEdit;

    int status = 0;
    for (;;) {
        // With a pump, WNOHANG returns 0 while the child runs, and the loop pumps and sleeps 20
        // ms. Without a pump, waitpid blocks until the child exits.
        const pid_t done = waitpid(pid, &status, pump_ ? WNOHANG : 0);
        if (done == pid)
            break;
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            // Someone else reaped the child: it has ended, its status is unknown.
            return result;
        }
        pump_();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child killed by a signal leaves exitCode at -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace platform
