/*
 * Renders a camera's objects in three stages: base passes write normals, depth and a stencil code,
 * lights are gathered into a buffer by drawing their volumes, and final passes read that buffer to
 * colour the objects. RenderPrePass runs the stages in order and returns the textures and the
 * objects it did not draw in PrePassResult. PrePassState carries targets, shadow receiver bounds
 * and layer bits between them. The stencil code decides which lights reach a pixel, so its
 * constants, BaseStencilReference and the light mask helpers have to change together.
 */
#include "Runtime/Camera/Rendering/RenderLoops/DeferredRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterDrawing.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/Rendering/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Hide flags of the loop's own materials: kept out of scenes and never unloaded with them.
constexpr int kPrePassMaterialHideFlags = 13;
// The stencil byte is fully used: 0x80 marks pixels drawn by the base pass, 0x40 objects without
// baked light, 0x20 objects beyond the shadow distance, 0x10 is scratch space for light volumes,
// and the low four bits name layers that some light leaves out.
constexpr uint8_t kStencilPrePass = 0x80;
constexpr uint8_t kStencilNotBaked = 0x40;
constexpr uint8_t kStencilBeyondShadows = 0x20;
constexpr uint8_t kStencilVolume = 0x10;
// Stencil operations of the device: keep, zero, replace, ..., invert.
constexpr uint8_t kStencilOpKeep = 0;
constexpr uint8_t kStencilOpZero = 1;
constexpr uint8_t kStencilOpReplace = 2;
constexpr uint8_t kStencilOpInvert = 5;

// Instance ids and not pointers, so that a destroyed material resolves to null and is created
// again. Zero means not created yet.
int gPrePassLightingMaterial = 0;
int gPrePassCollectMaterial = 0;
int gCombineDepthNormalsMaterial = 0;

Material* PrePassMaterial(int& id, const char* shaderName)
{
    if (Material* material = PPtr<Material>::Resolve(id))
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    // The id stays as it was, so a later call looks for the shader again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kPrePassMaterialHideFlags);
    id = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Mesh* LightVolumeMesh(const char* name)
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
    return builtins != nullptr ? static_cast<Mesh*>(builtins->GetResource(Mesh::kClassID, name)) : nullptr;
}

int PassLightMode(const Prismel::SubShader& subShader, size_t pass)
{
    // The light mode sits in the upper 16 bits of the word: 0x00030001 gives 3.
    return int(subShader.GetPass(pass)->GetLightModeWord() >> 16);
}

// Decides whether an object belongs to the pre-pass; null with an index of -1 means it does not.
// The base, final and separate depth stages and the collection of leftovers all ask here, so an
// object is either drawn by the stages or passed on, not both.
const Prismel::SubShader* PrePassSubShader(const RenderObjectData& object, int& index)
{
    index = -1;
    const Prismel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    // An index already chosen for the object wins over the lookup by render path.
    index = object.subShaderIndex >= 0 ? int(object.subShaderIndex)
                                       : parsed->GetSubShaderIndexForRenderPath(Prismel::kRenderPathDeferred);
    if (index < 0 || size_t(index) >= parsed->GetSubShaders().size())
    {
        index = -1;
        return nullptr;
    }
    return parsed->GetSubShaders()[size_t(index)];
}

void SetGlobalVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    // Names the device knows as built-in go into its parameter block, others into the global
    // property sheet.
    int index = -1;
    if (GetBuiltinParamIndexByName(name, index))
        device.GetBuiltinParamValues().SetVectorParam(index, value);
    else
        Prismel::GetGlobalProperties().SetVector(FastPropertyName(name), value);
}

ColorRGBAf LinearIf(bool linear, const ColorRGBAf& c)
{
    return linear ? ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a) : c;
}

// The camera target's depth surface the pre-pass buffers share.
RenderSurfaceHandle TargetDepth(Camera& camera)
{
    if (RenderTexture* target = camera.GetCurrentTargetTexture())
        return target->GetDepthSurface();
    return GetGfxDevice().GetBackBufferDepthSurface();
}

// A colour texture of the camera's size that draws with the camera target's depth.
RenderTexture* TempColorWithTargetDepth(RenderLoop& loop, int format, uint32_t targetFlags)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, 0, format, 0, RenderBufferManager::kReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    if (!texture->IsCreated() && !texture->Create())
    {
        // It is not in the loop's list yet, so it has to go back to the pool here.
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    // From here the loop's list keeps track of the texture; callers must not release it
    // themselves.
    loop.temporaryTextures.push_back(texture);
    RenderSurfaceHandle color = texture->GetColorSurface();
    RenderTexture::SetActiveMultiple(1, &color, TargetDepth(*loop.camera), &texture, 0, 0, targetFlags);
    return texture;
}

// Front and back faces get the same function and operations, which the volume marking relies on
// when it draws both with culling off. Mind the argument order: pass, fail, then depth fail.
const DeviceStencilState* MakeStencil(GfxDevice& device, bool enabled, uint8_t readMask, uint8_t writeMask,
                                      uint8_t func, uint8_t pass, uint8_t fail, uint8_t zFail)
{
    GfxStencilState state;
    state.enabled = enabled;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.funcFront = state.funcBack = func;
    state.passFront = state.passBack = pass;
    state.failFront = state.failBack = fail;
    state.zFailFront = state.zFailBack = zFail;
    return device.CreateStencilState(state);
}

// Whether the object lies entirely beyond the shadow distance: its camera-plane depth less its extent
// along the view direction.
bool BeyondShadowDistance(const RenderObjectData& object, const Vector3f& viewDirection, float shadowDistance)
{
    const float depth = object.viewDepth;
    if (depth <= shadowDistance)
        return false;
    const Vector3f& e = object.visibleNode->transformInfo.worldAABB.m_Extents;
    // The box's half size measured along the view direction. With a shadow distance of 100, depth
    // 120 and extent 10 give 110, so the object is beyond; extent 30 gives 90 and it still counts
    // as inside.
    const float extent = std::fabs(viewDirection.x) * e.x + std::fabs(viewDirection.y) * e.y +
                         std::fabs(viewDirection.z) * e.z;
    return depth - extent > shadowDistance;
}

// Base and final passes batch objects with equal set-ups: the batch key of the pre-pass loop.
struct PrePassBatchKey
{
    const void* material = nullptr;
    const void* shader = nullptr;
    int subShader = -1;
    int transformType = -1;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    uint32_t meshKey = 0;
    int lightmapIndex = -1;
    Vector4f lightmapScaleOffset{0.0f, 0.0f, 0.0f, 0.0f};
};

// The base pass calls with a fade tolerance of 0.0625 and ignores lightmaps, since being
// lightmapped matters there just for the stencil reference, which is compared separately. The
// final pass uses 1e-6 and compares index and tiling, because its shaders read the lightmap.
bool SameBatch(const PrePassBatchKey& a, const PrePassBatchKey& b, float fadeTolerance, bool lightmaps)
{
    if (a.material != b.material || a.shader != b.shader || a.subShader != b.subShader ||
        a.transformType != b.transformType || a.meshKey != b.meshKey)
        return false;
    if (std::fabs(a.invScale - b.invScale) >= 1e-6f || std::fabs(a.lodFade - b.lodFade) >= fadeTolerance)
        return false;
    if (lightmaps && (a.lightmapIndex != b.lightmapIndex ||
                      std::memcmp(&a.lightmapScaleOffset, &b.lightmapScaleOffset, sizeof(Vector4f)) != 0))
        return false;
    return true;
}

