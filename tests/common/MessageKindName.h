#pragma once
// A box's kind as a word, for the fakes that record the boxes they were asked to show.

#include "core/MessageKind.h"

inline const char* MessageKindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return "Information";
    case MessageKind::Warning: return "Warning";
    case MessageKind::Error: return "Error";
    case MessageKind::Question: return "Question";
    case MessageKind::WarningQuestion: return "WarningQuestion";
    case MessageKind::WarningQuestionDefaultNo: return "WarningQuestionDefaultNo";
    case MessageKind::WarningOkCancel: return "WarningOkCancel";
    }
    return "?";
}
