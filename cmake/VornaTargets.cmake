# vorna_library(<target> <folder> [DEPS <targets>...] [EXCLUDE <files>...])
#
# One static library per folder of the tree. Sources are gathered recursively, so a new file needs no
# CMake edit. A library links exactly the libraries it declares (and what they declare), so a call
# from a lower library into a higher one does not link; cmake/check_layers.py checks this for every
# symbol at build time. A library is declared once its folder has sources.
set(VORNA_ALL_LIBRARIES "" CACHE INTERNAL "")

# vorna_unity_sources(<target> <sources>...)
#
# Compiles <target>'s sources as unity files: each folder's sources, in name order, are joined in runs of
# VORNA_UNITY_BATCH files, so the headers they share are parsed once per run instead of once per file.
# Runs never cross a folder, so a new file changes only its own folder's runs (the compiler cache keeps
# the rest), and files that share a run already share a subject. Sources of one run share one
# translation unit: names at namespace scope in a .cpp (anonymous namespaces and statics included)
# must be unique within its folder. A source with a using-directive at file scope would pour that
# namespace into the sources after it, so it is compiled alone.
function(vorna_unity_sources target)
  if(NOT VORNA_UNITY_BUILD)
    return()
  endif()
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  # Sorted by folder first, so that each folder's sources are contiguous even where its subfolders'
  # names sort between them ("Lights/" between "Light.cpp" and "RenderManager.cpp").
  set(keyed "")
  foreach(source IN LISTS sources)
    get_filename_component(source_folder "${source}" DIRECTORY)
    list(APPEND keyed "${source_folder}|${source}")
  endforeach()
  list(SORT keyed)
  set(folder "")
  set(run 0)
  set(count 0)
  foreach(entry IN LISTS keyed)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source_folder)
    list(GET entry 1 source)
    file(STRINGS "${source}" directives REGEX "^using namespace ")
    if(directives)
      continue()
    endif()
    if(NOT source_folder STREQUAL folder OR count EQUAL VORNA_UNITY_BATCH)
      if(NOT source_folder STREQUAL folder)
        set(run 0)
      else()
        math(EXPR run "${run} + 1")
      endif()
      set(folder "${source_folder}")
      set(count 0)
    endif()
    file(RELATIVE_PATH group "${CMAKE_SOURCE_DIR}" "${source_folder}")
    string(MAKE_C_IDENTIFIER "${group}_${run}" group)
    set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${group}")
    math(EXPR count "${count} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

function(vorna_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${excluded}$")
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "${target}: ${folder} holds no sources; declare the library once it does")
  endif()
  set_property(GLOBAL APPEND PROPERTY VORNA_LIBRARY_FOLDERS "${target}=${folder}")
  add_library(${target} STATIC ${sources})
  vorna_unity_sources(${target} ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  set(VORNA_ALL_LIBRARIES "${VORNA_ALL_LIBRARIES};${target}" CACHE INTERNAL "")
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
