/*
 * Chooses, for one camera and one light, the renderers that can throw shadows into the camera's
 * shadow range, and computes the range, fade, cascade and sort values that go with that choice.
 * SetupShadowCullData turns a ShadowCameraView into the ShadowCullData that the range, caster,
 * fade and cascade functions read, so it has to run before them. CullShadowCasters then builds
 * planes around the region casters can lie in, fills one index list per renderer list, and narrows
 * those lists by the light's own shape. AssignCastersToCascades reuses the same plane construction
 * for each cascade slice. Planes point inward throughout: a non-negative distance is the kept
 * side.
 */
#include "Runtime/Camera/Lights/ShadowCulling.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Positive on the kept side. The result is a true distance only when (a, b, c) has unit length;
// otherwise it is scaled by that length.
inline float PlaneDistance(const CullPlane& p, const Vector3f& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// Half the box's size measured along the plane normal. It scales with the normal's length just as
// PlaneDistance does, so the sign of their sum is right even for planes that are not normalised.
inline float BoxRadiusAlong(const CullPlane& p, const AABB& box)
{
    return std::abs(p.a) * box.m_Extents.x + std::abs(p.b) * box.m_Extents.y + std::abs(p.c) * box.m_Extents.z;
}

// Whether the box reaches the kept side of every plane.
inline bool ShadowBoxInPlanes(const CullPlane* planes, int count, const AABB& box)
{
    // Each plane is tested alone, so a box outside the region near a corner can still pass; the
    // test may keep too much but does not drop a box that reaches inside. With a count of 0 every
    // box passes.
    for (int i = 0; i < count; ++i)
        if (PlaneDistance(planes[i], box.m_Center) + BoxRadiusAlong(planes[i], box) < 0.0f)
            return false;
    return true;
}

// Compares the squared distance from the centre to the nearest point of the box with the squared
// radius, so no square root is needed. A centre inside the box gives distance 0 and touches.
inline bool SphereTouchesBox(const Vector3f& centre, float radiusSquared, const AABB& box)
{
    float distance = 0.0f;
    const float c[3] = {centre.x, centre.y, centre.z};
    const float m[3] = {box.m_Center.x, box.m_Center.y, box.m_Center.z};
    const float e[3] = {box.m_Extents.x, box.m_Extents.y, box.m_Extents.z};
    for (int i = 0; i < 3; ++i)
    {
        // The gap on one axis, negative while the centre lies within the box's span there. Centre
        // 5, box centre 0 and extent 2 give 3, which adds 9; a centre at 1 gives -1 and adds
        // nothing.
        const float d = std::abs(c[i] - m[i]) - e[i];
        if (d > 0.0f)
            distance += d * d;
    }
    return distance <= radiusSquared;
}

Vector3f ProjectClipPoint(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    // The w row is worked out here because the divide is done below. A w close to zero would blow
    // the point up, so in that case the undivided point is returned.
    const float w = clipToWorld.Get(3, 0) * x + clipToWorld.Get(3, 1) * y + clipToWorld.Get(3, 2) * z +
                    clipToWorld.Get(3, 3);
    const Vector3f p = clipToWorld.MultiplyPoint3(Vector3f(x, y, z));
    return std::abs(w) > 1e-7f ? p / w : p;
}

// Which of the six frustum planes each corner lies on (bit per plane: 0 left, 1 right, 2 bottom, 3 top,
// 4 near, 5 far) for the corner order of GetFrustumCorners.
constexpr uint8_t kCornerPlanes[8] = {
    1 | 4 | 16, 2 | 4 | 16, 2 | 8 | 16, 1 | 8 | 16, 1 | 4 | 32, 2 | 4 | 32, 2 | 8 | 32, 1 | 8 | 32,
};

// The plane through the edge shared by planes a and b that holds the light direction (directional) or
// the light position; the frustum lies on its positive side. False when the normal is too short.
bool MakeSilhouettePlane(const Vector3f corners[8], int a, int b, bool directional, const Vector3f& light,
                         CullPlane& out)
{
    int found[2] = {-1, -1};
    int n = 0;
    // Two neighbouring planes share exactly two corners. Left (0) and bottom (2) give mask 5,
    // which corners 0 and 4 carry, so the edge runs from near to far. Opposite planes such as left
    // and right share none, and the function returns false.
    const uint8_t mask = uint8_t((1 << a) | (1 << b));
    for (int i = 0; i < 8 && n < 2; ++i)
        if ((kCornerPlanes[i] & mask) == mask)
            found[n++] = i;
    if (n < 2)
        return false;
    const Vector3f& p0 = corners[found[0]];
    const Vector3f& p1 = corners[found[1]];
    // A directional light sweeps the edge along its direction; a positional one spans the plane
    // from the edge to the light. The cross product shrinks to nothing when the edge is parallel
    // to that vector or has no length, and no plane can be made then.
    const Vector3f other = directional ? light : light - p0;
    Vector3f normal = Cross(p1 - p0, other);
    const float length = Magnitude(normal);
    if (length < 0.001f)
        return false;
    normal = normal / length;
    out = CullPlane{normal.x, normal.y, normal.z, -Dot(normal, p0)};
    // The sign of the cross product depends on corner order and light side, so the plane is
    // flipped when needed to put the average of the eight corners on its positive side.
    Vector3f centroid(0, 0, 0);
    for (int i = 0; i < 8; ++i)
        centroid = centroid + corners[i];
    centroid = centroid * 0.125f;
    if (PlaneDistance(out, centroid) < 0.0f)
        out = CullPlane{-out.a, -out.b, -out.c, -out.d};
    return true;
}

// The frustum's corners with the far corners pulled in to the depth fraction of the near-to-far range.
void SliceCorners(const Matrix4x4f& clipToWorld, float nearFraction, float farFraction, Vector3f out[8])
{
    Vector3f full[8];
    GetFrustumCorners(clipToWorld, full);
    for (int i = 0; i < 4; ++i)
    {
        // Both fractions are measured from the full frustum's near corners, so the near corners
        // move as well when nearFraction is above 0. The new near corners must not be fed into the
        // far ones.
        const Vector3f span = full[i + 4] - full[i];
        out[i] = full[i] + span * nearFraction;
        out[i + 4] = full[i] + span * farFraction;
    }
}
}

