// The runtime starts on the main thread before any test, with the engine's, the UI kit's and the game's
// classes and the managed calls the game meets (the engine, audio, preferences, screen, web requests,
// input, the animator and the kit's), registered first, as the player does.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Animation/animator/AnimatorInternalCalls.h"
#include "Runtime/Animation/legacy/AnimationBindings.h"
#include "Runtime/Audio/AudioSourceBindings.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/IMGUI/GUIContentBindings.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/IMGUIInternalCalls.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Meshes/Fonts/FontBindings.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Preferences/PlayerPrefsInternalCalls.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Game/GameAssembly.h"
#include "Runtime/WebRequests/WWWInternalCalls.h"
#include "Plugins/PluginInternalCalls.h"
#include "Runtime/Preferences/CredentialStoreInternalCalls.h"
#include "Runtime/Scripting/Jobs/JobInternalCalls.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VornaEngine::RegisterEngineClasses();
    Kiru::RegisterKitClasses();
    FarmGame::RegisterGameClasses();
    RegisterEngineInternalCalls();
    // The suites play interface sounds through the real audio classes and keep preferences in the
    // host's store; the screen answers what a screen manager reports.
    RegisterInternalCalls(kAudioInternalCalls);
    RegisterInternalCalls(kPlayerPrefsInternalCalls);
    RegisterInternalCalls(kScreenSystemInternalCalls);
    // Draw calls build their meshes through the engine's mesh calls.
    RegisterInternalCalls(kMeshInternalCalls);
    // Labels lay text out in the engine's dynamic fonts.
    RegisterInternalCalls(kFontInternalCalls);
    RegisterInternalCalls(kShaderInternalCalls);
    // Rectangles look up the camera that renders their layer.
    RegisterInternalCalls(kCameraInternalCalls);
    // Sprite widgets read their textures' sizes.
    RegisterInternalCalls(kGraphicsInternalCalls);
    // Widgets fit box colliders, 3D and 2D.
    RegisterInternalCalls(kPhysicsInternalCalls);
    RegisterInternalCalls(kPhysics2DInternalCalls);
    // The clipboard goes through the immediate-mode GUI's text-editing state and copy buffer.
    RegisterInternalCalls(kIMGUIInternalCalls);
    RegisterInternalCalls(kGUIStyleInternalCalls);
    RegisterInternalCalls(kGUIContentInternalCalls);
    // Tweens shape their factor with an animation curve; item icons play on an animator.
    RegisterInternalCalls(kAnimationInternalCalls);
    RegisterInternalCalls(kAnimatorInternalCalls);
    // The event camera reads the mouse buttons and position from the input manager.
    RegisterInternalCalls(kInputInternalCalls);
    // The configuration loader fetches its remote text through the engine's web request.
    RegisterInternalCalls(kWWWInternalCalls);
    // The account screens remember credentials in the host's store and verify numbers through the SMS
    // plug-in over its stand-in.
    RegisterInternalCalls(kCredentialStoreInternalCalls);
    RegisterInternalCalls(kPluginInternalCalls);
    // The picked-photo resize spreads its rows over the engine's job scheduler.
    RegisterInternalCalls(kJobInternalCalls);
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
