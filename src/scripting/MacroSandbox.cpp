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
// that an error while the run is aborted is raised again instead of being returned, and that a
// stopped run's to-be-closed variables are left unclosed (ProtectedCall).
int SandboxPcall(lua_State* L) {
    luaL_checkany(L, 1);
    const int status = ProtectedCall(L, 1);
    if (status != LUA_OK) {
        RaiseStopInsteadOfMemoryError(L, status);
        if (SandboxAborted(L))
            lua_error(L);
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    return lua_gettop(L);
}

// The handler is called with the error object once the call has unwound, never as Lua's message
// handler (see the header). An error in the handler is returned as the error.
int SandboxXpcall(lua_State* L) {
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_rotate(L, 2, -1);  // f, args..., handler
    lua_insert(L, 1);      // handler, f, args...
    const int status = ProtectedCall(L, 2);
    if (status == LUA_OK) {
        lua_pushboolean(L, 1);
        lua_replace(L, 1);
        return lua_gettop(L);
    }
    RaiseStopInsteadOfMemoryError(L, status);
    if (SandboxAborted(L))
        lua_error(L);
    lua_pushvalue(L, 1);
    lua_insert(L, -2);  // handler, handler, error
    const int handled = ProtectedCall(L, 2);
    if (handled != LUA_OK && SandboxAborted(L))
        lua_error(L);
    lua_settop(L, 2);  // handler, its first result or its error
    lua_pushboolean(L, 0);
    lua_replace(L, 1);
    return 2;
}

// The metatable of every table that serves as a metatable (the seal): its __newindex refuses a
// __mode key. Lua reads __mode at every collection, and a table with weak keys whose values
// lead to other keys of it (a chain of 100,000 tables) makes the collector's final step, which
// nothing can interrupt, quadratic: a stop waited 77 s for it. A script may not make weak tables,
// so no metatable may ever hold __mode: not when it is set (SandboxSetmetatable), not later by an
// assignment (the seal) or by rawset (SandboxRawset). A sealed table keeps its seal: it cannot
// be given a metatable of its own, and a table with a metatable cannot serve as one, since its
// own metatable would decide where an assignment goes.
const char kSealKey = 0;  // the seal's key in the registry (its address)
constexpr const char* kModeRefused = "__mode (tablas débiles) no está permitido en las macros";

void PushSeal(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kSealKey);
}

bool IsSealed(lua_State* L, int index) {
    if (!lua_getmetatable(L, index))  // the real one, whatever its __metatable says
        return false;
    PushSeal(L);
    const bool sealed = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return sealed;
}

bool IsModeKey(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* key = lua_tolstring(L, index, &length);
    return std::string_view(key, length) == "__mode";
}

int SealedNewindex(lua_State* L) {
    if (IsModeKey(L, 2))
        luaL_error(L, "%s", kModeRefused);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

void CreateSeal(lua_State* L) {
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, SealedNewindex);
    lua_setfield(L, -2, "__newindex");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kSealKey);
}

// setmetatable without finalizers and without weak tables. Only a __gc present when the
// metatable is set makes a finalizer, so checking here is enough for __gc; __mode is kept out for
// good by the seal.
int SandboxSetmetatable(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    if (IsSealed(L, 1))
        luaL_error(L, "setmetatable: una tabla que sirve de metatabla no puede tener metatabla "
                      "propia en las macros");
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            luaL_error(L, "setmetatable: __gc no está permitido en las macros");
        lua_pop(L, 1);
        lua_pushliteral(L, "__mode");
        if (lua_rawget(L, 2) != LUA_TNIL)
            luaL_error(L, "setmetatable: %s", kModeRefused);
        lua_pop(L, 1);
        if (!IsSealed(L, 2)) {
            if (lua_rawequal(L, 1, 2) || lua_getmetatable(L, 2))
                luaL_error(L, "setmetatable: una metatabla no puede tener metatabla propia en "
                              "las macros");
            PushSeal(L);
            lua_setmetatable(L, 2);
        }
    }
    return CallOriginal(L);
}

// rawset without __mode (see the seal).
int SandboxRawset(lua_State* L) {
    if (IsModeKey(L, 2))
        luaL_error(L, "rawset: %s", kModeRefused);
    return CallOriginal(L);
}

// getmetatable as Lua's, except that the seal is nobody's business: a sealed table shows no
// metatable, and the seal cannot be reached to be changed.
int SandboxGetmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    if (IsSealed(L, 1)) {
        lua_pushnil(L);
        return 1;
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

    CreateSeal(L);
    static const luaL_Reg kWrapped[] = {{"setmetatable", SandboxSetmetatable},
                                         {"rawset", SandboxRawset},
                                         {"getmetatable", SandboxGetmetatable}};
    for (const luaL_Reg& wrapped : kWrapped) {
        lua_getglobal(L, wrapped.name);
        lua_pushcclosure(L, wrapped.func, 1);
        lua_setglobal(L, wrapped.name);
    }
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

int ProtectedCall(lua_State* L, int first) {
    const int nargs = lua_gettop(L) - first;
    lua_State* thread = lua_newthread(L);
    lua_insert(L, first);  // the thread stays on the stack while it runs
    if (!lua_checkstack(thread, nargs + 1))
        luaL_error(L, "stack overflow");
    lua_xmove(L, thread, nargs + 1);
    int results = 0;
    int status = lua_resume(thread, L, nargs, &results);
    if (status == LUA_OK) {
        luaL_checkstack(L, results, "too many results");
        lua_xmove(thread, L, results);
    } else {
        if (status == LUA_YIELD) {  // nothing can yield here; refused as a call outside would be
            lua_settop(thread, 0);
            lua_pushliteral(thread, "attempt to yield from outside a coroutine");
            status = LUA_ERRRUN;
        }
        // An error in a thread leaves its to-be-closed variables pending. Closed now, as a
        // protected call closes them (an error in a handler becomes the error), unless the run is
        // stopped: then no more of the script runs, its handlers neither (150,000 of them took a
        // second), and the closing of the state frees them unrun.
        if (!SandboxAborted(L) && status != LUA_YIELD) {
            const int closed = lua_resetthread(thread);
            if (closed != LUA_OK)
                status = closed;
        }
        lua_xmove(thread, L, 1);
    }
    lua_remove(L, first);
    return status;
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
