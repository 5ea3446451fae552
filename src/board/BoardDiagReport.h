#pragma once
// The board's diagnostics record as a readable report, a one-line summary and the warnings it
// raises (a restart after a crash or a brown-out, dropped segments, skipped segment numbers).
// The query, the logging and the warnings run at every successful connect
// (ConnectSequence::OnBoardDiag), on the UI thread before the worker threads start.

#include <wx/string.h>

#include <string>

#include "link/WireProtocol.h"

// Tr("diag.pin_active") or Tr("diag.pin_rest").
wxString PinStateText(bool active);
// One translated line per item, each ending in "\n", then the warning lines.
wxString FormatBoardDiag(const BoardDiag& diag);
// "placa 1.4.2 reset=1 heap=.../... rechazados=... descartes=... colaMax=... repetidas=...
// saltadas=..."
std::string FormatBoardDiagSummary(const BoardDiag& diag);
