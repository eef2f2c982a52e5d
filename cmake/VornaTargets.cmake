# vorna_library(<target> <folder> [DEPS <targets>...] [EXCLUDE <files>...])
#
# One static library per folder of the tree. Sources are gathered recursively, so a new file needs no
# CMake edit. A library links exactly the libraries it declares (and what they declare), so a call
# from a lower library into a higher one does not link; cmake/check_layers.py checks this for every
# symbol at build time.
#
# A folder that has no sources yet makes no library: whoever declares it as a dependency links what
# that folder itself declares instead, so the layering holds while the folder fills up.
set(VORNA_ALL_LIBRARIES "" CACHE INTERNAL "")

# Replaces each not-yet-built library in <deps> by its own (resolved) dependencies.
function(vorna_resolve_deps out)
  set(resolved "")
  foreach(dep IN LISTS ARGN)
    get_property(is_empty GLOBAL PROPERTY VORNA_EMPTY_${dep} SET)
    if(is_empty)
      get_property(inner GLOBAL PROPERTY VORNA_EMPTY_${dep})
      list(APPEND resolved ${inner})
    else()
      list(APPEND resolved ${dep})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES resolved)
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

function(vorna_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${excluded}$")
  endforeach()
  vorna_resolve_deps(deps ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VORNA_LIBRARY_FOLDERS "${target}=${folder}")
  if(NOT sources)
    set_property(GLOBAL PROPERTY VORNA_EMPTY_${target} "${deps}")
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${deps} Threads::Threads)
  set(VORNA_ALL_LIBRARIES "${VORNA_ALL_LIBRARIES};${target}" CACHE INTERNAL "")
endfunction()

# The libraries an executable links in place of <library>: the library itself, or what it declares
# while its folder is still empty.
function(vorna_library_link_items out library)
  vorna_resolve_deps(items ${library})
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# Writes the manifest that cmake/check_layers.py reads (one line per library: the archive, then the
# libraries it may call) and checks it whenever a library changes.
function(vorna_add_layer_check)
  set(lines "")
  set(archives "")
  foreach(library IN LISTS VORNA_ALL_LIBRARIES)
    if(NOT library)
      continue()
    endif()
    get_target_property(declared ${library} LINK_LIBRARIES)
    set(allowed "")
    foreach(dep IN LISTS declared)
      if(dep MATCHES "^vorna_" AND TARGET ${dep})
        list(APPEND allowed ${dep})
      endif()
    endforeach()
    string(REPLACE ";" " " allowed "${allowed}")
    string(APPEND lines "${library} $<TARGET_FILE:${library}> ${allowed}\n")
    list(APPEND archives ${library})
  endforeach()
  set(manifest "${CMAKE_BINARY_DIR}/layers.manifest")
  file(GENERATE OUTPUT "${manifest}" CONTENT "${lines}")
  set(stamp "${CMAKE_BINARY_DIR}/layers.checked")
  add_custom_command(OUTPUT "${stamp}"
                     COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/cmake/check_layers.py" "${manifest}"
                     COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
                     DEPENDS ${archives} "${CMAKE_SOURCE_DIR}/cmake/check_layers.py" "${manifest}"
                     COMMENT "Checking that no library calls a library above it"
                     VERBATIM)
  add_custom_target(vorna_layer_check ALL DEPENDS "${stamp}")
endfunction()
