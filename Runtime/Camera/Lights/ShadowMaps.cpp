/*
 * Works out the numbers a light's shadow map is drawn and sampled with: whether shadows may run,
 * which shader keywords go with them, how large the map is and where the light's cameras stand.
 * Apart from the global keyword set and the build settings it reads, the code keeps no state;
 * results leave through return values and reference or array parameters. The cascade code expects
 * split ratios in the form CalculateCascadeSplits writes, then fits each slice of the view, snaps
 * it to texels and builds its matrices. A cascade counts as usable only once its empty flag has
 * been cleared, which is the last step.
 */
#include "Runtime/Camera/Lights/ShadowMaps.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"

#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Values of 1 or less, zero and negatives included, give 1. The 1 << 30 limit stops the loop
// before another shift would overflow a signed int.
int NextPowerOfTwo(int x)
{
    int p = 1;
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

int ShiftedSize(int size, int shift)
{
    return shift >= 0 ? size >> shift : size << -shift;
}

// Keeps the part of a convex polygon on the side of an axis plane where the coordinate is at least
// (upper false) or at most (upper true) the bound.
void ClipPolygonToAxisPlane(std::vector<Vector3f>& polygon, int axis, float bound, bool upper)
{
    // Points exactly on the plane count as inside, so a face that lies in a box side survives the
    // clip.
    auto inside = [&](const Vector3f& p) { return upper ? p[axis] <= bound : p[axis] >= bound; };
    std::vector<Vector3f> kept;
    kept.reserve(polygon.size() + 1);
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const Vector3f& a = polygon[i];
        const Vector3f& b = polygon[(i + 1) % polygon.size()];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn)
            kept.push_back(a);
        // The edge crosses the plane only when its ends differ, which also means their coordinates
        // differ, so the division cannot be by zero. With a at 2, b at 6 and a bound of 3, t is
        // 0.25.
        if (aIn != bIn)
        {
            const float t = (bound - a[axis]) / (b[axis] - a[axis]);
            kept.push_back(a + (b - a) * t);
        }
    }
    polygon.swap(kept);
}

// The corner points of a frustum slice (near quad 0-3, far quad 4-7, as GetFrustumCorners orders them)
// intersected with a box: every face of the slice clipped by the box, and the box corners inside the
// slice. Empty when they do not meet.
void ClipSliceToBox(const Vector3f slice[8], const ShadowReceiverBounds& box, std::vector<Vector3f>& points)
{
    // Each row walks round its face, so neighbouring entries are real edges. The polygon clip
    // needs that order, and the normals below use entries 1 and 3 as the two edges leaving entry
    // 0.
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                     {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    points.clear();
    for (const auto& face : kFaces)
    {
        std::vector<Vector3f> polygon{slice[face[0]], slice[face[1]], slice[face[2]], slice[face[3]]};
        for (int axis = 0; axis < 3 && !polygon.empty(); ++axis)
        {
            ClipPolygonToAxisPlane(polygon, axis, box.minimum[axis], false);
            if (!polygon.empty())
                ClipPolygonToAxisPlane(polygon, axis, box.maximum[axis], true);
        }
        // Corners shared by several faces are added more than once. The caller only takes minima
        // and maxima over the points, so duplicates do not matter to it.
        points.insert(points.end(), polygon.begin(), polygon.end());
    }

    // A box corner lies inside the slice when it is on the slice's side of each face's plane.
    Vector3f centre(0.0f, 0.0f, 0.0f);
    // The average of the corners lies inside the convex slice and serves as the reference for
    // which side of each plane is inward.
    for (int i = 0; i < 8; ++i)
        centre = centre + slice[i];
    centre = centre * 0.125f;
    Vector3f normals[6];
    float offsets[6];
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f& a = slice[kFaces[f][0]];
        Vector3f n = Cross(slice[kFaces[f][1]] - a, slice[kFaces[f][3]] - a);
        // Turning every normal towards the centre makes the test independent of the winding in
        // kFaces and of a mirrored view. The normals stay unnormalised because only the sign of
        // the comparison counts.
        if (Dot(n, centre - a) < 0.0f)
            n = n * -1.0f;
        normals[f] = n;
        offsets[f] = Dot(n, a);
    }
    // These corners matter when the box reaches into the slice without its corners touching a
    // face; a box wholly inside the slice yields no points from the clipping above. The bits of
    // the index pick the sides: corner 5 is maximum x, minimum y, maximum z.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f p((corner & 1) ? box.maximum.x : box.minimum.x, (corner & 2) ? box.maximum.y : box.minimum.y,
                         (corner & 4) ? box.maximum.z : box.minimum.z);
        bool inside = true;
        for (int f = 0; f < 6 && inside; ++f)
            inside = Dot(normals[f], p) >= offsets[f];
        if (inside)
            points.push_back(p);
    }
}
}