// The sub-shader is passed in because the index stored in the object may be negative, meaning it
// is still to be looked up.
PrePassBatchKey KeyOf(const RenderObjectData& object, int subShader)
{
    const VisibleNode& node = *object.visibleNode;
    PrePassBatchKey key;
    key.material = object.material;
    key.shader = object.shader;
    key.subShader = subShader;
    key.transformType = node.transformInfo.transformType;
    key.invScale = node.transformInfo.invScale;
    key.lodFade = node.lodFade;
    key.meshKey = node.renderer->GetMeshSortKey();
    key.lightmapIndex = object.lightmapIndex;
    key.lightmapScaleOffset = node.renderer->GetLightmapTilingOffset();
    return key;
}

// What the stages share. Objects and lights are held by reference, so both must outlive the state,
// and the order set by the sort in RenderPrePass applies to each stage.
struct PrePassState
{
    PrePassState(RenderLoop& loop_, std::vector<RenderObjectData>& objects_, const ActiveLights& lights_)
        : loop(loop_), objects(objects_), lights(lights_)
    {
    }

    RenderLoop& loop;
    std::vector<RenderObjectData>& objects;
    const ActiveLights& lights;
    bool linear = false;
    bool hdr = false;
    LightLayerStencilBits layers;
    ShadowReceiverBounds receivers;
    float shadowFade[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float fadeCentre[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    RenderTexture* normals = nullptr;
    RenderTexture* lightBuffer = nullptr;
    RenderTexture* depthTexture = nullptr;
};

// The stencil reference the base pass writes for one object.
uint8_t BaseStencilReference(const RenderObjectData& object, bool probesCount, bool beyondShadows,
                             const LightLayerStencilBits& layers)
{
    BaseRenderer& renderer = *object.visibleNode->renderer;
    // Starts as pre-pass plus not baked. Baked light, from a lightmap or from probes, drops 0x40:
    // a lightmapped object beyond the shadow distance ends as 0x80 | 0x20 = 0xA0. With layer bit 3
    // added it is 0xA8.
    uint8_t reference = 0xC0;
    if (renderer.IsLightmapped())
        reference = kStencilPrePass;
    else if (probesCount && renderer.GetRendererType() != kRendererIntermediate)
    {
        auto* component = dynamic_cast<Renderer*>(&renderer);
        if (component != nullptr && component->GetUseLightProbes())
            reference = kStencilPrePass;
    }
    if (beyondShadows)
        reference |= kStencilBeyondShadows;
    const int layer = renderer.GetLayer() & 31;
    // Layers without a stencil bit hold -1 and add nothing.
    if (layers.bits[layer] >= 0)
        reference |= uint8_t(1u << layers.bits[layer]);
    return reference;
}

// Draws the base passes into the normals texture while writing depth and stencil to the camera
// target's own depth surface. It also grows the receiver bounds that the shadow maps are later
// fitted to. Without a normals texture it returns before drawing anything.
void RenderPrePassBase(PrePassState& state)
{
    RenderLoop& loop = state.loop;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    // A camera that clears nothing keeps the depth already in its target, so just the colour is
    // cleared for it.
    const bool keepDepth = camera.GetClearFlags() == Camera::kClearNothing;
    state.normals = TempColorWithTargetDepth(loop, 0, keepDepth ? 4u : 12u);
    if (state.normals == nullptr)
        return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, black, 1.0f, 0);
    device.SetViewMatrix(loop.worldToCamera);

    // Write mask 0xEF leaves out 0x10, the bit light volumes use for marking. Pixels failing the
    // depth test keep the code of the nearer object.
    const DeviceStencilState* stencil =
        MakeStencil(device, true, 0xFF, 0xEF, kFuncAlways, kStencilOpReplace, kStencilOpKeep, kStencilOpKeep);
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const LightProbes* probes = GetLightProbes();
    // Probes count as baked light here unless the lightmaps are in dual mode.
    const bool probesCount = probes != nullptr && probes->GetProbeCount() > 0 &&
                             (lightmaps == nullptr || lightmaps->GetLightmapsMode() != LightmapSettings::kDualLightmaps);
    const QualitySettings* quality = GetQualitySettings();
    const float shadowDistance =
        quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetCurrent().shadowDistance : 0.0f;
    const Matrix4x4f& w2c = loop.worldToCamera;
    // The camera looks down its -z: the view direction in world space is minus the third row.
    const Vector3f viewDirection(-w2c.Get(2, 0), -w2c.Get(2, 1), -w2c.Get(2, 2));

    ShadowCasterBatcher batcher;
    PrePassBatchKey lastKey;
    const Prismel::Pass* lastPass = nullptr;
    int lastReference = -1;
    const ChannelAssignments* channels = nullptr;
    std::vector<RenderObjectData> prePass;
    for (const RenderObjectData& object : state.objects)
    {
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // Done before the sub-shader test, so objects the pre-pass leaves out still widen the
        // shadow receiver bounds.
        const bool beyond = BeyondShadowDistance(object, viewDirection, shadowDistance);
        if (!beyond && renderer.GetReceiveShadows())
            state.receivers.Grow(node.transformInfo.worldAABB);
        int subShaderIndex = -1;
        const Prismel::SubShader* subShader = PrePassSubShader(object, subShaderIndex);
        if (subShader == nullptr)
        {
            continue;
        }
        const PrePassBatchKey key = KeyOf(object, subShaderIndex);
        // Pending draws rely on the state set for them, so they go out before this object's fade
        // and properties are applied. Objects outside a static batch flush each time.
        if (renderer.GetStaticBatchIndex() == 0 || !SameBatch(key, lastKey, 0.0625f, false))
            batcher.Flush();
        lastKey = key;
        SetupLODFade(device, node.lodFade, node.transformInfo.invScale);
        renderer.ApplyCustomProperties();
        const uint8_t reference = BaseStencilReference(object, probesCount, beyond, state.layers);
        for (size_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            if (PassLightMode(*subShader, p) != Prismel::kLightModePrepassBase)
                continue;
            const Prismel::Pass* pass = subShader->GetPass(p);
            // A different stencil reference breaks the batch too, since it is device state shared
            // by all the draws in it.
            const bool same = pass == lastPass && int(reference) == lastReference;
            if (!same)
                batcher.Flush();
            // After a flush the batcher is empty, so the pass is applied again even if pass and
            // reference match the previous object's.
            if (!same || batcher.GetEntryCount() <= 1)
            {
                device.SetStencilState(stencil, reference);
                channels = object.material->SetPassWithShader(int(p), object.shader, subShaderIndex);
            }
            lastPass = pass;
            lastReference = reference;
            if (channels != nullptr)
                batcher.AddRenderer(renderer, object.subsetIndex, channels, node.transformInfo.worldMatrix,
                                    node.transformInfo.transformType);
        }
    }
    // The last batch has no following object to flush it.
    batcher.Flush();
}

// The camera-space point at the distance along the view ray through the viewport point.
Vector3f ViewportRayPoint(Camera& camera, float x, float y, float distance)
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert(camera.GetProjectionMatrix(), inverse);
    // Viewport 0 to 1 becomes -1 to 1, on the near plane at z = -1. Unprojecting that gives a
    // camera-space point on the ray.
    const float in[4] = {x * 2.0f - 1.0f, y * 2.0f - 1.0f, -1.0f, 1.0f};
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = inverse.Get(r, 0) * in[0] + inverse.Get(r, 1) * in[1] + inverse.Get(r, 2) * in[2] + inverse.Get(r, 3);
    // A projection that cannot be undone here falls back to the point straight ahead instead of
    // dividing by zero.
    if (std::fabs(out[3]) <= 1e-7f || std::fabs(out[2]) <= 1e-12f)
        return Vector3f(0.0f, 0.0f, -distance);
    const Vector3f p(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
    // Stretches the point along its ray until its depth is the distance: (0.2, 0.1, -0.5) with
    // distance 5 is scaled by 10 to (2, 1, -5).
    const float scale = distance / std::fabs(p.z);
    return Vector3f(p.x * scale, p.y * scale, -distance);
}
}