ShadowCameraView MakeShadowCameraView(Camera& camera)
{
    ShadowCameraView view;
    view.camera = &camera;
    view.worldToClip = camera.GetWorldToClipMatrix();
    view.worldToCamera = camera.GetWorldToCameraMatrix();
    view.cameraToWorld = camera.GetCameraToWorldMatrix();
    view.nearFarProjection = camera.CalculateProjectionMatrix(camera.GetNear(), camera.GetFar());
    view.position = camera.GetPosition();
    view.nearPlane = camera.GetNear();
    view.farPlane = camera.GetFar();
    view.fieldOfView = camera.GetFieldOfView();
    const Rectf pixels = camera.GetPixelRect();
    view.pixelWidth = pixels.width;
    view.pixelHeight = pixels.height;
    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, view.layerCullDistances);
    view.cullingMask = camera.GetCullingMask();
    return view;
}

// Clip-space z of -1 is the near plane and 1 the far plane. The corner order has to stay in step
// with kCornerPlanes, which MakeSilhouettePlane uses to find shared edges.
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    static const float kXY[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = ProjectClipPoint(clipToWorld, kXY[i][0], kXY[i][1], -1.0f);
        corners[i + 4] = ProjectClipPoint(clipToWorld, kXY[i][0], kXY[i][1], 1.0f);
    }
}

// The wider the view, the closer the sphere's centre stays to the camera: 60 degrees gives 0.4 *
// 2/3 = 0.267, and 180 degrees or more gives 0.
float GetShadowSphereOffsetFactor(float fieldOfView)
{
    return 0.4f * std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f);
}

// Reads the field of view, camera position, view direction and shadow far distance from data, so
// those must be set first. With the close fit, centre is left untouched.
bool CalculateShadowSphere(const ShadowCullData& data, int shadowProjection, Vector3f& centre, float& radius)
{
    if (shadowProjection == 0)
    {
        radius = 1e15f;
        return false;
    }
    // Offset and radius add up to the shadow far distance, so the sphere ends exactly there along
    // the view direction. At 60 degrees and a shadow far of 150, the centre is 40 ahead and the
    // radius 110.
    const float k = GetShadowSphereOffsetFactor(data.fieldOfView);
    centre = data.cameraPosition + data.viewDirection * (k * data.shadowFar);
    radius = (1.0f - k) * data.shadowFar;
    return true;
}

