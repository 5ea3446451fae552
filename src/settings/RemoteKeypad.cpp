/*
 * Holds the data of the Remotes page's three capture grids, one per remote type, and the fill of
 * each bound slot. Each layout function fills a KeypadLayout with cells made by four helpers: Key
 * and KeyTr make capture cells bound to a BindingSlot, and Inert and InertTr make cells that bind
 * nothing. The Tr variants only add the flag that marks the caption as a language-file key.
 * RemoteKeypadLayout builds the three layouts once and hands out references to them.
 * KeypadCellColour groups slots into shared fills independently of any layout.
 */
#include "settings/RemoteKeypad.h"

namespace {

using S = BindingSlot;

// A capture cell: `capture` is set and `slot` is what a key captured here binds. The spans default
// to one cell, so only the spanning keys pass them.
KeypadCell Key(int row, int column, S slot, const char* caption, const char* help,
               int rowSpan = 1, int columnSpan = 1) {
    KeypadCell c;
    c.row = row;
    c.column = column;
    c.capture = true;
    c.slot = slot;
    c.caption = caption;
    c.help = help;
    c.rowSpan = rowSpan;
    c.columnSpan = columnSpan;
    return c;
}

// `capture` keeps its false default and `slot` its default, which means nothing for a cell that
// binds nothing. The tooltip goes into `help`, the field that serves as the tooltip of inert
// cells. The spans stay at one.
KeypadCell Inert(int row, int column, const char* caption, const char* tooltip) {
    KeypadCell c;
    c.row = row;
    c.column = column;
    c.caption = caption;
    c.help = tooltip;
    return c;
}

// Cells whose caption is a word (a language-file key) rather than the symbol printed on the key.
KeypadCell KeyTr(int row, int column, S slot, const char* captionKey, const char* helpKey,
                 int rowSpan = 1, int columnSpan = 1) {
    // Built through Key so the two kinds differ only in the flag; the caption field then holds a
    // key that is translated when the grid is built.
    KeypadCell c = Key(row, column, slot, captionKey, helpKey, rowSpan, columnSpan);
    c.captionIsKey = true;
    return c;
}
KeypadCell InertTr(int row, int column, const char* captionKey, const char* tooltipKey) {
    KeypadCell c = Inert(row, column, captionKey, tooltipKey);
    c.captionIsKey = true;
    return c;
}

KeypadLayout XhcLayout() {
    // Aggregate order is columns, cellWidth, cellHeight, cells: five columns (indices 0 to 4) of
    // 52 by 28. No cell is listed at column 0 from row 2 down, and column 4 is used only in rows 0
    // and 1.
    KeypadLayout l{5, 52, 28, {}};
    l.cells = {
        Key(0, 0, S::Stop, "Stop", "tooltip.remote_stop"),
        Key(0, 1, S::RunPause, ">/II", "tooltip.remote_run_pause_xhc"),
        Key(0, 2, S::TraceUndo, "NO", "tooltip.remote_trace_undo"),
        Key(0, 3, S::Trace, "YES", "tooltip.remote_trace_point"),
        InertTr(0, 4, "label.remote_resume", "tooltip.remote_unused_breakpoint"),
        KeyTr(1, 0, S::GoToZero, "label.remote_origin", "tooltip.remote_goto_zero_xhc"),
        Key(1, 1, S::StepCont, "Cont", "tooltip.remote_step_cont"),
        Key(1, 2, S::StepFine, "0.1", "tooltip.remote_step_fine"),
        Key(1, 3, S::StepCoarse, "1", "tooltip.remote_step_coarse"),
        InertTr(1, 4, "label.remote_machine_ref", "tooltip.remote_unused_machine_origin"),
        Key(2, 1, S::JogXPlus, "X+", "tooltip.remote_jog_x_plus"),
        Key(2, 2, S::JogYPlus, "Y+", "tooltip.remote_jog_y_plus"),
        Key(2, 3, S::JogZPlus, "Z+", "tooltip.remote_jog_z_plus"),
        Key(3, 1, S::JogXMinus, "X-", "tooltip.remote_jog_x_minus"),
        Key(3, 2, S::JogYMinus, "Y-", "tooltip.remote_jog_y_minus"),
        Key(3, 3, S::JogZMinus, "Z-", "tooltip.remote_jog_z_minus"),
        InertTr(4, 1, "label.remote_rapid", "tooltip.remote_unused_rapid"),
        InertTr(4, 2, "label.remote_fine", "tooltip.remote_unused_fine"),
        KeyTr(4, 3, S::Torch, "label.remote_spindle", "tooltip.remote_torch_xhc"),
        Key(5, 1, S::ZeroX, "X=0", "tooltip.remote_zero_x"),
        Key(5, 2, S::ZeroY, "Y=0", "tooltip.remote_zero_y"),
        Key(5, 3, S::ZeroZ, "Z=0", "tooltip.remote_zero_z"),
        InertTr(6, 1, "label.remote_step_plus", "tooltip.remote_unused_step_up"),
        Inert(6, 2, "S +", "tooltip.remote_unused_spindle_up"),
        Key(6, 3, S::SpeedUp, "F +", "tooltip.remote_speed_up_xhc"),
        InertTr(7, 1, "label.remote_step_minus", "tooltip.remote_unused_step_down"),
        Inert(7, 2, "S -", "tooltip.remote_unused_spindle_down"),
        Key(7, 3, S::SpeedDown, "F -", "tooltip.remote_speed_down_xhc"),
        InertTr(8, 1, "label.remote_height", "tooltip.remote_unused_tool_height"),
        InertTr(8, 2, "label.remote_probe", "tooltip.remote_unused_floating"),
        Inert(8, 3, "Z/2", "tooltip.remote_unused_z_half"),
    };
    return l;
}

KeypadLayout KeyboardLayout() {
    // Four columns of 64 by 44. Two cells span: Ok at row 3, column 3 spans two rows, so it also
    // covers row 4, column 3. Ins at row 4, column 0 spans two columns, which covers columns 0 and
    // 1 and leaves column 2 of that row to Stop.
    KeypadLayout l{4, 64, 44, {}};
    // Ins undoes trace points; go to zero, a move of the machine, is no side role of it and
    // has a cell of its own, bound only when the operator captures a key for it.
    const KeypadCell goToZero =
        KeyTr(0, 3, S::GoToZero, "button.goto_zero", "tooltip.remote_goto_zero_kbd");
    // Each cell's place comes from its own row and column. goToZero is listed after row 3 yet
    // carries row 0, column 3, the one place of row 0 left free by the other three cells.
    l.cells = {
        Inert(0, 0, "Num Lock", "tooltip.remote_num_lock"),
        KeyTr(0, 1, S::RunPause, "label.remote_run_pause", "tooltip.remote_run_pause"),
        KeyTr(0, 2, S::Torch, "label.remote_spindle", "tooltip.remote_torch"),
        Key(1, 0, S::JogAPlus, "A+", "tooltip.remote_jog_a_plus"),
        Key(1, 1, S::JogYPlus, "Y+", "tooltip.remote_jog_y_plus"),
        Key(1, 2, S::JogZPlus, "Z+", "tooltip.remote_jog_z_plus"),
        Key(1, 3, S::SpeedDown, "J-", "tooltip.remote_speed_down"),
        Key(2, 0, S::JogXMinus, "X-", "tooltip.remote_jog_x_minus"),
        KeyTr(2, 1, S::StepMode, "label.remote_step", "tooltip.remote_step_mode"),
        Key(2, 2, S::JogXPlus, "X+", "tooltip.remote_jog_x_plus"),
        Key(2, 3, S::SpeedUp, "J+", "tooltip.remote_speed_up"),
        Key(3, 0, S::JogAMinus, "A-", "tooltip.remote_jog_a_minus"),
        Key(3, 1, S::JogYMinus, "Y-", "tooltip.remote_jog_y_minus"),
        Key(3, 2, S::JogZMinus, "Z-", "tooltip.remote_jog_z_minus"),
        Key(3, 3, S::Trace, "Ok", "tooltip.remote_trace_point", 2, 1),
        goToZero,
        Key(4, 0, S::TraceUndo, "Ins", "tooltip.remote_trace_undo", 1, 2),
        Key(4, 2, S::Stop, "Stop", "tooltip.remote_stop"),
    };
    return l;
}

KeypadLayout CncRemoteLayout() {
    // Three columns of 52 by 28. Column 2 is used only in rows 0 to 3; rows 4 to 8 fill columns 0
    // and 1 with the paired jog keys.
    KeypadLayout l{3, 52, 28, {}};
    l.cells = {
        Inert(0, 0, "E-Stop", "tooltip.remote_estop"),
        Key(0, 1, S::RunPause, "Start", "tooltip.remote_run_pause_cnc"),
        KeyTr(0, 2, S::Torch, "label.remote_spindle", "tooltip.remote_torch_cnc"),
        Key(1, 0, S::Stop, "Stop", "tooltip.remote_stop_cnc"),
        Key(1, 1, S::FeedUp, "F+", "tooltip.remote_feed_up"),
        Inert(1, 2, "Re do", "tooltip.remote_unused_redo"),
        Key(2, 0, S::Trace, "Trace+", "tooltip.remote_trace_point_cnc"),
        Key(2, 1, S::FeedDown, "F-", "tooltip.remote_feed_down"),
        KeyTr(2, 2, S::StepMode, "label.remote_step", "tooltip.remote_step_mode_cnc"),
        Key(3, 0, S::TraceUndo, "Trace-", "tooltip.remote_trace_undo_cnc"),
        Key(3, 1, S::SpeedUp, "J+", "tooltip.remote_speed_up_cnc"),
        KeyTr(3, 2, S::GoToZero, "label.remote_origin", "tooltip.remote_goto_zero_cnc"),
        Key(4, 0, S::JogYPlus, "+Y", "tooltip.remote_jog_y_plus"),
        Key(4, 1, S::SpeedDown, "J-", "tooltip.remote_speed_down_cnc"),
        Key(5, 0, S::JogXMinus, "-X", "tooltip.remote_jog_x_minus"),
        Key(5, 1, S::JogXPlus, "+X", "tooltip.remote_jog_x_plus"),
        Key(6, 0, S::JogYMinus, "-Y", "tooltip.remote_jog_y_minus"),
        Key(6, 1, S::JogZPlus, "+Z", "tooltip.remote_jog_z_plus"),
        Key(7, 0, S::JogAPlus, "+A", "tooltip.remote_jog_a_plus"),
        Key(7, 1, S::JogZMinus, "-Z", "tooltip.remote_jog_z_minus"),
        Key(8, 0, S::JogAMinus, "-A", "tooltip.remote_jog_a_minus"),
    };
    return l;
}

}  // namespace

