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
# unit: names at namespace scope in a .cpp (anonymous namespaces and statics included) must be unique
# within its folder. A source with a using-directive at file scope would pour that namespace into the
# sources after it, so it is compiled alone.
function(vorna_batch_sources target)
  if(NOT VORNA_BATCH_BUILD)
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
  set(batched "")
  set(batch_files "")
  set(batch_dir "${CMAKE_BINARY_DIR}/batches/${target}")
  foreach(entry IN LISTS keyed)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source_folder)
    list(GET entry 1 source)
    file(STRINGS "${source}" directives REGEX "^using namespace ")
    if(directives)
      continue()
    endif()
    if(NOT source_folder STREQUAL folder OR count EQUAL VORNA_BATCH_SIZE)
      if(NOT source_folder STREQUAL folder)
        set(run 0)
      else()
        math(EXPR run "${run} + 1")
      endif()
      set(folder "${source_folder}")
      set(count 0)
    endif()
    file(RELATIVE_PATH relative_folder "${CMAKE_SOURCE_DIR}" "${source_folder}")
    string(MAKE_C_IDENTIFIER "${relative_folder}_${run}" batch)
    file(RELATIVE_PATH relative_source "${CMAKE_SOURCE_DIR}" "${source}")
    string(APPEND batch_text_${batch} "#include \"${relative_source}\"\n")
    list(APPEND batch_files "${batch}")
    list(APPEND batched "${source}")
    math(EXPR count "${count} + 1")
  endforeach()
  list(REMOVE_DUPLICATES batch_files)
  set(generated "")
  foreach(batch IN LISTS batch_files)
    # Rewritten only when its list changes, so that configuring again rebuilds nothing.
    set(path "${batch_dir}/${batch}.cpp")
    set(old "")
    if(EXISTS "${path}")
      file(READ "${path}" old)
    endif()
    if(NOT old STREQUAL batch_text_${batch})
      file(WRITE "${path}" "${batch_text_${batch}}")
    endif()
    list(APPEND generated "${path}")
  endforeach()
  get_target_property(target_sources ${target} SOURCES)
  list(REMOVE_ITEM target_sources ${batched})
  set_property(TARGET ${target} PROPERTY SOURCES ${target_sources} ${generated})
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