void SetupShadowCullData(const ShadowCameraView& view, float shadowDistance, int shadowProjection,
                         const SceneCullingParameters* sceneLists, ShadowCullData& out)
{
    // Everything is reset first, so fields this function does not fill, such as the occlusion
    // query and the replacement shader, must be set after the call.
    out = ShadowCullData();
    out.camera = view.camera;
    // The camera looks along its negative z axis, hence the negated scale. A degenerate axis gives
    // a zero direction instead of a division by a tiny length.
    const Vector3f back = view.cameraToWorld.GetAxisZ();
    const float backLength = Magnitude(back);
    out.viewDirection = backLength > 1e-5f ? back * (-1.0f / backLength) : Vector3f(0, 0, 0);
    out.cameraPosition = view.position;
    out.shadowFar = std::min(view.farPlane, shadowDistance);
    out.cameraNear = view.nearPlane;
    out.cameraFar = view.farPlane;
    out.shadowFarRatio = view.farPlane != 0.0f ? out.shadowFar / view.farPlane : 0.0f;
    out.pixelWidth = view.pixelWidth;
    out.pixelHeight = view.pixelHeight;
    out.fieldOfView = view.fieldOfView;
    out.cameraWorldToClip = view.worldToClip;
    out.cameraToWorld = view.cameraToWorld;
    out.worldToCamera = view.worldToCamera;
    out.cameraCullingMask = view.cullingMask;

    // A frustum whose far corners are not on the rays from the eye through its near corners (an oblique
    // or otherwise skewed projection) is replaced by the camera's plain projection for its near and far.
    out.shadowWorldToClip = view.worldToClip;
    Matrix4x4f clipToWorld;
    if (Matrix4x4f::Invert(view.worldToClip, clipToWorld) && view.nearPlane > 0.0f)
    {
        Vector3f corners[8];
        GetFrustumCorners(clipToWorld, corners);
        bool regular = true;
        for (int i = 0; i < 4 && regular; ++i)
        {
            // Scaling a near corner about the eye by far / near lands on the matching far corner
            // in a regular perspective frustum. The comparison uses squared lengths, so 0.01
            // allows a miss of a tenth of the near-to-far edge. A near plane at or below 0 skips
            // the test, as the ratio would be meaningless.
            const Vector3f extrapolated =
                view.position + (corners[i] - view.position) * (view.farPlane / view.nearPlane);
            const float deviation = SqrMagnitude(extrapolated - corners[i + 4]);
            if (deviation > 0.01f * SqrMagnitude(corners[i + 4] - corners[i]))
                regular = false;
        }
        if (!regular)
            MultiplyMatrices4x4(view.nearFarProjection, view.worldToCamera, out.shadowWorldToClip);
    }
    // Inverted only now, since the matrix may just have been replaced; the cascade and caster
    // corners come from this inverse.
    Matrix4x4f::Invert(out.shadowWorldToClip, out.shadowClipToWorld);

    ExtractClipPlanes(out.shadowWorldToClip, out.shadowPlanes);
    const Vector3f& v = out.viewDirection;
    out.farOffset = Dot(v, view.position);
    // Replaces the extracted far plane, so it must follow the extraction. Points up to shadowFar
    // ahead of the camera are kept: with farOffset 10 and shadowFar 50 the term is 60, and a point
    // at 60 along the view direction gives 0.
    out.shadowPlanes[5] = CullPlane{-v.x, -v.y, -v.z, out.farOffset + out.shadowFar};
    std::copy(out.shadowPlanes, out.shadowPlanes + 6, out.cameraPlanes);
    // The camera's set differs from the shadow set only in how far plane 5 reaches.
    out.cameraPlanes[5].d = out.farOffset + out.cameraFar;

    out.useSphere = CalculateShadowSphere(out, shadowProjection, out.sphereCentre, out.sphereRadius);
    out.sphereRadiusSquared = out.sphereRadius * out.sphereRadius;

    std::copy(view.layerCullDistances, view.layerCullDistances + 32, out.layerCullDistances);
    out.sphericalLayerCulling = view.sphericalLayerCulling;
    out.sceneLists = sceneLists;
}

