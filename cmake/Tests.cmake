# One GoogleTest executable per library: tests/<folder> mirrors the library's folder and builds
# test_<library>. A folder that brings its own main.cpp (for a runtime that must start before any
# test) links plain gtest; the others link gtest_main. Tests are listed by CTest at test time, so
# building never runs a test program.
include(GoogleTest)

# vorna_test_runs(<target> LABEL <label> [SHARDS <n>])
#
# CTest runs each test program whole, its tests in shuffled order (GoogleTest prints the seed; run the
# program with --gtest_shuffle --gtest_random_seed=<seed> to repeat an order), so that a test depending on
# what another test left behind, or on running first, fails in CI. A long program runs as <n> shards
# (<target>/<index>, GoogleTest's sharding), each a process of its own, so that it does not hold the
# whole run up.
function(vorna_test_runs target)
  cmake_parse_arguments(ARG "" "LABEL;SHARDS" "" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(ARG_SHARDS EQUAL 1)
    add_test(NAME ${target} COMMAND ${target} --gtest_shuffle)
    set_tests_properties(${target} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}/${index} COMMAND ${target} --gtest_shuffle)
    set_tests_properties(${target}/${index} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 900
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# How many shards the long test programs run as (vorna_test_runs), about a minute each in the checking
# build.
set(VORNA_TEST_SHARDS_test_vorna_gfxdevice 4)
set(VORNA_TEST_SHARDS_test_vorna_serialize 2)
set(VORNA_TEST_SHARDS_test_vorna_meshes 2)
set(VORNA_TEST_SHARDS_test_vorna_procedural_kit 2)
# The shell's Metal memory case alone draws ten thousand frames (some 150 s under the sanitizers).
set(VORNA_TEST_SHARDS_test_vorna_shell 3)
# The bundle builder's cases build and play bundles in the player, some 20 minutes in all.
set(VORNA_TEST_SHARDS_test_databuilder 12)

# vorna_test_headers(<target>)
#
# Every test source starts with the test framework's headers, which take a good share of a test batch's
# compile (a third of it at -O0 under the sanitizers): they are compiled once, into the precompiled header
# of vorna_test_headers, which every test program uses. Its program only carries that header and the
# test programs' flags (an executable's, position-independent as they are); it is never run.
set(vorna_test_headers_main "${CMAKE_BINARY_DIR}/generated/test-headers/TestHeadersMain.cpp")
file(CONFIGURE OUTPUT "${vorna_test_headers_main}" CONTENT "int main() { return 0; }\n")
add_executable(vorna_test_headers EXCLUDE_FROM_ALL "${vorna_test_headers_main}")
vorna_lightly_built(vorna_test_headers)
target_link_libraries(vorna_test_headers PRIVATE GTest::gtest GTest::gmock)
target_include_directories(vorna_test_headers PRIVATE "${VORNA_TEST_PATHS_DIR}")
target_precompile_headers(vorna_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)

function(vorna_test_headers target)
  target_precompile_headers(${target} REUSE_FROM vorna_test_headers)
  # g++ takes an expectation under an if without braces for an ambiguous else: the test framework's
  # macros expand to an if-else of their own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-dangling-else)
  endif()
endfunction()

# What a test program uses beyond the libraries it is declared with: VORNA_TEST_LIBRARIES_<target> and
# VORNA_TEST_SOURCES_<target> (test support of other folders, each compiled on its own), so that the
# per-library programs, which the loop below declares, say what they use where they are described.
# The device's tests draw meshes, skinned meshes and text through it.
set(VORNA_TEST_LIBRARIES_test_vorna_gfxdevice vorna_meshes)
# The UI kit plays its interface sounds through the engine's mixer, whose offline output its tests read,
# keeps its sound volume in the player preferences and its clipboard in the immediate-mode GUI's copy buffer.
# Its widgets fit 3D and 2D box colliders.
set(VORNA_TEST_LIBRARIES_test_vorna_scripts_kit vorna_audio vorna_platformdependent vorna_imgui vorna_meshes vorna_camera
    vorna_physics vorna_physics2d vorna_animation)
# The farm game's scripts stand on the kit's scene (the offline mixer, the preferences, the kit's calls),
# reach the network client's test support (its local game server and the game's schema), and the account
# screens verify numbers through the SMS plug-in over its stand-in.
set(VORNA_TEST_LIBRARIES_test_vorna_scripts_game ${VORNA_TEST_LIBRARIES_test_vorna_scripts_kit} vorna_input vorna_plugins)
set(VORNA_TEST_SOURCES_test_vorna_scripts_game "${CMAKE_SOURCE_DIR}/tests/Scripts/Kit/KitTestScene.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Scripts/Network/NetTestSupport.cpp" "${CMAKE_SOURCE_DIR}/tests/Scripts/Network/FarmServerProcess.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Scripts/Network/TypedJson.cpp")

# vorna_test_program(<target> LABEL <label> SOURCES <files>... LIBRARIES <libraries>... [OWN_MAIN])
#
# A GoogleTest program over the given libraries (and those VORNA_TEST_LIBRARIES_<target> adds) and the
# shared test doubles, its tests labelled <label> (so that they can be run alone: ctest -L). OWN_MAIN: its
# sources bring main() (for a runtime that must start before any test).
function(vorna_test_program target)
  cmake_parse_arguments(ARG "OWN_MAIN" "LABEL" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  vorna_batch_sources(${target} ${ARG_SOURCES})
  vorna_lightly_built(${target})
  vorna_test_headers(${target})
  if(ARG_OWN_MAIN)
    set(test_main GTest::gtest GTest::gmock)
  else()
    set(test_main GTest::gtest_main GTest::gmock)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} ${VORNA_TEST_LIBRARIES_${target}} vorna_test_support ${test_main})
  if(VORNA_TEST_SOURCES_${target})
    target_sources(${target} PRIVATE ${VORNA_TEST_SOURCES_${target}})
  endif()
  target_include_directories(${target} PRIVATE "${VORNA_TEST_PATHS_DIR}")
  vorna_test_runs(${target} LABEL ${ARG_LABEL} SHARDS "${VORNA_TEST_SHARDS_${target}}")
