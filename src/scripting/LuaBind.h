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

// ---- Arguments and option fields ----
// Absent and nil give the default. A value of another type is an error that names the function
// and the argument ("<function>: <name> debe ser un número"), never the default: a careless
// argument must not move the machine otherwise than written.

struct ArgName {
    const char* function;
    const char* name;
};

// A number, or a string Lua reads as a number ("12.5" is 12.5).
double NumberArg(lua_State* L, int index, ArgName arg, double fallback);
// true or false.
bool BooleanArg(lua_State* L, int index, ArgName arg, bool fallback);
// A string, or a number as its text.
std::string TextArg(lua_State* L, int index, ArgName arg, const std::string& fallback);
// A boolean that must be given: absent and nil are errors too.
bool RequiredBooleanArg(lua_State* L, int index, ArgName arg);

// Makes argument `index` an option table: absent or nil becomes an empty table (no options);
// any other value that is not a table raises "<function>: las opciones deben ser una tabla".
void CheckOptionTable(lua_State* L, int index, const char* function);
// The field `arg.name` of the option table at `index` (CheckOptionTable first), read as
// NumberArg and BooleanArg read an argument.
double NumberField(lua_State* L, int index, ArgName arg, double fallback);
bool BooleanField(lua_State* L, int index, ArgName arg, bool fallback);

// The text of the error object on top of the stack: the string itself, or a description of a
// value that is not a string (as the stand-alone interpreter prints it).
std::string ErrorText(lua_State* L, int index = -1);

}  // namespace luabind