bool IsShadowReceiverInRange(const ShadowCullData& data, const AABB& box)
{
    if (data.useSphere)
    {
        // A centre inside the sphere settles it cheaply; the box test is for boxes whose centre is
        // outside but whose side may reach in.
        if (SqrMagnitude(box.m_Center - data.sphereCentre) < data.sphereRadiusSquared)
            return true;
        return SphereTouchesBox(data.sphereCentre, data.sphereRadiusSquared, box);
    }
    // With the close fit only the depth limit counts here; the frustum's sides are not tested.
    const CullPlane& range = data.shadowPlanes[5];
    return PlaneDistance(range, box.m_Center) + BoxRadiusAlong(range, box) >= 0.0f;
}

// The rules that do not depend on the light's shape: the cast flag, lightmapping, layers and layer
// distances. Region tests are left to the callers.
bool IsShadowCaster(const ShadowCasterContext& context, const SceneNode& node, const AABB& bounds)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || !renderer->GetCastShadows())
        return false;
    if (context.excludeLightmapped && renderer->GetLightmapIndex() != BaseRenderer::kNoLightmap)
        return false;
    // Masking to 0-31 keeps the shift below defined and the distance array in bounds.
    const uint32_t layer = node.layer & 31;
    if ((context.cullingMask & (1u << layer)) == 0)
        return false;
    const ShadowCullData& data = *context.data;
    // A layer distance of 0 means the layer has no limit of its own.
    const float distance = data.layerCullDistances[layer];
    if (distance != 0.0f)
    {
        // The spherical limit measures to the box centre and ignores the extents, so a large box
        // is dropped as soon as its centre is too far.
        if (data.sphericalLayerCulling)
            return SqrMagnitude(bounds.m_Center - data.cameraPosition) <= distance * distance;
        CullPlane plane = data.shadowPlanes[5];
        // Reuses the range plane's normal and swaps shadowFar for the layer's distance; farOffset
        // is stored apart for this. The box extents count here, unlike in the spherical case.
        plane.d = distance + data.farOffset;
        return PlaneDistance(plane, bounds.m_Center) + BoxRadiusAlong(plane, bounds) >= 0.0f;
    }
    return true;
}

void CalculateLightShadowFade(const ShadowCullData& data, float strength, float lightShadowData[4],
                              float fadeCentreAndType[4])
{
    lightShadowData[0] = 1.0f - strength;
    const float radius = data.useSphere ? data.sphereRadius : data.shadowFar;
    const Vector3f centre = data.useSphere ? data.sphereCentre : data.cameraPosition;
    if (radius > 0.0f && data.shadowFar > 0.0f)
    {
        lightShadowData[1] = data.cameraFar / data.shadowFar;
        // The fade covers the last fifth of the shadow distance. With the close fit and shadowFar
        // 100, start is 80, the scale 0.05 and the offset -4, so distance * scale + offset runs
        // from 0 at 80 to 1 at 100.
        const float start = radius - 0.2f * data.shadowFar;
        lightShadowData[2] = 1.0f / (radius - start);
        lightShadowData[3] = -start * lightShadowData[2];
    }
    else
    {
        // With no shadow range, scale 0 and offset 1 give a constant 1 at any finite distance, and
        // the division by shadowFar is avoided.
        lightShadowData[1] = std::numeric_limits<float>::infinity();
        lightShadowData[2] = 0.0f;
        lightShadowData[3] = 1.0f;
    }
    fadeCentreAndType[0] = centre.x;
    fadeCentreAndType[1] = centre.y;
    fadeCentreAndType[2] = centre.z;
    fadeCentreAndType[3] = data.useSphere ? 1.0f : 0.0f;
}

