/*
 * Turns the lights held by the LightManager into the ActiveLights list for one camera, and then
 * answers which of those lights reach a given renderer. CullLights sorts the lights into
 * directional, visible and fading sets, the last two by testing a bounding sphere against the
 * culling planes, and AddLocalActiveLights turns those two into records. The records lie in
 * consecutive blocks: directional, on-screen spot, on-screen point, off-screen spot, off-screen
 * point. The counts are the block lengths, so the order of the appends is part of the result.
 * FindLightsForRenderer relies on the directional block coming first and returns indices into that
 * list.
 */
#include "Runtime/Camera/Lights/ActiveLights.h"

#include "Platform/Occlusion/OcclusionRuntime.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A spot or point light on its way from the sphere test in CullLights to its record. The pointer
// is borrowed from the manager's ring.
struct LocalLight
{
    Light* light;
    Vector3f centre;
    // Radius of a sphere about the light's position: the range for a point light, the longer slant
    // length of the cone for a spot light.
    float radius;
    // 1 for a light that touches the view, falling towards 0 as its sphere moves away from the
    // culling planes.
    float fade;
};


// Ranks directional lights for the choice of the main light: intensity times the brightness of the
// colour, 16 times as much with shadows. A white light of intensity 1 without shadows scores 1,
// while one of intensity 0.1 with shadows scores 1.6 and wins.
float Score(const Light& light)
{
    const ColorRGBAf& c = light.GetColor();
    float score = light.GetIntensity() * (0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
    if (light.GetShadowType() != 0)
        score *= 16.0f;
    return score;
}

// The light's lightmapping setting counts only once the light has really been baked. Until then
// the mode is 0, so the tests for mode 1 further down let it through as an unbaked light.
int EffectiveLightmapMode(const Light& light)
{
    if (light.GetType() == kLightArea)
        return 2;
    return light.GetActuallyLightmapped() ? light.GetLightmapping() : 0;
}

void FillCommon(const Light& light, ActiveLight& record)
{
    // The record borrows the light, and FindLightsForRenderer dereferences it later, so the light
    // has to outlive the list.
    record.light = const_cast<Light*>(&light);
    record.lightmapMode = EffectiveLightmapMode(light);
    record.cullingMask = light.GetCullingMask();
    record.hasCookie = light.HasCookie() ? 1 : 0;
    record.renderMode = light.GetRenderMode();
    record.type = light.GetType();
}

// A directional light has no position to cull by, so it gets infinite bounds, the full viewport
// and full fade whatever the camera sees.
void FillDirectionalActiveLight(const Light& light, ActiveLight& record)
{
    FillCommon(light, record);
    record.shadows = 1;
    record.onScreen = 1;
    const float infinity = std::numeric_limits<float>::infinity();
    record.bounds = AABB(Vector3f(0, 0, 0), Vector3f(infinity, infinity, infinity));
    record.screenRect = Rectf(0, 0, 1, 1);
    record.offScreen = 0;
    record.fade = 1.0f;
}

// The points that bound a light's volume: the eight box corners of a point light, the apex and the four
// far corners of a spot light.
int LightVolumePoints(const Light& light, Vector3f points[8])
{
    const Vector3f& p = light.GetWorldPosition();
    const float range = light.GetRange();
    if (light.GetType() == kLightPoint)
    {
        AABB(p, Vector3f(range, range, range)).GetCorners(points);
        return 8;
    }
    Matrix4x4f lightToWorld;
    Matrix4x4f::InvertAffine(light.GetWorldToLightMatrix(), lightToWorld);
    // The far face lies at z = range in light space, and dividing by the cotangent multiplies by
    // the tangent of the half angle. With range 10 and cotangent 1, the corners are at (+-10,
    // +-10, 10). Corners 1 to 4 run around that face, an order the pyramid face table depends on.
    const float half = range / light.GetCotanHalfSpotAngle();
    points[0] = p;
    points[1] = lightToWorld.MultiplyPoint3(Vector3f(-half, -half, range));
    points[2] = lightToWorld.MultiplyPoint3(Vector3f(half, -half, range));
    points[3] = lightToWorld.MultiplyPoint3(Vector3f(half, half, range));
    points[4] = lightToWorld.MultiplyPoint3(Vector3f(-half, half, range));
    return 5;
}

// Clips a convex polygon by the plane n . p + d >= 0; at most count + 1 points come out.
int ClipPolygon(const Vector3f* in, int count, const Vector3f& n, float d, Vector3f* out)
{
    // Walks the edges a to b, keeping each a on the positive side and adding the crossing point
    // wherever the two ends lie on different sides. With da = 1 and db = -3 the crossing is 1 / (1
    // + 3), a quarter of the way from a to b. The divisor cannot be zero there, as only one of the
    // two distances is negative.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = Dot(n, a) + d, db = Dot(n, b) + d;
        if (da >= 0.0f)
            out[kept++] = a;
        if ((da >= 0.0f) != (db >= 0.0f))
            out[kept++] = a + (b - a) * (da / (da - db));
    }
    return kept;
}

