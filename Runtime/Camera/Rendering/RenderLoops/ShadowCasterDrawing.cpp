/*
 * Turns the culled renderers of one light into shadow-caster passes, draws them in sorted order
 * and hands the map's values to the receiving shaders. CollectShadowCasters fills two linked
 * arrays: a caster owns the range passBegin to passEnd of the pass array, so both must be passed
 * on together and unchanged. RenderShadowCasters picks casters by mask bit and draws them through
 * a ShadowCasterBatcher. The two set-up functions draw nothing; they write built-in parameters on
 * the device.
 */
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterDrawing.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The box is rejected once its corner farthest along a plane's normal is still behind that plane.
// For the plane x >= 0 and a centre at x = -3, an extent of 2 gives -1 and rejects, while an
// extent of 4 gives 1 and passes. A box just outside an edge of the volume can still pass.
bool CasterBoxInPlanes(const CullPlane planes[6], const AABB& box)
{
    for (int i = 0; i < 6; ++i)
    {
        const CullPlane& p = planes[i];
        const float distance = p.a * box.m_Center.x + p.b * box.m_Center.y + p.c * box.m_Center.z + p.d;
        const float radius = std::abs(p.a) * box.m_Extents.x + std::abs(p.b) * box.m_Extents.y +
                             std::abs(p.c) * box.m_Extents.z;
        if (distance + radius < 0.0f)
            return false;
    }
    return true;
}
}

void CollectShadowCasters(bool directional, const ShadowCullData& data, const std::vector<int> visible[kCullListCount],
                          ShadowReceiverBounds& casterBounds, std::vector<ShadowCasterPass>& passes,
                          std::vector<ShadowCasterData>& casters)
{
    if (data.sceneLists == nullptr)
        return;
    for (int list = 0; list < kCullListCount; ++list)
    {
        for (int index : visible[list])
        {
            const SceneNode& node = data.sceneLists->nodes[list][index];
            const AABB& box = data.sceneLists->bounds[list][index];
            BaseRenderer* renderer = node.renderer;
            if (renderer == nullptr)
                continue;
            // Marks where this renderer's passes start. With five passes stored and two of its
            // three materials casting, the range runs from 5 up to, but not including, 7.
            const int begin = static_cast<int>(passes.size());
            const int materialCount = renderer->GetMaterialCount();
            for (int m = 0; m < materialCount; ++m)
            {
                Material* material = renderer->GetMaterial(m);
                if (material == nullptr)
                    continue;
                Shader* shader = material->GetShader();
                if (shader == nullptr || shader->GetShadowCasterPass() == nullptr)
                    continue;
                ShadowCasterPass pass;
                pass.subsetIndex = renderer->GetSubsetIndex(m);
                pass.subshaderIndex = shader->GetActiveSubShaderIndex();
                pass.shader = shader;
                pass.material = material;
                passes.push_back(pass);
            }
            const int end = static_cast<int>(passes.size());
            if (end == begin)
                continue;
            ShadowCasterData& caster = casters.emplace_back();
            // Points into data.sceneLists, so those lists must not be rebuilt while the casters
            // are in use.
            caster.node = &node;
            caster.worldBounds = box;
            caster.passBegin = begin;
            caster.passEnd = end;
            caster.cascadeMask = 1;
            // The caster is kept either way, since one outside the camera's volume can still throw
            // a shadow into it; it just does not widen the bounds.
            if (directional && CasterBoxInPlanes(data.cameraPlanes, box))
                casterBounds.Grow(box);
        }
    }
}

int RenderShadowCasters(int cascadeIndex, const std::vector<ShadowCasterData>& casters,
                        const std::vector<ShadowCasterPass>& passes, const ShadowCullData& data)
{
    GfxDevice& device = GetGfxDevice();
    // Copies rather than references, so that matrices set during the draws cannot alter what is
    // restored at the end. The projection is not saved here.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    struct Item
    {
        const ShadowCasterData* caster;
        const ShadowCasterPass* pass;
    };
    std::vector<Item> items;
    std::vector<ShadowCasterKey> keys;
    const uint32_t bit = 1u << (cascadeIndex & 31);
    const Matrix4x4f& m = data.shadowWorldToClip;
    for (const ShadowCasterData& caster : casters)
    {
        if ((caster.cascadeMask & bit) == 0 || caster.node == nullptr || caster.node->renderer == nullptr)
            continue;
        BaseRenderer& renderer = *caster.node->renderer;
        const TransformInfo& info = renderer.GetTransformInfo();
        const Vector3f& c = caster.worldBounds.m_Center;
        // Clip z and w of the box centre need just rows 2 and 3. A z of 3 with a w of 4 gives a
        // depth of 0.75; a w of zero gives 0 instead of a division.
        const float z = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
        const float w = m.Get(3, 0) * c.x + m.Get(3, 1) * c.y + m.Get(3, 2) * c.z + m.Get(3, 3);
        const float depth = w != 0.0f ? z / w : 0.0f;
        for (int p = caster.passBegin; p < caster.passEnd; ++p)
        {
            const ShadowCasterPass& pass = passes[static_cast<size_t>(p)];
            const uint32_t materialKey = static_cast<uint32_t>(pass.material->GetShadowCasterHash());
            // The index is read before the item is pushed, so it names the item that follows.
            // Sorting moves the keys alone, and the items keep their places.
            keys.push_back({MakeShadowCasterKey(materialKey, renderer.GetMeshSortKey(), info.transformType, depth),
                            static_cast<int>(items.size())});
            items.push_back({&caster, &pass});
        }
    }
    SortShadowCasterKeys(keys.data(), keys.size());
    device.GetFrameStats().GetDrawStats().shadowCasters += static_cast<int64_t>(keys.size());

    ShadowCasterBatcher batcher;
    const ChannelAssignments* channels = nullptr;
    uint64_t lastKey = 0;
    uint32_t lastHash = 0;
    // Zero can be a real key or hash, so a flag of its own forces the set-up for the first key.
    bool first = true;
    for (const ShadowCasterKey& key : keys)
    {
        const Item& item = items[static_cast<size_t>(key.index)];
        BaseRenderer& renderer = *item.caster->node->renderer;
        const TransformInfo& info = renderer.GetTransformInfo();
        renderer.ApplyCustomProperties();
        // Keys that differ only in the low 14 bits share one pass set-up: 0x4000 and 0x7FFF both
        // give 1, while 0x8000 gives 2.
        const uint64_t passKey = key.key >> 14;
        const uint32_t hash = renderer.GetCustomPropertiesHash();
        if (first || passKey != lastKey || hash != lastHash)
        {
            // The queued run belongs to the earlier pass and must be drawn before the next set-up
            // replaces it. The batcher would not notice the change if the new set-up returned the
            // same channels pointer.
            batcher.Flush();
            channels = item.pass->material->SetShadowCasterPassWithShader(item.pass->shader, item.pass->subshaderIndex);
            lastKey = passKey;
            lastHash = hash;
            first = false;
        }
        // A set-up without channels skips its whole group, because channels stays null until the
        // key or hash changes.
        if (channels != nullptr)
            batcher.AddRenderer(renderer, item.pass->subsetIndex, channels, info.worldMatrix, info.transformType);
    }
    // The last run may still be queued, and it has to be drawn before the matrices are put back.
    batcher.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    return static_cast<int>(keys.size());
}

