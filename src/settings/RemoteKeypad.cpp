#include "settings/RemoteKeypad.h"

namespace {

using S = BindingSlot;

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

KeypadCell Inert(int row, int column, const char* caption, const char* tooltip) {
    KeypadCell c;
    c.row = row;
    c.column = column;
    c.caption = caption;
    c.help = tooltip;
    return c;
}

KeypadLayout XhcLayout() {
    KeypadLayout l{5, 52, 28, {}};
    l.cells = {
        Key(0, 0, S::Stop, "Stop", "Stop"),
        Key(0, 1, S::RunPause, ">/II", "Run / Pausa / Reanudar (start-pause)"),
        Key(0, 2, S::TraceUndo, "NO", "Trazar: deshacer punto"),
        Key(0, 3, S::Trace, "YES", "Trazar: capturar punto"),
        Inert(0, 4, "Reanuda", "Breakpoint continue: la app no lo usa"),
        Key(1, 0, S::GoToZero, "Origen", "Ir a cero (back to the origin)"),
        Key(1, 1, S::StepCont, "Cont", "Paso continuo (continuous motion mode)"),
        Key(1, 2, S::StepFine, "0.1", "Paso fino (set step 0.1mm)"),
        Key(1, 3, S::StepCoarse, "1", "Paso grueso (set step 1mm)"),
        Inert(1, 4, "Ref maq", "Back mechanical origin: la app no lo usa"),
        Key(2, 1, S::JogXPlus, "X+", "Jog X+"),
        Key(2, 2, S::JogYPlus, "Y+", "Jog Y+"),
        Key(2, 3, S::JogZPlus, "Z+", "Jog Z+"),
        Key(3, 1, S::JogXMinus, "X-", "Jog X-"),
        Key(3, 2, S::JogYMinus, "Y-", "Jog Y-"),
        Key(3, 3, S::JogZMinus, "Z-", "Jog Z-"),
        Inert(4, 1, "Rapido", "High-speed mobile: la app no lo usa"),
        Inert(4, 2, "Fino", "Fine adjustment: la app no lo usa"),
        Key(4, 3, S::Torch, "Husillo", "Cabezal ON/OFF (spindle start/stop)"),
        Key(5, 1, S::ZeroX, "X=0", "Cero de pieza en X (X/2 X=0)"),
        Key(5, 2, S::ZeroY, "Y=0", "Cero de pieza en Y (Y/2 Y=0)"),
        Key(5, 3, S::ZeroZ, "Z=0", "Cero de pieza en Z (Z=0)"),
        Inert(6, 1, "Paso +", "Step adjustment increase: la app no lo usa"),
        Inert(6, 2, "S +", "Spindle speed increase: la app no lo usa"),
        Key(6, 3, S::SpeedUp, "F +", "Subir la velocidad de jog (increase in feed)"),
        Inert(7, 1, "Paso -", "Step adjustment reduce: la app no lo usa"),
        Inert(7, 2, "S -", "Spindle speed reduce: la app no lo usa"),
        Key(7, 3, S::SpeedDown, "F -", "Bajar la velocidad de jog (reduced feed)"),
        Inert(8, 1, "Altura", "Fixed height of the calibration tool: la app no lo usa"),
        Inert(8, 2, "Palpar", "Floating on the knife start/stop/reset: la app no lo usa"),
        Inert(8, 3, "Z/2", "Z coordinates 1/2: la app no lo usa"),
    };
    return l;
}

KeypadLayout KeyboardLayout() {
    KeypadLayout l{4, 64, 44, {}};
    KeypadCell goToZero =
        Key(4, 0, S::GoToZero, "button.goto_zero", "Ir a cero (al trazar: deshacer punto)", 1, 2);
    goToZero.captionIsKey = true;
    l.cells = {
        Inert(0, 0, "Num Lock", "Num Lock: dejalo APAGADO (las flechas mueven los ejes)"),
        Key(0, 1, S::RunPause, "Run/Pausa", "Run / Pausa / Reanudar"),
        Key(0, 2, S::Torch, "Husillo", "Husillo ON/OFF"),
        Inert(0, 3, "<-", "Retroceso: la app no lo usa"),
        Key(1, 0, S::JogAPlus, "A+", "Jog A+"),
        Key(1, 1, S::JogYPlus, "Y+", "Jog Y+"),
        Key(1, 2, S::JogZPlus, "Z+", "Jog Z+"),
        Key(1, 3, S::SpeedDown, "J-", "Bajar la velocidad de jog"),
        Key(2, 0, S::JogXMinus, "X-", "Jog X-"),
        Key(2, 1, S::StepMode, "Paso", "Cicla el modo de paso"),
        Key(2, 2, S::JogXPlus, "X+", "Jog X+"),
        Key(2, 3, S::SpeedUp, "J+", "Subir la velocidad de jog"),
        Key(3, 0, S::JogAMinus, "A-", "Jog A-"),
        Key(3, 1, S::JogYMinus, "Y-", "Jog Y-"),
        Key(3, 2, S::JogZMinus, "Z-", "Jog Z-"),
        Key(3, 3, S::Trace, "Ok", "Trazar: capturar punto", 2, 1),
        goToZero,
        Key(4, 2, S::Stop, "Stop", "Stop"),
    };
    return l;
}

KeypadLayout CncRemoteLayout() {
    KeypadLayout l{3, 52, 28, {}};
    l.cells = {
        Inert(0, 0, "E-Stop", "EMERGENCY STOP fisico: cablea la seta, no una tecla"),
        Key(0, 1, S::RunPause, "Start", "Run / Pausa / Reanudar (CYCLE START)"),
        Key(0, 2, S::Torch, "Spindle", "Husillo ON/OFF (SPINDLE ON/OFF)"),
        Key(1, 0, S::Stop, "Stop", "Stop (STOP)"),
        Key(1, 1, S::FeedUp, "F+", "Feed Override +5 % (FEED RATE +)"),
        Inert(1, 2, "Re do", "RE DO: la app no lo usa"),
        Key(2, 0, S::Trace, "Trace+", "Trazar: capturar punto (SPINDLE SPEED UP)"),
        Key(2, 1, S::FeedDown, "F-", "Feed Override -5 % (FEED RATE -)"),
        Key(2, 2, S::StepMode, "Step", "Cicla el modo de paso (SINGLE STEP)"),
        Key(3, 0, S::TraceUndo, "Trace-", "Trazar: deshacer punto (SPINDLE SLOW DOWN)"),
        Key(3, 1, S::SpeedUp, "J+", "Subir la velocidad de jog (JOG RATE +)"),
        Key(3, 2, S::GoToZero, "Origin", "Ir a cero (ORIGIN POINT)"),
        Key(4, 0, S::JogYPlus, "+Y", "Y+"),
        Key(4, 1, S::SpeedDown, "J-", "Bajar la velocidad de jog (JOG RATE -)"),
        Key(5, 0, S::JogXMinus, "-X", "X-"),
        Key(5, 1, S::JogXPlus, "+X", "X+"),
        Key(6, 0, S::JogYMinus, "-Y", "Y-"),
        Key(6, 1, S::JogZPlus, "+Z", "Z+"),
        Key(7, 0, S::JogAPlus, "+A", "A+"),
        Key(7, 1, S::JogZMinus, "-Z", "Z-"),
        Key(8, 0, S::JogAMinus, "-A", "A-"),
    };
    return l;
}

}  // namespace

const KeypadLayout& RemoteKeypadLayout(int remoteType) {
    static const KeypadLayout xhc = XhcLayout();
    static const KeypadLayout keyboard = KeyboardLayout();
    static const KeypadLayout cnc = CncRemoteLayout();
    switch (remoteType) {
    case kRemoteGenericKeyboard: return keyboard;
    case kRemoteCncRemote: return cnc;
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
    return {62, 110, 158};
}