// Without a build settings object the device tests decide alone; the same holds in the two
// functions below.
bool AreShadowsSupported(const GraphicsCaps& caps)
{
    const BuildSettings* build = GetBuildSettingsIfExists();
    return caps.shaderLevel >= 20 && caps.hasRenderToTexture && caps.hasRenderToCubemap &&
           caps.supportsRenderTextureFormat[1] && caps.npotRenderTextureSupport != 0 &&
           (build == nullptr || build->hasShadows);
}

bool AreSoftShadowsEnabled(const GraphicsCaps& caps, const QualitySetting& quality)
{
    const BuildSettings* build = GetBuildSettingsIfExists();
    return !caps.noSoftShadows && quality.shadows >= 2 && quality.shadowDistance > 0.0f &&
           (build == nullptr || (build->hasShadows && build->hasSoftShadows));
}

bool AreShadowsAllowedForLight(int lightType)
{
    const BuildSettings* build = GetBuildSettingsIfExists();
    if (build == nullptr)
        return true;
    // Directional lights need only the general flag, while other types need the local light flag
    // as well.
    return build->hasShadows && (lightType == kLightDirectional || build->hasLocalLightShadows);
}

// Leaves exactly one of the screen, depth and cube keywords enabled. The screen flag is tested
// first, so it wins over the light type.
void SetShadowKeywords(const GraphicsCaps& caps, int shadowProjection, int lightType, int shadowType, bool screen,
                       bool softAllowed)
{
    g_ShaderKeywords.Disable(kKeywordShadowsOff);
    // The point light branch never sets the native keyword, so without this reset the state from
    // an earlier call would carry over.
    g_ShaderKeywords.Disable(kKeywordShadowsNative);
    auto set = [](int keyword, bool on) {
        if (on)
            g_ShaderKeywords.Enable(keyword);
        else
            g_ShaderKeywords.Disable(keyword);
    };
    set(kKeywordShadowsSoft, shadowType == 2 && softAllowed);
    set(kKeywordShadowsSplitSpheres, lightType == 1 && shadowType != 0 && shadowProjection == 1);
    if (screen)
    {
        set(kKeywordShadowsScreen, true);
        set(kKeywordShadowsDepth, false);
        set(kKeywordShadowsCube, false);
        set(kKeywordShadowsNative, caps.hasNativeShadowMap && !caps.hasScreenSpaceShadows);
    }
    else if (lightType == 2)
    {
        set(kKeywordShadowsCube, true);
        set(kKeywordShadowsDepth, false);
        set(kKeywordShadowsScreen, false);
    }
    else
    {
        set(kKeywordShadowsDepth, true);
        set(kKeywordShadowsScreen, false);
        set(kKeywordShadowsCube, false);
        set(kKeywordShadowsNative, caps.hasNativeShadowMap && !(lightType == 0 && caps.noNativeSpotShadows));
    }
}