// The three layouts are function-local statics, so the first call builds all three, whatever type
// it asks for. The language initialises each one only once, even with concurrent first calls. The
// returned references stay valid for the rest of the program.
const KeypadLayout& RemoteKeypadLayout(int remoteType) {
    static const KeypadLayout xhc = XhcLayout();
    static const KeypadLayout keyboard = KeyboardLayout();
    static const KeypadLayout cnc = CncRemoteLayout();
    switch (remoteType) {
    case kRemoteGenericKeyboard: return keyboard;
    case kRemoteCncRemote: return cnc;
    // Every type other than the keyboard and the CNC remote falls here, including negative or
    // unknown values read from settings.
    default: return xhc;
    }
}

KeypadColour KeypadCellColour(BindingSlot slot) {
    switch (slot) {
    case S::JogXPlus:
    case S::JogXMinus:
    case S::JogYPlus:
    case S::JogYMinus:
    case S::RunPause:
    // Slots that share a case share a fill, so one group reads as one colour on the grid: the X
    // and Y jogs together with run/pause and go to zero.
    case S::GoToZero: return {62, 110, 158};
    case S::JogZPlus:
    case S::JogZMinus:
    case S::ZeroX:
    case S::ZeroY:
    case S::ZeroZ: return {13, 148, 136};
    case S::JogAPlus:
    case S::JogAMinus: return {107, 119, 133};
    case S::StepMode:
    case S::StepCont:
    case S::StepFine:
    case S::StepCoarse: return {167, 139, 250};
    case S::Trace:
    case S::TraceUndo: return {255, 176, 32};
    case S::Stop: return {220, 70, 70};
    case S::Torch: return {232, 120, 40};
    case S::SpeedUp:
    case S::SpeedDown:
    case S::FeedUp:
    case S::FeedDown: return {255, 215, 80};
    }
    // Reached only for a slot value no case names; it gets the same fill as the X/Y group rather
    // than an undefined one.
    return {62, 110, 158};
}
