/*
 * Plugs the camera subsystem into the engine. Installing the module only hands over two callbacks;
 * when the module system runs them, one registers the engine classes and installs the frame hooks,
 * and the other adds the managed calls.
 */
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/FlaresAndHalos/Flare.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/Camera/FlaresAndHalos/Halo.h"
#include "Runtime/Camera/Rendering/Projector.h"
#include "Runtime/Camera/Wind/WindZone.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/Settings/GraphicsSettings.h"
#include "Runtime/Camera/LOD/LODGroup.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightProbeGroup.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Camera/Occlusion/OcclusionArea.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Camera/Rendering/CameraFrameSteps.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Settings/SceneSettings.h"
#include "Runtime/Camera/Sky/Skybox.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

void RegisterCameraClasses()
{
    // Registered first; its class hooks create the render manager. The registrations cover the
    // same classes as VORNA_CAMERA_CLASS_LIST, so a new class needs an entry in both places.
    GraphicsSettings::AddToClassRegistry();
    Camera::AddToClassRegistry();
    SceneSettings::AddToClassRegistry();
    OcclusionPortal::AddToClassRegistry();
    OcclusionArea::AddToClassRegistry();
    Light::AddToClassRegistry();
    RenderSettings::AddToClassRegistry();
    LightmapSettings::AddToClassRegistry();
    LightProbeGroup::AddToClassRegistry();
    LightProbes::AddToClassRegistry();
    LODGroup::AddToClassRegistry();
    Skybox::AddToClassRegistry();
    HaloManager::AddToClassRegistry();
    Halo::AddToClassRegistry();
    HaloLayer::AddToClassRegistry();
    Projector::AddToClassRegistry();
    WindZone::AddToClassRegistry();
    Flare::AddToClassRegistry();
    LensFlare::AddToClassRegistry();
    FlareLayer::AddToClassRegistry();
    // The abstract base is registered ahead of GUIText and GUITexture, which derive from it.
    GUIElement::AddToClassRegistry();
    GUILayer::AddToClassRegistry();
    GUIText::AddToClassRegistry();
    GUITexture::AddToClassRegistry();
    InstallCameraFrameRenderer();
    // The player loop reaches these steps through function pointers, so it needs no direct
    // dependency on the camera code. Each installed function tolerates a missing renderer scene or
    // has no need of one itself.
    gPlayerLoopHooks.NotifyInvisibleRenderers.Install(&NotifyInvisibleRenderers);
    gPlayerLoopHooks.UpdateQueuedRenderers.Install(&UpdateQueuedRenderers);
    gPlayerLoopHooks.DestroyIntermediateRenderers.Install(&DestroySceneIntermediateRenderers);
}

namespace
{
// Kept apart from class registration because the module takes the two steps as separate callbacks.
void RegisterCameraManagedCalls()
{
    AddModuleInternalCalls(kCameraInternalCalls);
}
}  // namespace

void InstallCameraModule()
{
    // The order in the braces matters: classes first, then managed calls.
    RegisterModule({&RegisterCameraClasses, &RegisterCameraManagedCalls});
}