// For four cascades the bands widen as 1, 2, 4 and 8 fifteenths of the range: near 1 and far 151
// split at 11, 31 and 71.
void CalculateCascadeSplits(int count, float nearPlane, float farPlane, float distances[5], float ratios[5])
{
    // The clamp keeps every index below inside the five slots, even for a count of 0 or above 4.
    count = std::clamp(count, 1, 4);
    ratios[0] = 0.0f;
    ratios[count] = 1.0f;
    if (count == 2)
        ratios[1] = 1.0f / 3.0f;
    else if (count == 4)
    {
        ratios[1] = 1.0f / 15.0f;
        ratios[2] = 3.0f / 15.0f;
        ratios[3] = 7.0f / 15.0f;
    }
    else if (count == 3)
    {
        // Three cascades have no split rule of their own; quality repair turns them into two before here.
        ratios[1] = 1.0f / 3.0f;
        ratios[2] = 2.0f / 3.0f;
    }
    for (int i = 0; i <= count; ++i)
        distances[i] = nearPlane + (farPlane - nearPlane) * ratios[i];
    // Fills the remaining slots from their predecessor so that no entry is left unset; a count of
    // 1 gives ratios 0, 1, 1.1, 1.21 and 1.331.
    for (int i = count + 1; i < 5; ++i)
    {
        distances[i] = distances[i - 1] * 1.1f;
        ratios[i] = ratios[i - 1] * 1.1f;
    }
}

// The starting corners are inverted at 1e30 and -1e30, so the first box added replaces them
// without a special case.
void ShadowReceiverBounds::Grow(const AABB& box)
{
    const Vector3f lo = box.m_Center - box.m_Extents, hi = box.m_Center + box.m_Extents;
    minimum = Vector3f(std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z));
    maximum = Vector3f(std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z));
}

void ShadowReceiverBounds::Widen(float amount)
{
    // An empty box has to keep its sentinel corners, since IsEmpty recognises it by them.
    if (IsEmpty())
        return;
    minimum = minimum - Vector3f(amount, amount, amount);
    maximum = maximum + Vector3f(amount, amount, amount);
}

// Looks for the sentinels on all three axes of either corner. It does not compare minimum with
// maximum, so a box inverted in some other way is not reported as empty.
bool ShadowReceiverBounds::IsEmpty() const
{
    return (minimum.x >= 1e30f && minimum.y >= 1e30f && minimum.z >= 1e30f) ||
           (maximum.x <= -1e30f && maximum.y <= -1e30f && maximum.z <= -1e30f);
}

// Derives a wanted size from the pixels covered, rounds it up to a power of two, then halves it
// once for each resolution step below 3. A directional light at 1920 x 1080 wants 7296, rounded to
// 8192; resolution 2 halves that to 4096, and resolution -1 leaves 512.
void CalculateShadowMapSize(const GraphicsCaps& caps, const ShadowMapSizeInput& input, int& width, int& height)
{
    const bool smallMemory = caps.videoMemoryMB < 480;
    const int renderTextureLimit = std::min(caps.maxTextureSize, caps.maxRenderBufferSize);
    const int shift = 3 - std::clamp(input.resolution, -1, 3);
    // Stays in force for a light type that none of the branches handles.
    int size = 128;
    if (input.lightType == 0)
    {
        const int maximum = std::min(smallMemory ? 1024 : 2048, renderTextureLimit);
        const float extent = std::max(input.screenRectWidth * input.pixelWidth, input.screenRectHeight * input.pixelHeight);
        const int s = ShiftedSize(NextPowerOfTwo(int(2.0f * extent)), shift);
        // The floor catches lights that cover almost nothing: an extent of 0 rounds to 1 and may
        // shift down to 0, which would be no map at all.
        size = s < 16 ? 16 : std::min(s, maximum);
    }
    else if (input.lightType == 1)
    {
        const int maximum = std::min(smallMemory ? 2048 : 4096, renderTextureLimit);
        const int pixels = int(std::max(input.pixelWidth, input.pixelHeight));
        const int s = ShiftedSize(NextPowerOfTwo(int(float(pixels) * 3.8f)), shift);
        size = s < 32 ? 32 : std::min(s, maximum);
    }
    else if (input.lightType == 2)
    {
        const int maximum = std::min(smallMemory ? 1024 / 2 : 1024, caps.maxCubeMapSize);
        const float extent = std::max(input.screenRectWidth * input.pixelWidth, input.screenRectHeight * input.pixelHeight);
        const int s = ShiftedSize(NextPowerOfTwo(int(extent)), shift);
        size = s < 16 ? 16 : std::min(s, maximum);
    }
    width = size;
    // Two cascades get half the height, so a map 2048 wide is 1024 high and holds two square
    // halves side by side.
    height = input.lightType == 1 && input.cascadeCount == 2 ? size / 2 : size;
}

