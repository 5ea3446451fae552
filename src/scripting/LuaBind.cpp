/*
 * Binds C++ callables and argument readers to Lua. Each registered Function lives inside a full
 * userdata whose metatable destroys it at collection, and a C closure holding that userdata as its
 * upvalue calls it. The argument readers map absent or nil to the default and raise a named error
 * for other types, and the field readers push a table field and reuse them. All errors go through
 * RaiseError, which pushes the text and calls lua_error.
 */
#include "scripting/LuaBind.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <new>

namespace luabind {
namespace {

constexpr const char* kFunctionMeta = "quilm.function";

// Runs the std::function destructor in place, because Lua frees the userdata's memory but knows
// nothing of the C++ object built inside it.
int DestroyFunction(lua_State* L) {
    auto* fn = static_cast<Function*>(luaL_checkudata(L, 1, kFunctionMeta));
    fn->~Function();
    return 0;
}

int CallFunction(lua_State* L) {
    auto* fn = static_cast<Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::string failure;
    try {
        return (*fn)(L);
    } catch (const std::exception& e) {
        // Lua's own errors are not std::exceptions and pass by; this is a host failure.
        failure = e.what();
    }
    // The text is copied out and raised after the handler has ended, so the Lua error is never
    // thrown from inside the catch block.
    RaiseError(L, failure);
}

[[noreturn]] void RaiseArgument(lua_State* L, ArgName arg, const char* expected) {
    RaiseError(L, std::string(arg.function) + ": " + arg.name + " debe ser " + expected);
}

}  // namespace

void RegisterGlobal(lua_State* L, const char* name, Function fn) {
    void* memory = lua_newuserdatauv(L, sizeof(Function), 0);
    new (memory) Function(std::move(fn));
    // The metatable is created and filled only on the first registration. Later calls get the
    // existing one from the registry pushed instead and skip the fields.
    if (luaL_newmetatable(L, kFunctionMeta)) {
        lua_pushcfunction(L, DestroyFunction);
        lua_setfield(L, -2, "__gc");
        // Hides the metatable from getmetatable, so a script cannot reach __gc.
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, CallFunction, 1);
    lua_setglobal(L, name);
}

void RaiseError(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    lua_error(L);
    std::terminate();  // lua_error does not return
}

int RoundToInt(double value, int fallback) {
    if (std::isnan(value))
        return fallback;
    const double r = std::round(value);  // halves away from zero
    // The range is checked on doubles before the cast, because converting an out-of-range double
    // to int is undefined. For example, 3e9 gives INT_MAX and -2.5 gives -3.
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

double NumberArg(lua_State* L, int index, ArgName arg, double fallback) {
    if (lua_isnoneornil(L, index))
        return fallback;
    int isNumber = 0;
    const double value = lua_tonumberx(L, index, &isNumber);  // numbers and numeric strings
    if (!isNumber)
        RaiseArgument(L, arg, "un número");
    return value;
}

bool BooleanArg(lua_State* L, int index, ArgName arg, bool fallback) {
    if (lua_isnoneornil(L, index))
        return fallback;
    // Only real booleans pass. 0, 1 and the string "true" are errors, not truth values.
    if (lua_type(L, index) != LUA_TBOOLEAN)
        RaiseArgument(L, arg, "true o false");
    return lua_toboolean(L, index) != 0;
}

bool RequiredBooleanArg(lua_State* L, int index, ArgName arg) {
    if (lua_type(L, index) != LUA_TBOOLEAN)
        RaiseArgument(L, arg, "true o false");
    return lua_toboolean(L, index) != 0;
}

std::string TextArg(lua_State* L, int index, ArgName arg, const std::string& fallback) {
    if (lua_isnoneornil(L, index))
        return fallback;
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        RaiseArgument(L, arg, "un texto");
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

void CheckOptionTable(lua_State* L, int index, const char* function) {
    // Made absolute because the lua_settop and lua_replace below would shift what a negative index
    // refers to.
    index = lua_absindex(L, index);
    if (lua_isnoneornil(L, index)) {
        // An absent argument is first filled with nil up to `index`, so lua_replace has a slot to
        // overwrite. For f() with index 1, top becomes 1 and the new table replaces slot 1.
        lua_settop(L, std::max(lua_gettop(L), index));
        lua_newtable(L);
        lua_replace(L, index);
    } else if (lua_type(L, index) != LUA_TTABLE) {
        RaiseError(L, std::string(function) + ": las opciones deben ser una tabla");
    }
}

double NumberField(lua_State* L, int index, ArgName arg, double fallback) {
    lua_getfield(L, index, arg.name);
    const double value = NumberArg(L, -1, arg, fallback);
    lua_pop(L, 1);
    return value;
}

bool BooleanField(lua_State* L, int index, ArgName arg, bool fallback) {
    lua_getfield(L, index, arg.name);
    const bool value = BooleanArg(L, -1, arg, fallback);
    lua_pop(L, 1);
    return value;
}

std::string ErrorText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

}  // namespace luabind
