#include "scripting/MacroSandbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "scripting/LuaPatterns.h"

namespace {

// A table within the memory cap holds at most this many array slots (16 bytes each); a shift
// of more elements can only come from a __len that lies, or from a move over empty slots.
constexpr lua_Integer kMaxTableShift = static_cast<lua_Integer>(kMemoryLimitBytes / 16);

const std::atomic<bool>*& TargetSlot(lua_State* L) {
    // LUA_EXTRASPACE is the size of a pointer: room for exactly the abort flag's address.
    static_assert(LUA_EXTRASPACE >= sizeof(const std::atomic<bool>*));
    return *static_cast<const std::atomic<bool>**>(lua_getextraspace(L));
}

struct MemoryBudget {
    size_t used = 0;  // bytes currently allocated by the state; never above limit
    size_t limit = kMemoryLimitBytes;
    const std::atomic<bool>* abort = nullptr;  // the run's stop, as SetWatchdogTarget sets it
};

// What a block of memory costs is mostly the first write to each of its pages, which the kernel
// backs one page fault at a time: on a busy virtual machine 30 MiB of fresh pages took 200 to 400
// ms of CPU inside one library call, where no stop is looked at. So a large block is faulted in
// here, by slices with the stop looked at between them, and a stopped run gets no large block.
constexpr size_t kLargeBlockBytes = size_t(64) << 10;
constexpr size_t kFaultSliceBytes = size_t(256) << 10;
constexpr size_t kPageBytes = 4096;  // a write every 4 KiB reaches every page of any larger size

bool BudgetStopped(const MemoryBudget& budget) {
    return budget.abort != nullptr && budget.abort->load();
}

// Writes into every page of a fresh block, a slice at a time; false once the run is stopped.
bool FaultIn(char* block, size_t size, const MemoryBudget& budget) {
    for (size_t slice = 0; slice < size; slice += kFaultSliceBytes) {
        if (BudgetStopped(budget))
            return false;
        const size_t end = std::min(size, slice + kFaultSliceBytes);
        for (size_t at = slice; at < end; at += kPageBytes)
            static_cast<volatile char*>(block)[at] = 0;
        static_cast<volatile char*>(block)[end - 1] = 0;
    }
    return true;
}

// A large block grown or made: a fresh block, faulted in, then what the old one held. (realloc
// could extend a block in place, but then its new pages would fault where nothing looks at the
// stop.) Null when the run was stopped meanwhile; the old block is then left as it was.
void* NewLargeBlock(void* ptr, size_t old, size_t nsize, const MemoryBudget& budget) {
    auto* block = static_cast<char*>(std::malloc(nsize));
    if (block == nullptr)
        return nullptr;
    if (!FaultIn(block, nsize, budget)) {
        std::free(block);
        return nullptr;
    }
    if (ptr != nullptr) {
        std::memcpy(block, ptr, std::min(old, nsize));
        std::free(ptr);
    }
    return block;
}

// Lua's allocator contract: nsize 0 frees; otherwise (re)allocates, and a null result is a
// memory error. Only growth is refused, so shrinking and freeing never fail. Growth to a large
// block is refused once the run is stopped: the memory error ends the run (it is reported as the
// stop), and small blocks stay available for the error's own text.
void* CountingAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* budget = static_cast<MemoryBudget*>(ud);
    const size_t old = ptr != nullptr ? osize : 0;  // without ptr, osize is an object kind
    if (nsize == 0) {
        std::free(ptr);
        budget->used -= old;
        return nullptr;
    }
    void* grown = nullptr;
    if (nsize > old) {
        if (nsize - old > budget->limit - budget->used)
            return nullptr;
        if (nsize >= kLargeBlockBytes) {
            if (BudgetStopped(*budget))
                return nullptr;
            grown = NewLargeBlock(ptr, old, nsize, *budget);
        } else {
            grown = std::realloc(ptr, nsize);
        }
    } else {
        grown = std::realloc(ptr, nsize);
    }
    if (grown != nullptr)
        budget->used = budget->used - old + nsize;
    return grown;
}

// Calls upvalue 1 (the library's own function) with every argument and returns its results.
int CallOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void RaiseStopInsteadOfMemoryError(lua_State* L, int status) {
    if (IsMemoryErrorOfAStop(L, status))
        RaiseIfSandboxAborted(L);
}

