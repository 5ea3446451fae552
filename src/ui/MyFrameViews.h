#pragma once
// The main window as the GUI-free classes see it: one small adapter per view interface, each in
// its own file under ui/views/, over the window's controls and members. Kept apart from MyFrame
// itself so that the interfaces' operation names (CallAfter, ShowMessageBox, ...) never hide the
// toolkit's. Adapters only show and forward: a rule about the machine or the job belongs to the
// GUI-free class the adapter serves.

#include "ui/views/ConfigViewAdapter.h"
#include "ui/views/ConnectHostAdapter.h"
#include "ui/views/ConnectViewAdapter.h"
#include "ui/views/GateViewAdapter.h"
#include "ui/views/JogStateAdapter.h"
#include "ui/views/JogViewAdapter.h"
#include "ui/views/MacroUiAdapter.h"
#include "ui/views/PreviewHostAdapter.h"
#include "ui/views/ProgramViewAdapter.h"
#include "ui/views/RemoteHostAdapter.h"
#include "ui/views/RunDisplayAdapter.h"
#include "ui/views/RunViewAdapter.h"
#include "ui/views/SettingsViewAdapter.h"
#include "ui/views/TraceViewAdapter.h"

class MyFrameViews {
  public:
    explicit MyFrameViews(MyFrame& frame)
        : run(frame), program(frame), connectView(frame), connectHost(frame), gate(frame),
          settings(frame), boardSettingsHost(frame), config(frame), macroUi(frame),
          runDisplay(frame), previewHost(frame), trace(frame), jogView(frame), jogState(frame),
          remoteHost(frame) {}

    FrameRunView run;
    FrameProgramView program;
    FrameConnectView connectView;
    FrameConnectHost connectHost;
    FrameGateView gate;
    FrameSettingsView settings;
    FrameBoardSettingsHost boardSettingsHost;
    FrameConfigView config;
    FrameMacroUi macroUi;
    FrameRunDisplayView runDisplay;
    FramePreviewHost previewHost;
    FrameTraceView trace;
    FrameJogView jogView;
    FrameJogState jogState;
    FrameRemoteHost remoteHost;
};