namespace
{
// A name that is not a built-in parameter is dropped without notice.
void SetShadowVector(const char* name, const Vector4f& value)
{
    int index = -1;
    if (GetBuiltinParamIndexByName(name, index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetShadowMatrix(const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (GetBuiltinMatrixParamIndexByName(name, index))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, value);
}
}

void SetupShadowReceiverValues(const ShadowCullData& data, const Light& light, int mapWidth, int mapHeight,
                               const Matrix4x4f& worldToShadow, bool zeroFade)
{
    SetShadowMatrix("_World2Shadow", worldToShadow);
    if (light.GetType() == kLightPoint)
    {
        const Vector3f& p = light.GetWorldPosition();
        const float range = light.GetRange();
        // A range of 20 is stored as 0.05; a range of zero gives 0 rather than a division by zero.
        SetShadowVector("_LightPositionRange", Vector4f(p.x, p.y, p.z, range > 0.0f ? 1.0f / range : 0.0f));
    }
    float shadowData[4], fade[4];
    CalculateLightShadowFade(data, light.GetShadowSettings().m_Strength, shadowData, fade);
    if (zeroFade)
        shadowData[2] = shadowData[3] = 0.0f;
    const Vector4f shadowVector(shadowData[0], shadowData[1], shadowData[2], shadowData[3]);
    SetShadowVector("vorna_LightmapFade", shadowVector);
    SetShadowVector("_LightShadowData", shadowVector);
    SetShadowVector("vorna_ShadowFadeCenterAndType", Vector4f(fade[0], fade[1], fade[2], fade[3]));
    // Half a texel in each direction, so the four offsets sit at the corners around the sample
    // point. A width of 1024 gives about 0.00049.
    const float x = mapWidth > 0 ? 0.5f / float(mapWidth) : 0.0f;
    const float y = mapHeight > 0 ? 0.5f / float(mapHeight) : 0.0f;
    SetShadowVector("_ShadowOffsets0", Vector4f(-x, -y, 0.0f, 0.0f));
    SetShadowVector("_ShadowOffsets1", Vector4f(x, -y, 0.0f, 0.0f));
    SetShadowVector("_ShadowOffsets2", Vector4f(-x, y, 0.0f, 0.0f));
    SetShadowVector("_ShadowOffsets3", Vector4f(x, y, 0.0f, 0.0f));
}

void SetCascadeShaderParams(const Matrix4x4f worldToShadow[4], const float splitDistances[5],
                            const ShadowCascadeSphere spheres[4])
{
    // Matrix 0 is left to SetupShadowReceiverValues, which writes it as _World2Shadow.
    SetShadowMatrix("_World2Shadow1", worldToShadow[1]);
    SetShadowMatrix("_World2Shadow2", worldToShadow[2]);
    SetShadowMatrix("_World2Shadow3", worldToShadow[3]);
    // Cascade i spans entry i to entry i + 1: distances 0.3, 10, 30, 60, 100 give near values 0.3,
    // 10, 30, 60 and far values 10, 30, 60, 100.
    SetShadowVector("_LightSplitsNear", Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    SetShadowVector("_LightSplitsFar", Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    static const char* const kSpheres[4] = {"vorna_ShadowSplitSpheres0", "vorna_ShadowSplitSpheres1",
                                            "vorna_ShadowSplitSpheres2", "vorna_ShadowSplitSpheres3"};
    for (int i = 0; i < 4; ++i)
        SetShadowVector(kSpheres[i], Vector4f(spheres[i].centre.x, spheres[i].centre.y, spheres[i].centre.z,
                                              spheres[i].radiusSquared));
    SetShadowVector("vorna_ShadowSplitSqRadii", Vector4f(spheres[0].radiusSquared, spheres[1].radiusSquared,
                                                         spheres[2].radiusSquared, spheres[3].radiusSquared));
}
