#pragma once

// The engine classes of this build, registered by every program that reads or writes bundles (the player,
// the bundle builder and their tests), so that what the builder writes is what the player reads: the game
// objects, the player's managers, animation clips, the scripting, audio and physics classes, terrain data, procedural
// materials, textures and sprites, meshes and their renderers, cameras, lights and the render and lightmap settings, the shader classes (shaders, materials, the script mapper), the
// input manager, the canvas UI core, the managed classes of the engine API, of its UI library, of the UI kit and of the sample bundle's script; and the modules' managed calls. The player's
// start-up adds empty managers for the subsystems still to come.
// Header-only: the programs and tests that include it link every library; no library includes it.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/IMGUI/IMGUIInternalCalls.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Player/PlayerModule.h"
#include "Runtime/Procedural/ProceduralModule.h"
#include "Runtime/Scripting/ScriptingClasses.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/UI/UIAssembly.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Sample/SampleAssembly.h"
#include "Scripts/Game/GameAssembly.h"

// The optional modules, in this fixed order, each entering its record (its class and managed-call
// hooks) in the module table; the audio module also installs itself as the engine's audio. The module
// table runs this when it is first used.
inline void RegisterAllModules()
{
    NavigationModule::Register();
    AnimationModule::Register();
    PhysicsModule::Register();
    TerrainModule::Register();
    Physics2DModule::Register();
    AudioModule::Register();
    RegisterUIModule();
}

// Every library once, in this order: each library's Install<X>Module enters its one record (the
// functions that register its engine classes and its managed calls) in the module table and installs
// its hooks; the optional modules follow from RegisterAllModules when the table is first run.
inline void RegisterEngineModules()
{
    SetAllModulesRegistration(&RegisterAllModules);
    InstallPlayerModule();
    InstallScriptingModule();
    InstallNetworkingModule();
    InstallProceduralModule();
    InstallGraphicsModule();
    InstallMeshModule();
    InstallCameraModule();
    InstallParticlesModule();
    InstallShaderModule();
    InstallInputModule();
    // The GUI styles' records and saved values (the built-in skin's fields) and the GUI's managed calls.
    InstallIMGUIModule();
    // The engine API's managed classes, before the runtime starts or the metadata file is written.
    VornaEngine::RegisterEngineClasses();
    // The engine's UI library ("VornaEngine.UI.dll").
    VornaEngine::UI::RegisterUIClasses();
    // The UI kit ("Kiru.dll").
    Kiru::RegisterKitClasses();
    // The sample bundle's script assembly ("VornaSample.dll").
    VornaSample::RegisterSampleClasses();
    // The farm game's assembly ("Assembly-CSharp.dll", with the network client) and its screens.
    FarmGame::RegisterGameAssembly();
}