// pcall and xpcall as the base library has them (no coroutines here, so no continuation), except
// that an error while the run is aborted is raised again instead of being returned.
int SandboxPcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        RaiseStopInsteadOfMemoryError(L, status);
        if (SandboxAborted(L))
            lua_error(L);
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L);
}

// The handler is called with the error object once the call has unwound, never as Lua's message
// handler (see the header). An error in the handler is returned as the error.
int SandboxXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_rotate(L, 2, -1);  // f, args..., handler
    lua_insert(L, 1);      // handler, f, args...
    const int status = lua_pcall(L, n - 2, LUA_MULTRET, 0);
    if (status == LUA_OK) {
        lua_pushboolean(L, 1);
        lua_replace(L, 1);
        return lua_gettop(L);
    }
    RaiseStopInsteadOfMemoryError(L, status);
    if (SandboxAborted(L))
        lua_error(L);
    lua_pushvalue(L, 1);
    lua_insert(L, -2);  // handler, error
    if (lua_pcall(L, 1, 1, 0) != LUA_OK && SandboxAborted(L))
        lua_error(L);
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

// setmetatable without finalizers. Only a __gc present when the metatable is set makes a
// finalizer, so checking here is enough.
int SandboxSetmetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            luaL_error(L, "setmetatable: __gc no está permitido en las macros");
        lua_pop(L, 1);
    }
    return CallOriginal(L);
}

// A library function whose one call may work through up to the memory cap (copying, padding,
// converting, sorting): the stop is looked at before each call, so a loop around it ends at the
// next call, not after the next 1000 instructions' worth of such calls.
int SandboxCheckedCall(lua_State* L) {
    RaiseIfSandboxAborted(L);
    return CallOriginal(L);
}

// The comparison of table.sort without a function of the script's own: Lua's default order
// (which may call __lt), with the stop looked at on every comparison, since Lua's sort compares
// inside one C call where the count hook never runs.
int SandboxLessThan(lua_State* L) {
    RaiseIfSandboxAborted(L);
    lua_pushboolean(L, lua_compare(L, 1, 2, LUA_OPLT));
    return 1;
}

int SandboxSort(lua_State* L) {
    RaiseIfSandboxAborted(L);
    if (lua_isnoneornil(L, 2)) {
        lua_settop(L, 1);
        lua_pushcfunction(L, SandboxLessThan);
    }
    return CallOriginal(L);
}

// string.rep as Lua has it, built by doubling: Lua's copies the string once per repetition, so a
// one-byte string repeated 60 million times took most of a second in one call. Here the result
// grows by copying what is already built, a few dozen copies at most, and the stop is looked at
// between them.
int SandboxRep(lua_State* L) {
    RaiseIfSandboxAborted(L);
    size_t length = 0, separator = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const char* sep = luaL_optlstring(L, 3, "", &separator);
    if (n <= 0 || length + separator == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    const size_t period = length + separator;
    if (period > kMemoryLimitBytes / static_cast<lua_Unsigned>(n))
        luaL_error(L, "resulting string too large");
    const size_t total = period * static_cast<size_t>(n) - separator;
    luaL_Buffer buffer;
    char* out = luaL_buffinitsize(L, &buffer, total);
    std::memcpy(out, text, length);
    size_t filled = length;
    if (n > 1) {
        std::memcpy(out + filled, sep, separator);
        filled += separator;
    }
    // `filled` is a whole number of periods until the last copy, which ends inside one.
    while (filled < total) {
        RaiseIfSandboxAborted(L);
        const size_t copy = std::min(filled, total - filled);
        std::memcpy(out + filled, out, copy);
        filled += copy;
    }
    luaL_pushresultsize(&buffer, total);
    return 1;
}

void CheckTableLength(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const lua_Integer length = luaL_len(L, 1);
    if (length > kMaxTableShift || length < -kMaxTableShift)
        luaL_error(L, kTableTooLargeText);
}

int SandboxInsert(lua_State* L) {
    RaiseIfSandboxAborted(L);
    CheckTableLength(L);
    return CallOriginal(L);
}

int SandboxRemove(lua_State* L) {
    RaiseIfSandboxAborted(L);
    CheckTableLength(L);
    return CallOriginal(L);
}

int SandboxMove(lua_State* L) {
    RaiseIfSandboxAborted(L);
    const lua_Integer first = luaL_checkinteger(L, 2);
    const lua_Integer last = luaL_checkinteger(L, 3);
    luaL_checkinteger(L, 4);
    if (last >= first &&
        static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first) >=
            static_cast<lua_Unsigned>(kMaxTableShift))
        luaL_error(L, kTableTooLargeText);
    return CallOriginal(L);
}