void BuildShadowCasterCullingPlanes(const CullPlane frustum[6], const Vector3f corners[8], int lightKind,
                                    const Vector3f& light, uint32_t excluded, ShadowCasterPlanes& out)
{
    out.count = 0;
    const bool directional = lightKind == kShadowLightDirectional;
    bool facing[6];
    bool valid[6];
    // Stops at the array's ten entries; planes past that are dropped, which only makes the region
    // larger.
    auto add = [&out](const CullPlane& plane) {
        if (out.count < 10)
            out.planes[out.count++] = plane;
    };
    for (int i = 0; i < 6; ++i)
    {
        CullPlane plane = frustum[i];
        const float nl = plane.a * light.x + plane.b * light.y + plane.c * light.z;
        if (directional)
        {
            // The normal points inward, so a negative product means light leaves the frustum
            // through this plane. Objects beyond it cannot shadow the inside, and the plane is
            // kept. For a level camera and light going straight down, the bottom plane stays and
            // the top one goes, so casters overhead still count.
            facing[i] = nl < 0.0f;
            valid[i] = true;
        }
        else
        {
            // Signed distance from the plane to the light. With the light clearly outside, objects
            // between it and the plane can cast inward, so the plane is left out; with the light
            // inside, the plane is kept.
            const float s = nl + plane.d;
            if (s <= -0.01f)
            {
                facing[i] = false;
                valid[i] = true;
            }
            else
            {
                facing[i] = true;
                // Within 0.01 of the plane the side is too uncertain to build silhouette planes
                // from, so valid is false. A light slightly outside moves the plane out to pass
                // through it: s = -0.004 raises d by 0.004.
                valid[i] = s >= 0.01f;
                if (s < 0.0f)
                    plane.d -= s;
            }
        }
        if (facing[i] && (excluded & (1u << i)) == 0)
            add(plane);
    }
    // Left, bottom, right, top: consecutive entries are neighbouring sides that share an edge,
    // which plain 0-3 order would not give.
    static const int kCycle[4] = {0, 2, 1, 3};
    CullPlane silhouette;
    for (int i = 0; i < 4 && out.count < 10; ++i)
    {
        const int a = kCycle[i], b = kCycle[(i + 1) & 3];
        // An edge between a kept and a dropped plane is on the frustum's outline as the light sees
        // it. The plane swept through it closes the gap the dropped plane leaves; edges between
        // two planes of the same kind need none.
        if ((excluded & (1u << a)) != 0 || facing[a] == facing[b] || !valid[a] || !valid[b])
            continue;
        if (MakeSilhouettePlane(corners, a, b, directional, light, silhouette))
            add(silhouette);
    }
    // The near and far planes each share an edge with all four sides, so every such pair is
    // checked for an outline edge.
    for (int cap = 4; cap < 6 && out.count < 10; ++cap)
    {
        if ((excluded & (1u << cap)) != 0)
            continue;
        for (int i = 0; i < 4 && out.count < 10; ++i)
        {
            const int side = kCycle[i];
            if (facing[cap] == facing[side] || !valid[cap] || !valid[side])
                continue;
            if (MakeSilhouettePlane(corners, cap, side, directional, light, silhouette))
                add(silhouette);
        }
    }
}

void AssignCastersToCascades(std::vector<ShadowCasterData>& casters, const ShadowCascadeSphere spheres[4],
                             const float splitDistances[5], int cascadeCount, int shadowProjection,
                             const Matrix4x4f& lightRotation, const Vector3f& lightForward,
                             const ShadowCullData& data)
{
    const bool stable = shadowProjection == 1;
    // With the close fit and one cascade there is nothing to tell apart, and the masks stay as the
    // caller set them.
    if (!stable && cascadeCount <= 1)
        return;
    // One bit per cascade, so four cascades give 15. Each caster starts with every bit set, and
    // the tests below only clear bits.
    const uint32_t all = (1u << cascadeCount) - 1u;
    for (ShadowCasterData& caster : casters)
        caster.cascadeMask = all;
    const Vector3f right = lightRotation.GetAxisX();
    const Vector3f up = lightRotation.GetAxisY();
    if (stable)
    {
        for (ShadowCasterData& caster : casters)
        {
            const float extent = Magnitude(caster.worldBounds.m_Extents);
            for (int c = 0; c < cascadeCount; ++c)
            {
                const Vector3f d = caster.worldBounds.m_Center - spheres[c].centre;
                // Distance is measured across the light direction only: a caster far up the light
                // can still throw its shadow into the sphere. The box counts as a sphere with the
                // length of its extents as radius.
                const float x = Dot(d, right), y = Dot(d, up);
                const float reach = extent + std::sqrt(std::max(spheres[c].radiusSquared, 0.0f));
                if (x * x + y * y > reach * reach)
                    caster.cascadeMask &= ~(1u << c);
            }
        }
    }
    if (cascadeCount > 1)
    {
        const float range = data.cameraFar - data.cameraNear;
        for (int c = 0; c < cascadeCount; ++c)
        {
            CullPlane planes[6];
            std::copy(data.shadowPlanes, data.shadowPlanes + 6, planes);
            // Moves the near plane in to the cascade's start and the far plane to its end. With
            // camera near 1, shadowFar 100 and a slice from 11 to 25, the near term drops by 10
            // and the far term by 75.
            planes[4].d -= splitDistances[c] - data.cameraNear;
            planes[5].d += splitDistances[c + 1] - data.shadowFar;
            Vector3f corners[8];
            // The corners come from the full camera frustum, so the fractions run over camera near
            // to far, not over the shadow distance. Near 1, far 101 and a split at 26 give 0.25.
            const float nearFraction = range > 0.0f ? (splitDistances[c] - data.cameraNear) / range : 0.0f;
            const float farFraction = range > 0.0f ? (splitDistances[c + 1] - data.cameraNear) / range : 0.0f;
            SliceCorners(data.shadowClipToWorld, nearFraction, farFraction, corners);
            ShadowCasterPlanes casterPlanes;
            BuildShadowCasterCullingPlanes(planes, corners, kShadowLightDirectional, lightForward, 0, casterPlanes);
            for (ShadowCasterData& caster : casters)
                if (!ShadowBoxInPlanes(casterPlanes.planes, casterPlanes.count, caster.worldBounds))
                    caster.cascadeMask &= ~(1u << c);
        }
    }
}