// Draws the geometry that covers a light's pixels, with shader and device states already set by
// the caller. Point lights use a sphere-like mesh and spot lights a pyramid; other types, and
// volumes crossing both clip planes, use a quad over the light's screen rectangle. A missing mesh
// draws nothing.
void DrawLightVolume(RenderLoop& loop, const ActiveLight& active, bool asQuad)
{
    GfxDevice& device = GetGfxDevice();
    const Light& light = *active.light;
    const int type = light.GetType();
    const float range = light.GetRange();
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    if (device.GetRenderer() != kGfxRendererMetal)
        channels.Bind(kChannelNormal, kVertexCompNormal);
    if (!asQuad && type == kLightPoint)
    {
        // The rectangle is in viewport units, so the finer mesh is used once the light covers more
        // than a quarter of the height.
        Mesh* mesh = LightVolumeMesh(active.screenRect.height > 0.25f ? "icosphere.fbx" : "icosahedron.fbx");
        if (mesh == nullptr)
            return;
        Matrix4x4f matrix;
        // Scaled by the range and then moved to the light's position; a point light needs no
        // rotation.
        matrix.SetScale(Vector3f(range, range, range));
        const Vector3f& p = light.GetWorldPosition();
        matrix.Get(0, 3) = p.x;
        matrix.Get(1, 3) = p.y;
        matrix.Get(2, 3) = p.z;
        DrawMeshWithMatrix(channels, *mesh, matrix, -1, 0);
        return;
    }
    if (!asQuad && type == kLightSpot)
    {
        Mesh* mesh = LightVolumeMesh("pyramid.fbx");
        if (mesh == nullptr)
            return;
        // Range times the tangent of the half angle: range 10 with a cotangent of 2 gives a half
        // width of 5 at the far end.
        const float side = range / light.GetCotanHalfSpotAngle();
        Matrix4x4f matrix;
        Matrix4x4f::Invert(light.GetWorldToLightMatrix(), matrix);
        // The world-to-light matrix may carry the range; the volume wants position and rotation only.
        for (int c = 0; c < 3; ++c)
        {
            // Each axis is brought to unit length and then scaled, the third by the range and the
            // other two by the side. The fourth column, the position, stays as it is. A zero axis
            // divides by 1 to avoid a division by zero.
            Vector3f axis(matrix.Get(0, c), matrix.Get(1, c), matrix.Get(2, c));
            const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            const float scale = (c == 2 ? range : side) / (length > 0.0f ? length : 1.0f);
            for (int r = 0; r < 3; ++r)
                matrix.Get(r, c) *= scale;
        }
        DrawMeshWithMatrix(channels, *mesh, matrix, -1, 0);
        return;
    }
    Camera& camera = *loop.camera;
    const Rectf& rect = active.screenRect;
    // Slightly past the near plane, so the rays end just inside the visible range.
    const float distance = camera.GetNear() * 1.001f;
    const float corners[4][2] = {{rect.x, rect.y},
                                 {rect.x, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y}};
    DeviceMatrixScope matrices(device);
    SetupFullscreenOrtho(device, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.ImmediateBegin(kPrimitiveQuads);
    for (const auto& corner : corners)
    {
        // The normal channel carries the camera-space ray through the corner, while the vertex
        // itself is in viewport units for the fullscreen projection.
        const Vector3f ray = ViewportRayPoint(camera, corner[0], corner[1], distance);
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// Gives the stencil references for a light's passes; RenderPrePassLight adds 0x80 to each. Mode 0
// needs one pass over all pre-pass pixels, mode 1 without dual lightmaps one pass over pixels
// without baked light. Other cases take two: first the pixels without baked light, then the baked
// ones. references[1] is written just in the two-pass case.
int GetPrePassLightPasses(int lightmapMode, bool dualLightmaps, int references[2])
{
    if (lightmapMode == 0)
    {
        references[0] = 0x00;
        return 1;
    }
    if (lightmapMode == 1 && !dualLightmaps)
    {
        references[0] = 0x40;
        return 1;
    }
    references[0] = 0x40;
    references[1] = 0x00;
    return 2;
}

// Chooses which stencil bits have to match. Mode 0 looks at 0x80 alone. Otherwise pass 0 compares
// 0xC0, so the not-baked bit counts, and pass 1 compares 0xE0 against 0x80, which takes baked
// pixels within the shadow distance: 0x80 passes, while 0xA0 and 0xC0 do not.
uint8_t GetPrePassLightReadMask(int lightmapMode, int pass, uint8_t layerExclusion)
{
    if (lightmapMode == 0)
        return uint8_t(layerExclusion | 0x80);
    return uint8_t(layerExclusion | (pass == 0 ? 0xC0 : 0xE0));
}

// Collects the stencil bits of layers the light leaves out. They are added to the read mask but
// not to the reference, so marked pixels fail the equal test. If layer 5 owns bit 3 and the light
// skips it, the result is 0x08; a pixel of 0xC8 read through 0x88 gives 0x88, not 0x80, and stays
// unlit.
uint8_t GetPrePassLayerExclusion(const LightLayerStencilBits& table, uint32_t cullingMask)
{
    if (cullingMask == 0xffffffffu)
        return 0;
    uint8_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && table.bits[layer] >= 0)
            bits = uint8_t(bits | (1u << table.bits[layer]));
    return bits;
}

// Builds the matrix from world space to the light's cookie texture. Directional and spot lights
// are scaled and then offset by 0.5 to centre the cookie; the remaining types use the
// world-to-light matrix unchanged.
Matrix4x4f PrePassLightMatrix(const Light& light)
{
    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    Matrix4x4f toTexture, projected, result;
    toTexture.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (light.GetType())
    {
        case kLightDirectional:
        {
            // A size of 10 maps light-space x = 5 to 0.5 + 0.5 = 1. A size of 0 gives scale 0, so
            // every point reads the centre of the cookie. The depth is dropped.
            const float invSize = light.GetCookieSize() != 0.0f ? 1.0f / light.GetCookieSize() : 0.0f;
            Matrix4x4f scale;
            scale.SetScale(Vector3f(invSize, invSize, 0.0f));
            MultiplyMatrices4x4(scale, worldToLight, projected);
            break;
        }
        case kLightSpot:
        {
            Matrix4x4f projection, scale, flipped;
            projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0f, light.GetRange());
            // Scaling follows the projection, so the offset of 0.5 added last is still multiplied
            // by w and survives the perspective divide.
            scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
            MultiplyMatrices4x4(scale, projection, flipped);
            MultiplyMatrices4x4(flipped, worldToLight, projected);
            break;
        }
        default:
            return worldToLight;
    }
    MultiplyMatrices4x4(toTexture, projected, result);
    return result;
}

namespace
{
// Draws one light into the light buffer; the main light's screen shadow texture is returned.
RenderTexture* RenderPrePassLight(PrePassState& state, const ActiveLight& active, bool isMain)
{
    RenderLoop& loop = state.loop;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    const Light& light = *active.light;
    const int type = light.GetType();
    Material* lighting = PrePassMaterial(gPrePassLightingMaterial, "Hidden/Internal-PrePassLighting");
    if (lighting == nullptr)
        return nullptr;

    // The buffer is made by the first light that gets here, so a camera without lights does not
    // pay for a full-size one.
    if (state.lightBuffer == nullptr)
    {
        const int format = state.hdr ? device.GetDefaultHDRRTFormat() : 0;
        state.lightBuffer = TempColorWithTargetDepth(loop, format, 4u);
        if (state.lightBuffer == nullptr)
            return nullptr;
        // HDR starts from 0 and the other format from 1, matching the unlit values used when no
        // light was drawn. Depth and stencil are not cleared, because they hold the base pass's
        // results.
        const float clear[4] = {state.hdr ? 0.0f : 1.0f, state.hdr ? 0.0f : 1.0f, state.hdr ? 0.0f : 1.0f,
                                state.hdr ? 0.0f : 1.0f};
        device.Clear(kGfxClearColor, clear, 1.0f, 0);
    }

    light.SetLightKeyword();
    const ColorRGBAf base = LinearIf(state.linear, light.GetColor());
    // Intensity 0.5 leaves the colour unchanged, intensity 1 doubles it. Alpha is not scaled.
    const float scale = light.GetIntensity() * 2.0f;
    const Vector4f color(base.r * scale, base.g * scale, base.b * scale, base.a);

    int matrixIndex = -1;
    if (type != kLightArea && GetBuiltinMatrixParamIndexByName("_LightMatrix0", matrixIndex))
        device.GetBuiltinParamValues().SetMatrixParam(matrixIndex, PrePassLightMatrix(light));
    Texture* cookie = light.GetCookie();
    // A spot light without its own cookie takes the default one from the render settings.
    if (cookie == nullptr && type == kLightSpot)
        if (RenderSettings* settings = GetRenderSettings())
            cookie = settings->GetDefaultSpotCookie();
    if (cookie != nullptr)
        lighting->SetTexture(FastPropertyName("_LightTexture0"), cookie);
    // A volume crossing both the near and the far plane has neither face fully on screen, so the
    // light's rectangle is drawn instead.
    const bool asQuad = (active.intersectsNear && active.intersectsFar) || type == kLightDirectional;
    Prismel::PropertySheet& globals = Prismel::GetGlobalProperties();
    globals.SetFloat(FastPropertyName("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
    const Vector3f& position = light.GetWorldPosition();
    const float range = light.GetRange();
    // The w component is one over the range squared: range 10 gives 0.01. A range of 0 gives 0
    // instead of dividing by zero.
    globals.SetVector(FastPropertyName("_LightPos"),
                      Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
    const Vector3f direction = light.GetWorldDirection();
    globals.SetVector(FastPropertyName("_LightDir"), Vector4f(direction.x, direction.y, direction.z, 0.0f));
    globals.SetVector(FastPropertyName("_LightColor"), color);
    lighting->SetTexture(FastPropertyName("_LightTextureB0"), GetLightAttenuationTexture());

    // Shadows: the light's map, collected into screen space for a directional light.
    RenderTexture* shadowTexture = nullptr;
    const QualitySettings* quality = GetQualitySettings();
    const int qualityShadows =
        quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetCurrent().shadows : 0;
    const CullResults* results = loop.cullResults;
    // Starts without shadows; the keywords come on just if all conditions below hold. A non-zero
    // quality level also proves that the quality settings exist, which the block relies on.
    SetNoShadowKeywords();
    if (active.shadowedLight != nullptr && !state.receivers.IsEmpty() && qualityShadows != 0 && results != nullptr &&
        results->shadowCullData != nullptr)
    {
        // Quality level 1 forces type 1; above that the light's own type is used.
        const int shadowType = qualityShadows == 1 ? 1 : light.GetShadowType();
        const int projection = quality->GetCurrent().shadowProjection;
        const int kind = type == kLightDirectional ? 1 : (type == kLightSpot ? 0 : 2);
        SetShadowKeywords(gGraphicsCaps, projection, kind, shadowType, false, true);
        // The previous light's stencil test stays out of the shadow map.
        device.SetStencilState(MakeStencil(device, false, 0xFF, 0xFF, kFuncAlways, 0, 0, 0), 0);
        ShadowMapOutput map;
        RenderTexture* shadowMap = RenderShadowMap(*results->shadowCullData, active, state.receivers, false, map);
        if (shadowMap != nullptr)
        {
            SetupShadowReceiverValues(*results->shadowCullData, light, shadowMap->GetDataWidth(),
                                      shadowMap->GetDataHeight(), map.worldToShadow[0], false);
            // Needed by the collecting pass below; the loop over lighting passes sets the value
            // again with the fade terms. A strength of 0.75 gives 0.25, the light left in full
            // shadow.
            globals.SetVector(FastPropertyName("_LightShadowData"),
                              Vector4f(1.0f - light.GetShadowSettings().m_Strength, 0.0f, 0.0f, 0.0f));
            shadowTexture = shadowMap;
            if (type == kLightDirectional)
            {
                SetCascadeShaderParams(map.worldToShadow, map.splitDistances, map.spheres);
                // The cascade map cannot be read by the lighting pass directly. It stays null
                // until the shadows have been collected into screen space, so a failure leaves the
                // light unshadowed.
                shadowTexture = nullptr;
                RenderBufferManager* pool = GetRenderBufferManager();
                Material* collect = PrePassMaterial(gPrePassCollectMaterial, "Hidden/Internal-PrePassCollectShadows");
                RenderTexture* screen =
                    pool != nullptr && collect != nullptr
                        ? pool->GetTempBuffer(-1, -1, 0, 0, 0, RenderBufferManager::kReadWriteLinear, 1)
                        : nullptr;
                if (screen != nullptr && (screen->IsCreated() || screen->Create()))
                {
                    SetShadowKeywords(gGraphicsCaps, projection, 1, shadowType, false, false);
                    RenderTexture::SetActive(screen, 0, 0, 0);
                    const float magenta[4] = {1.0f, 0.0f, 1.0f, 0.0f};
                    device.Clear(kGfxClearColor, magenta, 1.0f, 0);
                    DeviceMatrixScope matrices(device);
                    SetupFullscreenOrtho(device, -1.0f, 100.0f);
                    Matrix4x4f identity;
                    identity.SetIdentity();
                    device.SetWorldMatrix(identity);
                    collect->SetTexture(FastPropertyName("_ShadowMapTexture"), shadowMap);
                    collect->SetPass(0, collect->GetShader()->GetActiveSubShaderIndex());
                    const float far = camera.GetFar();
                    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    device.ImmediateBegin(kPrimitiveQuads);
                    for (const auto& corner : corners)
                    {
                        const Vector3f ray = ViewportRayPoint(camera, corner[0], corner[1], far);
                        // Rays reach the far plane here, so the shader can scale them by depth to
                        // find each pixel's position.
                        device.ImmediateNormal(ray.x, ray.y, ray.z);
                        device.ImmediateVertex(corner[0], corner[1], 0.0f);
                    }
                    device.ImmediateEnd();
                    // The cascades are in the screen texture now, so the map can be reused.
                    pool->ReleaseTempBuffer(shadowMap);
                    // From here on the lighting shader reads screen-space shadows instead of the
                    // cascade map.
                    SetShadowKeywords(gGraphicsCaps, projection, 1, shadowType, true, true);
                    shadowTexture = screen;
                    if (shadowType == 2 && quality != nullptr && AreSoftShadowsEnabled(gGraphicsCaps, quality->GetCurrent()))
                        shadowTexture = BlurScreenShadowMap(screen, camera.GetFar(), light.GetShadowSettings().m_Softness,
                                                            light.GetShadowSettings().m_SoftnessFade);
                }
                else
                {
                    if (pool != nullptr)
                    {
                        pool->ReleaseTempBuffer(screen);
                        pool->ReleaseTempBuffer(shadowMap);
                    }
                    // Without the collected texture, the keywords set above would make the shader
                    // read a map that is not there.
                    SetNoShadowKeywords();
                }
            }
            if (shadowTexture != nullptr)
            {
                // Four offsets of half a texel, one towards each corner: a width of 1000 gives u =
                // 0.0005. The max guards against a size of zero.
                const float u = 0.5f / float(std::max(1, shadowTexture->GetDataWidth()));
                const float v = 0.5f / float(std::max(1, shadowTexture->GetDataHeight()));
                globals.SetVector(FastPropertyName("_ShadowOffsets0"), Vector4f(-u, -v, 0.0f, 0.0f));
                globals.SetVector(FastPropertyName("_ShadowOffsets1"), Vector4f(u, -v, 0.0f, 0.0f));
                globals.SetVector(FastPropertyName("_ShadowOffsets2"), Vector4f(-u, v, 0.0f, 0.0f));
                globals.SetVector(FastPropertyName("_ShadowOffsets3"), Vector4f(u, v, 0.0f, 0.0f));
                lighting->SetTexture(FastPropertyName("_ShadowMapTexture"), shadowTexture);
            }
        }
        else
            SetNoShadowKeywords();
        // The map's drawing set its own matrices and target.
        RenderSurfaceHandle color = state.lightBuffer->GetColorSurface();
        RenderTexture::SetActiveMultiple(1, &color, TargetDepth(camera), &state.lightBuffer, 0, 0, 4u);
        camera.SetupRender(0);
        device.SetViewMatrix(loop.worldToCamera);
    }

    const LightmapSettings* lightmaps = GetLightmapSettings();
    const bool dual = lightmaps != nullptr && lightmaps->GetLightmapsMode() == LightmapSettings::kDualLightmaps;
    const int g = active.lightmapMode;
    int references[2] = {0, 0};
    const int passCount = GetPrePassLightPasses(g, dual, references);
    const uint8_t exclusion = GetPrePassLayerExclusion(state.layers, light.GetCullingMask());
    const bool pointOrSpot = type == kLightPoint || type == kLightSpot;
    // Stencil marking needs a closed volume wholly between the clip planes, since a missing face
    // would upset the counting. It is used for point and spot lights in mode 0.
    const bool marking = !active.intersectsNear && !active.intersectsFar && g == 0 && pointOrSpot;

    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    GfxDepthState testOnly;
    testOnly.depthFunc = kFuncLEqual;
    testOnly.depthWrite = false;
    if (marking)
    {
        if (Material* plain = Material::GetDefaultMaterial())
            plain->SetPass(0, plain->GetShader() != nullptr ? plain->GetShader()->GetActiveSubShaderIndex() : 0);
        GfxBlendState noColor;
        noColor.renderTargetWriteMask = 0;
        device.SetBlendState(device.CreateBlendState(noColor), 0.0f);
        device.SetRasterState(device.CreateRasterState(noCull));
        device.SetDepthState(device.CreateDepthState(testOnly));
        // With culling off, both faces flip 0x10 where the depth test fails. A surface in front of
        // the volume fails both and flips twice, one behind fails neither, and one inside fails
        // just the back face, so the bit stays set there alone.
        device.SetStencilState(MakeStencil(device, true, 0xFF, kStencilVolume,
                                           exclusion != 0 ? kFuncNotEqual : kFuncAlways, kStencilOpKeep,
                                           kStencilOpKeep, kStencilOpInvert),
                               exclusion | 0xC0);
        DrawLightVolume(loop, active, false);
        device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
    }

    Prismel::ParsedShader* parsed = lighting->GetShader() != nullptr ? lighting->GetShader()->GetParsedForm() : nullptr;
    const int subShader = lighting->GetShader() != nullptr ? lighting->GetShader()->GetActiveSubShaderIndex() : 0;
    const size_t lightingPasses =
        parsed != nullptr && !parsed->GetSubShaders().empty() ? parsed->GetSubShaders()[size_t(subShader)]->GetPassCount() : 0;
    // The second pass serves HDR if the shader has one; otherwise the first is used for both.
    const int lightingPass = lightingPasses > 1 && state.hdr ? 1 : 0;
    // The camera may be inside the volume, where front faces can be cut away by the near plane.
    const bool insideVolume = active.intersectsNear && !active.intersectsFar && pointOrSpot;
    // The cookie is read at its sharpest: the lighting pass's derivatives across a volume's edges are
    // meaningless.
    if (Prismel::PropertySheet* sheet = lighting->GetPropertySheet())
        if (Prismel::TexEnv* cookieEnv = sheet->GetTexEnvByID(FastPropertyName("_LightTexture0")))
            cookieEnv->SetMipBias(-8.0f);
    for (int i = 0; i < passCount; ++i)
    {
        // Pass 0, and any pass in mode 0, gets zeros in the last two lightmap fade terms and the
        // real fade in the shadow data. The second pass over baked pixels gets the reverse.
        const bool firstOrUnbaked = i == 0 || g == 0;
        globals.SetVector(FastPropertyName("vorna_LightmapFade"),
                          firstOrUnbaked ? Vector4f(state.shadowFade[0], state.shadowFade[1], 0.0f, 0.0f)
                                         : Vector4f(state.shadowFade[0], state.shadowFade[1], state.shadowFade[2],
                                                    state.shadowFade[3]));
        const float strength = 1.0f - light.GetShadowSettings().m_Strength;
        globals.SetVector(FastPropertyName("_LightShadowData"),
                          firstOrUnbaked ? Vector4f(strength, state.shadowFade[1], state.shadowFade[2], state.shadowFade[3])
                                         : Vector4f(strength, state.shadowFade[1], 0.0f, 0.0f));
        // The pass is set before the states below, so that they take the place of its own.
        const ChannelAssignments* passChannels = lighting->SetPass(lightingPass, subShader);
        uint8_t readMask = GetPrePassLightReadMask(g, i, exclusion);
        uint8_t writeMask = 0xFF;
        int reference = 0x80 + references[i];
        uint8_t op = kStencilOpKeep;
        // Pixels must carry the mark as well, and all three outcomes zero it, so 0x10 is clean for
        // the next light. Write mask 0x10 protects the rest of the code.
        if (marking)
        {
            readMask |= kStencilVolume;
            writeMask = kStencilVolume;
            reference |= kStencilVolume;
            op = kStencilOpZero;
        }
        device.SetStencilState(MakeStencil(device, true, readMask, writeMask, kFuncEqual, op, op, op), reference);
        GfxRasterState raster;
        // Inside the volume the back faces are drawn where they lie behind the scene, which finds
        // the surfaces in front of the far side. Otherwise front faces are drawn with the normal
        // test.
        raster.cullMode = insideVolume ? kCullFront : kCullBack;
        GfxDepthState depth = testOnly;
        if (insideVolume)
            depth.depthFunc = kFuncGreater;
        device.SetRasterState(device.CreateRasterState(raster));
        device.SetDepthState(device.CreateDepthState(depth));
        if (passChannels != nullptr)
            DrawLightVolume(loop, active, asQuad || !pointOrSpot);
    }
    // The main light's texture passes to the caller, which lists it for release; other lights give
    // theirs back at once.
    if (isMain)
        return shadowTexture;
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->ReleaseTempBuffer(shadowTexture);
    return nullptr;
}

void RenderPrePassLighting(PrePassState& state, RenderTexture*& mainShadow)
{
    RenderLoop& loop = state.loop;
    GfxDevice& device = GetGfxDevice();
    // Widened before the first shadow map is fitted to the bounds.
    state.receivers.Widen(0.01f);
    Prismel::PropertySheet& globals = Prismel::GetGlobalProperties();
    if (state.depthTexture != nullptr && gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth])
        globals.SetTexture(FastPropertyName("_CameraDepthTexture"), state.depthTexture);
    if (state.normals != nullptr)
        globals.SetTexture(FastPropertyName("_CameraNormalsTexture"), state.normals);
    // Light volumes have to be filled even when the scene is shown as wireframe; the old setting
    // returns at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const DeviceStencilState* off = MakeStencil(device, false, 0xFF, 0xFF, kFuncAlways, 0, 0, 0);
    {
        DeviceMatrixScope matrices(device);
        const ActiveLight* main = state.lights.hasMainLight && !state.lights.lights.empty() ? &state.lights.lights[0]
                                                                                            : nullptr;
        // The main light is skipped here and drawn last, without the on-screen test, and its
        // shadow texture is kept for use after the pre-pass.
        for (const ActiveLight& active : state.lights.lights)
        {
            if (&active == main || active.light == nullptr || !active.onScreen)
                continue;
            RenderPrePassLight(state, active, false);
        }
        if (main != nullptr && main->light != nullptr)
            if (RenderTexture* shadow = RenderPrePassLight(state, *main, true))
            {
                loop.temporaryTextures.push_back(shadow);
                mainShadow = shadow;
            }
    }
    SetNoShadowKeywords();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const bool dual = lightmaps != nullptr && lightmaps->GetLightmapsMode() == LightmapSettings::kDualLightmaps;
    // The last light left its own fade behind. The final passes need the full terms with dual
    // lightmaps, and 1 in the last two otherwise.
    globals.SetVector(FastPropertyName("vorna_LightmapFade"),
                      Vector4f(state.shadowFade[0], state.shadowFade[1], dual ? state.shadowFade[2] : 1.0f,
                               dual ? state.shadowFade[3] : 1.0f));
    device.SetStencilState(off, 0);
    device.SetRasterState(device.CreateRasterState(GfxRasterState()));
    device.SetDepthState(device.CreateDepthState(GfxDepthState()));

    // No light created the buffer, so a 16 by 16 texture cleared to the unlit value stands in and
    // final passes sample it as usual.
    if (state.lightBuffer == nullptr)
    {
        RenderBufferManager* pool = GetRenderBufferManager();
        RenderTexture* buffer =
            pool != nullptr ? pool->GetTempBuffer(16, 16, 0, 0, 0, RenderBufferManager::kReadWriteLinear, 1) : nullptr;
        if (buffer != nullptr && (buffer->IsCreated() || buffer->Create()))
        {
            loop.temporaryTextures.push_back(buffer);
            RenderTexture::SetActive(buffer, 0, 0, 0);
            const float value = state.hdr ? 0.0f : 1.0f;
            const float clear[4] = {value, value, value, value};
            device.Clear(kGfxClearColor, clear, 1.0f, 0);
            state.lightBuffer = buffer;
        }
        else if (pool != nullptr)
            pool->ReleaseTempBuffer(buffer);
    }
    device.SetWireframe(wireframe);
}

// Draws the final passes into the camera's target, lit by the light buffer. Unlike the base pass,
// batches also split on lightmap index and tiling, because both are set up per batch along with
// the ambient and probe light.
void RenderPrePassFinal(PrePassState& state)
{
    RenderLoop& loop = state.loop;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* target = camera.GetCurrentTargetTexture();
    RenderTexture::SetActive(target, 0, 0, 0);
    camera.SetupRender(0);
    // On for non-HDR linear rendering into an sRGB target or the back buffer, and turned off again
    // at the end so later draws are not affected.
    device.SetRenderFlag(!state.hdr && state.linear && (target == nullptr || target->GetSRGB()));
    device.SetViewMatrix(loop.worldToCamera);
    camera.Clear(true);
    Prismel::PropertySheet& globals = Prismel::GetGlobalProperties();
    Texture* lightBuffer = state.lightBuffer;
    // Both fallbacks match the clear values of the light buffer's two formats, so objects look
    // unlit.
    if (lightBuffer == nullptr)
        lightBuffer = state.hdr ? static_cast<Texture*>(GetBuiltinTexture4x4B()) : GetWhiteTexture();
    globals.SetTexture(FastPropertyName("_LightBuffer"), lightBuffer);
    const int hdrKeyword = ShaderKeywordMap::Create("HDR_LIGHT_PREPASS_ON");
    if (state.hdr)
        g_ShaderKeywords.Enable(hdrKeyword);
    else
        g_ShaderKeywords.Disable(hdrKeyword);

    ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 0.0f);
    if (const RenderSettings* settings = GetRenderSettings())
        ambient = LinearIf(state.linear, settings->GetAmbientLight());
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const LightProbes* probes = GetLightProbes();
    ShadowCasterBatcher batcher;
    PrePassBatchKey lastKey;
    const Prismel::Pass* lastPass = nullptr;
    const ChannelAssignments* channels = nullptr;
    for (const RenderObjectData& object : state.objects)
    {
        int subShaderIndex = -1;
        const Prismel::SubShader* subShader = PrePassSubShader(object, subShaderIndex);
        if (subShader == nullptr)
            continue;
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const PrePassBatchKey key = KeyOf(object, subShaderIndex);
        const bool sameKey = renderer.GetStaticBatchIndex() != 0 && SameBatch(key, lastKey, 1e-6f, true);
        lastKey = key;
        SetupLODFade(device, node.lodFade, node.transformInfo.invScale);
        renderer.ApplyCustomProperties();
        for (size_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            if (PassLightMode(*subShader, p) != Prismel::kLightModePrepassFinal)
                continue;
            const Prismel::Pass* pass = subShader->GetPass(p);
            const bool same = sameKey && pass == lastPass;
            if (!same)
                batcher.Flush();
            lastPass = pass;
            // With two or more entries waiting, the batch already has its lightmap, light
            // constants and pass.
            if (!same || batcher.GetEntryCount() < 2)
            {
                // Static batches use the identity tiling instead of the renderer's own.
                const Vector4f scaleOffset = renderer.GetStaticBatchIndex() != 0 ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f)
                                                                                 : renderer.GetLightmapTilingOffset();
                SetupLightmapsForObject(lightmaps, object.lightmapIndex, scaleOffset, false);
                float sh[27] = {};
                // Coefficient 0 carries the ambient colour: sqrt(4 pi) turns it into the constant term.
                sh[0] = ambient.r * 3.5449078f;
                sh[1] = ambient.g * 3.5449078f;
                sh[2] = ambient.b * 3.5449078f;
                if (probes != nullptr && probes->GetProbeCount() > 0 && renderer.GetRendererType() != kRendererIntermediate)
                {
                    auto* component = dynamic_cast<Renderer*>(&renderer);
                    if (component != nullptr && component->GetUseLightProbes())
                    {
                        float probe[LightProbes::kCoefficientCount];
                        float weights[4];
                        int cell = component->GetLightProbeSearchHint();
                        probes->GetInterpolatedLightProbe(
                            component->GetLightProbeAnchorPosition(node.transformInfo.worldAABB.m_Center), component,
                            probe, cell, weights);
                        // The probe is added to the ambient term already in the first three
                        // values, not put in its place.
                        for (int k = 0; k < LightProbes::kCoefficientCount; ++k)
                            sh[k] += probe[k];
                    }
                }
                SetSHConstants(sh, device);
                channels = object.material->SetPassWithShader(int(p), object.shader, subShaderIndex);
            }
            if (channels != nullptr)
                batcher.AddRenderer(renderer, object.subsetIndex, channels, node.transformInfo.worldMatrix,
                                    node.transformInfo.transformType);
        }
    }
    batcher.Flush();
    device.SetRenderFlag(false);
}

// Draws the pre-pass objects' base passes into a depth texture of their own (devices whose camera
// target depth cannot be sampled).
RenderTexture* RenderSeparateDepth(PrePassState& state)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr || !gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth])
        return nullptr;
    RenderTexture* depth = pool->GetTempBuffer(-1, -1, 24, kRTFormatDepth, 0, RenderBufferManager::kReadWriteLinear, 1);
    if (depth == nullptr || (!depth->IsCreated() && !depth->Create()))
    {
        pool->ReleaseTempBuffer(depth);
        return nullptr;
    }
    // Listed for release, but the depth texture is left as the active target; the caller has to
    // bind its own target again.
    state.loop.temporaryTextures.push_back(depth);
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(depth, 0, 0, 0);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kGfxClearAll, black, 1.0f, 0);
    state.loop.camera->SetupRender(0);
    device.SetViewMatrix(state.loop.worldToCamera);
    for (const RenderObjectData& object : state.objects)
    {
        int subShaderIndex = -1;
        const Prismel::SubShader* subShader = PrePassSubShader(object, subShaderIndex);
        if (subShader == nullptr)
            continue;
        const VisibleNode& node = *object.visibleNode;
        SetupLODFade(device, node.lodFade, node.transformInfo.invScale);
        node.renderer->ApplyCustomProperties();
        for (size_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            if (PassLightMode(*subShader, p) != Prismel::kLightModePrepassBase)
                continue;
            if (const ChannelAssignments* channels = object.material->SetPassWithShader(int(p), object.shader, subShaderIndex))
            {
                SetupObjectMatrix(node.transformInfo.worldMatrix, node.transformInfo.transformType);
                node.renderer->Render(object.subsetIndex, *channels);
            }
        }
    }
    return depth;
}