// Shrinks width and height in place, and they stay shrunk when the result is false, so a caller
// must not use them then.
bool FitShadowMapToMemory(float videoMemoryMB, int currentTextureMemoryKB, int colorFormat, int depthFormat, bool cube,
                          int& width, int& height)
{
    // The budget is in kilobytes: 400000 KB left over allows about 120000. If textures already
    // exceed the video memory it turns negative, and the loop shrinks the map until it fails.
    const int budget = int(0.3 * double(int(videoMemoryMB * 1024.0f) - currentTextureMemoryKB));
    auto sizeKB = [&]() {
        return int64_t(RenderTexture::CalculateMemorySize(width, height, 1, colorFormat, depthFormat,
                                                          cube ? kTexDimCube : kTexDim2D, false) /
                       1024);
    };
    while (sizeKB() >= budget)
    {
        // Taken before halving: a side below 10 ends at 4 or less, which the final test rejects,
        // so further rounds would be pointless.
        const bool small = width < 10 || height < 10;
        width /= 2;
        height /= 2;
        if (small || width == 0 || height == 0)
            break;
    }
    return width >= 5 && height >= 5;
}

// In units of the camera's far distance, the sphere is centred k along the view axis with radius 1
// - k. The result is how far along the ray to the far corner that sphere is left, as the larger
// root of a quadratic. With k = 0.5 and a squared corner ratio of 2 it is (0.5 + 0.5) / 2 = 0.5.
float CalculateShadowRangeFraction(int shadowProjection, const Vector3f& farCorner, float cameraFar,
                                   float sphereOffsetFactor)
{
    if (shadowProjection == 0 || cameraFar <= 0.0f)
        return 1.0f;
    const float ratio = Magnitude(farCorner) / cameraFar;
    const float d2 = ratio * ratio;
    // A degenerate far corner (its w nearly 0) gives no sphere to fit: keep the close-fit range.
    if (!(d2 > 1e-12f) || !std::isfinite(d2))
        return 1.0f;
    const float k = sphereOffsetFactor;
    // With k above 0.5 and a wide view the expression can drop below zero; the clamp keeps the
    // square root from returning NaN.
    const float root = std::sqrt(std::max(0.0f, k * k + (1.0f - k) * (1.0f - k) * d2 - k * k * d2));
    return (k + root) / d2;
}

// Removes the remainder of the centre's position along each axis, so the map moves in whole texels
// and shadow edges do not shimmer as the camera moves. Right and up must be perpendicular unit
// vectors. A width of 16 over 64 texels makes a texel 0.25, and a coordinate of 3.4 becomes 3.25.
bool SnapCascadeCentre(Vector3f& centre, const Vector3f& right, const Vector3f& up, float width, float height,
                       int cellWidth, int cellHeight)
{
    // Written as negated comparisons so that NaN sizes are refused too; a zero texel size would
    // make fmod return NaN.
    if (!(width > 0.0f) || !(height > 0.0f) || cellWidth <= 0 || cellHeight <= 0)
        return false;
    const float texelX = width / float(cellWidth), texelY = height / float(cellHeight);
    centre = centre - right * std::fmod(Dot(centre, right), texelX) - up * std::fmod(Dot(centre, up), texelY);
    return true;
}

