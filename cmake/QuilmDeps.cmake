# External dependencies, all from Debian packages (scripts/deps installs them).
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(PkgConfig REQUIRED)

# wxWidgets through wx-config: one imported target for wxBase (GUI-free libraries) and one for
# the GUI libraries, so that the build itself keeps GUI headers out of the core.
find_program(WX_CONFIG wx-config REQUIRED)
function(quilm_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs} OUTPUT_VARIABLE cflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs} OUTPUT_VARIABLE ldflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  set(incs "")
  set(defs "")
  set(opts "")
  foreach(f IN LISTS cflags)
    if(f MATCHES "^-I(.*)")
      list(APPEND incs ${CMAKE_MATCH_1})
    elseif(f STREQUAL "-DwxUSE_GUI=0")
      # Set per library by quilm_library instead, so that a GUI library can link a GUI-free one.
    elseif(f MATCHES "^-D(.*)")
      list(APPEND defs ${CMAKE_MATCH_1})
    else()
      list(APPEND opts ${f})
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  # System includes: warnings inside wx headers are not ours to fix.
  target_include_directories(${name} SYSTEM INTERFACE ${incs})
  target_compile_definitions(${name} INTERFACE ${defs})
  target_compile_options(${name} INTERFACE ${opts})
  target_link_libraries(${name} INTERFACE ${ldflags})
endfunction()
quilm_wx_target(wx::base "base")
quilm_wx_target(wx::gui "std,aui,stc,webview")
# cairo: the preview renders its picture into an image in memory off the UI thread.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

# Lua 5.4 built as C++ so that a Lua error unwinds C++ frames.
find_path(LUA_INCLUDE_DIR lua.hpp PATH_SUFFIXES lua5.4 REQUIRED)
find_library(LUA_CXX_LIBRARY NAMES lua5.4-c++ REQUIRED)
add_library(lua::lua INTERFACE IMPORTED GLOBAL)
target_include_directories(lua::lua SYSTEM INTERFACE ${LUA_INCLUDE_DIR})
target_link_libraries(lua::lua INTERFACE ${LUA_CXX_LIBRARY})

if(QUILM_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
