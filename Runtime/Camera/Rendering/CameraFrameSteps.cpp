/*
 * Carries out camera-related steps of a frame by passing each on to the renderers, the renderer
 * scene or the render manager. The scene and the manager are looked up at every call, and a step
 * whose object does not exist does nothing.
 */
#include "Runtime/Camera/Rendering/CameraFrameSteps.h"

#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Meshes/Renderers/Renderer.h"

constinit InstallSlot<ParticleJobsSync> gSyncParticleJobs;

void UpdateQueuedRenderers()
{
    if (ParticleJobsSync* sync = gSyncParticleJobs.Get())
        sync();
    Renderer::UpdateAllSceneBounds();
}

void NotifyInvisibleRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->NotifyBecameInvisible();
}

void RenderAllCameras()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Offscreen cameras go first, so an on-screen camera can sample textures they filled in the
    // same frame.
    manager->RenderOffscreenCameras();
    manager->RenderCameras();
}

void DestroySceneIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ClearIntermediateRenderers();
}
