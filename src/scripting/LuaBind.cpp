#include "scripting/LuaBind.h"

#include <climits>
#include <cmath>
#include <exception>
#include <new>

namespace luabind {
namespace {

constexpr const char* kFunctionMeta = "quilm.function";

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
    RaiseError(L, failure);
}

// Pushes the field `name` of argument `index`, or nil when the argument is not a table or a
// userdata. Returns the type of the pushed value.
int PushField(lua_State* L, int index, const char* name) {
    const int type = lua_type(L, index);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
        lua_pushnil(L);
        return LUA_TNIL;
    }
    return lua_getfield(L, index, name);
}

// The number at `index` (which holds a Lua number) as an int, rounded half away from zero.
int NumberToInt(lua_State* L, int index, int fallback) {
    if (lua_isinteger(L, index)) {
        const lua_Integer v = lua_tointeger(L, index);
        return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    }
    return RoundToInt(lua_tonumber(L, index), fallback);
}

}  // namespace

void RegisterGlobal(lua_State* L, const char* name, Function fn) {
    void* memory = lua_newuserdatauv(L, sizeof(Function), 0);
    new (memory) Function(std::move(fn));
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
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

double NumberField(lua_State* L, int index, const char* name, double fallback) {
    index = lua_absindex(L, index);
    double out = fallback;
    if (PushField(L, index, name) == LUA_TNUMBER)
        out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return out;
}

bool FlagField(lua_State* L, int index, const char* name) {
    index = lua_absindex(L, index);
    const bool out = PushField(L, index, name) == LUA_TBOOLEAN && lua_toboolean(L, -1);
    lua_pop(L, 1);
    return out;
}

int64_t WholeNumberArg(lua_State* L, int index) {
    if (lua_isinteger(L, index))
        return lua_tointeger(L, index);
    int isNumber = 0;
    const double v = lua_tonumberx(L, index, &isNumber);  // numbers and numeric strings
    if (!isNumber || std::isnan(v))
        return 0;
    const double r = std::round(v);
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

double NumberArg(lua_State* L, int index) {
    int isNumber = 0;
    const double v = lua_tonumberx(L, index, &isNumber);
    return isNumber ? v : 0.0;
}

double OptionalNumberArg(lua_State* L, int index, double fallback) {
    return lua_type(L, index) == LUA_TNUMBER ? lua_tonumber(L, index) : fallback;
}

int OptionalIntegerArg(lua_State* L, int index, int fallback) {
    return lua_type(L, index) == LUA_TNUMBER ? NumberToInt(L, index, fallback) : fallback;
}

std::string OptionalTextArg(lua_State* L, int index, const std::string& fallback) {
    if (lua_type(L, index) != LUA_TSTRING)
        return fallback;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

bool TruthArg(lua_State* L, int index) {
    return lua_toboolean(L, index) != 0;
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
