/*
 * Implements the log files, the header shared by every log, and the board values that header
 * shows. Each LogFile call takes the object's lock; writes then go through OpenOrClose, which
 * reconciles the stream with enabled_ and writes the header at each opening. The header is fetched
 * under a separate header lock, always taken inside a log's lock, never the reverse. The board
 * values travel through one atomic word that the UI thread publishes and any thread reads.
 */
#include "core/LogFile.h"

#include <wx/debug.h>
#include <wx/log.h>
#include <wx/string.h>

#include <cstdio>
#include <ctime>

namespace {

std::mutex& HeaderLock() {
    // Function-local statics exist at first use, even when a log opens during another object's
    // static initialisation.
    static std::mutex m;
    return m;
}

LogFile::HeaderProvider& Header() {
    static LogFile::HeaderProvider provider;
    return provider;
}

// The header text, or nothing when no provider is installed; one look under the lock, so a
// provider removed meanwhile cannot leave an empty "# " line.
std::optional<std::string> CurrentHeader() {
    // Lock order is log lock, then HeaderLock; SetHeaderProvider takes only HeaderLock, so the two
    // cannot deadlock.
    std::lock_guard<std::mutex> g(HeaderLock());
    if (!Header())
        return std::nullopt;
    return Header()();
}

}  // namespace

// An append argument of 0 truncates; the feed crash log appends and is on from construction.
LogFile RemoteLog(0, false, true, "Quilm_MandoLog.txt");
LogFile FeedCrashLog(1, true, false, "feed_crash.txt");

// Bound during static initialisation so that the diagnostic log exists before the entry runs.
static LogFile& diagLogAtStart = GetDiagLog();

LogFile& GetDiagLog() {
    // A function-local static is built on first call, so GetDiagLog works before and during static
    // initialisation of other files.
    static LogFile diag(0, false, false, "Quilm_DiagLog.txt");
    return diag;
}

LogFile::LogFile(int append, bool enabled, bool timestamps, std::string path)
    : path_(std::move(path)), append_(append), timestamps_(timestamps), enabled_(enabled) {}

LogFile::~LogFile() {
    std::lock_guard<std::mutex> g(lock_);
    if (stream_.is_open())
        stream_.close();
}

void LogFile::SetEnabled(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    enabled_ = on;
    OpenOrClose();
}

bool LogFile::IsEnabled() const {
    std::lock_guard<std::mutex> g(lock_);
    return enabled_;
}

void LogFile::Log(const char* category, const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    WriteLine(category, text, false);
}

void LogFile::LogText(const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    WriteLine(nullptr, text, true);
}

void LogFile::Flush() {
    std::lock_guard<std::mutex> g(lock_);
    if (stream_.is_open())
        stream_.flush();
}

void LogFile::SetHeaderProvider(HeaderProvider provider) {
    std::lock_guard<std::mutex> g(HeaderLock());
    Header() = std::move(provider);
}

// Called with lock_ held, from SetEnabled and from every WriteLine; a failed open therefore
// retries on the next line.
void LogFile::OpenOrClose() {
    if (enabled_ && !stream_.is_open()) {
        std::ios::openmode mode = std::ios::out | std::ios::binary;
        // A truncating log starts over only at its first opening in this process: switched off
        // and on again it keeps what this session wrote.
        mode |= append_ != 0 || openedOnce_ ? std::ios::app : std::ios::trunc;
        stream_.clear();
        stream_.open(path_, mode);
        if (stream_.is_open()) {
            // Set only on success, so a log whose first open failed still truncates when an open
            // finally succeeds.
            openedOnce_ = true;
            if (const std::optional<std::string> header = CurrentHeader())
                stream_ << "# " << *header << "\n";
        }
    } else if (!enabled_ && stream_.is_open()) {
        stream_.close();
    }
}

void LogFile::WriteLine(const char* category, const std::string& text, bool flush) {
    OpenOrClose();
    if (!stream_.is_open())
        return;
    if (category != nullptr)
        stream_ << '[' << category << "]\t";
    if (timestamps_) {
        const auto now = std::chrono::steady_clock::now();
        if (!firstStamp_)
            firstStamp_ = now;
        // The first stamped line sets the origin; integer division truncates, so 1,999,999 ns
        // later prints "1ms".
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - *firstStamp_).count() /
            1000000;
        stream_ << ms << "ms\t";
    }
    stream_ << text << '\n';
    if (flush)
        stream_.flush();
}

void LogTagged(const char* tag, const wxString& text) {
    // Not flushed and nothing written while the diagnostic log is off.
    GetDiagLog().Log(tag, std::string(text.utf8_str()));
}

void WarnAndLog(const wxString& text) {
    GetDiagLog().Log("AVISO", std::string(text.utf8_str()));
    // The file line comes first, so it is on disk even if the toolkit's warning never shows.
    wxLogger(wxLOG_Warning, __FILE__, __LINE__, "WarnAndLog", "MyFrame").Log("%s", text);
}

void SendToolkitAssertsToLog() {
    wxSetAssertHandler([](const wxString& file, int line, const wxString& function,
                          const wxString& condition, const wxString& message) {
        const wxString text =
            wxString::Format("%s:%d %s: %s %s", file, line, function, condition, message);
        // Printed to stderr even when the diagnostic log is off.
        std::fprintf(stderr, "ASSERT %s\n", static_cast<const char*>(text.utf8_str()));
        LogTagged("ASSERT", text);
    });
}

std::string FormatLogHeader(const char* buildDate, const char* buildTime, uint32_t boardAddress,
                            uint16_t boardPort, bool connected) {
    // Stays empty when localtime_r fails, leaving "sesion " with no time.
    char when[32] = "";
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    char buf[256];
    std::snprintf(buf, sizeof buf, "Quilm build %s %s  |  sesion %s  |  placa %u.%u.%u.%u:%u (%s)",
                  buildDate, buildTime, when, unsigned(boardAddress >> 24) & 0xFF,
                  unsigned(boardAddress >> 16) & 0xFF, unsigned(boardAddress >> 8) & 0xFF,
                  unsigned(boardAddress) & 0xFF, unsigned(boardPort),
                  connected ? "conectada" : "sin conectar");
    return buf;
}

void LogHeaderBoard::Publish(uint32_t address, uint16_t port, bool connected) {
    // Bits 0–31 address, 32–47 port, bit 48 connected; the release store pairs with Read's acquire
    // load.
    packed_.store(uint64_t(address) | (uint64_t(port) << 32) | (uint64_t(connected ? 1 : 0) << 48),
                  std::memory_order_release);
}

LogHeaderBoard::Values LogHeaderBoard::Read() const {
    const uint64_t v = packed_.load(std::memory_order_acquire);
    return {uint32_t(v), uint16_t(v >> 32), ((v >> 48) & 1) != 0};
}

LogFile::HeaderProvider MakeLogHeaderProvider(const LogHeaderBoard& board, std::string buildDate,
                                              std::string buildTime) {
    // The board is captured by reference, the build stamps by value.
    return [&board, date = std::move(buildDate), time = std::move(buildTime)] {
        const LogHeaderBoard::Values v = board.Read();
        return FormatLogHeader(date.c_str(), time.c_str(), v.address, v.port, v.connected);
    };
}
