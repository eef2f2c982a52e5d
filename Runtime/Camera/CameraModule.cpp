#include "Runtime/Camera/CameraModule.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbeGroup.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

void RegisterCameraClasses()
{
    GraphicsSettings::AddToClassRegistry();
    Camera::AddToClassRegistry();
    SceneSettings::AddToClassRegistry();
    OcclusionPortal::AddToClassRegistry();
    OcclusionArea::AddToClassRegistry();
    Light::AddToClassRegistry();
    RenderSettings::AddToClassRegistry();
    LightmapSettings::AddToClassRegistry();
    LightProbeGroup::AddToClassRegistry();
    LODGroup::AddToClassRegistry();
    Skybox::AddToClassRegistry();
    InstallCameraFrameRenderer();
}

void InstallCameraModule()
{
    AddModuleClassRegistration(&RegisterCameraClasses);
    AddModuleInternalCalls(kCameraInternalCalls);
}
