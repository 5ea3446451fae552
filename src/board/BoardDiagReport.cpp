/*
 * Turns the board's diagnostics record into a translated multi-line report, a fixed Spanish
 * one-line log summary and operator warnings. ConnectSequence::OnBoardDiag queries the record
 * through the client, logs both the report and the summary under "DIAG", and raises a banner for
 * each of the same four conditions that FormatBoardDiag appends as warning lines. A reset cause
 * without a name here is shown by its number.
 */
#include "board/BoardDiagReport.h"

#include <cstdio>

#include "core/LogFile.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "board/ConnectSequence.h"
#include "link/ControllerClient.h"

namespace {

// Reset cause codes in the record; only these four get their own text, and any other value goes
// through diag.reason_other with its number.
constexpr uint8_t kResetPowerOn = 1;
constexpr uint8_t kResetSoftware = 3;
constexpr uint8_t kResetCrash = 4;
constexpr uint8_t kResetBrownOut = 9;
constexpr double kMsPerHour = 3600000.0;

wxString ResetCauseText(uint8_t cause) {
    switch (cause) {
        case kResetPowerOn:
            return Tr("diag.reason_poweron");
        case kResetSoftware:
            return Tr("diag.reason_sw");
        case kResetCrash:
            return Tr("diag.reason_crash");
        case kResetBrownOut:
            return Tr("diag.reason_brownout");
        default:
            return TrFormat("diag.reason_other", unsigned(cause));
    }
}

}  // namespace

wxString PinStateText(bool active) {
    return Tr(active ? "diag.pin_active" : "diag.pin_rest");
}

wxString FormatBoardDiag(const BoardDiag& d) {
    wxString out;
    out +=
        TrFormat("diag.l_fw", unsigned(d.fwMajor), unsigned(d.fwMinor), unsigned(d.fwPatch)) + "\n";
    // Uptime is shown in hours with a fraction: 5400000 ms gives 1.5.
    out += TrFormat("diag.l_uptime", d.uptimeMs / kMsPerHour) + "\n";
    out += TrFormat("diag.l_reason", ResetCauseText(d.resetCause)) + "\n";
    out += TrFormat("diag.l_mem", d.heapFirst, d.heapSecond) + "\n";
    out += TrFormat("diag.l_rejected", d.rejectedPackets) + "\n";
    out += TrFormat("diag.l_dropped", d.droppedSegments) + "\n";
    out += TrFormat("diag.l_queue", unsigned(d.maxQueueFill)) + "\n";
    out += TrFormat("diag.l_red", unsigned(d.repeatedSegments), unsigned(d.skippedSegments)) + "\n";
    // Bits 0, 1 and 2 of inputPins give the three pin states; any nonzero masked value converts to
    // true, so 0b101 reads active, rest, active, and higher bits are not shown.
    out += TrFormat("diag.l_pins", PinStateText(d.inputPins & 1), PinStateText(d.inputPins & 2),
                    PinStateText(d.inputPins & 4)) +
           "\n";
    // The warning lines come after all the item lines, one for each condition that holds; a crash
    // and a brown-out are mutually exclusive because both depend on the single resetCause value.
    if (d.resetCause == kResetCrash)
        out += Tr("diag.warn_crash") + "\n";
    if (d.resetCause == kResetBrownOut)
        out += Tr("diag.warn_brownout") + "\n";
    if (d.droppedSegments != 0)
        out += Tr("diag.warn_drops") + "\n";
    if (d.skippedSegments != 0)
        out += Tr("diag.warn_holes") + "\n";
    return out;
}

std::string FormatBoardDiagSummary(const BoardDiag& d) {
    char line[256];
    // snprintf cuts the line at 255 characters instead of writing past the buffer; the counters
    // are cast to unsigned long so that they match %lu whatever their declared width.
    std::snprintf(line, sizeof line,
                  "placa %u.%u.%u reset=%u heap=%lu/%lu rechazados=%lu descartes=%lu colaMax=%u "
                  "repetidas=%u saltadas=%u",
                  unsigned(d.fwMajor), unsigned(d.fwMinor), unsigned(d.fwPatch),
                  unsigned(d.resetCause), (unsigned long)d.heapFirst, (unsigned long)d.heapSecond,
                  (unsigned long)d.rejectedPackets, (unsigned long)d.droppedSegments,
                  unsigned(d.maxQueueFill), unsigned(d.repeatedSegments),
                  unsigned(d.skippedSegments));
    return line;
}

void ConnectSequence::OnBoardDiag() {
    BoardDiag diag{};
    // A failed query returns without logging or warning anything, and since the method returns
    // nothing, its caller cannot tell that the query failed.
    if (!client_.QueryBoardDiag(diag))
        return;
    Log("DIAG", "\n" + FormatBoardDiag(diag).utf8_string());
    Log("DIAG", FormatBoardDiagSummary(diag));
    // These banners repeat the report's warning conditions so that the operator sees them on
    // screen and not just in the log.
    if (diag.resetCause == kResetCrash)
        view_.WarnAndLog(Tr("banner.diag_crash"));
    if (diag.resetCause == kResetBrownOut)
        view_.WarnAndLog(Tr("banner.diag_brownout"));
    if (diag.droppedSegments != 0)
        view_.WarnAndLog(TrFormat("banner.diag_drops", diag.droppedSegments));
    if (diag.skippedSegments != 0)
        view_.WarnAndLog(TrFormat("banner.diag_holes", unsigned(diag.skippedSegments)));
}
