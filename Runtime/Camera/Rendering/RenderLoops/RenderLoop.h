#pragma once

// A camera's render loop: the visible nodes of its culling result turned into one render object per
// material slot, split at queue 2500 into an opaque and a transparent list, and handed to the loop of
// the camera's rendering path; plus the per-object services every loop calls.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Camera;
class GfxDevice;
class LightmapSettings;
class Material;
class RenderTexture;
class Shader;
struct CullResults;
struct VisibleNode;

enum RenderingPath
{
    kRenderingPathVertexLit = 0,
    kRenderingPathForward = 1,
    kRenderingPathDeferred = 2,
};

// Queues up to this one are opaque; the transparent range starts above it.
constexpr int kLastOpaqueQueue = 2500;
constexpr int kTransparentQueueStart = 2501;
constexpr int kQueueRangeEnd = 5000;

// One material slot of a visible renderer.
struct RenderObjectData
{
    Material* material = nullptr;
    int16_t queue = 0;
    int16_t subsetIndex = 0;
    // -1: the loop chooses the subshader of the material's shader.
    int16_t subShaderIndex = -1;
    int16_t materialIndex = 0;
    int16_t lightmapIndex = 0;
    int16_t customSortingOrder = 0;
    int32_t staticBatchIndex = 0;
    // Smaller is farther.
    float sortDistance = 0.0f;
    // Minus the camera-space z of the bounds centre.
    float viewDepth = 0.0f;
    const VisibleNode* visibleNode = nullptr;
    Shader* shader = nullptr;
    // Sorting layer in the low 16 bits, sorting order in the high 16 bits.
    int32_t sortingKey = 0;
};

// The two halves of a sorting key, each compared as signed.
inline int16_t GetSortingLayer(int32_t key)
{
    return static_cast<int16_t>(key & 0xffff);
}
inline int16_t GetSortingOrder(int32_t key)
{
    return static_cast<int16_t>(uint32_t(key) >> 16);
}

// One accepted pass of one render object.
struct RenderPassEntry
{
    // Bits of the forward pass word.
    static constexpr uint32_t kPassMask = 0xffu;
    static constexpr int kLightModeShift = 8;
    static constexpr uint32_t kFirstPass = 1u << 24;
    static constexpr uint32_t kMultiPass = 1u << 25;

    uint32_t objectIndex = 0;
    uint32_t data = 0;

    int GetPass() const { return int(data & kPassMask); }
    int GetLightMode() const { return int((data >> kLightModeShift) & 0xffu); }
};

// Three-way comparisons (-1 first before second, 0 equal, 1 after) of the keys the loops' pass orders
// share. The layer, sorting order and queue, all ascending:
int CompareSortingLayerOrderQueue(const RenderObjectData& a, const RenderObjectData& b);
// After them, the keys that group equal pass set-ups: first accepted pass first, lightmap ascending,
// static batch index (descending in the forward loop, ascending in the vertex-lit loop), material slot
// when not statically batched, shader instance ID (forward loop only), material instance ID.
struct PassGroupKeys
{
    bool firstA = false;
    bool firstB = false;
    bool staticBatchDescending = true;
    bool compareShader = true;
};
int ComparePassGroupKeys(const RenderObjectData& a, const RenderObjectData& b, const PassGroupKeys& keys);
// The loops' opaque order (layer, order, queue; group keys; pass; nearer first; larger custom order
// first; object index) and transparent order (layer, order, queue; farther first; smaller custom order
// first; group keys; pass, or the object index for equal passes). True when a goes before b.
bool CompareOpaquePassEntries(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                              const RenderPassEntry& b, const PassGroupKeys& keys);
bool CompareTransparentPassEntries(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                                   const RenderPassEntry& b, const PassGroupKeys& keys);

// An entry with the fields both orders read from its object, side by side, so that sorting a loop's
// entries does not reach into the render objects for every comparison.
struct PassSortKey
{
    int16_t sortingLayer = 0;
    int16_t sortingOrder = 0;
    int16_t queue = 0;
    int16_t customSortingOrder = 0;
    float sortDistance = 0.0f;
    int16_t lightmapIndex = 0;
    int16_t materialIndex = 0;
    int32_t staticBatchIndex = 0;
    int32_t shaderID = 0;
    int32_t materialID = 0;
    RenderPassEntry entry;
    // Whether the entry is its object's first accepted pass.
    bool first = false;
};
PassSortKey MakePassSortKey(const RenderObjectData& object, const RenderPassEntry& entry, bool first);
// The two orders above on keys (the keys' own first-pass flags stand for the group keys').
bool IsOpaquePassKeyBefore(const PassSortKey& a, const PassSortKey& b, const PassGroupKeys& keys);
bool IsTransparentPassKeyBefore(const PassSortKey& a, const PassSortKey& b, const PassGroupKeys& keys);
// Sorts a loop's entries in the opaque or the transparent order; `firstPassBit` is the loop's bit of
// the entry data that marks a first pass.
void SortPassEntries(std::vector<RenderPassEntry>& passes, const std::vector<RenderObjectData>& objects, bool opaque,
                     uint32_t firstPassBit, const PassGroupKeys& keys);

