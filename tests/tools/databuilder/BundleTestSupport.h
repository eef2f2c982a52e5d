#pragma once

// Reading bundles that the builder made: the classes it writes with, and stand-ins for the managers of
// the subsystems it does not write yet.

#include "VornaTestPaths.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Scripting/ScriptingClasses.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <string>

// The sample bundle the build makes from tools/databuilder/samples/sample.json.
inline const std::string kSampleBundle = VORNA_BINARY_DIR "/bundles/sample";

class BundleTest : public DataFolderTest
{
protected:
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<155, 126>();
        RegisterLevelManagerStandIns<196>();
        RegisterCameraClasses();
        RegisterAnimationClasses();
        RegisterScriptingClasses();
        RegisterAudioClasses();
        RegisterPhysicsClasses();
        RegisterPhysics2DClasses();
        RegisterTerrainClasses();
        RegisterNavigationClasses();
        RegisterNetworkingClasses();
        InputManager::AddToClassRegistry();
        RegisterShaderClasses();
    }

    void OpenBundle(const std::string& bundle) { OpenDataFolder(bundle + "/Data"); }
};
