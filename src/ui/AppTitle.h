#pragma once
// The main window's one fixed title. It is also how a second start finds the running instance,
// so the frame and the lookup must use this very text.
inline constexpr const char kAppTitle[] = " Quilm, Wendlecraft      Wendlecraft Tools 2026";
