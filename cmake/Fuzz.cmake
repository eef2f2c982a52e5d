# The fuzz targets under tests/fuzz (configured with VORNA_FUZZ and clang): fuzz_<name> links libFuzzer's
# main; fuzz_seeds writes every target's seed corpus with the engine's own writers. The target
# fuzz_targets builds them all; tools/fuzz.sh builds and runs them. Configured with VORNA_FUZZ alone,
# only these and the libraries they link are built.
if(VORNA_FUZZ_ONLY)
  foreach(library IN LISTS VORNA_ALL_LIBRARIES)
    if(library)
      set_target_properties(${library} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
endif()

# vorna_fuzz_program(<target> SOURCES <files>... LIBRARIES <libraries>...)
function(vorna_fuzz_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
  add_executable(${target} ${ARG_SOURCES})
  # The program's own sources only feed the code they fuzz, which the libraries hold (-O1): they compile as
  # tests do. Their coverage is followed too: some bring code they fuzz with them.
  vorna_lightly_built(${target})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  target_link_libraries(${target} PRIVATE GTest::gtest)
  target_include_directories(${target} PRIVATE "${VORNA_TEST_PATHS_DIR}")
endfunction()

set(serialized_file_support tests/Runtime/Serialize/TransferTestClasses.cpp)
set(web_archive_support tests/Runtime/Serialize/WebArchive/WebArchiveTestSupport.cpp)

vorna_fuzz_program(fuzz_serialized_file
    SOURCES tests/fuzz/SerializedFileFuzzer.cpp ${serialized_file_support} LIBRARIES vorna_serialize vorna_test_support)
vorna_fuzz_program(fuzz_web_archive_file_stream
    SOURCES tests/fuzz/WebArchiveFileStreamFuzzer.cpp LIBRARIES vorna_serialize)
vorna_fuzz_program(fuzz_web_archive_stream
    SOURCES tests/fuzz/WebArchiveStreamFuzzer.cpp LIBRARIES vorna_serialize)
vorna_fuzz_program(fuzz_wire
    SOURCES tests/fuzz/WireFuzzer.cpp LIBRARIES vorna_scripts_network)
vorna_fuzz_program(fuzz_net_frames
    SOURCES tests/fuzz/NetFramesFuzzer.cpp LIBRARIES vorna_scripts_network)
vorna_fuzz_program(fuzz_network_dispatch
    SOURCES tests/fuzz/NetworkDispatchFuzzer.cpp LIBRARIES vorna_networking)
vorna_fuzz_program(fuzz_host_table
    SOURCES tests/fuzz/HostTableFuzzer.cpp LIBRARIES vorna_networking)
vorna_fuzz_program(fuzz_nav_mesh_set
    SOURCES tests/fuzz/NavMeshSetFuzzer.cpp LIBRARIES vorna_navigation)
vorna_fuzz_program(fuzz_nav_mesh_asset
    SOURCES tests/fuzz/NavMeshAssetFuzzer.cpp LIBRARIES vorna_navigation)
vorna_fuzz_program(fuzz_animation_clip
    SOURCES tests/fuzz/AnimationClipFuzzer.cpp LIBRARIES vorna_animation)
vorna_fuzz_program(fuzz_animator_asset
    SOURCES tests/fuzz/AnimatorAssetFuzzer.cpp LIBRARIES vorna_animation)
vorna_fuzz_program(fuzz_player_settings
    SOURCES tests/fuzz/PlayerSettingsFuzzer.cpp LIBRARIES vorna_player)
vorna_fuzz_program(fuzz_asset_bundle
    SOURCES tests/fuzz/AssetBundleFuzzer.cpp LIBRARIES vorna_player)
vorna_fuzz_program(fuzz_texture
    SOURCES tests/fuzz/TextureFuzzer.cpp LIBRARIES vorna_graphics)
vorna_fuzz_program(fuzz_prismel
    SOURCES tests/fuzz/PrismelFuzzer.cpp LIBRARIES vorna_shaders)
vorna_fuzz_program(fuzz_audio_clip
    SOURCES tests/fuzz/AudioClipFuzzer.cpp LIBRARIES vorna_platform_audio)
vorna_fuzz_program(fuzz_movie_reader
    SOURCES tests/fuzz/MovieReaderFuzzer.cpp LIBRARIES vorna_platform_media)
vorna_fuzz_program(fuzz_audio_effects
    SOURCES tests/fuzz/AudioEffectsFuzzer.cpp LIBRARIES vorna_audio)
vorna_fuzz_program(fuzz_mesh
    SOURCES tests/fuzz/MeshFuzzer.cpp LIBRARIES vorna_meshes)
vorna_fuzz_program(fuzz_font
    SOURCES tests/fuzz/FontFuzzer.cpp LIBRARIES vorna_meshes)
vorna_fuzz_program(fuzz_text_layout
    SOURCES tests/fuzz/TextLayoutFuzzer.cpp LIBRARIES vorna_meshes)
vorna_fuzz_program(fuzz_particle_system
    SOURCES tests/fuzz/ParticleSystemFuzzer.cpp LIBRARIES vorna_particles)
vorna_fuzz_program(fuzz_legacy_particles
    SOURCES tests/fuzz/LegacyParticleFuzzer.cpp LIBRARIES vorna_particles)
vorna_fuzz_program(fuzz_glsl_sections
    SOURCES tests/fuzz/GlslSectionsFuzzer.cpp LIBRARIES vorna_gfxdevice)
vorna_fuzz_program(fuzz_metal_shader
    SOURCES tests/fuzz/MetalShaderFuzzer.cpp LIBRARIES vorna_metal)
vorna_fuzz_program(fuzz_png_image
    SOURCES tests/fuzz/PngImageFuzzer.cpp LIBRARIES vorna_graphics)
vorna_fuzz_program(fuzz_jpeg_image
    SOURCES tests/fuzz/JpegImageFuzzer.cpp LIBRARIES vorna_graphics)
vorna_fuzz_program(fuzz_occlusion_data
    SOURCES tests/fuzz/OcclusionDataFuzzer.cpp LIBRARIES vorna_occlusion)
vorna_fuzz_program(fuzz_cooked_mesh
    SOURCES tests/fuzz/CookedMeshFuzzer.cpp LIBRARIES vorna_platform_physics)
vorna_fuzz_program(fuzz_physics2d
    SOURCES tests/fuzz/Physics2DFuzzer.cpp LIBRARIES vorna_physics2d)
vorna_fuzz_program(fuzz_serialized_event
    SOURCES tests/fuzz/SerializedEventFuzzer.cpp LIBRARIES vorna_scripts_engine vorna_test_support)
vorna_fuzz_program(fuzz_ui_components
    SOURCES tests/fuzz/UIComponentsFuzzer.cpp LIBRARIES vorna_scripts_ui vorna_ui vorna_imgui vorna_platformdependent vorna_test_support)
vorna_fuzz_program(fuzz_canvas
    SOURCES tests/fuzz/CanvasFuzzer.cpp LIBRARIES vorna_ui)
vorna_fuzz_program(fuzz_gui_elements
    SOURCES tests/fuzz/GUIElementsFuzzer.cpp LIBRARIES vorna_camera)
vorna_fuzz_program(fuzz_gui_style
    SOURCES tests/fuzz/GUIStyleFuzzer.cpp LIBRARIES vorna_imgui)
vorna_fuzz_program(fuzz_physics2d_shapes
    SOURCES tests/fuzz/Physics2DShapesFuzzer.cpp LIBRARIES vorna_physics2d)
vorna_fuzz_program(fuzz_camera_effects
    SOURCES tests/fuzz/CameraEffectsFuzzer.cpp LIBRARIES vorna_camera vorna_particles vorna_test_support)
vorna_fuzz_program(fuzz_light_probes
    SOURCES tests/fuzz/LightProbesFuzzer.cpp LIBRARIES vorna_camera)
vorna_fuzz_program(fuzz_terrain_data
    SOURCES tests/fuzz/TerrainDataFuzzer.cpp LIBRARIES vorna_terrain)
vorna_fuzz_program(fuzz_cache_info
    SOURCES tests/fuzz/CacheInfoFuzzer.cpp LIBRARIES vorna_platformdependent)
vorna_fuzz_program(fuzz_json_codec
    SOURCES tests/fuzz/JsonCodecFuzzer.cpp LIBRARIES vorna_scripts_network)
vorna_fuzz_program(fuzz_json_stream_codec
    SOURCES tests/fuzz/JsonStreamCodecFuzzer.cpp LIBRARIES vorna_scripts_network)
vorna_fuzz_program(fuzz_physics_joints
    SOURCES tests/fuzz/PhysicsJointsFuzzer.cpp LIBRARIES vorna_physics)
vorna_fuzz_program(fuzz_procedural_package
    SOURCES tests/fuzz/ProceduralPackageFuzzer.cpp LIBRARIES vorna_procedural_kit)
vorna_fuzz_program(fuzz_procedural_cache
    SOURCES tests/fuzz/ProceduralCacheFuzzer.cpp LIBRARIES vorna_procedural)
vorna_fuzz_program(fuzz_kit_text
    SOURCES tests/fuzz/KitTextFuzzer.cpp tests/Scripts/Kit/BlockFont.cpp LIBRARIES vorna_scripts_kit vorna_test_support)
vorna_fuzz_program(fuzz_game_config
    SOURCES tests/fuzz/GameConfigFuzzer.cpp LIBRARIES vorna_scripts_game)
vorna_fuzz_program(fuzz_farm_field
    SOURCES tests/fuzz/FarmFieldFuzzer.cpp LIBRARIES vorna_scripts_game)
vorna_fuzz_program(fuzz_xml_reader
    SOURCES tests/fuzz/XmlReaderFuzzer.cpp LIBRARIES vorna_scripts_game)
vorna_fuzz_program(fuzz_hub_screens
    SOURCES tests/fuzz/HubScreensFuzzer.cpp LIBRARIES vorna_scripts_game vorna_test_support)
vorna_fuzz_program(fuzz_kit_localization
    SOURCES tests/fuzz/LocalizationFuzzer.cpp LIBRARIES vorna_scripts_kit vorna_test_support)
# The tools' own sources: from the library of each tool's parts where the tools are built (cmake/Programs.cmake),
# else compiled into the fuzz program.
function(vorna_fuzz_tool_sources target tool)
  if(TARGET ${tool}_parts)
    target_link_libraries(${target} PRIVATE ${tool}_parts)
  else()
    list(TRANSFORM ARGN PREPEND "${CMAKE_SOURCE_DIR}/tools/${tool}/")
    target_sources(${target} PRIVATE ${ARGN})
  endif()
endfunction()
vorna_fuzz_program(fuzz_metal_programs SOURCES tests/fuzz/MetalProgramsFuzzer.cpp)
vorna_fuzz_tool_sources(fuzz_metal_programs databuilder MetalPrograms.cpp)
# The targets' names without the prefix, one a line, for tools/fuzz.sh; fuzz_seeds writes a seed folder
# under each name.
set(fuzz_names serialized_file web_archive_file_stream web_archive_stream wire net_frames nav_mesh_set nav_mesh_asset animation_clip
    animator_asset player_settings asset_bundle prismel audio_clip movie_reader audio_effects mesh particle_system texture glsl_sections metal_shader png_image
    jpeg_image occlusion_data cooked_mesh physics2d physics2d_shapes font serialized_event
    canvas cache_info text_layout gui_elements camera_effects legacy_particles terrain_data json_codec
    json_stream_codec procedural_package procedural_cache network_dispatch host_table gui_style light_probes physics_joints ui_components
    kit_text
    game_config)
list(APPEND fuzz_names kit_localization)
list(APPEND fuzz_names farm_field)
list(APPEND fuzz_names xml_reader)
list(APPEND fuzz_names hub_screens)
list(APPEND fuzz_names metal_programs)
string(REPLACE ";" "\n" fuzz_list "${fuzz_names}")
file(WRITE "${CMAKE_BINARY_DIR}/fuzz-targets.txt" "${fuzz_list}\n")
foreach(name IN LISTS fuzz_names)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  list(APPEND fuzz_programs fuzz_${name})
endforeach()

vorna_fuzz_program(fuzz_seeds
    SOURCES tests/fuzz/MakeFuzzSeeds.cpp ${serialized_file_support} ${web_archive_support}
    LIBRARIES vorna_gfxdevice vorna_scripts_network vorna_animation vorna_terrain vorna_navigation vorna_networking vorna_platform_audio vorna_platform_media vorna_audio vorna_meshes vorna_particles vorna_camera vorna_occlusion
              vorna_procedural vorna_procedural_kit vorna_platform_physics vorna_physics vorna_physics2d vorna_ui vorna_scripts_ui vorna_imgui vorna_platformdependent vorna_test_support)
# The XML reader's seeds are the content generator's record sample.
vorna_fuzz_tool_sources(fuzz_seeds gamecontent GameContent.cpp)

add_custom_target(fuzz_targets DEPENDS ${fuzz_programs} fuzz_seeds)