// The light volume's screen rectangle as viewport fractions: its faces (the six faces of a point
// light's box, the four sides and the far quad of a spot light's pyramid) clipped by a plane just in
// front of the camera's near plane, projected, and bounded in [-1, 1]. False when nothing survives the
// clipping.
bool ComputeLightScreenRect(const SceneCullingParameters& parameters, const LightCullingCamera& camera,
                            const Light& light, Rectf& rect)
{
    Vector3f points[8];
    LightVolumePoints(light, points);
    // Corner order of AABB::GetCorners: bit 0 x, bit 1 y, bit 2 z.
    static const int kBoxFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                        {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    // The side faces have three corners, and -1 ends the list early.
    static const int kPyramidFaces[5][4] = {{0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 1, -1},
                                            {1, 2, 3, 4}};
    const bool point = light.GetType() == kLightPoint;
    const int faceCount = point ? 6 : 5;

    const Vector3f& n = camera.forward;
    const float nearDistance = Dot(n, camera.position + n * camera.nearPlane);
    // The margin grows with the near distance and the range, so that it is not lost to rounding on
    // large values. With a near distance of 0.3 and a range of 10 it is 0.0001 * 10.3, which puts
    // the plane at 0.30103. Clipping before the divide keeps points behind the camera from being
    // projected to mirrored positions.
    const float d = -(nearDistance + 0.0001f * (std::abs(nearDistance) + light.GetRange()));
    const Matrix4x4f& m = parameters.worldToClip;
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    bool any = false;
    for (int f = 0; f < faceCount; ++f)
    {
        const int* face = point ? kBoxFaces[f] : kPyramidFaces[f];
        Vector3f polygon[4];
        int corners = 0;
        for (int c = 0; c < 4 && face[c] >= 0; ++c)
            polygon[corners++] = points[face[c]];
        // Four corners clipped by one plane give at most five.
        Vector3f clipped[5];
        const int kept = ClipPolygon(polygon, corners, n, d, clipped);
        for (int i = 0; i < kept; ++i)
        {
            const Vector3f& p = clipped[i];
            const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
            if (!(std::abs(w) > 1e-12f))
                continue;
            const float x = (m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3)) / w;
            const float y = (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3)) / w;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
            any = true;
        }
    }
    if (!any)
    {
        rect = Rectf();
        return false;
    }
    // Clamping comes after all points are gathered, so a volume wholly beside the screen collapses
    // to zero width or height instead of failing. The caller drops such rectangles. Bounds of -0.5
    // and 0.5 become x = 0.25 and width = 0.5.
    minX = std::clamp(minX, -1.0f, 1.0f);
    minY = std::clamp(minY, -1.0f, 1.0f);
    maxX = std::clamp(maxX, -1.0f, 1.0f);
    maxY = std::clamp(maxY, -1.0f, 1.0f);
    rect = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
    return true;
}

// Whether a spot or point light may cast shadows into this camera's view: its nearest point lies within
// the shadow distance, and with the shadow sphere its volume touches the sphere and the shadow range.
bool LocalLightMayCastShadows(const LightCullingCamera& camera, const LocalLight& local, const AABB& bounds,
                              float nearest)
{
    const ShadowCullData* shadows = camera.shadows;
    if (shadows == nullptr || nearest >= shadows->shadowFar)
        return false;
    // The shadow range is empty when it ends at or before the near plane.
    if (!(shadows->shadowFar > camera.nearPlane))
        return false;
    if (shadows->useSphere)
    {
        // Two spheres touch when their centres are no farther apart than the sum of the radii;
        // comparing squares saves the root. Radii 10 and 50 still pass at a distance of 60.
        const float reach = local.radius + shadows->sphereRadius;
        if (SqrMagnitude(local.centre - shadows->sphereCentre) > reach * reach)
            return false;
        if (!IsShadowReceiverInRange(*shadows, bounds))
            return false;
    }
    return true;
}

