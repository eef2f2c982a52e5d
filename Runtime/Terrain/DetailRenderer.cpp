/*
 * Draws a terrain's grass and detail meshes for a camera and keeps the patch meshes between
 * frames. Render refreshes the prototypes and their atlas, fetches or builds the meshes of the
 * patches it visits, marks those within distance and view, and then submits the marked ones once
 * per mode with shared shader values. There is a map of patches for each render mode, and
 * materials and meshes are held by instance ID, so an object destroyed elsewhere simply resolves
 * to null. Erasing a map entry is how a mesh gets rebuilt: the next visit finds none and asks the
 * DetailDatabase for a new one.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by render mode, so the order must follow the mode numbers.
const char* const kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass"};

struct DetailPropertyNames
{
    KeptPropertyName cutoff{"_Cutoff"};
    KeptPropertyName mainTex{"_MainTex"};
    KeptPropertyName maxDistanceSqr{"_maxDistanceSqr"};
    KeptPropertyName cameraPosition{"_CameraPosition"};
    KeptPropertyName waveAndDistance{"_WaveAndDistance"};
    KeptPropertyName wavingTint{"_WavingTint"};
    KeptPropertyName cameraRight{"_CameraRight"};
    KeptPropertyName cameraUp{"_CameraUp"};
};

// The names are made on the first call and then shared, which puts their creation at first use
// instead of program start.
const DetailPropertyNames& DetailNames()
{
    static const DetailPropertyNames names;
    return names;
}

Shader* FindDetailShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// The length test avoids dividing by almost zero when a direction has vanished, as happens with
// the camera's up vector when it looks straight down.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
}

// One material is made per mode, with Diffuse standing in for a shader that is not found. A mode
// for which neither shader exists gets no material, and Render leaves it out when drawing. A
// lightmap index of -1 is stored as 255 in the byte and turned back when drawing.
DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, int lightmapIndex, const Vector3f& position)
    : m_TerrainData(terrainData), m_LightmapIndex(uint8_t(lightmapIndex)), m_Position(position)
{
    bool fellBack = false;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = FindDetailShader(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = FindDetailShader("Diffuse");
            fellBack = true;
        }
        if (shader == nullptr)
            continue;
        Material* material = Material::CreateMaterial(shader, kHideFlagsHideAndDontSave);
        if (material == nullptr)
            continue;
        material->SetFloat(DetailNames().cutoff, 0.375f);
        m_Materials[mode] = material->GetInstanceID();
    }
    // Reported after the loop, so several absent shaders give a single message.
    if (fellBack)
        ReportError("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                    "in Graphics settings.",
                    __LINE__);
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
}

Material* DetailRenderer::GetMaterial(int mode) const
{
    return PPtr<Material>::Resolve(m_Materials[mode]);
}

// Entries stay in the maps but are marked as not initialised, so a later GetPatchMesh builds their
// meshes again. The materials are made only in the constructor and do not come back. Clearing the
// IDs makes a second call harmless.
void DetailRenderer::Cleanup()
{
    for (int32_t& id : m_Materials)
    {
        if (Material* material = PPtr<Material>::Resolve(id))
            DestroySingleObject(material);
        id = 0;
    }
    for (PatchMap& map : m_Patches)
        for (auto& [key, entry] : map)
        {
            if (Mesh* mesh = PPtr<Mesh>::Resolve(entry.mesh))
                DestroySingleObject(mesh);
            entry.mesh = 0;
            entry.initialised = false;
        }
}

// An entry already there is returned untouched; a new one starts with its default values.
DetailPatchMeshEntry& DetailRenderer::FindOrAddPatch(PatchMap& map, uint32_t patchIndex)
{
    return map.try_emplace(patchIndex).first->second;
}

// The mesh belongs to the entry and has to be destroyed with it, since erasing the entry alone
// would only drop its ID. The iterator is dead afterwards, so loops take the next one before
// calling.
void DetailRenderer::ErasePatch(PatchMap& map, PatchMap::iterator entry)
{
    if (Mesh* mesh = PPtr<Mesh>::Resolve(entry->second.mesh))
        DestroySingleObject(mesh);
    map.erase(entry);
}

void DetailRenderer::ResetDetails()
{
    for (PatchMap& map : m_Patches)
        while (!map.empty())
            ErasePatch(map, map.begin());
}

// Only throws the old meshes away; they are built again when Render next visits the patch. The
// dirty flag is read but not cleared, so until it is reset elsewhere each call drops these patches
// again.
void DetailRenderer::ReloadDirtyPatches()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    for (PatchMap& map : m_Patches)
        for (auto it = map.begin(); it != map.end();)
        {
            auto next = std::next(it);
            if (details.IsPatchDirty(it->second.x, it->second.z))
                ErasePatch(map, it);
            it = next;
        }
}

// The terrain data must exist, and m_TerrainSize must be set, before this is called. Density
// matters only at the moment a mesh is built: an entry already initialised keeps its mesh, and
// ResetDetails is the way to have all of them rebuilt.
DetailPatchMeshEntry& DetailRenderer::GetPatchMesh(int x, int z, int mode, float density)
{
    DetailDatabase& details = static_cast<TerrainData*>(m_TerrainData)->GetDetailDatabase();
    const uint32_t key = uint32_t(x + z * details.m_PatchCount);
    DetailPatchMeshEntry& entry = FindOrAddPatch(m_Patches[mode], key);
    if (!entry.initialised)
    {
        Mesh* mesh = details.CreatePatchMesh(x, z, mode, m_TerrainSize, density);
        entry.mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
        // Remembering that nothing came out saves trying to build a barren patch again on each
        // frame.
        entry.empty = mesh == nullptr;
        entry.x = x;
        entry.z = z;
        entry.initialised = true;
    }
    entry.lastUsedFrame = m_FrameCounter;
    return entry;
}

// Both ends are inclusive and lie within the terrain. With 16 patches over 1000 units, rel.x = 500
// and distance 80, the centre is 8 and the reach is ceil(1.28) + 1 = 3, so patches 5 to 11 result.
// The extra patch makes up for rounding the centre. A camera far outside still gets the border
// patches, which the distance test in Render then rejects. Patch count and sizes must be above
// zero.
void DetailRenderer::ComputePatchRange(int patchCount, const Vector3f& size, const Vector3f& rel, float distance,
                                       int& x0, int& x1, int& z0, int& z1)
{
    const float pc = float(patchCount);
    const int cx = int(std::floor(pc * rel.x / size.x + 0.5f));
    const int cz = int(std::floor(pc * rel.z / size.z + 0.5f));
    const int rx = int(std::ceil(pc * distance / size.x)) + 1;
    const int rz = int(std::ceil(pc * distance / size.z)) + 1;
    const int last = patchCount - 1;
    x0 = std::min(std::max(0, cx - rx), last);
    x1 = std::min(std::max(0, cx + rx), last);
    z0 = std::min(std::max(0, cz - rz), last);
    z1 = std::min(std::max(0, cz + rz), last);
}

void DetailRenderer::Render(Camera* camera, int layer, bool collect, float distance, float density)
{
    TerrainData* data = m_TerrainData;
    if (camera == nullptr || data == nullptr)
        return;
    density = std::clamp(density, 0.0f, 1.0f);
    DetailDatabase& details = data->GetDetailDatabase();
    // Wave time advances only in play mode, so the grass holds still otherwise.
    if (TimeManager* time = GetTimeManager(); time != nullptr && IsPlayMode())
        m_WaveTime += time->GetDeltaTime() * details.m_WavingGrassStrength * 0.05f;
    // Raised before any patch is fetched, so entries used in this call carry the new number and
    // the clean-up at the end can tell them from the rest.
    ++m_FrameCounter;

    m_TerrainSize = data->GetHeightmap().GetSize();
    const int pc = details.m_PatchCount;
    if (pc <= 0 || m_TerrainSize.x <= 0.0f || m_TerrainSize.z <= 0.0f)
        return;
    // This has to come before the patch meshes are built, because they copy the prototypes'
    // coordinates, already mapped into the atlas.
    details.RefreshPrototypesIfDirty();
    Texture2D* atlas = details.GetAtlas();
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        if (Material* material = GetMaterial(mode); material != nullptr && material->HasProperty(DetailNames().mainTex))
            material->SetTexture(DetailNames().mainTex, atlas);

    // Patch meshes are in terrain space, so the camera is brought there for the range and distance
    // tests.
    const Vector3f rel = camera->GetPosition() - m_Position;
    int x0, x1, z0, z1;
    ComputePatchRange(pc, m_TerrainSize, rel, distance, x0, x1, z0, z1);

    CullPlane cullPlanes[6];
    ExtractClipPlanes(camera->GetWorldToClipMatrix(), cullPlanes);
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane{Vector3f(cullPlanes[i].a, cullPlanes[i].b, cullPlanes[i].c), cullPlanes[i].d};
    bool takesPart[kDetailRenderModeCount] = {true, true, true};
    {
        Material* billboard = GetMaterial(kDetailBillboard);
        Shader* shader = billboard != nullptr ? billboard->GetShader() : nullptr;
        // Only the billboard mode depends on its shader being supported; the other two always take
        // part.
        takesPart[kDetailBillboard] = shader != nullptr && shader->IsSupported();
    }

    const float distanceSqr = distance * distance;
    // With collect only the patches near the camera are visited. Without it the whole terrain is,
    // so meshes are also built for patches out of range, though these stay invisible.
    const int zFirst = collect ? z0 : 0, zLast = collect ? z1 : pc - 1;
    const int xFirst = collect ? x0 : 0, xLast = collect ? x1 : pc - 1;
    for (int z = zFirst; z <= zLast; ++z)
        for (int x = xFirst; x <= xLast; ++x)
        {
            if (details.IsPatchEmpty(x, z))
                continue;
            const bool inRange = x >= x0 && x <= x1 && z >= z0 && z <= z1;
            for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            {
                if (!takesPart[mode])
                    continue;
                // Fetched before the range test, because fetching also stamps the entry as used.
                DetailPatchMeshEntry& entry = GetPatchMesh(x, z, mode, density);
                Mesh* mesh = PPtr<Mesh>::Resolve(entry.mesh);
                entry.visible = false;
                if (!inRange || entry.empty || mesh == nullptr)
                    continue;
                const AABB& bounds = mesh->GetBounds();
                // Measured to the centre of the patch's box, so a patch drops out when its centre
                // passes the distance, even if its near edge has not.
                if (SqrMagnitude(rel - bounds.m_Center) > distanceSqr)
                    continue;
                // The planes are in world space, so the box is shifted there by the terrain's
                // position.
                entry.visible = IntersectAABBFrustumPlanes6(AABB(bounds.m_Center + m_Position, bounds.m_Extents), planes);
            }
        }

    Vector3f up(0, 0, 0), right(0, 0, 0);
    if (GameObject* gameObject = camera->GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransform())
        {
            Vector3f v = transform->InverseTransformDirection(Vector3f(0, 1, 0));
            // Dropping the depth part of the world's up direction in camera space leaves the
            // upward direction as seen on the screen. For an unrotated camera this gives up = (0,
            // 1, 0) and right = (1, 0, 0); looking straight down leaves nothing, and both become
            // zero.
            v.z = 0.0f;
            up = NormalizedOrZero(transform->TransformDirection(v));
            right = NormalizedOrZero(Cross(transform->TransformDirection(Vector3f(0, 0, -1)), up));
        }
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);

    const DetailPropertyNames& names = DetailNames();
    const TerrainColor& tint = details.m_WavingGrassTint;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Material* material = GetMaterial(mode);
        if (material == nullptr)
            continue;
        // Lit meshes get no wave amount and so stand firm, while the other modes sway by the
        // terrain's setting.
        const float waving = mode == kDetailMeshLit ? 0.0f : details.m_WavingGrassAmount * 6.0f;
        MaterialPropertyBlock block;
        block.AddPropertyFloat(names.maxDistanceSqr, distanceSqr);
        // The fourth value is the inverse of the squared distance, 1/6400 for a distance of 80,
        // with 0 in place of a division by zero.
        const float cameraPosition[4] = {rel.x, rel.y, rel.z, distanceSqr != 0.0f ? 1.0f / distanceSqr : 0.0f};
        block.AddPropertyVector(names.cameraPosition, cameraPosition);
        const float wave[4] = {m_WaveTime, details.m_WavingGrassSpeed * 0.4f, waving, distanceSqr};
        block.AddPropertyVector(names.waveAndDistance, wave);
        const float tintValues[4] = {tint.r, tint.g, tint.b, tint.a};
        block.AddPropertyColor(names.wavingTint, tintValues);
        const float rightValues[4] = {right.x, right.y, right.z, 0.0f};
        block.AddPropertyVector(names.cameraRight, rightValues);
        const float upValues[4] = {up.x, up.y, up.z, 0.0f};
        block.AddPropertyVector(names.cameraUp, upValues);
        for (auto& [key, entry] : m_Patches[mode])
        {
            if (!entry.visible)
                continue;
            Mesh* mesh = PPtr<Mesh>::Resolve(entry.mesh);
            if (mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer =
                DrawMeshIntermediate(matrix, mesh, PPtr<Material>(material), layer, false, true, 0, camera);
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(block);
            // Undoes the narrowing in the constructor, where -1 became 255.
            renderer->SetLightmapIndex(m_LightmapIndex == 255 ? -1 : m_LightmapIndex);
        }
    }

    // Runs last, once the visits above have stamped the entries in use; older ones lose their mesh
    // and are rebuilt if the camera returns.
    if (collect)
        for (PatchMap& map : m_Patches)
            for (auto it = map.begin(); it != map.end();)
            {
                auto next = std::next(it);
                if (it->second.lastUsedFrame < m_FrameCounter)
                    ErasePatch(map, it);
                it = next;
            }
}