void CalculateShadowCasterPlanesForLight(const Light& light, const ShadowCullData& data, ShadowCasterPlanes& planes)
{
    const int type = light.GetType();
    const bool directional = type == kLightDirectional;
    Vector3f corners[8];
    const float range = data.cameraFar - data.cameraNear;
    // The corners must end at the same depth as shadowPlanes[5], or the silhouette planes would
    // not meet the range plane. Near 1, far 1001 and shadowFar 151 give a fraction of 0.15.
    SliceCorners(data.shadowClipToWorld, 0.0f, range > 0.0f ? (data.shadowFar - data.cameraNear) / range : 1.0f,
                 corners);
    BuildShadowCasterCullingPlanes(data.shadowPlanes, corners,
                                   directional ? kShadowLightDirectional
                                               : (type == kLightPoint ? kShadowLightPoint : kShadowLightSpot),
                                   directional ? light.GetWorldDirection() : light.GetWorldPosition(), 0, planes);
}

void CullShadowCasters(const Light& light, const ShadowCullData& data, bool excludeLightmapped,
                       std::vector<int> visible[kCullListCount])
{
    const int type = light.GetType();
    const bool directional = type == kLightDirectional;
    ShadowCasterPlanes planes;
    CalculateShadowCasterPlanesForLight(light, data, planes);

    ShadowCasterContext context;
    context.data = &data;
    context.excludeLightmapped = excludeLightmapped;
    // A layer has to be in both the light's and the camera's mask to cast.
    context.cullingMask = light.GetCullingMask() & data.cameraCullingMask;

    CullPlane spotPlanes[6];
    Matrix4x4f spot;
    if (type == kLightSpot)
    {
        Matrix4x4f projection, mirror, mirrored;
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 1e-4f, light.GetRange());
        // The mirror negates light-space z before the projection. The combined matrix applies
        // world-to-light first, then the mirror, then the projection.
        mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(projection, mirror, mirrored);
        MultiplyMatrices4x4(mirrored, light.GetWorldToLightMatrix(), spot);
        ExtractClipPlanes(spot, spotPlanes);
    }
    if (data.sceneLists == nullptr)
    {
        // Without scene lists the results are emptied, so indices from an earlier call do not
        // linger.
        for (int list = 0; list < kCullListCount; ++list)
            visible[list].clear();
        return;
    }
    // When the occlusion cull returns false, control falls through to the plain plane cull, which
    // clears the lists before filling them.
    if (directional && data.occlusionQuery != nullptr &&
        OcclusionCullShadowCasters(*data.sceneLists, *data.occlusionQuery, planes.planes, planes.count,
                                   light.GetWorldDirection(), visible))
    {
        for (int list = 0; list < kCullListCount; ++list)
        {
            std::vector<int>& kept = visible[list];
            const SceneNode* nodes = data.sceneLists->nodes[list];
            const AABB* bounds = data.sceneLists->bounds[list];
            // The occlusion result still has to pass the caster rules. remove_if keeps the
            // remaining indices in their order.
            kept.erase(std::remove_if(kept.begin(), kept.end(),
                                      [&](int i) { return !IsShadowCaster(context, nodes[i], bounds[i]); }),
                       kept.end());
        }
        return;
    }
    CullShadowCasterLists(planes, context, *data.sceneLists, visible);
    if (type == kLightDirectional)
        return;
    const float rangeSquared = light.GetRange() * light.GetRange();
    for (int list = 0; list < kCullListCount; ++list)
    {
        const AABB* bounds = data.sceneLists->bounds[list];
        std::vector<int>& kept = visible[list];
        size_t out = 0;
        // Compacts the list in place: out never passes the entry being read, so no unread index is
        // overwritten, and the resize afterwards cuts off the tail.
        for (int index : kept)
        {
            const AABB& box = bounds[index];
            if (type == kLightPoint && !SphereTouchesBox(light.GetWorldPosition(), rangeSquared, box))
                continue;
            if (type == kLightSpot)
            {
                if (!ShadowBoxInPlanes(spotPlanes, 6, box))
                    continue;
                // The world box of a rotated renderer is loose: its own bounds meet the spot's planes
                // taken into its local space.
                if (BaseRenderer* renderer = data.sceneLists->nodes[list][index].renderer)
                {
                    const TransformInfo& info = renderer->GetTransformInfo();
                    Matrix4x4f spotFromLocal;
                    // Planes extracted from the spot matrix times the world matrix are already in
                    // the renderer's local space, so the local box can be tested without
                    // transforming it.
                    MultiplyMatrices4x4(spot, info.worldMatrix, spotFromLocal);
                    CullPlane localPlanes[6];
                    ExtractClipPlanes(spotFromLocal, localPlanes);
                    if (!ShadowBoxInPlanes(localPlanes, 6, info.localAABB))
                        continue;
                }
            }
            kept[out++] = index;
        }
        kept.resize(out);
    }
}