// The view-space normals and linear depth of the camera packed into one 8-bit texture, made from the
// depth and normals textures the lighting read ("_CameraDepthNormalsTexture"); null without the shader.
RenderTexture* RenderDepthNormals(RenderLoop& loop)
{
    Material* combine = PrePassMaterial(gCombineDepthNormalsMaterial, "Hidden/Internal-CombineDepthNormals");
    RenderBufferManager* pool = GetRenderBufferManager();
    if (combine == nullptr || pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, 0, 0, 0, RenderBufferManager::kReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    loop.temporaryTextures.push_back(texture);
    RenderTexture::SetActive(texture, 0, 0, 0);
    const float nothing[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GetGfxDevice().Clear(kGfxClearColor, nothing, 1.0f, 0);
    ImageFilters::Blit(nullptr, texture, combine, 0, false);
    // Published globally so later shaders can read it; the camera's target is then bound again,
    // because the blit drew elsewhere.
    Prismel::GetGlobalProperties().SetTexture(FastPropertyName("_CameraDepthNormalsTexture"), texture);
    Camera& camera = *loop.camera;
    RenderTexture::SetActive(camera.GetCurrentTargetTexture(), 0, 0, 0);
    camera.SetupRender(0);
    return texture;
}
}

// Gives the first four layers in the mask the bits 3, 2, 1 and 0, and the rest -1. For mask 0x120,
// layer 5 gets bit 3 and layer 8 bit 2. The count goes on past four, so it is the number of layers
// in the mask and not of bits handed out.
void ComputeLightLayerStencilBits(LightLayerStencilBits& out, uint32_t layerMask)
{
    out.layerMask = layerMask;
    out.count = 0;
    for (int& bit : out.bits)
        bit = -1;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((layerMask & (1u << layer)) == 0)
            continue;
        if (out.count < 4)
            out.bits[layer] = 3 - out.count;
        ++out.count;
    }
}

