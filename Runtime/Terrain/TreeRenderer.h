#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Terrain/TerrainData.h"

class Matrix4x4f;
class MaterialPropertyBlock;

// Per-frame arithmetic of the terrain's tree drawing: the distance ranges, the mesh-to-billboard
// cross-fade and the per-instance bend and colour that mesh trees receive as shader properties.

struct TreeDrawDistances
{
    float billboardDistance = 0.0f;
    float treeDistance = 0.0f;
    float crossFadeLength = 0.0f;
    float maxDistanceSqr = 0.0f;
    // Trees nearer than meshRange are drawn as meshes; beyond it, up to treeDistance, as billboards.
    float meshRange = 0.0f;
    float meshRangeSqr = 0.0f;
};

// The ranges for one frame. Without imposters there are no billboards: trees end at the billboard
// distance, which then replaces the tree distance (it is not clamped to it).
TreeDrawDistances ComputeTreeDrawDistances(bool impostersSupported, float billboardDistance, float treeDistance,
                                           float crossFadeLength);

// Mesh weight of a tree at the squared camera distance: 1 up to the billboard distance, easing to 0 at
// meshRange.
float ComputeTreeMeshFade(const TreeDrawDistances& distances, float sqrDistance);

// How far a cross-fading mesh is squashed flat towards the camera; never fully flat.
inline float ComputeTreeSquashAmount(float fade) { return fade + (1.0f - fade) * 0.04f; }

// An instance's colour modulated by its lightmap colour, in 8-bit steps, as a 0..1 colour.
ColorRGBAf ComputeTreeInstanceColor(ColorRGBA32 color, ColorRGBA32 lightmapColor);

// The bend rotation of a mesh tree: a lean along the horizontal wind plus a noise wobble driven by the
// turbulence (wind.w), both scaled by the fade and the prototype's bend factor. time is the time since
// the level was loaded.
void ComputeTreeBendMatrix(const Vector4f& wind, const Vector3f& position, float fade, float bendFactor, float time,
                           Matrix4x4f& result);

class Light;

// Publishes the first four of the directional lights that light the terrain as the global tree lighting
// properties "_TerrainTreeLightDirections0..3" (the direction towards the light, w 0) and
// "_TerrainTreeLightColors0..3" (the light's rendering colour). Colours of unused slots become black;
// their directions keep their previous values.
void SetTerrainTreeLightGlobals(const Light* const* lights, int count);

// The local box of an instance's mesh tree: the prototype's box scaled by the instance (width on x and
// z, height on y) with its bottom kept where it was.
AABB ComputeTreeInstanceBounds(const AABB& prototypeBounds, float widthScale, float heightScale);

// What every mesh-tree submesh of one instance gets this frame, apart from the per-slot colour and cut-off.
struct MeshTreeFrameValues
{
    const Matrix4x4f* bend = nullptr;
    ColorRGBAf color{1, 1, 1, 1};   // ComputeTreeInstanceColor
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    Vector4f squashPlane{0, 0, 0, 0}; // camera forward, w = the tree's half width x squash fade
    float squashAmount = 1.0f;
    Vector4f wind{0, 0, 0, 0};        // world-space force, w turbulence
};

// The squash plane of an instance: the camera's forward direction with half the scaled tree width.
Vector4f ComputeTreeSquashPlane(const Vector3f& cameraForward, float treeWidth, float widthScale, float squashFade);

// Empties the block and fills the properties of submesh slot of the prototype record: bend matrix, colour
// (the instance colour times the slot's material colour), cut-off, scale, squash plane and amount, wind.
void FillMeshTreeProperties(MaterialPropertyBlock& block, const TreeDatabase::Prototype& record, int slot,
                            const MeshTreeFrameValues& values);