// Fills the record of a spot or point light. The shadow decision needs the bounds and the nearest
// depth, so it comes after both, and the lightmap test at the end needs the shadow decision.
void FillActiveLight(const LocalLight& local, const LightCullingCamera& camera, bool onScreen, const Rectf& rect,
                     ActiveLight& record)
{
    const Light& light = *local.light;
    FillCommon(light, record);
    record.onScreen = onScreen ? 1 : 0;
    record.offScreen = onScreen ? 0 : 1;
    record.screenRect = onScreen ? rect : Rectf();
    record.fade = local.fade;
    // Depth of the light's position along the view direction, in the same units as the near and
    // far plane distances.
    const float t = Dot(light.GetWorldPosition() - camera.position, camera.forward);
    float nearest;
    if (light.GetType() == kLightPoint)
    {
        const float g = light.GetRange();
        record.bounds = AABB(light.GetWorldPosition(), Vector3f(g, g, g));
        nearest = t - g;
        // The widened radius makes the near test err towards reporting a crossing. With t = 3.5, g
        // = 3 and a near plane of 0.3, the sphere itself starts at 0.5, but 3.5 - 3.81 is negative
        // and the flag is set.
        record.intersectsNear = t - 1.27f * g <= 1.001f * camera.nearPlane;
        record.intersectsFar = t + 1.27f * g >= 0.999f * camera.farPlane;
    }
    else
    {
        Vector3f points[8];
        const int count = LightVolumePoints(light, points);
        // The smallest and largest depth over the volume points; the box starts as a single point
        // at the apex and grows around the rest.
        float d = std::numeric_limits<float>::max(), e = -d;
        AABB box(points[0], Vector3f(0, 0, 0));
        for (int i = 0; i < count; ++i)
        {
            const float along = Dot(points[i] - camera.position, camera.forward);
            d = std::min(d, along);
            e = std::max(e, along);
            box.Encapsulate(points[i]);
        }
        record.bounds = box;
        record.intersectsNear = 1.001f * camera.nearPlane >= d;
        record.intersectsFar = 0.999f * camera.farPlane <= e;
        // Both values are lower limits on the depth of the cone, so the larger is the closer one.
        // The corners of the square pyramid stick out past the round cone: with d = 14, t = 20 and
        // a radius of 5, the sphere raises the nearest depth to 15.
        nearest = std::max(d, t - local.radius);
        if (nearest > camera.farPlane)
        {
            // Only the flag and the rectangle change. The record keeps its place in its block, so
            // the counts still include it.
            record.onScreen = 0;
            record.screenRect = Rectf();
        }
    }
    record.shadows = LocalLightMayCastShadows(camera, local, record.bounds, nearest) ? 1 : 0;
    // A mode 1 light that cannot cast shadows into this view is taken off screen too, though its
    // record stays in the list.
    if (record.lightmapMode == 1 && !record.shadows)
    {
        record.onScreen = 0;
        record.screenRect = Rectf();
    }
}

// Boxes overlap when the centres are closer than the summed extents on all three axes. The test is
// strict: centres 5 apart with extents 2 and 3 only touch, and do not overlap.
bool BoxesOverlap(const AABB& a, const AABB& b)
{
    const Vector3f d = a.m_Center - b.m_Center;
    return std::abs(d.x) < a.m_Extents.x + b.m_Extents.x && std::abs(d.y) < a.m_Extents.y + b.m_Extents.y &&
           std::abs(d.z) < a.m_Extents.z + b.m_Extents.z;
}

// False only when the box lies wholly behind one plane. A box near a corner of the volume can pass
// without touching it, so the test errs towards keeping.
bool BoxInsidePlanes(const CullPlane* planes, int count, const AABB& box)
{
    for (int p = 0; p < count; ++p)
    {
        const CullPlane& plane = planes[p];
        const float distance =
            plane.a * box.m_Center.x + plane.b * box.m_Center.y + plane.c * box.m_Center.z + plane.d;
        // The box's reach along the plane normal. For the plane x >= 0, a box centred at x = -2
        // with extent 3 gives -2 + 3 = 1 and stays; centred at -4 it gives -1 and is rejected.
        const float radius = std::abs(plane.a) * box.m_Extents.x + std::abs(plane.b) * box.m_Extents.y +
                             std::abs(plane.c) * box.m_Extents.z;
        if (distance + radius < 0.0f)
            return false;
    }
    return true;
}

// Builds the light's own frustum as a world-to-clip matrix, so the planes taken from it can be
// tested directly against the world box.
bool IsSpotLightCulledForRenderer(const Light& light, const AABB& worldBox)
{
    const float range = light.GetRange();
    Matrix4x4f projection, mirror, mirrored, spot;
    // The near distance must stay above zero for a perspective matrix: range 50 gives 0.0005, and
    // ranges below 10 use the floor of 0.0001.
    projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), std::max(range * 0.00001f, 0.0001f), range);
    // The light shines along +z while the projection looks along -z, so z is flipped between the
    // two.
    mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(projection, mirror, mirrored);
    MultiplyMatrices4x4(mirrored, light.GetWorldToLightMatrix(), spot);
    CullPlane planes[6];
    ExtractClipPlanes(spot, planes);
    return !BoxInsidePlanes(planes, 6, worldBox);
}

