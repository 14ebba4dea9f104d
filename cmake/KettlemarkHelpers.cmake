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
