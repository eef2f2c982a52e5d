/*
 * Offers the per-frame rendering steps as plain functions, which suits them to being installed as
 * hooks. Those that need the scene or render manager do nothing without it.
 */
#include "Runtime/Camera/CameraFrameSteps.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Meshes/Renderer.h"

void UpdateQueuedRenderers()
{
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
    // Off-screen cameras go first, so their targets are drawn before the on-screen cameras run.
    manager->RenderOffscreenCameras();
    manager->RenderCameras();
}

void DestroySceneIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ClearIntermediateRenderers();
}
