// The runtime starts on the main thread before any test, with the engine's and the UI kit's classes
// and the managed calls of the engine, the audio module, the preferences and the screen registered first, as the player does.

#include "Platform/Dorvan/DorvanApi.h"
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
#include "Runtime/Preferences/CredentialStoreInternalCalls.h"
#include "Runtime/Preferences/PlayerPrefsInternalCalls.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Kit/KitAssembly.h"
#include "tests/Scripts/Kit/KitTestScene.h"
#include "tests/Scripts/ReplacedCalls.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VornaEngine::RegisterEngineClasses();
    Kiru::RegisterKitClasses();
    RegisterEngineInternalCalls();
    // The suites play interface sounds through the real audio classes and keep preferences in the
    // host's store; the screen answers what a screen manager reports.
    RegisterInternalCalls(kAudioInternalCalls);
    RegisterInternalCalls(kPlayerPrefsInternalCalls);
    // Input fields remember passwords in the host's credential store.
    RegisterInternalCalls(kCredentialStoreInternalCalls);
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
    // Tweens shape their factor with an animation curve.
    RegisterInternalCalls(kAnimationInternalCalls);
    // The event camera reads the mouse buttons and position from the input manager.
    RegisterInternalCalls(kInputInternalCalls);
    // Touches are the tests' own for the whole run: an engine call is bound at its first use, and any
    // event camera may poll touches before the suites that script them.
    kittest::RegisterScriptedTouches();
    // Last, in front of the real calls they pass on to: the calls that suites replace for their tests.
    testcalls::RegisterReplacedCalls();
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
