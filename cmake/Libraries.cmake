# The libraries in build order. A library depends only on those before it; where a lower subsystem
# must call a higher one, it declares an interface that the higher one fills in at start-up.

# The status type, its report sink, the install slots and the bottom of file reading: below everything,
# so that every platform stand-in and the engine share them.
vorna_library(vorna_platform_base Platform/Base)

# The UTF-8/UTF-16 codec, below everything that handles text.
vorna_library(vorna_unicode       Platform/Unicode)

# Platform stand-ins: our own layer in place of the platform interfaces Linux does not have.
vorna_library(vorna_host          Platform/Host       DEPS vorna_platform_base dep::egl dep::gles dep::sdl2 dep::json dep::fontconfig
                                                         dep::secret)
vorna_library(vorna_dorvan        Platform/Dorvan     DEPS vorna_platform_base vorna_unicode dep::gc dep::pugixml dep::zlib dep::crypto dep::icu dep::icu_i18n)
vorna_library(vorna_metal         Platform/Metal      DEPS vorna_platform_base vorna_host dep::egl dep::gles)
vorna_library(vorna_platform_audio   Platform/Audio   DEPS vorna_platform_base vorna_unicode dep::sdl2 dep::sndfile dep::vorbisfile dep::mpg123)
vorna_library(vorna_platform_physics Platform/Physics DEPS vorna_platform_base dep::bullet)
vorna_library(vorna_occlusion     Platform/Occlusion)
vorna_library(vorna_tess          Platform/Tess       DEPS dep::glu)
vorna_library(vorna_social        Platform/Social)
vorna_library(vorna_ads           Platform/Ads        DEPS vorna_host)
vorna_library(vorna_webview       Platform/WebView    DEPS vorna_host dep::curl)
vorna_library(vorna_smsservice    Platform/SmsService DEPS dep::json)
# Our procedural-texture kit: package graphs, their linker and renderer, the PVRTC encoder.
vorna_library(vorna_procedural_kit Platform/Procedural)
vorna_library(vorna_net           Platform/Net        DEPS vorna_platform_base dep::enet)
vorna_library(vorna_platform_media Platform/Media    DEPS vorna_platform_base vorna_metal vorna_host dep::gles
              dep::avformat dep::avcodec dep::avutil dep::swscale)

# The native engine, one library per subsystem folder.
vorna_library(vorna_core          Runtime/Core        DEPS vorna_platform_base vorna_unicode ${CMAKE_DL_LIBS})
vorna_library(vorna_serialize     Runtime/Serialize   DEPS vorna_core vorna_dorvan dep::lzma dep::zlib dep::crypto)
vorna_library(vorna_player        Runtime/Player      DEPS vorna_serialize)
# The platform's small queries: folders, versions, the device's tables, the player settings the shell asks for.
vorna_library(vorna_platformqueries Runtime/PlatformQueries DEPS vorna_player vorna_host dep::crypto)
vorna_library(vorna_scripting     Runtime/Scripting   DEPS vorna_player vorna_dorvan)
# Messages from native code to scripts, delivered once a frame.
vorna_library(vorna_messagequeue  Runtime/MessageQueue DEPS vorna_scripting)
# The player preferences and the credential store, with their managed calls.
vorna_library(vorna_preferences   Runtime/Preferences DEPS vorna_scripting vorna_host)
vorna_library(vorna_graphics      Runtime/Graphics    DEPS vorna_player vorna_scripting vorna_tess dep::png dep::jpeg dep::zlib dep::gles)
# Web requests over libcurl, with their managed calls.
vorna_library(vorna_webrequests   Runtime/WebRequests DEPS vorna_graphics vorna_scripting vorna_platformqueries vorna_host dep::curl)
# The download cache of web archives, under the library folder.
vorna_library(vorna_downloadcache Runtime/DownloadCache DEPS vorna_serialize vorna_platformqueries)
# The platform's screen manager, its screen state and pending platform events, and the screen's managed calls.
vorna_library(vorna_screen        Runtime/Screen      DEPS vorna_graphics vorna_scripting vorna_platformqueries)
vorna_library(vorna_shaders       Runtime/Shaders     DEPS vorna_graphics vorna_scripting)
vorna_library(vorna_meshes        Runtime/Meshes      DEPS vorna_shaders dep::freetype)
vorna_library(vorna_gfxdevice     Runtime/GfxDevice   DEPS vorna_graphics vorna_shaders vorna_metal vorna_host dep::egl dep::gles)
# Materials whose textures the procedural-texture kit generates.
vorna_library(vorna_procedural    Runtime/Procedural  DEPS vorna_shaders vorna_procedural_kit vorna_downloadcache vorna_platformqueries)
vorna_library(vorna_camera        Runtime/Camera      DEPS vorna_meshes vorna_occlusion)
# Input; it tells the screen manager whether the mouse is inside the screen.
vorna_library(vorna_input         Runtime/Input       DEPS vorna_scripting vorna_graphics)
vorna_library(vorna_imgui         Runtime/IMGUI       DEPS vorna_input vorna_camera)
vorna_library(vorna_ui            Runtime/UI          DEPS vorna_camera vorna_scripting)
vorna_library(vorna_particles     Runtime/Particles   DEPS vorna_camera)
vorna_library(vorna_animation     Runtime/Animation   DEPS vorna_meshes)
# Textures fed by moving-picture sources; the audio module drives them (each frame, at level load, at quit).
vorna_library(vorna_video         Runtime/Video       DEPS vorna_graphics)
vorna_library(vorna_audio         Runtime/Audio       DEPS vorna_scripting vorna_webrequests vorna_platform_audio vorna_video)
vorna_library(vorna_physics       Runtime/Physics     DEPS vorna_meshes vorna_platform_physics)
vorna_library(vorna_physics2d     Runtime/Physics2D   DEPS vorna_player vorna_scripting vorna_meshes vorna_tess dep::box2d)
vorna_library(vorna_terrain       Runtime/Terrain     DEPS vorna_camera vorna_physics)
vorna_library(vorna_navigation    Runtime/Navigation  DEPS vorna_player vorna_meshes)
vorna_library(vorna_networking    Runtime/Networking  DEPS vorna_scripting vorna_physics vorna_net)
# The hardware survey the player sends once at start.
vorna_library(vorna_survey        Runtime/Survey      DEPS vorna_webrequests vorna_screen vorna_platformqueries vorna_graphics)
# The platform's set-up at process start, the exception logger and the system font table.
vorna_library(vorna_platformdependent Runtime/PlatformDependent DEPS vorna_webrequests vorna_downloadcache vorna_preferences
              vorna_screen vorna_platformqueries vorna_meshes vorna_host)

