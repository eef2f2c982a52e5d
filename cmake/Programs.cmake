# The player, the tools and the benchmarks link every library of the engine, the managed layer and
# the platform stand-ins.
set(VORNA_PROGRAM_LIBRARIES ${VORNA_ALL_LIBRARIES})
list(REMOVE_ITEM VORNA_PROGRAM_LIBRARIES vorna_test_support "")

# The game: the program's entry and its list of assemblies and engine modules (Program/).
add_executable(player Program/main.cpp)
target_link_libraries(player PRIVATE ${VORNA_PROGRAM_LIBRARIES})

# tools/<name>/ with C++ sources builds the program <name> (a tool written in Python needs no build).
set(tool_dirs "")
if(VORNA_BUILD_TOOLS)
  file(GLOB tool_dirs LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/tools/*")
endif()
foreach(dir IN LISTS tool_dirs)
  if(NOT IS_DIRECTORY "${dir}")
    continue()
  endif()
  file(GLOB_RECURSE tool_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(tool_sources)
    get_filename_component(tool "${dir}" NAME)
    # What a tool's tests and fuzz targets use of it (every source but its main.cpp) is compiled once, into
    # <tool>_parts, file by file so that a program linking it takes only the objects it calls.
    set(tool_parts ${tool_sources})
    list(FILTER tool_parts EXCLUDE REGEX "/main\\.cpp$")
    list(FILTER tool_sources INCLUDE REGEX "/main\\.cpp$")
    if(tool_parts)
      add_library(${tool}_parts STATIC ${tool_parts})
      target_link_libraries(${tool}_parts PUBLIC ${VORNA_PROGRAM_LIBRARIES})
      if(VORNA_FUZZ)
        target_compile_options(${tool}_parts PRIVATE -fsanitize=fuzzer-no-link)
      endif()
    endif()
    add_executable(${tool} ${tool_sources})
    target_link_libraries(${tool} PRIVATE ${VORNA_PROGRAM_LIBRARIES})
    if(tool_parts)
      target_link_libraries(${tool} PRIVATE ${tool}_parts)
    endif()
  endif()
endforeach()

# The sample bundles (build/bundles/<name>, from tools/databuilder/samples/<name>.json), rebuilt when
# the builder or the description changes; the builder's tests run the built program and read its
# bundles with the engine.
if(TARGET databuilder)
  file(GLOB sample_descriptions CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/databuilder/samples/*.json")
  set(sample_bundles "")
  foreach(description IN LISTS sample_descriptions)
    get_filename_component(sample "${description}" NAME_WE)
    set(bundle "${CMAKE_BINARY_DIR}/bundles/${sample}")
    add_custom_command(OUTPUT "${bundle}/Data/mainData"
                       COMMAND databuilder "${description}" "${bundle}"
                       DEPENDS databuilder "${description}"
                       COMMENT "Building the ${sample} bundle")
    list(APPEND sample_bundles "${bundle}/Data/mainData")
  endforeach()
  add_custom_target(sample_bundles ALL DEPENDS ${sample_bundles})

  # The farm bundle (build/bundles/farm): tools/gamecontent writes the game's content and the bundle's
  # description from the game's table of literals into build/content/farm (with the sample's built-in
  # resources), then the builder builds it.
  if(TARGET gamecontent)
    set(farm_content "${CMAKE_BINARY_DIR}/content/farm")
    set(farm_bundle "${CMAKE_BINARY_DIR}/bundles/farm")
    set(builtins_description "${CMAKE_SOURCE_DIR}/tools/databuilder/samples/sample.json")
    # The bundle carries the network client's protocol schema among its resources.
    set(farm_schema "${CMAKE_SOURCE_DIR}/Scripts/Network/Protocol/farm.schema")
    target_compile_definitions(gamecontent_parts PRIVATE VORNA_GAME_SCHEMA="${farm_schema}")
    add_custom_command(OUTPUT "${farm_content}/farm.json"
                       COMMAND gamecontent "${farm_content}" "${builtins_description}"
                       DEPENDS gamecontent "${builtins_description}"
                       COMMENT "Making the farm game's content")
    add_custom_command(OUTPUT "${farm_bundle}/Data/mainData"
                       COMMAND databuilder "${farm_content}/farm.json" "${farm_bundle}"
                       DEPENDS databuilder "${farm_content}/farm.json" "${farm_schema}"
                       COMMENT "Building the farm bundle")
    add_custom_target(farm_bundle ALL DEPENDS "${farm_bundle}/Data/mainData")
    add_dependencies(sample_bundles farm_bundle)
  endif()

  file(GLOB_RECURSE databuilder_test_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/tools/databuilder/*.cpp")
  if(databuilder_test_sources)
    # The value layout and the translation of shader programs into the Metal form are tested directly too.
    # The farm game is played against a local game server the test starts.
    set(VORNA_TEST_SOURCES_test_databuilder "${CMAKE_SOURCE_DIR}/tests/Scripts/Network/FarmServerProcess.cpp")
    vorna_test_program(test_databuilder LABEL databuilder SOURCES ${databuilder_test_sources}
                       LIBRARIES databuilder_parts vorna_scripting vorna_animation vorna_audio vorna_physics vorna_physics2d
                                 vorna_terrain vorna_navigation vorna_networking vorna_procedural vorna_input vorna_imgui
                                 vorna_meshes vorna_particles vorna_shell vorna_plugins vorna_scripts_engine vorna_scripts_ui vorna_scripts_kit
                                 vorna_scripts_sample vorna_scripts_game)
    add_dependencies(test_databuilder databuilder sample_bundles player)
    # The windowed Metal player's test reads its window back from a virtual X server.
    find_package(X11)
    if(X11_FOUND)
      target_link_libraries(test_databuilder PRIVATE X11::X11)
      target_compile_definitions(test_databuilder PRIVATE VORNA_TEST_X11=1)
    endif()
  endif()

  # The farm game played with the player loop in the test's process: the whole engine, as the player
  # links it, on the farm bundle's description, against a local game server the test starts.
  file(GLOB_RECURSE farm_play_test_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/FarmPlay/*.cpp")
  if(farm_play_test_sources AND TARGET farm_bundle)
    add_executable(test_farm_play ${farm_play_test_sources} "${CMAKE_SOURCE_DIR}/tests/Scripts/Network/FarmServerProcess.cpp")
    vorna_batch_sources(test_farm_play ${farm_play_test_sources})
    vorna_lightly_built(test_farm_play)
    vorna_test_headers(test_farm_play)
    target_link_libraries(test_farm_play PRIVATE ${VORNA_PROGRAM_LIBRARIES} vorna_test_support GTest::gtest_main)
    target_include_directories(test_farm_play PRIVATE "${VORNA_TEST_PATHS_DIR}")
    add_dependencies(test_farm_play databuilder farm_bundle)
    # Each case plays the game on one device through all its screens: its frames, drawn by the GL
    # driver's own threads, keep about two cores busy for minutes on the largest screens, and take
    # about 2 GB under the sanitizers there.
    gtest_discover_tests(test_farm_play DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 900 PROCESSORS 2 LABELS farm_play)
  endif()
endif()

# bench/<name>.cpp builds bench_<name>: Google Benchmark programs, run by hand, never by ctest.
if(VORNA_BUILD_BENCHMARKS)
  file(GLOB_RECURSE bench_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
  foreach(source IN LISTS bench_sources)
    get_filename_component(stem "${source}" NAME_WE)
    add_executable(bench_${stem} ${source})
    vorna_lightly_built(bench_${stem})
    target_link_libraries(bench_${stem} PRIVATE benchmark::benchmark_main ${VORNA_PROGRAM_LIBRARIES})
  endforeach()
  # The UI, UI kit and audio effect benchmarks stand on the scene test fixture.
  foreach(scene_bench bench_ui_events bench_ui_graphics bench_ui_layout bench_audio_effects bench_terrain_quadtree
                      bench_procedural_generation bench_kit_panel bench_kit_text bench_ui_scroll
                      bench_kit_button_startup)
    if(TARGET ${scene_bench})
      target_link_libraries(${scene_bench} PRIVATE vorna_test_support GTest::gtest)
      target_include_directories(${scene_bench} PRIVATE "${VORNA_TEST_PATHS_DIR}")
    endif()
  endforeach()
  # The kit's event camera benchmark stands on the scene test fixture.
  if(TARGET bench_kit_events)
    target_link_libraries(bench_kit_events PRIVATE vorna_test_support GTest::gtest)
    target_include_directories(bench_kit_events PRIVATE "${VORNA_TEST_PATHS_DIR}")
  endif()
  # The kit's layout benchmark stands on the scene test fixture too.
  if(TARGET bench_kit_layout)
    target_link_libraries(bench_kit_layout PRIVATE vorna_test_support GTest::gtest)
    target_include_directories(bench_kit_layout PRIVATE "${VORNA_TEST_PATHS_DIR}")
  endif()
  # The frame benchmarks run the player on bundles: the farm bundle, and those the bundle builder writes
  # for them; stale programs beside them would not read each other's bundles.
  if(TARGET bench_player_frame AND TARGET databuilder)
    add_dependencies(bench_player_frame player databuilder)
  endif()
  if(TARGET bench_metal_farm_frame AND TARGET farm_bundle)
    add_dependencies(bench_metal_farm_frame player farm_bundle)
  endif()
  # The kit's text benchmark prints in the kit tests' block font.
  if(TARGET bench_kit_text)
    target_sources(bench_kit_text PRIVATE "${CMAKE_SOURCE_DIR}/tests/Scripts/Kit/BlockFont.cpp")
  endif()
endif()

# Program/ holds the whole list of the player's modules: the programs and tests include it, no library does.
vorna_add_layer_check(PROGRAM_FOLDERS Program)
