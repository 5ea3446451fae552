#pragma once
// A small binding layer over the Lua 5.4 C API: C++ callables registered as Lua globals, the
// argument coercions the macro API uses, and raising errors.
//
// Lua is built as C++ here, so lua_error throws and unwinds C++ frames: locals of a bound
// function (strings, scope guards) are destroyed normally when it raises. A standard exception
// that leaves a bound function is turned into a Lua error with its what() text; any other
// exception type is Lua's own and passes through untouched.
//
// Thread: whichever thread owns the lua_State.

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace luabind {

// The body of a bound function: reads its arguments from the stack, pushes its results and
// returns how many it pushed (as a lua_CFunction does).
using Function = std::function<int(lua_State*)>;

// Sets the global `name` to a closure over `fn` (which lives until the state is closed).
void RegisterGlobal(lua_State* L, const char* name, Function fn);

// Raises `text` as the error object, without position information.
[[noreturn]] void RaiseError(lua_State* L, const std::string& text);

// Rounds half away from zero to an int; saturates at the int range; NaN gives `fallback`.
int RoundToInt(double value, int fallback);

// ---- Fields of an option table (argument `index`) ----
// A field is read only when the argument is a table or a userdata; otherwise it is absent.

// The field when it holds a Lua number, else `fallback`.
double NumberField(lua_State* L, int index, const char* name, double fallback);
// True only when the field is the boolean true.
bool FlagField(lua_State* L, int index, const char* name);

// ---- Positional arguments ----

// A Lua integer as it is; a float or a numeric string rounded half away from zero; else 0.
int64_t WholeNumberArg(lua_State* L, int index);
// A number, or a numeric string converted; else 0.
double NumberArg(lua_State* L, int index);
// The argument when it is a Lua number, else `fallback`.
double OptionalNumberArg(lua_State* L, int index, double fallback);
// The argument when it is a Lua number (an integer as it is, saturated to the int range; a
// float rounded half away from zero), else `fallback`.
int OptionalIntegerArg(lua_State* L, int index, int fallback);
// The argument when it is a Lua string, else `fallback`.
std::string OptionalTextArg(lua_State* L, int index, const std::string& fallback);
// Lua truthiness: nil, false and a missing argument are false; everything else is true.
bool TruthArg(lua_State* L, int index);

// The text of the error object on top of the stack: the string itself, or a description of a
// value that is not a string (as the stand-alone interpreter prints it).
std::string ErrorText(lua_State* L, int index = -1);

}  // namespace luabind