// Replaces library.name by `wrapper`, which gets the original as upvalue 1.
void WrapLibraryFunction(lua_State* L, const char* library, const char* name,
                         lua_CFunction wrapper) {
    lua_getglobal(L, library);
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace

void SandboxStateCloser::operator()(lua_State* L) const {
    void* budget = nullptr;
    lua_getallocf(L, &budget);
    lua_close(L);
    delete static_cast<MemoryBudget*>(budget);
}

SandboxStatePtr NewSandboxState() {
    auto budget = std::make_unique<MemoryBudget>();
    lua_State* L = lua_newstate(CountingAlloc, budget.get());
    if (L == nullptr)
        throw std::bad_alloc();
    budget.release();  // the closer frees it with the state
    TargetSlot(L) = nullptr;  // Lua leaves the extra space uninitialised
    return SandboxStatePtr(L);
}

void ApplySandbox(lua_State* L) {
    static const luaL_Reg kLibraries[] = {
        {LUA_GNAME, luaopen_base},       {LUA_STRLIBNAME, luaopen_string},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},
    };
    for (const luaL_Reg& lib : kLibraries) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    for (const char* name :
         {"dofile", "loadfile", "load", "loadstring", "require", "collectgarbage"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);

    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, SandboxSetmetatable, 1);
    lua_setglobal(L, "setmetatable");
    lua_pushcfunction(L, SandboxPcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, SandboxXpcall);
    lua_setglobal(L, "xpcall");
    WrapLibraryFunction(L, LUA_STRLIBNAME, "rep", SandboxRep);
    WrapLibraryFunction(L, LUA_TABLIBNAME, "insert", SandboxInsert);
    WrapLibraryFunction(L, LUA_TABLIBNAME, "remove", SandboxRemove);
    WrapLibraryFunction(L, LUA_TABLIBNAME, "move", SandboxMove);
    WrapLibraryFunction(L, LUA_TABLIBNAME, "sort", SandboxSort);
    for (const char* name :
         {"byte", "char", "format", "lower", "pack", "packsize", "reverse", "unpack", "upper"})
        WrapLibraryFunction(L, LUA_STRLIBNAME, name, SandboxCheckedCall);
    for (const char* name : {"concat", "unpack"})
        WrapLibraryFunction(L, LUA_TABLIBNAME, name, SandboxCheckedCall);
    for (const char* name : {"char", "codepoint", "len", "offset"})
        WrapLibraryFunction(L, LUA_UTF8LIBNAME, name, SandboxCheckedCall);
    InstallAbortablePatterns(L);
}

void SetWatchdogTarget(lua_State* L, const std::atomic<bool>* abort) {
    TargetSlot(L) = abort;
    void* budget = nullptr;
    lua_getallocf(L, &budget);
    static_cast<MemoryBudget*>(budget)->abort = abort;
}

bool SandboxAborted(lua_State* L) {
    const std::atomic<bool>* target = TargetSlot(L);
    return target != nullptr && target->load();
}

void RaiseIfSandboxAborted(lua_State* L) {
    if (SandboxAborted(L))
        luaL_error(L, kWatchdogText);
}

bool IsMemoryErrorOfAStop(lua_State* L, int status) {
    if (!SandboxAborted(L))
        return false;
    if (status == LUA_ERRMEM)
        return true;
    // The library's string buffers raise their memory error as a plain error with this text.
    size_t length = 0;
    const char* text = status == LUA_ERRRUN && lua_type(L, -1) == LUA_TSTRING
                           ? lua_tolstring(L, -1, &length)
                           : nullptr;
    return text != nullptr && std::string_view(text, length) == "not enough memory";
}

void WatchdogHook(lua_State* L, lua_Debug*) {
    RaiseIfSandboxAborted(L);
}