// Tests the light's sphere against the renderer's local box, which fits a rotated object more
// tightly than its world box. Sprites, and nodes whose matrix cannot be inverted, keep the light,
// having already passed the world box test.
bool IsPointLightCulledForRenderer(const Light& light, const VisibleNode& node, int rendererType)
{
    if (rendererType == kRendererSprite)
        return false;
    Matrix4x4f worldToLocal;
    if (!Matrix4x4f::InvertAffine(node.transformInfo.worldMatrix, worldToLocal))
        return false;
    const Vector3f local = worldToLocal.MultiplyPoint3(light.GetWorldPosition());
    // The range is brought into local units: a range of 10 on an object scaled by 2, with an
    // inverse scale of 0.5, becomes 5.
    const float radius = light.GetRange() * node.transformInfo.invScale;
    return !(SqrDistancePointAABB(local, node.transformInfo.localAABB) < radius * radius);
}

// The spot and then the point lights of the visible list get on-screen records (a light whose screen
// rectangle is empty moves to the fading list); then those of the fading list get off-screen records.
void AddLocalActiveLights(const SceneCullingParameters& parameters, const LightCullingCamera& camera,
                          const std::vector<LocalLight>& visible, std::vector<LocalLight>& fading, ActiveLights& out)
{
    // Each list gives its spot lights first, then its point lights, each kind counted.
    const auto eachKind = [&out](const std::vector<LocalLight>& list, int spotCount, int pointCount, auto&& add) {
        for (int pass = 0; pass < 2; ++pass)
        {
            const int type = pass == 0 ? kLightSpot : kLightPoint;
            // The count is the growth of the list, not the number of lights visited, because add
            // may return without adding a record. It must not grow the list being walked, either;
            // the first call appends to fading while walking visible.
            const size_t before = out.lights.size();
            for (const LocalLight& local : list)
                if (local.light->GetType() == type)
                    add(local);
            out.counts[pass == 0 ? spotCount : pointCount] = out.lights.size() - before;
        }
    };
    eachKind(visible, ActiveLights::kOnscreenSpot, ActiveLights::kOnscreenPoint, [&](const LocalLight& local) {
        Rectf rect;
        if (!ComputeLightScreenRect(parameters, camera, *local.light, rect))
        {
            // Such a light passed the sphere test but lies wholly in front of the clipping plane,
            // so it is kept as an off-screen light at full strength. This has to happen before the
            // fading list is walked.
            LocalLight moved = local;
            moved.fade = 1.0f;
            fading.push_back(moved);
            return;
        }
        // A rectangle without area gives no record at all, not even an off-screen one.
        if (rect.width <= 1e-5f || rect.height <= 1e-5f)
            return;
        out.lights.emplace_back();
        FillActiveLight(local, camera, true, rect, out.lights.back());
    });
    eachKind(fading, ActiveLights::kOffscreenSpot, ActiveLights::kOffscreenPoint, [&](const LocalLight& local) {
        out.lights.emplace_back();
        FillActiveLight(local, camera, false, Rectf(), out.lights.back());
    });
}
}

