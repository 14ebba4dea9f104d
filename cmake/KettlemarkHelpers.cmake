# Adds every source file of the calling folder (and below) to a target, so a new pair of
# files needs no edit of the build scripts.
function(kettlemark_glob_sources target)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(${target} PRIVATE ${_srcs})
endfunction()

# Links static libraries whole, so components that register themselves for content from an
# otherwise unreferenced source file are not dropped by the linker. All libraries go in one
# option: CMake folds repeated link options, which would lose a second --whole-archive.
function(kettlemark_link_whole target)
  set(_files)
  foreach(lib ${ARGN})
    target_link_libraries(${target} PRIVATE ${lib})
    add_dependencies(${target} ${lib})
    string(APPEND _files " $<TARGET_FILE:${lib}>")
  endforeach()
  target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive${_files} -Wl,--no-whole-archive")
endfunction()

# Precompiled headers: the standard and third-party headers nearly every source file pulls in
# (nlohmann/json alone is some 25 000 lines) are parsed once per target instead of once per
# file, which is most of a clean build's parsing. Only headers that never change go here, so a
# PCH is never rebuilt by an edit of ours. Extra headers for one kind of target follow the
# target's name (<gtest/gtest.h> for the test programs). Turning the option off builds every
# file without them, which shows an include a file forgot.
option(KETTLEMARK_PCH "Precompile the common standard and third-party headers" ON)
set(KETTLEMARK_PCH_HEADERS
  <algorithm> <chrono> <cmath> <cstdint> <filesystem> <functional> <map> <memory> <optional>
  <string> <string_view> <utility> <vector> <nlohmann/json.hpp>)
function(kettlemark_precompile target)
  if(KETTLEMARK_PCH)
    target_precompile_headers(${target} PRIVATE ${KETTLEMARK_PCH_HEADERS} ${ARGN})
    _kettlemark_pch_warnings(${target})
  endif()
endfunction()

# GCC 12 does not keep a header's "#pragma GCC diagnostic" in a PCH, so the lines with which
# libstdc++ silences its own false -Warray-bounds and -Wstringop-* reports inside <string>
# (char_traits.h) are lost, and every string concatenation then fails a -Werror build. These
# three are turned off where a PCH is used, as libstdc++ turns them off around its own code.
function(_kettlemark_pch_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
endfunction()

# Targets built with the same flags share one PCH instead of each parsing the headers for a
# PCH of their own: worth it for the test programs and benchmarks, many with one or two files.
function(kettlemark_precompile_like target donor)
  if(KETTLEMARK_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
    _kettlemark_pch_warnings(${target})
  endif()
endfunction()
