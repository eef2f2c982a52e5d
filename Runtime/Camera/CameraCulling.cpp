/*
 * Culls the scene for one camera. The camera's state is first copied into a parameter block of
 * clip planes, per-layer far planes and projection values; terrains, shadow data and the scene
 * culling then work from that block and fill the results. The pre-cull message goes out before the
 * copy, and a per-camera flag rejects nested culling while the work runs.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <cmath>
#include <memory>

void CalculateCullingParameters(Camera& camera, SceneCullingParameters& parameters)
{
    parameters.worldToClip = camera.GetWorldToClipMatrix();
    ExtractClipPlanes(parameters.worldToClip, parameters.planes);
    parameters.planeCount = 6;
    parameters.position = camera.GetPosition();
    // With an implicit view matrix, the near and far planes are rebuilt from the camera's position
    // and direction, replacing those extracted from the matrix.
    if (camera.IsImplicitWorldToCamera())
    {
        // The camera looks down its view space's negative z: its third axis points backwards.
        Vector3f forward = camera.GetCameraToWorldMatrix().GetAxisZ() * -1.0f;
        const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
        // A nearly zero axis becomes the zero vector, which avoids dividing by almost nothing.
        forward = length > 1e-5f ? forward * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f& p = parameters.position;
        const float along = forward.x * p.x + forward.y * p.y + forward.z * p.z;
        // A point is inside where the plane equation is not negative. For a camera at z = 10
        // looking along +z with near 0.3 and far 1000, plane 4 is (0, 0, 1, -10.3) and plane 5 is
        // (0, 0, -1, 1010), which keeps z from 10.3 to 1010.
        parameters.planes[4] = CullPlane{forward.x, forward.y, forward.z, -(along + camera.GetNear())};
        parameters.planes[5] = CullPlane{-forward.x, -forward.y, -forward.z, along + camera.GetFar()};
    }
    const float* distances = camera.GetLayerCullDistances();
    for (int layer = 0; layer < 32; ++layer)
    {
        CullPlane plane = parameters.planes[5];
        const float distance = distances[layer];
        // Zero means the layer has no distance of its own. Otherwise the far plane is shifted: in
        // the example above, a distance of 100 changes d from 1010 to 110, so the layer ends at z
        // = 110.
        parameters.layerUsesFar[layer] = distance == 0.0f || distance == camera.GetFar();
        if (!parameters.layerUsesFar[layer])
            plane.d += distance - camera.GetFar();
        parameters.layerFarPlanes[layer] = plane;
    }
    parameters.fieldOfView = camera.GetFieldOfView();
    parameters.orthographicSize = camera.GetOrthographicSize();
    parameters.orthographic = camera.GetOrthographic();
    parameters.nearPlane = camera.GetNear();
    parameters.farPlane = camera.GetFar();
    parameters.pixelHeight = camera.GetPixelRect().height;
    parameters.cullingMask = camera.GetCullingMask();
    parameters.cameraIntermediates = &camera.GetIntermediateRenderers();
    parameters.useOcclusionCulling = camera.GetOcclusionCulling();
}

void Camera::Cull(CullResults& results)
{
    // The parameters live inside the results, so both arguments refer to the same object.
    CullScene(results.parameters, results);
}

void Camera::CullScene(SceneCullingParameters& parameters, CullResults& results)
{
    if (m_IsCulling)
    {
        ReportError("Recursive culling with the same camera is not possible.", __LINE__, GetInstanceID());
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !IsValidToRender())
        return;
    MessageData data;
    gameObject->SendMessage(kPreCull, data);
    // Asked again because an OnPreCull handler may have disabled the camera or deactivated its
    // object. These early returns leave results.valid as it was.
    if (!gameObject->IsActiveInHierarchy() || !GetEnabled())
        return;
    // Set after the last early return, so no return path leaves the camera marked as culling.
    m_IsCulling = true;

    // Taken after "OnPreCull": a handler may have moved the camera.
    CalculateCullingParameters(*this, parameters);
    // Terrains queue their patches on this camera's intermediate list, so they are culled first.
    if (ITerrainManager* terrains = GetITerrainManager())
    {
        GetRenderManager().SetCurrentCameraID(GetInstanceID());
        if (parameters.cullingMask != 0)
            terrains->CullAllTerrains(parameters.cullingMask);
    }
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
        scene->UpdateDirtyBounds();
    PrepareCullingParameters(parameters, GetRenderingPath(), results);

    // The shadow range of this camera, for the light culling and the shadow maps of its loops.
    const QualitySettings* quality = GetQualitySettings();
    // Without quality settings, the default-constructed level supplies the shadow values.
    QualitySetting level;
    if (quality != nullptr)
        level = quality->GetCurrent();
    results.shadowCullData = std::make_shared<ShadowCullData>();
    SetupShadowCullData(MakeShadowCameraView(*this), level.shadowDistance, level.shadowProjection, &parameters,
                        *results.shadowCullData);
    // With the scene's occlusion data in use, the shadow casters of directional lights are occlusion-culled too.
    if (results.occlusionCullingUsed)
        results.shadowCullData->occlusionQuery = scene->GetOcclusionQuery();

    CullSceneCore(parameters, results);
    results.valid = true;
    m_IsCulling = false;
}
