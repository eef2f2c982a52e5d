# vorna_library(<target> <folder> [DEPS <targets>...])
#
# One static library per folder of the tree. Sources are gathered recursively, so a new file needs no
# CMake edit.
set(VORNA_ALL_LIBRARIES "" CACHE INTERNAL "")

function(vorna_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${excluded}$")
  endforeach()
  # A folder without sources yet still becomes a (placeholder) static library: programs link every
  # library in one rescanned group, and an interface library between two grouped ones would make
  # that group depend on itself.
  if(NOT sources)
    set(sources "${CMAKE_BINARY_DIR}/vorna_empty_library.cpp")
    if(NOT EXISTS "${sources}")
      file(WRITE "${sources}" "// Placeholder for a library folder that has no sources yet.\n")
    endif()
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY VORNA_LIBRARY_FOLDERS "${target}=${folder}")
  set(VORNA_ALL_LIBRARIES "${VORNA_ALL_LIBRARIES};${target}" CACHE INTERNAL "")
endfunction()

# Links an executable against libraries that may call each other through interfaces filled in at
# start-up: the linker rescans the group until every symbol resolves.
function(vorna_link_group target)
  set(grouped "")
  set(plain "")
  foreach(library IN LISTS ARGN)
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND grouped ${library})
    else()
      list(APPEND plain ${library})
    endif()
  endforeach()
  if(grouped)
    string(REPLACE ";" "," grouped "${grouped}")
    target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${grouped}>")
  endif()
  target_link_libraries(${target} PRIVATE ${plain})
endfunction()