// Fills each list with indices into the matching node and bounds arrays, in ascending order. The
// box test against the planes comes first, so most rejected nodes need no further lookups.
void CullShadowCasterLists(const ShadowCasterPlanes& planes, const ShadowCasterContext& context,
                           const SceneCullingParameters& lists, std::vector<int> visible[kCullListCount])
{
    const CullPlane* p = planes.planes;
    const int planeCount = planes.count;
    for (int list = 0; list < kCullListCount; ++list)
    {
        std::vector<int>& kept = visible[list];
        kept.clear();
        const SceneNode* nodes = lists.nodes[list];
        const AABB* bounds = lists.bounds[list];
        const int count = lists.counts[list];
        // Room for the worst case, so the loop does not reallocate.
        kept.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const AABB& box = bounds[i];
            if (!ShadowBoxInPlanes(p, planeCount, box))
                continue;
            const SceneNode& node = nodes[i];
            if (!IsRendererVisible(lists, node, box) || !IsShadowCaster(context, node, box))
                continue;
            kept.push_back(i);
        }
    }
}

// Only the key is compared, and std::sort is not stable, so entries with equal keys may come out
// in any order.
void SortShadowCasterKeys(ShadowCasterKey* keys, size_t count)
{
    std::sort(keys, keys + count,
              [](const ShadowCasterKey& a, const ShadowCasterKey& b) { return a.key < b.key; });
}

uint64_t MakeShadowCasterKey(uint32_t materialKey, uint32_t meshSortKey, int transformType, float depth)
{
    const float clamped = depth > 0.0f ? std::min(depth, 1.0f) : 0.0f;  // NaN counts as 0
    // The clamp has to come first, because converting an out-of-range float to an integer is
    // undefined. Depth 1 gives 16383, the largest 14-bit value, and 0.5 gives 8191.
    const uint32_t depthBits = static_cast<uint32_t>(clamped * 16383.0f);
    // Only the low 16 bits of the mesh key survive the shift. Mesh key 2, transform type 1 and
    // depth 0.5 give 0x20000 | 0x4000 | 0x1fff = 0x25fff.
    const uint32_t low = (meshSortKey << 16) | (static_cast<uint32_t>(transformType & 3) << 14) | (depthBits & 0x3fff);
    // The material key is widened before the shift; shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(materialKey) << 32) | low;
}