// Scripts may set render queues beyond what the 16-bit field holds; they are clamped, so that a large
// queue never wraps into a negative one and sorts first.
int16_t ClampRenderQueue(int queue);

// The per-frame state a camera hands to the loops of its path.
struct RenderLoop
{
    Camera* camera = nullptr;
    CullResults* cullResults = nullptr;
    Matrix4x4f worldToCamera;
    Rectf targetRect;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    bool sortOrthographic = false;
    int queueStart = 0;
    int queueEnd = kTransparentQueueStart;
    std::vector<RenderObjectData> opaqueObjects;
    std::vector<RenderObjectData> transparentObjects;
    // Textures of the pool the loops made for this frame (light buffer, depth textures, screen shadows),
    // returned to the pool once the camera's objects are drawn.
    std::vector<RenderTexture*> temporaryTextures;
};

class CameraRenderable;

// The render manager's camera renderables as one range of a loop meets them, in queue order. Those
// below the range's first queue were drawn with an earlier range and are skipped.
class CameraRenderableCursor
{
public:
    explicit CameraRenderableCursor(const RenderLoop& loop);
    // Draws the renderables up to and including the queue; true when any drew (the device's pass state
    // is then unknown).
    bool DrawUpTo(int queue);
    // The end of the range: the remaining renderables below its end.
    bool DrawRest();

private:
    bool DrawWhile(int limit, bool inclusive);

    Camera* m_Camera;
    const CullResults* m_CullResults;
    int m_QueueStart;
    int m_QueueEnd;
    std::vector<std::pair<int, CameraRenderable*>> m_Entries;
    size_t m_Next = 0;
};

// The node's entries of the per-object light lists of the culling result; none when the culling made
// no lists for it.
void GetObjectLightIndices(const CullResults* results, const VisibleNode& node, const int*& indices, int& count);

// Builds the render objects of the culling result and draws them: the path's loop with the opaque
// list, the sky, then the transparent list.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results);
// Returns a loop's temporary textures to the pool and empties the list.
void ReleaseRenderLoopTextures(std::vector<RenderTexture*>& textures);
// Runs the camera's after-opaque (opaquePass) or final image filters into target (null: the back
// buffer), grabbing the back buffer first for a camera that drew straight into it; after the opaque
// pass the camera goes on drawing where the filters wrote.
void DoImageFilters(Camera& camera, RenderTexture* target, bool opaquePass);
// The render objects of the visible nodes, appended to the loop's opaque and transparent lists.
void BuildRenderObjects(RenderLoop& loop, const std::vector<VisibleNode>& nodes);

// Draws the objects with the subshader of the replacement shader whose value of the tag matches the
// one of each material's shader; objects whose shader has no such tag, or whose value the replacement
// has no subshader for, are left out.
void RenderSceneShaderReplacement(const std::vector<VisibleNode>& nodes, Shader* shader, const std::string& tag);
void RenderSceneShaderReplacement(const std::vector<RenderObjectData>& objects, Shader* shader,
                                  const std::string& tag);

// Per-object services of the loops (SetupObjectMatrix lives with the mesh renderer, the point-light
// falloff ComputeLightAttenuation with the built-in textures).
// Lightmap keywords, textures and scale-offset of one lightmap index; false (keywords off) when the
// index names no lightmap with a texture.
bool SetupLightmapsForObject(const LightmapSettings* settings, int lightmapIndex, const Vector4f& scaleOffset,
                             bool setMatrix);
// 0.999 stands for fully shown: any other fade turns "ENABLE_LOD_FADE" on.
void SetupLODFade(GfxDevice& device, float fade, float invScale);
// The same with the keyword's index (LODFadeKeyword) looked up by the caller, once for a run of objects.
void SetupLODFade(GfxDevice& device, float fade, float invScale, int keyword);
int LODFadeKeyword();
// Whether, in linear colour space, the camera's passes write sRGB-encoded colours: into the back buffer
// (no target texture) or into an sRGB target texture.
bool WritesSRGBForCamera(const Camera& camera);
// The pass's required quality options (bit 0 soft vegetation) are all enabled by the quality level.
bool PassRequiredOptionsSatisfied(int pass, Material& material);
bool IsSoftVegetationEnabled();
// The options word the loops check passes against: bit 0 soft vegetation.
uint32_t GetQualityOptions();
// The factor that turns a squared distance into 25 d of the point-light falloff.
float LightAttenuationScale(float range);
