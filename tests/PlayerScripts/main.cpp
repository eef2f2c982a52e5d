// Game code on the player's own frame: the engine classes and every managed call the player registers
// (the engine's, the preferences', web requests', screen's and job calls, the input manager's, the shell's
// touches, the immediate-mode GUI's, the cameras', the physics', the graphics', the shaders' and the
// meshes'), in the player's order, before the runtime starts.

#include "Classes/Vorna/ShellInternalCalls.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Plugins/PluginInternalCalls.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/IMGUI/IMGUIInternalCalls.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/Meshes/Fonts/FontBindings.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Meshes/Text/TextGeneratorBindings.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Preferences/PlayerPrefsInternalCalls.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/Jobs/JobInternalCalls.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/UIBindings.h"
#include "Runtime/WebRequests/WWWInternalCalls.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Network/NetworkClasses.h"
#include "Scripts/UI/UIAssembly.h"
#include "tests/Scripts/ReplacedCalls.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VornaEngine::RegisterEngineClasses();
    VornaEngine::UI::RegisterUIClasses();
    GameNet::RegisterNetworkClasses();
    InstallPreferencesModule();
    InstallWebRequestsModule();
    InstallScreenModule();
    InstallJobModule();
    InstallInputModule();
    InstallShellModule();
    InstallPluginsModule();
    // The immediate-mode GUI: the frame dispatches GUI events to scripts as the player does.
    InstallIMGUIModule();
    // The canvas calls only: the canvas classes are registered by the suites that use them.
    AddModuleInternalCalls(kUIInternalCalls);
    // The 2D physics calls too: the 2D classes are registered by the suites that use them.
    AddModuleInternalCalls(kPhysics2DInternalCalls);
    // And the cameras' and the 3D physics calls, whose classes the suites register likewise.
    AddModuleInternalCalls(kCameraInternalCalls);
    // The fonts' and the text generator's calls: scripts lay texts out.
    AddModuleInternalCalls(kFontInternalCalls);
    AddModuleInternalCalls(kTextGeneratorInternalCalls);
    AddModuleInternalCalls(kPhysicsInternalCalls);
    // The graphics', shaders' and meshes' calls: widgets read their textures, materials and meshes.
    AddModuleInternalCalls(kGraphicsInternalCalls);
    AddModuleInternalCalls(kShaderInternalCalls);
    AddModuleInternalCalls(kMeshInternalCalls);
    RegisterEngineInternalCalls();
    // Last, in front of the real calls they pass on to: the calls that suites replace for their tests.
    testcalls::RegisterReplacedCalls();
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
