/*
 * Talks to the board over its serial port: it finds the address answer in received text, pulses
 * the reset line, polls one port or several for the address, and handles the reset button.
 * QueryBoardAddressViaSerial writes the query on a timer, accumulates whatever arrives and hands
 * the text to ParseSerialAddressReply. That function tries each occurrence of the answer prefix
 * through ParseAnswerAt. FindBoardOnSerialPorts runs the query port by port until one answers.
 * Each function opens its own SerialPort and reports failures only through its output strings.
 */
#include "board/SerialQuery.h"

#include <wx/defs.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/LogFile.h"
#include "core/SettingsFiles.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "board/BoardAddress.h"
#include "board/ConnectSequence.h"
#include "platform/Serial.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The query's timing, ms.
constexpr int kQueryTotalMs = 900;
// With a 900 ms total and the first query sent at once, "?" goes out at most five times: at 0,
// 200, 400, 600 and 800 ms.
constexpr int kQueryEveryMs = 200;
constexpr int kReadTotalMs = 150;
constexpr int kReadGapMs = 50;

// Its length, 9, is where number parsing begins after a match.
constexpr const char kAnswerStart[] = "QUILM IP=";
// Once the text grows past 8192 bytes, only the last 4096 are kept, so a chatty port cannot grow
// it without bound.
constexpr size_t kTextLimit = 8192;
constexpr size_t kTextKeep = 4096;

wxString CannotOpen(const wxString& port) {
    return TrFormat("message.serial_cannot_open", port);
}

// Reads up to `maxDigits` decimal digits at text[i]; false without any digit or with more.
bool ReadNumber(const std::string& text, size_t& i, int maxDigits, unsigned long& value) {
    // Nine digits at most keeps the value below 10^9, within any unsigned long.
    value = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (++digits > maxDigits)
            return false;
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        ++i;
    }
    return digits > 0;
}

// Advances `i` only on a full match, so a failed literal leaves the position unchanged.
bool ReadLiteral(const std::string& text, size_t& i, const char* literal) {
    const size_t n = std::strlen(literal);
    if (text.compare(i, n, literal) != 0)
        return false;
    i += n;
    return true;
}

// One answer starting at `at`.
bool ParseAnswerAt(const std::string& text, size_t at, bool needEnd, uint32_t& address,
                   long& udpPort) {
    // The caller found the prefix at `at`, so this position is at most the text's length.
    size_t i = at + std::strlen(kAnswerStart);
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned long n = 0;
        if (part > 0 && !ReadLiteral(text, i, "."))
            return false;
        if (!ReadNumber(text, i, 3, n) || n > 255)
            return false;
        value = (value << 8) | static_cast<uint32_t>(n);
    }
    unsigned long port = 0;
    if (!ReadLiteral(text, i, " PORT=") || !ReadNumber(text, i, 9, port))
        return false;
    // With needEnd, port digits that run to the very end of the text fail, since more digits may
    // still be arriving.
    if (needEnd && i >= text.size())
        return false;
    // The outputs are written only on success, so a failed parse leaves the caller's values as
    // they were.
    address = value;
    udpPort = static_cast<long>(port);
    return true;
}

}  // namespace

bool ParseSerialAddressReply(const std::string& text, bool needEnd, uint32_t& address,
                             long& udpPort) {
    // A malformed earlier answer does not stop the search; the first occurrence that parses wins.
    for (size_t at = text.find(kAnswerStart); at != std::string::npos;
         at = text.find(kAnswerStart, at + 1))
        if (ParseAnswerAt(text, at, needEnd, address, udpPort))
            return true;
    return false;
}

wxArrayString ListComPorts() {
    wxArrayString out;
    for (const std::string& p : ListSerialPortPaths())
        out.Add(wxString::FromUTF8(p));
    return out;
}

bool ResetBoardViaSerial(const wxString& port, wxString& error) {
    SerialPort serial;
    // On every failure path the port is closed by the SerialPort going out of scope.
    if (!serial.Open(port.utf8_string())) {
        error = CannotOpen(port);
        return false;
    }
    if (!serial.SetModemLines(/*rts=*/true, /*dtr=*/false)) {
        error = TrFormat("message.serial_rts_set_failed", port, serial.LastError());
        // Best effort: its result is ignored because the first error is the one reported.
        serial.SetModemLines(false, false);  // never leave the reset line held
        return false;
    }
    std::this_thread::sleep_for(100ms);
    if (!serial.SetModemLines(/*rts=*/false, /*dtr=*/false)) {
        error = TrFormat("message.serial_rts_release_failed", port, serial.LastError());
        return false;
    }
    return true;
}

