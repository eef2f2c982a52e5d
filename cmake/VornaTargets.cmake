# vorna_library(<target> <folder> [DEPS <targets>...] [RUNTIME_DEPS <targets>...])
#
# One static library per folder of the tree. Sources are gathered recursively, so a new file needs no
# CMake edit. A library links exactly the libraries it declares (and what they declare), so a call
# from a lower library into a higher one does not link; cmake/check_layers.py checks this for every
# symbol at build time, and that each library of DEPS is used (its headers included). RUNTIME_DEPS are
# linked the same way but reached only at run time (calls bound by name). A library is declared once
# its folder has sources.
set(VORNA_ALL_LIBRARIES "" CACHE INTERNAL "")

# vorna_batch_sources(<target> <sources>...)
#
# Compiles <target>'s sources in batches: each folder's sources, in name order, are joined in runs of
# VORNA_BATCH_SIZE files, each run one generated source that includes them, so the headers they share
# are parsed once per run instead of once per file. Runs never cross a folder, so a new file changes
# only its own folder's runs (the compiler cache keeps the rest), and files that share a run already
# share a subject. The generated sources include by paths from the checkout's root, so their compiles
# are the same in every checkout and the cache shares them. Sources of one run share one translation
# unit, so cmake/batch_runs.py reads the names each source keeps to itself (its anonymous namespaces,
# statics, file-scope constants, aliases and macros) and keeps two sources that share one out of the
# same run; a source with a using-directive at file scope would pour that namespace into the sources
# after it, so it is compiled alone. The layout is made when the build is configured, for all targets at
# once (after the last is declared); build/batches/<target>/kept-apart.txt says which sources their names
# kept apart.
function(vorna_batch_sources target)
  if(NOT VORNA_BATCH_BUILD)
    return()
  endif()
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  string(REPLACE ";" "\n" source_lines "${sources}")
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/batches/${target}/sources.txt" CONTENT "${source_lines}\n")
  get_property(targets GLOBAL PROPERTY VORNA_BATCHED_TARGETS)
  if(NOT targets)
    # One scan for every target, once all are declared.
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vorna_lay_out_batches)
  endif()
  set_property(GLOBAL APPEND PROPERTY VORNA_BATCHED_TARGETS ${target})
endfunction()

function(vorna_lay_out_batches)
  get_property(targets GLOBAL PROPERTY VORNA_BATCHED_TARGETS)
  set(folders "")
  foreach(target IN LISTS targets)
    list(APPEND folders "${CMAKE_BINARY_DIR}/batches/${target}")
  endforeach()
  execute_process(COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/batch_runs.py"
                          --root "${CMAKE_SOURCE_DIR}" --size "${VORNA_BATCH_SIZE}" ${folders}
                  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake/batch_runs.py could not lay out the batches")
  endif()
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${CMAKE_SOURCE_DIR}/cmake/batch_runs.py")
  foreach(target IN LISTS targets)
    include("${CMAKE_BINARY_DIR}/batches/${target}/layout.cmake")
    if(vorna_batch_generated)
      get_target_property(target_sources ${target} SOURCES)
      list(REMOVE_ITEM target_sources ${vorna_batch_included})
      set_property(TARGET ${target} PROPERTY SOURCES ${target_sources} ${vorna_batch_generated})
    endif()
  endforeach()
endfunction()

# vorna_lightly_built(<target>...)
#
# Test and benchmark code in a checking build: compiled at -O0, which costs a fraction of -O1 under the
# sanitizers. It still runs on the engine's -O1 code, where the time goes. Tests call the engine's
# internal calls as the managed layer does, through the pointer types of their own declarations, which
# clang's function sanitizer would stop at (see cmake/Libraries.cmake).
function(vorna_lightly_built)
  if(VORNA_SANITIZE OR VORNA_FUZZ)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -O0)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE -fno-sanitize=function)
      endif()
    endforeach()
  endif()
endfunction()

function(vorna_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;RUNTIME_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c")
  if(NOT sources)
    message(FATAL_ERROR "${target}: ${folder} holds no sources; declare the library once it does")
  endif()
  set_property(GLOBAL APPEND PROPERTY VORNA_LIBRARY_FOLDERS "${target}=${folder}")
  add_library(${target} STATIC ${sources})
  vorna_batch_sources(${target} ${sources})
  # The fuzzers follow their coverage through every library.
  if(VORNA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_RUNTIME_DEPS} Threads::Threads)
  set_property(TARGET ${target} PROPERTY VORNA_RUNTIME_DEPS ${ARG_RUNTIME_DEPS})
  set(VORNA_ALL_LIBRARIES "${VORNA_ALL_LIBRARIES};${target}" CACHE INTERNAL "")
endfunction()

# vorna_add_layer_check([PROGRAM_FOLDERS <folders>...])
#
# Writes the manifest that cmake/check_layers.py reads (one line per library: the archive, the source
# folder, then the libraries it may call, "runtime:" before one that it reaches only at run time; then a
# line "programs-only" with the PROGRAM_FOLDERS, whose headers no library may include) and checks it
# whenever a library changes.
function(vorna_add_layer_check)
  cmake_parse_arguments(ARG "" "" "PROGRAM_FOLDERS" ${ARGN})
  set(lines "")
  set(archives "")
  get_property(folders GLOBAL PROPERTY VORNA_LIBRARY_FOLDERS)
  foreach(library IN LISTS VORNA_ALL_LIBRARIES)
    if(NOT library)
      continue()
    endif()
    set(folder "")
    foreach(entry IN LISTS folders)
      if(entry MATCHES "^${library}=(.*)$")
        set(folder "${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}")
      endif()
    endforeach()
    get_target_property(declared ${library} LINK_LIBRARIES)
    get_target_property(run_time_only ${library} VORNA_RUNTIME_DEPS)
    set(allowed "")
    foreach(dep IN LISTS declared)
      if(dep MATCHES "^vorna_" AND TARGET ${dep})
        if(dep IN_LIST run_time_only)
          list(APPEND allowed "runtime:${dep}")
        else()
          list(APPEND allowed ${dep})
        endif()
      endif()
    endforeach()
    string(REPLACE ";" " " allowed "${allowed}")
    string(APPEND lines "${library} $<TARGET_FILE:${library}> ${folder} ${allowed}\n")
    list(APPEND archives ${library})
  endforeach()
  if(ARG_PROGRAM_FOLDERS)
    list(TRANSFORM ARG_PROGRAM_FOLDERS PREPEND "${CMAKE_SOURCE_DIR}/")
    string(REPLACE ";" " " program_folders "${ARG_PROGRAM_FOLDERS}")
    string(APPEND lines "programs-only ${program_folders}\n")
  endif()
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