# The application shell.
vorna_library(vorna_shell         Classes             DEPS vorna_platformqueries vorna_messagequeue vorna_preferences vorna_screen vorna_social vorna_input vorna_imgui vorna_ui vorna_gfxdevice vorna_host vorna_metal vorna_platform_media vorna_video vorna_ads vorna_webview)
# The native toolkit plug-in and the SMS-verification plug-in, over the shell and the host's stand-ins.
vorna_library(vorna_plugins       Plugins             DEPS vorna_shell vorna_smsservice dep::json)

# The managed layer, C++ written against the Dorvan runtime.
# Its managed stubs reach the engine's internal calls through the runtime's call table, which the
# scripting library fills in when the runtime starts.
vorna_library(vorna_scripts_engine  Scripts/Engine    DEPS vorna_dorvan RUNTIME_DEPS vorna_scripting)
vorna_library(vorna_scripts_network Scripts/Network   DEPS vorna_scripts_engine vorna_scripts_ui)
# The SMS-verification service's application key and secret: placeholders unless the build sets them.
set(VORNA_SMS_APP_KEY "sms-app-key" CACHE STRING "The SMS-verification service's application key")
set(VORNA_SMS_APP_SECRET "sms-app-secret" CACHE STRING "The SMS-verification service's application secret")
target_compile_definitions(vorna_scripts_network PRIVATE VORNA_SMS_APP_KEY="${VORNA_SMS_APP_KEY}"
                           VORNA_SMS_APP_SECRET="${VORNA_SMS_APP_SECRET}")
# The engine's UI library.
vorna_library(vorna_scripts_ui    Scripts/UI        DEPS vorna_scripts_engine)
# The UI kit's script assembly.
vorna_library(vorna_scripts_kit   Scripts/Kit       DEPS vorna_scripts_engine)
# The farm game's script assembly, over the kit and the network client.
vorna_library(vorna_scripts_game  Scripts/Game      DEPS vorna_scripts_engine vorna_scripts_kit vorna_scripts_network)
# The sample bundle's own script assembly.
vorna_library(vorna_scripts_sample  Scripts/Sample    DEPS vorna_scripts_engine vorna_scripts_ui vorna_scripts_kit)

# Shared test doubles, linked into every test executable.
vorna_library(vorna_test_support  tests/support       DEPS GTest::gtest GTest::gmock)
vorna_lightly_built(vorna_test_support)

# The audio and physics stand-ins and the engine's audio drop no status: ignoring one fails the build.
foreach(library vorna_platform_base vorna_platform_audio vorna_platform_physics vorna_audio)
  target_compile_options(${library} PRIVATE -Werror=unused-result)
endforeach()

# The managed layer calls the engine's internal calls through the pointer types of its own declarations
# (a managed GameObject where the engine's side takes any managed object): the same calling convention,
# but not the same function type, which clang's function sanitizer stops at. (Tests call them the same
# way: see vorna_lightly_built.)
if((VORNA_SANITIZE OR VORNA_FUZZ) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  foreach(library vorna_scripts_engine vorna_scripts_network vorna_scripts_ui vorna_scripts_kit vorna_scripts_game
                  vorna_scripts_sample)
    target_compile_options(${library} PRIVATE -fno-sanitize=function)
  endforeach()
endif()