// Returns the layers that at least one light leaves out, by combining the culling masks. A single
// light with mask 0xFFFFFFDF gives 0x20. Lights with mask 0 light nothing and are ignored, since
// one would otherwise mark all 32 layers. With no lights the result is 0.
uint32_t GetLightExcludedLayers()
{
    uint32_t lit = 0xffffffffu;
    if (LightManager* manager = GetLightManagerPtr())
        manager->ForEach([&](Light& light) {
            if (light.GetCullingMask() != 0)
                lit &= light.GetCullingMask();
        });
    return ~lit;
}

// Orders by layer and order first, then queue, then by what helps batching, and last by distance.
// Each step decides just when the earlier ones tie, which keeps the strict ordering std::sort
// requires.
bool ComparePrePassObjects(const RenderObjectData& a, const RenderObjectData& b)
{
    if (GetSortingLayer(a.sortingKey) != GetSortingLayer(b.sortingKey))
        return GetSortingLayer(a.sortingKey) < GetSortingLayer(b.sortingKey);
    if (GetSortingOrder(a.sortingKey) != GetSortingOrder(b.sortingKey))
        return GetSortingOrder(a.sortingKey) < GetSortingOrder(b.sortingKey);
    if (a.queue != b.queue)
        return a.queue < b.queue;
    // The cast turns -1 into 65535, so objects without a lightmap come after those with one.
    if (uint16_t(a.lightmapIndex) != uint16_t(b.lightmapIndex))
        return uint16_t(a.lightmapIndex) < uint16_t(b.lightmapIndex);
    // Descending, so static batches come before objects with index 0.
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    if (a.material != b.material)
    {
        const int ia = a.material != nullptr ? a.material->GetInstanceID() : 0;
        const int ib = b.material != nullptr ? b.material->GetInstanceID() : 0;
        if (ia != ib)
            return ia < ib;
    }
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    return uint16_t(a.customSortingOrder) > uint16_t(b.customSortingOrder);
}

