#pragma once
// The main window's one fixed title: a leading blank, the product name, a comma and a blank, the
// long name, six blanks, then the maker's name and the year. The title is not translated and
// does not change while the program runs; a running instance is recognised by the single-
// instance lock and its hand-over socket, not by this text, but the frame shows exactly this.
inline constexpr const char kAppTitle[] = " Quilm, Wendlecraft      Wendlecraft Tools 2026";
