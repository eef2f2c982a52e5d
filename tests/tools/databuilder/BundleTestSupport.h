#pragma once

// Reading bundles that the builder made: the classes it writes with, and stand-ins for the managers of
// the subsystems it does not write yet.

#include "VornaTestPaths.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Scripting/ScriptingClasses.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

// The scene object "Sun" of the shadow scenes: a white directional light casting hard shadows, turned
// by atan(0.5) about the vertical, so that its shadows fall slanted.
inline nlohmann::json ShadowingSunObject()
{
    const double half = 0.5 * std::atan(0.5);
    return {{"name", "Sun"},
            {"components",
             {{{"class", "Transform"},
               {"fields", {{"m_LocalRotation", {{"x", 0}, {"y", std::sin(half)}, {"z", 0}, {"w", std::cos(half)}}}}}},
              {{"class", "Light"},
               {"fields", {{"m_Type", 1}, {"m_Color", {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}},
                           {"m_Shadows", {{"m_Type", 1}}}}}}}}};
}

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
        // Terrain data bakes its base map, a registered texture, when it loads.
        RegisterTextureClasses();
    }

    void OpenBundle(const std::string& bundle) { OpenDataFolder(bundle + "/Data"); }
};