bool QueryBoardAddressViaSerial(const wxString& port, wxString& address, int& udpPort,
                                wxString& message) {
    SerialPort serial;
    if (!serial.Open(port.utf8_string())) {
        message = CannotOpen(port);
        return false;
    }
    // A device that refuses line or modem settings (a pseudo-terminal has no modem lines) may
    // still answer, as with a port whose settings cannot be read.
    serial.ConfigureRaw8N1(115200);
    // Results ignored, for the reason given above.
    serial.SetModemLines(false, false);
    // Drops anything already buffered, so only replies to this query are parsed.
    serial.Purge();

    std::string text;
    uint32_t found = 0;
    long foundPort = 0;
    bool ok = false;
    const auto start = Clock::now();
    // Backdated by one interval so the first pass of the loop sends the query at once.
    auto lastQuery = start - std::chrono::milliseconds(kQueryEveryMs);
    while (!ok && Clock::now() - start < std::chrono::milliseconds(kQueryTotalMs)) {
        if (Clock::now() - lastQuery >= std::chrono::milliseconds(kQueryEveryMs)) {
            serial.Write("?", 1);
            lastQuery = Clock::now();
        }
        char buf[256];
        const int n = serial.Read(buf, sizeof buf, kReadTotalMs, kReadGapMs);
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        // A read error sleeps one gap so the loop does not spin; it keeps going until the total
        // time runs out.
        if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadGapMs));
        // Nine or more characters are needed to hold even the prefix, so shorter text is not
        // parsed.
        if (text.size() > 8)
            ok = ParseSerialAddressReply(text, /*needEnd=*/true, found, foundPort);
        if (text.size() > kTextLimit)
            text.erase(0, text.size() - kTextKeep);
    }
    // A last line without its end still counts once nothing more can come.
    if (!ok)
        ok = ParseSerialAddressReply(text, /*needEnd=*/false, found, foundPort);
    serial.Close();
    if (!ok) {
        message = TrFormat("message.serial_no_answer", port);
        return false;
    }
    address = FormatIPv4(found);
    // At most nine digits, so the value fits an int.
    udpPort = static_cast<int>(foundPort);
    return true;
}

bool FindBoardOnSerialPorts(const wxArrayString& ports, wxString& address, int& udpPort,
                            wxString& portName, wxString& message) {
    if (ports.empty()) {
        message = Tr("message.serial_no_ports");
        return false;
    }
    for (const wxString& port : ports) {
        wxString ignored;
        // Each port's own failure message is discarded; only the overall not-found message reaches
        // the caller.
        if (QueryBoardAddressViaSerial(port, address, udpPort, ignored)) {
            portName = port;
            return true;
        }
    }
    message = Tr("message.serial_board_not_found");
    return false;
}

bool FindBoardOnSerialPorts(wxString& address, int& udpPort, wxString& portName,
                            wxString& message) {
    return FindBoardOnSerialPorts(ListComPorts(), address, udpPort, portName, message);
}

// ---------------------------------------------------------------------------------------------
// The reset button

void ConnectSequence::OnBtnSerialReset() {
    // An empty selection stops before any confirmation or port access.
    const wxString port = view_.SelectedResetPort();
    if (port.empty()) {
        view_.ShowMessageDirect(Tr("message.serial_reset_no_port"), Tr("caption.serial_reset"),
                                MessageKind::Warning);
        return;
    }
    if (view_.ShowMessageDirect(TrFormat("message.serial_reset_confirm", port),
                                Tr("caption.serial_reset"), MessageKind::WarningQuestion) != wxYES)
        return;

    wxString error;
    if (!ResetBoardViaSerial(port, error)) {
        view_.ShowMessageDirect(error, Tr("caption.serial_reset"), MessageKind::Error);
        return;
    }
    // Written straight into the file, which full saves keep. Only into an existing file: a
    // settings.ini holding this key alone would count as loaded settings at the next start,
    // and the compiled-in configuration would then be pushed over the board's.
    if (wxFileExists(kSettingsFile)) {
        auto file = OpenSettingsFile(kSettingsFile);
        if (!file->Write("/Serial/ResetPort", port) || !file->Flush())
            Log("AVISO", "no se pudo guardar /Serial/ResetPort en settings.ini");
    }
    // Runs only after a successful pulse, whether or not the port was saved.
    host_.ClearRunStateAfterSerialReset();
    view_.ShowSerialResetDone(port);
}
