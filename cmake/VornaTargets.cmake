# vorna_library(<target> <folder> [DEPS <targets>...])
#
# One static library per folder of the tree. Sources are gathered recursively, so a new file needs no
# CMake edit; a folder without sources yet becomes a library of one empty file that only carries its
# dependencies, until its first source appears.
set(VORNA_ALL_LIBRARIES "" CACHE INTERNAL "")

function(vorna_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${excluded}$")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  elseif(folder MATCHES "^tests/")
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} Threads::Threads)
  else()
    # An engine library without sources yet is still a static library (of one empty file): an
    # interface library between two static ones would make a cycle in a program's link group.
    set(placeholder "${CMAKE_BINARY_DIR}/placeholders/${target}.cpp")
    if(NOT EXISTS "${placeholder}")
      file(WRITE "${placeholder}" "")
    endif()
    add_library(${target} STATIC "${placeholder}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  endif()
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
