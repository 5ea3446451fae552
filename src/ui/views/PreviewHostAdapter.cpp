/*
 * Answers the toolpath preview's questions from the frame's runtime state and trace recorder. A
 * click on a drawn line becomes a selection in the program list and a value in the start-line
 * entry.
 */
#include "ui/views/PreviewHostAdapter.h"

#include <wx/textctrl.h>

#include "ui/MyFrame.h"
#include "ui/controls/GcodeListBox.h"

const std::vector<ProgramLine>& FramePreviewHost::PreviewProgramLines() {
    return f_.runtime.programLines;
}

void FramePreviewHost::PreviewMachinePosition(double& x, double& y) {
    x = f_.runtime.machineX;
    y = f_.runtime.machineY;
}

const std::vector<TracePoint>& FramePreviewHost::PreviewTracePoints() {
    return f_.traceRecorder->TracePoints();
}

int FramePreviewHost::SelectedLine() { return f_.selectedLine; }

void FramePreviewHost::OnPreviewLineClicked(int line) {
    f_.selectedLine = line;
    if (f_.gcodeList != nullptr)
        f_.gcodeList->SetSelection(line);  // -1 clears it; no list event, the row scrolled in
    // The start-line entry gets the file line of the clicked row, not the row index. A negative
    // line clears the list selection and leaves the entry as it was.
    if (line >= 0 && f_.startLineEntry != nullptr && f_.gcodeList != nullptr)
        f_.startLineEntry->SetValue(
            wxString::Format("%d", f_.gcodeList->FileLineOfRow(static_cast<size_t>(line))));
}
