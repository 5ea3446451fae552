#pragma once
// Plain-text log files in the working folder.
//
// One LogFile object owns one file. Every operation takes the object's own mutex for the whole
// line, so concurrent writers (UI, status, feed, planning and macro threads) never interleave
// within a line. A log opens lazily: switching it on, or writing its first line while on, opens
// the file (truncating or appending as configured) and writes the header line "# <header>" when
// a header provider is installed. A truncating log truncates only at its first opening in the
// process; switched off and on again it appends. A failed open is retried on every later line.
//
// Line format: "[category]\t" when a category is given, then "<ms>ms\t" when stamps are on (the
// milliseconds since this object's first stamped line, never reset), then the text and "\n".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class wxString;

class LogFile {
  public:
    using HeaderProvider = std::function<std::string()>;

    LogFile(int append, bool enabled, bool timestamps, std::string path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Switches the log on or off and opens or closes the file at once.
    void SetEnabled(bool on);
    bool IsEnabled() const;

    // One line with a category; not flushed (diagnostic lines reach the disk when the buffer
    // fills, when the log is switched off, or at exit).
    void Log(const char* category, const std::string& text);
    // One line without category, flushed.
    void LogText(const std::string& text);

    // Writes what is buffered to the file (before the file is read back).
    void Flush();

    const std::string& Path() const { return path_; }

    // Replaces the header provider shared by every log; an empty callable removes it. Called by
    // the UI thread only, while the main window is built or destroyed. The provider runs under
    // the lock of the log being opened and must not write to a log itself.
    static void SetHeaderProvider(HeaderProvider provider);

  private:
    void WriteLine(const char* category, const std::string& text, bool flush);
    void OpenOrClose();

    const std::string path_;
    const int append_;
    const bool timestamps_;
    bool enabled_;
    bool openedOnce_ = false;
    mutable std::mutex lock_;
    std::ofstream stream_;
    std::optional<std::chrono::steady_clock::time_point> firstStamp_;
};

// The session diagnostic log "Quilm_DiagLog.txt": truncate, off at start, no stamps.
LogFile& GetDiagLog();
// The remote-input log "Quilm_MandoLog.txt": truncate, off at start, millisecond stamps.
extern LogFile RemoteLog;
// The feed thread's crash log "feed_crash.txt": append, on from the start, no stamps.
extern LogFile FeedCrashLog;

// A diagnostic line under a short category ("CONN", "FSM", ...).
void LogTagged(const char* tag, const wxString& text);
// Logs under "AVISO", then raises a wxWidgets warning with the same text for the operator.
void WarnAndLog(const wxString& text);
// Toolkit asserts go to stderr and under "ASSERT" to the diagnostic log, never to the toolkit's
// dialog (which would stop an operator's window, or an unattended run, on a question).
void SendToolkitAssertsToLog();

// Builds the text the main window's header provider returns:
// "Quilm build <date> <time>  |  sesion <local time>  |  placa <a.b.c.d>:<port> (<state>)".
std::string FormatLogHeader(const char* buildDate, const char* buildTime, uint32_t boardAddress,
                            uint16_t boardPort, bool connected);

// The board values the log header shows. The header provider runs on whichever thread opens a
// log (a worker writing the first line, for instance), so it must not read UI-owned fields: the
// UI thread publishes a copy here whenever the address, the port or the connection changes, and
// the provider reads that copy. One atomic word, so a reader never sees half of an update.
class LogHeaderBoard {
  public:
    void Publish(uint32_t address, uint16_t port, bool connected);
    struct Values {
        uint32_t address;
        uint16_t port;
        bool connected;
    };
    Values Read() const;

  private:
    std::atomic<uint64_t> packed_{0};
};

// A header provider for LogFile::SetHeaderProvider: FormatLogHeader with the given build stamps
// (__DATE__, __TIME__ of the caller) and the published board values. `board` must outlive the
// installed provider.
LogFile::HeaderProvider MakeLogHeaderProvider(const LogHeaderBoard& board, std::string buildDate,
                                              std::string buildTime);
