#pragma once
// string.find, string.match, string.gmatch and string.gsub with Lua 5.4's pattern language and
// results, over a matcher of our own that can be stopped.
//
// Lua's matcher backtracks inside one C call: ("a"):rep(30):find(".-.-.-.-.-b") runs for hours,
// and a plain find of a long needle in a long text is quadratic, with the watchdog hook never
// called. This matcher counts its steps and every 1024 steps checks the state's abort flag
// (MacroSandbox.h), raising the watchdog's error when it is set. Without an abort flag it runs
// to the end like Lua's.
//
// Everything else is as the Lua 5.4 manual describes: character classes (%a %c %d %g %l %p %s
// %u %w %x and their complements, sets with ranges), the items * + - ?, %b, %f, back references
// %1-%9, position captures, the anchors ^ and $ (no anchor in gmatch), at most 32 captures and a
// nesting depth of 200 ("pattern too complex"), gsub's string, table and function replacements
// and its count, gmatch's start position, find's plain flag. The error texts are Lua's.
//
// Threads: the state's thread only.

#include <lua.hpp>

// Replaces find, match, gmatch and gsub in the string library (and so the string methods).
void InstallAbortablePatterns(lua_State* L);