float CalculateShadowBlurScale(float softness, int viewportWidth, int viewportHeight)
{
    // The scale grows with the viewport's area, so 800 x 600 gives 1.5625 and anything from twice
    // 640 x 480 upwards stays at 2.
    const float area = (float(viewportWidth) / 640.0f) * (float(viewportHeight) / 480.0f);
    return softness * std::clamp(area, 1.0f, 2.0f);
}

// Projection 1 wraps each slice in a sphere, which keeps the map's scale steady; other values fit
// the map tightly round the part of the slice that meets the receivers. The data pointer is
// dereferenced at once and must be set.
void CalculateDirectionalCascades(const DirectionalShadowInput& input, ShadowCascade cascades[4])
{
    const ShadowCullData& data = *input.data;
    const int count = std::clamp(input.cascadeCount, 1, 4);
    const Vector3f right = input.lightRotation.GetAxisX();
    const Vector3f up = input.lightRotation.GetAxisY();
    const Vector3f forward = input.lightRotation.GetAxisZ();

    // The casters' depth range along the light, from an origin in front of all of them.
    const AABB& casters = input.casterBounds;
    // The length of the extents is half the box diagonal, so stepping back 1.2 times that puts
    // every corner at a positive depth whatever the light's direction.
    const Vector3f origin = casters.m_Center - forward * (Magnitude(casters.m_Extents) * 1.2f);
    Vector3f casterCorners[8];
    casters.GetCorners(casterCorners);
    float minDepth = 1e30f, maxDepth = -1e30f;
    for (const Vector3f& corner : casterCorners)
    {
        const float depth = Dot(corner - origin, forward);
        minDepth = std::min(minDepth, depth);
        maxDepth = std::max(maxDepth, depth);
    }
    // A caster box flat along the light still needs a depth range.
    const float halfRange = std::max(0.5f * (maxDepth - minDepth), 1e-4f);
    const float middleDepth = 0.5f * (minDepth + maxDepth);

    float fraction = 1.0f;
    if (input.shadowProjection == 1)
    {
        Matrix4x4f inverse;
        Vector3f farCorner(0.0f, 0.0f, 0.0f);
        if (Matrix4x4f::Invert(input.cameraProjection, inverse))
        {
            // This is the w of the unprojected clip corner (1, 1, 1), needed for the perspective
            // divide. A failed inverse or a w near zero leaves the corner at the origin, which
            // CalculateShadowRangeFraction answers with 1.
            const float w = inverse.Get(3, 0) + inverse.Get(3, 1) + inverse.Get(3, 2) + inverse.Get(3, 3);
            const Vector3f p = inverse.MultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f));
            farCorner = std::abs(w) > 1e-7f ? p / w : Vector3f(0.0f, 0.0f, 0.0f);
        }
        fraction = CalculateShadowRangeFraction(1, farCorner, data.cameraFar,
                                                GetShadowSphereOffsetFactor(data.fieldOfView));
    }
    const float range = data.cameraFar - data.cameraNear;
    // The share of the near-to-far range that shadows reach. With near 1, far 121, shadowFar 61
    // and fraction 1 it is 0.5, and a split at 1/3 then gives slices 1 to 21 and 21 to 61.
    const float r = range > 0.0f ? (data.shadowFar * fraction - data.cameraNear) / range : 0.0f;

    // Scales by a half and adds a half, taking clip coordinates from -1..1 to 0..1 for texture
    // lookups and depth comparison.
    Matrix4x4f bias;
    bias.SetIdentity();
    bias.Get(0, 0) = bias.Get(1, 1) = bias.Get(2, 2) = 0.5f;
    bias.Get(0, 3) = bias.Get(1, 3) = bias.Get(2, 3) = 0.5f;

    Vector3f full[8];
    GetFrustumCorners(data.shadowClipToWorld, full);
    for (int i = 0; i < 4; ++i)
    {
        ShadowCascade& cascade = cascades[i];
        // Resetting first means that each early continue below leaves a cascade marked empty, with
        // nothing kept from an earlier call.
        cascade = ShadowCascade();
        if (i >= count)
            continue;
        if (input.shadowProjection != 1)
        {
            cascade.sphereCentre = Vector3f(0.0f, 0.0f, 0.0f);
            cascade.sphereRadiusSquared = 1e18f;
        }
        // Covers shadows that end before the near plane, a NaN, and a range of zero, which would
        // otherwise be a divisor just below.
        if (!(r > 1e-5f))
            continue;
        cascade.sliceNear = data.cameraNear + range * r * input.splitRatios[i];
        cascade.sliceFar = data.cameraNear + range * r * input.splitRatios[i + 1];
        const float nearFraction = (cascade.sliceNear - data.cameraNear) / range;
        const float farFraction = (cascade.sliceFar - data.cameraNear) / range;
        Vector3f slice[8];
        for (int c = 0; c < 4; ++c)
        {
            const Vector3f span = full[c + 4] - full[c];
            slice[c] = full[c] + span * nearFraction;
            slice[c + 4] = full[c] + span * farFraction;
        }

        Vector3f centre;
        if (input.shadowProjection != 1)
        {
            // The part of the slice that can receive: the slice clipped by the receivers' box.
            std::vector<Vector3f> points;
            ClipSliceToBox(slice, input.receivers, points);
            if (points.empty())
            {
                // The cascade stays empty here but still receives a well-formed projection.
                cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
                continue;
            }
            // Measures the rectangle the points cover along the light's right and up axes. It
            // changes with the view and the receivers, so the texel size does too.
            float minR = 1e30f, maxR = -1e30f, minU = 1e30f, maxU = -1e30f;
            for (const Vector3f& p : points)
            {
                const Vector3f d = p - origin;
                minR = std::min(minR, Dot(d, right));
                maxR = std::max(maxR, Dot(d, right));
                minU = std::min(minU, Dot(d, up));
                maxU = std::max(maxU, Dot(d, up));
            }
            cascade.width = maxR - minR;
            cascade.height = maxU - minU;
            centre = origin + right * (0.5f * (minR + maxR)) + up * (0.5f * (minU + maxU)) + forward * middleDepth;
        }
        else
        {
            // The radius depends on the shape of the slice and not on where the camera turns, so
            // the width stays constant and the texel snapping can hold the map still.
            Vector3f sphere(0.0f, 0.0f, 0.0f);
            for (const Vector3f& p : slice)
                sphere = sphere + p;
            sphere = sphere * 0.125f;
            float radius = 0.0f;
            for (const Vector3f& p : slice)
                radius = std::max(radius, Magnitude(p - sphere));
            // The slice need not reach past the far side of its sphere, measured along the view
            // direction from the camera.
            cascade.sliceFar = std::min(cascade.sliceFar, Dot(sphere - data.cameraPosition, data.viewDirection) + radius);
            cascade.width = cascade.height = 2.0f * radius;
            const Vector3f d = sphere - origin;
            centre = origin + right * Dot(d, right) + up * Dot(d, up) + forward * middleDepth;
            // Stores the sphere before snapping; the snap moves only the light camera's centre.
            cascade.sphereCentre = sphere;
            cascade.sphereRadiusSquared = radius * radius;
        }
        if (!SnapCascadeCentre(centre, right, up, cascade.width, cascade.height, input.cellWidth, input.cellHeight))
            continue;

        // Places the near plane exactly at the front of the casters and the far plane a little
        // behind them. With a half range of 10 the camera stands 11 before the middle, so planes
        // at 1 and 22 cover -10 to +11. Changing one of the three factors means changing the
        // others.
        cascade.lightPosition = centre - forward * (1.1f * halfRange);
        cascade.nearPlane = 0.1f * halfRange;
        cascade.farPlane = 2.2f * halfRange;
        cascade.projection.SetOrtho(-0.5f * cascade.width, 0.5f * cascade.width, -0.5f * cascade.height,
                                    0.5f * cascade.height, cascade.nearPlane, cascade.farPlane);
        Matrix4x4f lightToWorld, worldToLight, mirror;
        lightToWorld.SetAxesAndPosition(cascade.lightPosition, right, up, forward);
        Matrix4x4f::InvertAffine(lightToWorld, worldToLight);
        // The light's forward axis is +z in its own space; the mirror turns it to -z for the view
        // matrix.
        mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(mirror, worldToLight, cascade.view);
        Matrix4x4f clip;
        MultiplyMatrices4x4(cascade.projection, cascade.view, clip);
        MultiplyMatrices4x4(bias, clip, cascade.worldToShadow);
        cascade.empty = false;
    }
}

