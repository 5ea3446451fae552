#pragma once
// The system's text editor, opened on one file and waited for.
//
// The editor is the one the user chose for this account: $VISUAL, else $EDITOR, else the
// desktop's opener "xdg-open". A variable may hold a command with arguments ("code --wait",
// "emacsclient -c"); it is split into words (blanks separate them, single or double quotes keep
// a word together, a backslash outside single quotes takes the next character as it is) and the
// file path is passed as one more argument of its own. No shell ever runs, so no file name can
// change the command.
//
// The editor inherits the terminal and the environment but none of the caller's other open
// descriptors (sockets, the single-instance lock): an editor that outlives the application
// must not keep them open.
//
// xdg-open hands the file to the desktop's editor and returns at once: the edit has then not
// ended when Edit returns, which the result says (`editorWaited` false) so that the caller can
// ask the operator instead.
//
// A failure is told as a reason with the names it concerns, never as a text: the caller words
// it in the operator's language.
//
// Threads: Edit blocks the calling thread (the UI thread) until the editor has exited; while it
// waits it calls the wait pump, when one is given, every 20 ms (the window keeps repainting).

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The command chosen for the editor: program and arguments, without the file path.
struct EditorCommand {
    std::vector<std::string> words;
    // The command stays until the edit is done (false for the desktop opener).
    bool waitsForEdit = true;
    // Where the command came from: "VISUAL", "EDITOR" or "xdg-open".
    std::string source;
};

// Splits a command text into words (see above). False on an unbalanced quote or a trailing
// backslash; `words` is then unspecified.
bool SplitCommandWords(const std::string& text, std::vector<std::string>& words);

// The command for the given values of $VISUAL and $EDITOR (null or blank: not set). False when
// the chosen variable cannot be split; `command.source` then names it.
bool ChooseEditorCommand(const char* visual, const char* editor, EditorCommand& command);

// Why the editor did not start.
enum class EditFailure {
    None,
    CommandUnreadable,  // the variable `source` cannot be split (an unbalanced quote?)
    NoAbsolutePath,     // the file's path could not be made absolute
    PrepareFailed,      // the process start could not be set up
    StartFailed,        // `program` (from `source`) could not be started; `systemError` says why
};

struct EditResult {
    bool started = false;       // the editor process ran
    bool editorWaited = false;  // it ran until the edit was done (not the desktop opener)
    int exitCode = -1;          // its exit status; -1 when killed by a signal or unknown
    EditFailure failure = EditFailure::None;
    std::string program;  // the command's program (StartFailed)
    std::string source;   // "VISUAL", "EDITOR" or "xdg-open" (CommandUnreadable, StartFailed)
    std::string path;     // the file as given (NoAbsolutePath)
    int systemError = 0;  // the errno of the start (StartFailed)
};

class ITextEditor {
  public:
    virtual ~ITextEditor() = default;
    // Opens `path` in the editor and returns when the editor has exited.
    virtual EditResult Edit(const std::string& path) = 0;
};

class SystemTextEditor final : public ITextEditor {
  public:
    using WaitPump = std::function<void()>;

    explicit SystemTextEditor(WaitPump pump = {}) : pump_(std::move(pump)) {}

    // Reads $VISUAL and $EDITOR at each call. A relative `path` is made absolute first, so that
    // the editor never reads it as an option.
    EditResult Edit(const std::string& path) override;

  private:
    WaitPump pump_;
};

}  // namespace platform