endfunction()

get_property(folders GLOBAL PROPERTY VORNA_LIBRARY_FOLDERS)
foreach(entry IN LISTS folders)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 library)
  list(GET pair 1 folder)
  if(library STREQUAL "vorna_test_support")
    continue()
  endif()
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
  if(NOT test_sources)
    continue()
  endif()
  # Tests of a library are the library's own: a nested folder that is itself a library is skipped.
  foreach(other IN LISTS folders)
    string(REPLACE "=" ";" other_pair "${other}")
    list(GET other_pair 1 other_folder)
    if(NOT other_folder STREQUAL folder AND other_folder MATCHES "^${folder}/")
      list(FILTER test_sources EXCLUDE REGEX "/tests/${other_folder}/")
    endif()
  endforeach()
  # The memory manager's tests are a program of their own (below): a sanitized build replaces the
  # allocator they test by the system heap, and test.sh runs them in the normal build alone.
  if(library STREQUAL "vorna_core")
    list(FILTER test_sources EXCLUDE REGEX "/tests/Runtime/Core/Memory/")
  endif()
  set(own_main "")
  if(EXISTS "${CMAKE_SOURCE_DIR}/tests/${folder}/main.cpp")
    set(own_main OWN_MAIN)
  endif()
  # A test program links its library and the shared test doubles only, so a test shows when the
  # library needs something it does not declare.
  vorna_test_program(test_${library} LABEL ${library} SOURCES ${test_sources} LIBRARIES ${library} ${own_main})
endforeach()

file(GLOB_RECURSE memory_test_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/Runtime/Core/Memory/*.cpp")
if(memory_test_sources)
  vorna_test_program(test_vorna_core_memory LABEL vorna_core_memory SOURCES ${memory_test_sources}
                     LIBRARIES vorna_core)
endif()

# vorna_cross_library_test(<target> FOLDER <tests folder> LABEL <label> LIBRARIES <libraries>...
#                          [SOURCES <extra files>...] [OWN_MAIN])
#
# A test program for what several libraries do together, which no one library's tests link: the sources
# under tests/<folder>, linked against exactly the libraries named.
function(vorna_cross_library_test target)
  cmake_parse_arguments(ARG "OWN_MAIN" "FOLDER;LABEL" "LIBRARIES;SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${ARG_FOLDER}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(own_main "")
  if(ARG_OWN_MAIN)
    set(own_main OWN_MAIN)
  endif()
  vorna_test_program(${target} LABEL ${ARG_LABEL} SOURCES ${sources} ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES} ${own_main})
endfunction()

# Game code on the player's frame: the managed engine API and the UI library over the shell, the input
# manager, the preference store and the headless host. The UI suites' event recorder serves these tests too,
# and the managed runtime's fresh stacks, on which a test makes objects that a collection must find dead.
vorna_cross_library_test(test_player_scripts FOLDER PlayerScripts LABEL vorna_scripts_engine OWN_MAIN
                         SOURCES "${CMAKE_SOURCE_DIR}/tests/Scripts/UI/UITestRecorder.cpp"
                                 "${CMAKE_SOURCE_DIR}/tests/Platform/Dorvan/FreshStack.cpp"
                         LIBRARIES vorna_shell vorna_plugins vorna_animation vorna_physics vorna_physics2d
                                   vorna_scripts_engine vorna_scripts_network vorna_scripts_ui vorna_webrequests)

# Particles against the 3D physics world: the collision module's raycasts on real colliders.
vorna_cross_library_test(test_particle_physics FOLDER ParticlePhysics LABEL vorna_particles
                         LIBRARIES vorna_particles vorna_physics)

# A cloth drawn on the OpenGL ES device: the physics world, the camera and the device.
vorna_cross_library_test(test_cloth_gl FOLDER ClothGL LABEL vorna_physics LIBRARIES vorna_physics vorna_camera vorna_gfxdevice)

# The procedural-texture kit's compressed outputs read back through the engine's own decoder.
vorna_cross_library_test(test_procedural_decode FOLDER ProceduralDecode LABEL vorna_procedural_kit
                         LIBRARIES vorna_procedural_kit vorna_graphics)

# The scan that lays out the batches (cmake/batch_runs.py) and its layouts.
add_test(NAME batch_runs_tests COMMAND ${Python3_EXECUTABLE} cmake/batch_runs_test.py
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})

# The local game server is Python (standard library only); its unittest suite runs under CTest too, in
# a shuffled order like the test programs (the seed printed; --seed <seed> repeats an order).
if(EXISTS "${CMAKE_SOURCE_DIR}/tools/farmserver/tests")
  add_test(NAME farmserver_tests
           COMMAND ${Python3_EXECUTABLE} -m tools.farmserver.tests.shuffled
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(farmserver_tests PROPERTIES TIMEOUT 300)
endif()

# The layer check's include rules (cmake/check_layers.py), on a small tree each case makes.
add_test(NAME check_layers_tests COMMAND ${Python3_EXECUTABLE} -m unittest discover -s tests/cmake
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