// Runs the whole pre-pass for one camera. It reorders the caller's objects in place, and whatever
// has no pre-pass sub-shader comes back in result.leftovers for another path to draw. On return
// the view matrix is the camera's again.
void RenderPrePass(RenderLoop& loop, std::vector<RenderObjectData>& objects, PrePassResult& result,
                   const ActiveLights& lights, bool linear)
{
    result = PrePassResult();
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    std::sort(objects.begin(), objects.end(), ComparePrePassObjects);

    PrePassState state{loop, objects, lights};
    state.linear = linear;
    state.hdr = camera.GetUsingHDR();
    if (loop.cullResults != nullptr && loop.cullResults->shadowCullData != nullptr)
    {
        const float strength = 1.0f;
        float lightShadowData[4];
        CalculateLightShadowFade(*loop.cullResults->shadowCullData, strength, lightShadowData, state.fadeCentre);
        state.shadowFade[0] = lightShadowData[0];
        state.shadowFade[1] = lightShadowData[1];
        state.shadowFade[2] = lightShadowData[2];
        state.shadowFade[3] = lightShadowData[3];
    }
    Prismel::PropertySheet& globals = Prismel::GetGlobalProperties();
    globals.SetVector(FastPropertyName("vorna_LightmapFade"),
                      Vector4f(state.shadowFade[0], state.shadowFade[1], state.shadowFade[2], state.shadowFade[3]));
    SetGlobalVector(device, "vorna_ShadowFadeCenterAndType",
                    Vector4f(state.fadeCentre[0], state.fadeCentre[1], state.fadeCentre[2], state.fadeCentre[3]));
    ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 0.0f);
    if (const RenderSettings* settings = GetRenderSettings())
        ambient = LinearIf(linear, settings->GetAmbientLight());
    SetGlobalVector(device, "vorna_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));

    if (RenderTexture* target = camera.GetCurrentTargetTexture(); target != nullptr && !target->IsCreated())
        target->Create();
    // Has to come before the base pass, which writes these bits into the stencil; the lights later
    // test the same table.
    ComputeLightLayerStencilBits(state.layers, GetLightExcludedLayers());
    // Base and lighting stages set the stencil themselves, so the flag is off until they are done.
    gPassStencilEnabled = false;

    RenderPrePassBase(state);
    for (const RenderObjectData& object : objects)
    {
        int subShaderIndex = -1;
        if (PrePassSubShader(object, subShaderIndex) == nullptr)
            result.leftovers.push_back(object);
    }
    // The normals texture also serves as the depth source unless one of the branches below makes a
    // separate texture, which separateDepthTexture reports.
    state.depthTexture = state.normals;
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer == kGfxRendererOpenGLES20)
    {
        if (RenderTexture* depth = RenderSeparateDepth(state))
        {
            state.depthTexture = depth;
            result.separateDepthTexture = true;
        }
        // Drawing the separate depth changed the active target, so normals and the shared depth
        // are bound again.
        if (state.normals != nullptr)
        {
            RenderSurfaceHandle color = state.normals->GetColorSurface();
            RenderTexture::SetActiveMultiple(1, &color, TargetDepth(camera), &state.normals, 0, 0, 4u);
        }
    }

    // Objects the pre-pass does not draw still receive the main light's shadows, and a camera that asks
    // for its depth texture gets them all in it: their depth goes into the depth the lighting reads.
    const ActiveLight* main = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    const bool mainShadowed = main != nullptr && main->light != nullptr && main->type == kLightDirectional &&
                              main->light->GetShadowType() != 0;
    const bool wantsDepth = (camera.GetDepthTextureMode() & Camera::kDepthTextureModeDepth) != 0;
    if (gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] && (mainShadowed || wantsDepth) &&
        !result.leftovers.empty())
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* depthShader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthTexture") : nullptr;
        std::vector<RenderObjectData> receivers;
        // If the camera wants its depth texture, all leftovers are drawn. For shadows alone, those
        // that receive shadows and have a forward sub-shader are enough.
        if (!wantsDepth)
            for (const RenderObjectData& object : result.leftovers)
            {
                const Prismel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
                if (object.visibleNode->renderer->GetReceiveShadows() && parsed != nullptr &&
                    parsed->GetSubShaderIndexForRenderPath(Prismel::kRenderPathForward) >= 0)
                    receivers.push_back(object);
            }
        const std::vector<RenderObjectData>& drawn = wantsDepth ? result.leftovers : receivers;
        if (depthShader != nullptr && depthShader->IsSupported() && !drawn.empty())
        {
            // Depth has to land in the surface the lighting reads: the separate texture if there
            // is one, else the shared target depth.
            if (result.separateDepthTexture)
                RenderTexture::SetActive(state.depthTexture, 0, 0, 0);
            else if (state.normals != nullptr)
            {
                RenderSurfaceHandle color = state.normals->GetColorSurface();
                RenderTexture::SetActiveMultiple(1, &color, TargetDepth(camera), &state.normals, 0, 0, 4u);
            }
            device.SetViewMatrix(loop.worldToCamera);
            RenderSceneShaderReplacement(drawn, depthShader, "RenderType");
        }
    }

    // Comes after the leftovers' depth, so that the copy holds it too. Without a target texture or
    // a free buffer, the earlier depth source stays in use.
    if (renderer == kGfxRendererOpenGLES30 && state.normals != nullptr)
    {
        RenderBufferManager* pool = GetRenderBufferManager();
        RenderTexture* target = camera.GetCurrentTargetTexture();
        RenderTexture* depth =
            pool != nullptr && target != nullptr
                ? pool->GetTempBuffer(-1, -1, target->GetDepthFormat(), kRTFormatDepth, 0,
                                      RenderBufferManager::kReadWriteLinear, 1)
                : nullptr;
        if (depth != nullptr && (depth->IsCreated() || depth->Create()))
        {
            loop.temporaryTextures.push_back(depth);
            device.ResolveDepthIntoTexture(depth->GetColorSurface(), depth->GetDepthSurface());
            state.depthTexture = depth;
            result.separateDepthTexture = true;
        }
        else if (pool != nullptr)
            pool->ReleaseTempBuffer(depth);
    }

    RenderPrePassLighting(state, result.mainShadowTexture);
    // The light stage no longer needs the stencil, so the final passes run with the flag on.
    gPassStencilEnabled = true;
    RenderPrePassFinal(state);
    if (state.lightBuffer != nullptr)
    {
        // Its contents are not needed once the final passes read it.
        RenderSurfaceHandle surface = state.lightBuffer->GetColorSurface();
        device.SetSurfaceFlags(surface, 2, uint32_t(-4));
    }
    if ((camera.GetDepthTextureMode() & Camera::kDepthTextureModeDepthNormals) != 0)
        result.depthNormalsTexture = RenderDepthNormals(loop);
    result.depthTexture = state.depthTexture;
    result.lightBuffer = state.lightBuffer;
    device.SetViewMatrix(loop.worldToCamera);
}
