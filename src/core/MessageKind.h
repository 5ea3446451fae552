#pragma once
// What a message box is for: its buttons and its icon. The libraries below the window ask for a
// box by its kind; ui/MessageBox maps each kind to the toolkit's style, the one place that knows
// the toolkit's style flags. A box's answer is the toolkit's button id (wxYES, wxNO, wxOK or
// wxCANCEL of wx/defs.h, which the base library holds), whatever dialog showed the box.

enum class MessageKind {
    Information,               // OK, information icon
    Warning,                   // OK, warning icon
    Error,                     // OK, error icon
    Question,                  // Yes and No, question icon
    WarningQuestion,           // Yes and No, warning icon
    WarningQuestionDefaultNo,  // Yes and No with No the default, warning icon
    WarningOkCancel,           // OK and Cancel, warning icon, centred on its parent
};

// Whether a box of this kind asks Yes or No (its answer is wxYES or wxNO).
constexpr bool AsksYesOrNo(MessageKind kind) {
    return kind == MessageKind::Question || kind == MessageKind::WarningQuestion ||
           kind == MessageKind::WarningQuestionDefaultNo;
}
