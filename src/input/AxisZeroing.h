#pragma once
// Setting an axis's machine coordinate: the zero buttons beside the read-outs, the zero keys,
// and a value typed into a read-out. All end in the board's SetAxisPosition.
//
// While a job runs (not paused) every way is refused: the rest of the cut would move. While no
// job runs the command is simply sent. While a job is paused only a typed value
// is accepted (zero buttons and keys are refused): the board's queue is flushed first, the new
// counter is checked against the next statuses (up to 25 reads 20 ms apart, within 0.05 mm), and
// the pause anchor is shifted by the same amount so that the rest of the job continues in the
// new coordinates. A counter that is never confirmed leaves the anchor alone and tells the
// operator.
//
// UI thread; ApplyAxisPosition blocks it for up to 40 + 25 x 20 ms.

#include <wx/string.h>

#include "input/JogInterfaces.h"
#include "machine/MachineRuntime.h"
#include "gcode/PlannerLimits.h"

class AxisZeroing {
public:
    static constexpr int kFlushWaitMs = 40;
    static constexpr int kConfirmReads = 25;
    static constexpr int kConfirmIntervalMs = 20;
    static constexpr double kConfirmToleranceMm = 0.05;
    // The re-zero notice stays this long over the pause's own text.
    static constexpr int kRezeroBannerMs = 8000;

    AxisZeroing(MachineRuntime& runtime, IJogLink& link, IJogView& view, IJogMachineState& state,
                const PlannerAxisLimits& axes);

    // The X, Y, Z zero buttons (their window ids are the axis).
    void OnBtnZeroAxis(int axis);
    // Enter in a read-out: the typed text in the display unit.
    void OnDroValueEntered(int axis, const wxString& text);
    void RezeroAxis(float valueMm, int axis, bool typed);
    void ApplyAxisPosition(float valueMm, int axis);

private:
    bool Connected() const { return rt_.connected.load() != 0; }

    MachineRuntime& rt_;
    IJogLink& link_;
    IJogView& view_;
    IJogMachineState& state_;
    const PlannerAxisLimits& axes_;
};
