#pragma once

// The sizes, splits, keywords and capability tests of shadow maps.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

struct GraphicsCaps;
struct QualitySetting;

// Shader level 20 or more, render textures, cube and depth render textures, and some non-power-of-two
// support.
bool AreShadowsSupported(const GraphicsCaps& caps);
// The device allows soft shadows, the level's shadows are 2 and its shadow distance is above 0.
bool AreSoftShadowsEnabled(const GraphicsCaps& caps, const QualitySetting& quality);
// What the content was built with: shadows at all, and for lights other than directional ones.
bool AreShadowsAllowedForLight(int lightType);

// lightType: 0 spot, 1 directional, 2 point; shadowType 0 none, 1 hard, 2 soft.
void SetShadowKeywords(const GraphicsCaps& caps, int shadowProjection, int lightType, int shadowType, bool screen,
                       bool softAllowed);

// distances[0] = near, distances[count] = far; count 2 splits at 1/3, count 4 at 1/15, 1/5, 7/15. The
// slots after the count hold 1.1 x the previous one.
void CalculateCascadeSplits(int count, float nearPlane, float farPlane, float distances[5], float ratios[5]);


// Both corners of a receiver box kept as minimum and maximum; empty while nothing was added.
struct ShadowReceiverBounds
{
    Vector3f minimum{1e30f, 1e30f, 1e30f};
    Vector3f maximum{-1e30f, -1e30f, -1e30f};
    void Grow(const AABB& box);
    void Widen(float amount);
    bool IsEmpty() const;
};

struct ShadowMapSizeInput
{
    int lightType = 1;
    int cascadeCount = 1;
    int resolution = 0;        // -1..3, after GetShadowResolution
    float pixelWidth = 0.0f;   // the camera's pixel rectangle
    float pixelHeight = 0.0f;
    float screenRectWidth = 0.0f;  // the light's screen rectangle, viewport fractions
    float screenRectHeight = 0.0f;
};

// The map's width and height before the memory fit.
void CalculateShadowMapSize(const GraphicsCaps& caps, const ShadowMapSizeInput& input, int& width, int& height);

// Halves the sides while the map (a render texture of the colour and depth formats, a cube or not) would
// take 30% or more of the video memory that the device's textures leave; false when a side ends below 5.
bool FitShadowMapToMemory(float videoMemoryMB, int currentTextureMemoryKB, int colorFormat, int depthFormat, bool cube,
                          int& width, int& height);

// The part of the camera's near-to-far range the cascades cover: 1 for the close fit, else the stable
// fit's fraction for the sphere that holds the shadow range (1 when the far corner degenerates).
float CalculateShadowRangeFraction(int shadowProjection, const Vector3f& farCorner, float cameraFar,
                                   float sphereOffsetFactor);

// Moves a cascade centre onto the texel grid of its cell; false (the cascade is empty) when the slice
// has no width or height.
bool SnapCascadeCentre(Vector3f& centre, const Vector3f& right, const Vector3f& up, float width, float height,
                       int cellWidth, int cellHeight);

// The blur radius of soft screen shadows: softness x clamp((width / 640) x (height / 480), 1, 2).
float CalculateShadowBlurScale(float softness, int viewportWidth, int viewportHeight);

struct ShadowCullData;

// One cascade of a directional light's map.
struct ShadowCascade
{
    bool empty = true;
    float sliceNear = 0.0f;
    float sliceFar = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vector3f lightPosition{0.0f, 0.0f, 0.0f};
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    Matrix4x4f projection;
    Matrix4x4f view;
    Matrix4x4f worldToShadow;
    // The split sphere as the receivers read it: centre and squared radius.
    Vector3f sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadiusSquared = 0.0f;
};

struct DirectionalShadowInput
{
    const ShadowCullData* data = nullptr;
    int shadowProjection = 0;
    int cascadeCount = 1;
    float splitRatios[5] = {0.0f, 1.0f, 1.1f, 1.21f, 1.331f};
    // The light's axes (right, up, forward) in the columns of its rotation.
    Matrix4x4f lightRotation;
    AABB casterBounds;
    ShadowReceiverBounds receivers;
    int cellWidth = 0;
    int cellHeight = 0;
    // The camera's projection for its own near and far.
    Matrix4x4f cameraProjection;
};

// The cascades' light cameras and world-to-shadow matrices (before the cell offsets of the map layout).
void CalculateDirectionalCascades(const DirectionalShadowInput& input, ShadowCascade cascades[4]);

// The light camera of cube face 0-5 of a point light's map: view from the face's basis at the light,
// perspective of 90 degrees from min(0.01 x range, 0.01) to 1.01 x range.
void CalculatePointShadowFace(int face, const Vector3f& lightPosition, float range, Matrix4x4f& view,
                              Matrix4x4f& projection, float& nearPlane, float& farPlane);

// The light camera of a spot light's map: the world-to-light matrix (without scale) with z negated, and the
// spot's perspective from 0.04 x range to range; worldToShadow maps into the 0..1 texture square.
void CalculateSpotShadowCamera(const Matrix4x4f& worldToLight, float cotanHalfSpotAngle, float range,
                               Matrix4x4f& view, Matrix4x4f& projection, Matrix4x4f& worldToShadow);