void CullLights(const SceneCullingParameters& parameters, const LightCullingCamera& camera, ActiveLights& out)
{
    out = ActiveLights();
    LightManager* manager = GetLightManagerPtr();
    // Without a manager the result is the empty list just assigned.
    if (manager == nullptr)
        return;
    std::vector<Light*> directional;
    std::vector<LocalLight> visible, fading;
    const int ringSize = manager->GetLightCount();
    directional.reserve(static_cast<size_t>(ringSize));
    visible.reserve(static_cast<size_t>(ringSize));
    manager->ForEach([&](Light& light) {
        const int type = light.GetType();
        // Area lights and baked lights of mode 2 get no record, while baked lights of mode 1 go
        // on. The masks must share at least one layer with the camera.
        if (type == kLightArea || (light.GetActuallyLightmapped() && light.GetLightmapping() == 2) ||
            (light.GetCullingMask() & camera.cullingMask) == 0 || light.GetIntensity() < 0.01f ||
            !light.IsValidToRender())
            return;
        if (type == kLightDirectional)
        {
            directional.push_back(&light);
            return;
        }
        if (type != kLightSpot && type != kLightPoint)
        {
            ReportError("Unsupported light type", __LINE__, light.GetInstanceID());
            return;
        }
        LocalLight local{&light, light.GetWorldPosition(), light.GetRange(), 1.0f};
        // The cone's rim is farther from the apex than its range: with a half angle of 60 degrees
        // the factor is 2, so a range of 10 needs a radius of 20.
        if (type == kLightSpot)
            local.radius *= light.GetInvCosHalfSpotAngle();
        // How far the centre lies behind the plane it violates most, or 0 when it is inside them
        // all.
        float outside = 0.0f;
        for (int p = 0; p < parameters.planeCount; ++p)
        {
            const CullPlane& plane = parameters.planes[p];
            const float distance = plane.a * local.centre.x + plane.b * local.centre.y + plane.c * local.centre.z +
                                   plane.d;
            outside = std::max(outside, -distance);
        }
        const float r = local.radius;
        if (r > outside)
        {
            // A light wholly behind the occluders lights nothing in view.
            const float box[6] = {local.centre.x, local.centre.y, local.centre.z, r, r, r};
            if (camera.occlusion == nullptr || camera.occlusion->IsBoxVisible(box))
                visible.push_back(local);
        }
        else if (outside < 2.0f * r)
        {
            // Fades from 1 to 0 over one more radius beyond contact. With r = 5, a light 3 outside
            // is visible, one 7 outside gets 1 - 2 / 5 = 0.6, and one 10 outside is dropped.
            local.fade = 1.0f - (outside - r) / r;
            fading.push_back(local);
        }
    });

    // Each light gives at most one record, also when it moves from visible to fading, so this
    // capacity is enough.
    out.lights.reserve(directional.size() + visible.size() + fading.size());
    Light* main = nullptr;
    // Starting at 0 with a strict comparison means a light that scores 0 can never be the main
    // light, and of equal scores the first in ring order wins.
    float best = 0.0f;
    for (Light* light : directional)
    {
        const bool excluded = light->GetRenderMode() == kLightRenderNotImportant ||
                              (light->GetActuallyLightmapped() && light->GetLightmapping() == 2);
        const float score = excluded ? 0.0f : Score(*light);
        if (score > best)
        {
            best = score;
            main = light;
        }
    }
    // The main light goes first, so whenever hasMainLight is set it is record 0.
    if (main != nullptr)
    {
        out.lights.emplace_back();
        FillDirectionalActiveLight(*main, out.lights.back());
        out.hasMainLight = true;
    }
    for (Light* light : directional)
    {
        if (light == main)
            continue;
        out.lights.emplace_back();
        FillDirectionalActiveLight(*light, out.lights.back());
    }
    // The list started empty and holds only directional records at this point, so its size is
    // their count.
    out.counts[ActiveLights::kDirectional] = out.lights.size();

    AddLocalActiveLights(parameters, camera, visible, fading, out);
}

// Appends the indices of the lights that reach the renderer; out is not cleared first. layerBit is
// a mask, so layer 3 is passed as 8.
void FindLightsForRenderer(const ActiveLights& lights, const VisibleNode& node, int rendererType, uint32_t layerBit,
                           bool bakedLighting, bool dualLightmaps, std::vector<int>& out)
{
    const AABB& worldBox = node.transformInfo.worldAABB;
    const int directionalCount = static_cast<int>(lights.counts[ActiveLights::kDirectional]);
    for (int i = 0; i < directionalCount; ++i)
    {
        const ActiveLight& record = lights.lights[static_cast<size_t>(i)];
        if ((record.cullingMask & layerBit) == 0)
            continue;
        // With baked lighting on the renderer, a mode 1 light is left out unless dual lightmaps
        // are in use.
        if (bakedLighting && record.lightmapMode == 1 && !dualLightmaps)
            continue;
        out.push_back(i);
    }
    for (int i = directionalCount; i < static_cast<int>(lights.lights.size()); ++i)
    {
        const ActiveLight& record = lights.lights[static_cast<size_t>(i)];
        if (bakedLighting && record.lightmapMode == 1 && !dualLightmaps)
            continue;
        // The cheap mask and box tests come first, so the matrix work below runs only for lights
        // near the renderer.
        if ((record.cullingMask & layerBit) == 0 || !BoxesOverlap(worldBox, record.bounds))
            continue;
        const bool culled = record.type == kLightSpot ? IsSpotLightCulledForRenderer(*record.light, worldBox)
                                                      : IsPointLightCulledForRenderer(*record.light, node, rendererType);
        if (!culled)
            out.push_back(i);
    }
}