void CalculatePointShadowFace(int face, const Vector3f& lightPosition, float range, Matrix4x4f& view,
                              Matrix4x4f& projection, float& nearPlane, float& farPlane)
{
    static const float kFaces[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    // The clamp keeps an index outside 0 to 5 from reading past the table.
    const float(&f)[3][3] = kFaces[std::clamp(face, 0, 5)];
    Matrix4x4f basis, translate;
    basis.SetBasis(Vector3f(f[0][0], f[0][1], f[0][2]), Vector3f(f[1][0], f[1][1], f[1][2]),
                   Vector3f(f[2][0], f[2][1], f[2][2]));
    translate.SetTranslate(lightPosition * -1.0f);
    // The translation applies first, bringing the light to the origin, so that the basis then
    // turns the world about the light.
    MultiplyMatrices4x4(basis, translate, view);
    nearPlane = std::min(0.01f * range, 0.01f);
    // The extra one percent keeps surfaces right at the light's range from being cut off by the
    // far plane.
    farPlane = 1.01f * range;
    projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
}

void CalculateSpotShadowCamera(const Matrix4x4f& worldToLight, float cotanHalfSpotAngle, float range,
                               Matrix4x4f& view, Matrix4x4f& projection, Matrix4x4f& worldToShadow)
{
    // The light's axes without their scale.
    Matrix4x4f unscaled = worldToLight;
    // A light scaled by 2 has rows of length 0.5 here. Dividing the whole row, translation
    // included, restores world units, so the planes derived from range hold for scaled lights. A
    // row of nearly zero length is left alone to avoid dividing by zero.
    for (int row = 0; row < 3; ++row)
    {
        const float length = std::sqrt(unscaled.Get(row, 0) * unscaled.Get(row, 0) +
                                       unscaled.Get(row, 1) * unscaled.Get(row, 1) +
                                       unscaled.Get(row, 2) * unscaled.Get(row, 2));
        if (length > 1e-7f)
            for (int column = 0; column < 4; ++column)
                unscaled.Get(row, column) /= length;
    }
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(mirror, unscaled, view);
    projection.SetPerspectiveCotan(cotanHalfSpotAngle, 0.04f * range, range);
    Matrix4x4f bias, clip;
    bias.SetIdentity();
    bias.Get(0, 0) = bias.Get(1, 1) = bias.Get(2, 2) = 0.5f;
    bias.Get(0, 3) = bias.Get(1, 3) = bias.Get(2, 3) = 0.5f;
    // The order matters: view, then projection, then bias. Because of the perspective, the 0..1
    // coordinates appear only after dividing by w.
    MultiplyMatrices4x4(projection, view, clip);
    MultiplyMatrices4x4(bias, clip, worldToShadow);
}
