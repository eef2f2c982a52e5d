/*
 * Keeps one terrain's renderers, a quad tree, trees and details for each camera that views it, and
 * carries changes of the terrain data to them. GetOrCreateRenderers builds a camera's record on
 * demand and stamps it with the frame; GarbageCollectRenderers drops those of dead or idle
 * cameras. Edits reach the records at once, through OnTerrainChanged flags held until
 * ApplyPendingChanges, or by Flush, after which records are built anew. A table of live terrains
 * maps integer handles to objects and lets a dying terrain clear itself from its neighbours.
 */
#include "Runtime/Terrain/NativeTerrain.h"
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <unordered_map>

namespace
{
// Handles are never reused, so a handle kept after its terrain's clean-up stays unknown.
std::unordered_map<intptr_t, NativeTerrain*>& LiveTerrains()
{
    static std::unordered_map<intptr_t, NativeTerrain*> terrains;
    return terrains;
}
// Starts at 1 so that 0 can mean no terrain in FromHandle.
intptr_t gNextTerrainHandle = 1;

int CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

Camera* CurrentCamera()
{
    return PPtr<Camera>::Resolve(GetRenderManager().GetCurrentCameraID());
}
}  // namespace

// The table keeps the address of this object, so a terrain must stay where it was constructed
// until its destructor removes the entry.
NativeTerrain::NativeTerrain(GameObject* gameObject)
    : m_GameObject(gameObject != nullptr ? gameObject->GetInstanceID() : 0), m_Handle(gNextTerrainHandle++)
{
    LiveTerrains()[m_Handle] = this;
}

NativeTerrain::~NativeTerrain()
{
    LiveTerrains().erase(m_Handle);
    // Other terrains and the manager must not keep a pointer to this one.
    if (ITerrainManager* manager = GetITerrainManager())
        manager->RemoveTerrain(*this);
    // All live terrains are searched, not just this one's neighbours, because SetNeighbors records
    // a link on one side only.
    for (const auto& entry : LiveTerrains())
        for (NativeTerrain*& neighbor : entry.second->m_Neighbors)
            if (neighbor == this)
                neighbor = nullptr;
}

NativeTerrain* NativeTerrain::FromHandle(intptr_t handle)
{
    if (handle == 0)
        return nullptr;
    const auto found = LiveTerrains().find(handle);
    return found != LiveTerrains().end() ? found->second : nullptr;
}

// Resolved on each call, so callers must expect null once the data is destroyed.
TerrainData* NativeTerrain::GetTerrainData() const
{
    return PPtr<TerrainData>::Resolve(m_TerrainData);
}

GameObject* NativeTerrain::GetGameObject() const
{
    return PPtr<GameObject>::Resolve(m_GameObject);
}

uint32_t NativeTerrain::GetLayer() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

// Defined here, where the three renderer types are complete, as destroying the owned renderers
// requires.
TerrainCameraRenderers::TerrainCameraRenderers() = default;
TerrainCameraRenderers::TerrainCameraRenderers(TerrainCameraRenderers&&) noexcept = default;
TerrainCameraRenderers& TerrainCameraRenderers::operator=(TerrainCameraRenderers&&) noexcept = default;
TerrainCameraRenderers::~TerrainCameraRenderers() = default;

// Existing renderers are told now; later ones receive the stored index when they are constructed.
void NativeTerrain::SetLightmapIndex(int index)
{
    m_LightmapIndex = index;
    for (TerrainCameraRenderers& record : m_Records)
    {
        record.quadTree->SetLightmapIndex(index);
        record.trees->SetLightmapIndex(index);
        record.details->SetLightmapIndex(index);
    }
}

void NativeTerrain::SetDetailObjectDensity(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    // Compared after clamping, so going from 1 to 1.5 changes nothing and the costly reset is
    // skipped.
    const bool changed = clamped != m_DetailObjectDensity;
    m_DetailObjectDensity = clamped;
    if (changed)
        for (TerrainCameraRenderers& record : m_Records)
            record.details->ResetDetails();
}

void NativeTerrain::SetNeighbors(NativeTerrain* negativeX, NativeTerrain* positiveZ, NativeTerrain* positiveX,
                                 NativeTerrain* negativeZ)
{
    // Stored as -X, +X, -Z, +Z, which is neither the parameter order nor that of
    // TerrainNeighbourSource::Slot; do not index this array with a Slot.
    m_Neighbors[0] = negativeX;
    m_Neighbors[1] = positiveX;
    m_Neighbors[2] = negativeZ;
    m_Neighbors[3] = positiveZ;
}

Vector3f NativeTerrain::GetPosition() const
{
    const GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void NativeTerrain::OnEnable()
{
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetGameObject());
    if (ITerrainManager* manager = GetITerrainManager())
        manager->AddTerrain(*this);
}

// Undoes OnEnable in reverse order, then drops the renderers; they are built again when a camera
// next asks for them.
void NativeTerrain::OnDisable()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->RemoveTerrain(*this);
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObject());
    Flush();
}

void NativeTerrain::Flush()
{
    // The swap empties m_Records before the old renderers are destroyed and also gives back the
    // vector's storage. Record and renderer pointers handed out earlier are invalid afterwards.
    CameraRecords().swap(m_Records);
}

void NativeTerrain::OnTerrainChanged(int flags)
{
    if ((flags & DetailsChanged) != 0)
        for (TerrainCameraRenderers& record : m_Records)
            record.details->ReloadDirtyPatches();
    // Fresh renderers read the current data, so these flags need not be kept as pending.
    if ((flags & RebuildAll) != 0)
    {
        Flush();
        return;
    }
    // Flags accumulate over several edits, so that ApplyPendingChanges does each kind of reload
    // once.
    m_PendingChanges |= flags;
}

void NativeTerrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    std::vector<int> recomputed;
    // Handles edits that only marked patches with an infinite error. An empty list means that no
    // patch was waiting, and nothing is reloaded.
    data->GetHeightmap().RecomputeInvalidPatches(recomputed);
    if (recomputed.empty())
        return;
    // Trees stand on the ground, so their positions follow the new heights.
    data->GetTreeDatabase().RecalculateTreePositions();
    for (TerrainCameraRenderers& record : m_Records)
    {
        record.quadTree->ReloadErrors();
        record.quadTree->ReloadBounds();
        record.details->ResetDetails();
    }
}

void NativeTerrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    TreeDatabase& database = data->GetTreeDatabase();
    // Read before AddTree, after which the database is no longer empty.
    const bool wasEmpty = database.m_Instances.empty();
    if (!database.AddTree(instance))
        return;
    for (TerrainCameraRenderers& record : m_Records)
    {
        // A renderer made for no trees has no partition to insert into.
        if (wasEmpty)
            record.trees = std::make_unique<TreeRenderer>(database, GetPosition(), m_LightmapIndex);
        else
            record.trees->InjectTree();
    }
}

void NativeTerrain::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    // The database decides first; if it removed nothing, the renderers are left alone.
    if (data->GetTreeDatabase().RemoveTrees(position, radius, prototypeIndex) == 0)
        return;
    // The second coordinate travels in y, not z; the vector only carries the 2D position.
    for (TerrainCameraRenderers& record : m_Records)
        record.trees->RemoveTrees(Vector3f(position.x, position.y, 0.0f), radius, prototypeIndex);
}

// The result is relative to the terrain's origin: the object's own y is not added. With the
// terrain at x = 100 and 500 wide, world x = 350 gives u = 0.5. A zero size, as without samples,
// yields 0 instead of a division by zero.
float NativeTerrain::SampleHeight(const Vector3f& worldPosition) const
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return 0.0f;
    const Heightmap& map = data->GetHeightmap();
    const Vector3f position = GetPosition();
    const Vector3f size = map.GetSize();
    const float u = size.x != 0.0f ? (worldPosition.x - position.x) / size.x : 0.0f;
    const float v = size.z != 0.0f ? (worldPosition.z - position.z) / size.z : 0.0f;
    return map.GetInterpolatedHeight(u, v);
}

void NativeTerrain::GarbageCollectRenderers()
{
    const uint32_t frame = static_cast<uint32_t>(CurrentFrame());
    m_Records.erase(std::remove_if(m_Records.begin(), m_Records.end(),
                                   [frame](const TerrainCameraRenderers& record) {
                                       // A record used exactly 100 frames ago stays, one of 101
                                       // goes. The unsigned difference survives a wrapping
                                       // counter; if the counter restarts, say frame 5 after a use
                                       // at 10, it becomes huge and the record is dropped.
                                       return PPtr<Camera>::Resolve(record.camera) == nullptr ||
                                              frame - static_cast<uint32_t>(record.lastUsedFrame) > 100u;
                                   }),
                    m_Records.end());
}

void NativeTerrain::ApplyPendingChanges()
{
    const int pending = m_PendingChanges;
    // Cleared even when there are no records, since renderers made later start from the current
    // data.
    m_PendingChanges = 0;
    for (TerrainCameraRenderers& record : m_Records)
    {
        if ((pending & PatchErrorsChanged) != 0)
            record.quadTree->ReloadErrors();
        // Height changes reload the trees too, because they stand on the terrain.
        if ((pending & (HeightsChanged | TreesChanged)) != 0)
            record.trees->ReloadTrees();
        if ((pending & HeightsChanged) != 0)
        {
            record.details->ResetDetails();
            record.quadTree->Reload();
        }
    }
}

// Returns null when there is no current camera, its culling mask excludes the terrain's layer, or
// the terrain data is gone. Finding a record refreshes its frame, which keeps it from being
// collected.
TerrainCameraRenderers* NativeTerrain::GetOrCreateRenderers()
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr || (camera->GetCullingMask() & (1u << (GetLayer() & 31))) == 0)
        return nullptr;
    const int32_t cameraID = camera->GetInstanceID();
    for (TerrainCameraRenderers& record : m_Records)
    {
        if (record.camera != cameraID)
            continue;
        if (record.quadTree->GetTerrainData() != nullptr)
        {
            record.lastUsedFrame = CurrentFrame();
            return &record;
        }
        // The data this record was built on is gone, so all records are dropped. The loop must end
        // at once, because Flush has destroyed the vector contents it was walking.
        Flush();
        break;
    }
    if (GetTerrainData() == nullptr)
        return nullptr;
    // Filled completely before it joins m_Records: the other methods use all three renderers
    // without null checks.
    TerrainCameraRenderers record;
    record.camera = cameraID;
    record.quadTree = std::make_unique<TerrainQuadTreeRenderer>(m_TerrainData, GetPosition(), m_LightmapIndex);
    record.trees = std::make_unique<TreeRenderer>(GetTerrainData()->GetTreeDatabase(), GetPosition(), m_LightmapIndex);
    record.details = std::make_unique<DetailRenderer>(PPtr<TerrainData>(m_TerrainData), m_LightmapIndex, GetPosition());
    record.lastUsedFrame = CurrentFrame();
    m_Records.reserve(m_Records.size() + 1);
    m_Records.push_back(std::move(record));
    // Points into the vector, so it holds only until a record is added or removed.
    return &m_Records.back();
}

// A pure lookup: it builds nothing and does not refresh the frame, so calling it does not keep a
// record alive.
TerrainQuadTreeRenderer* NativeTerrain::GetQuadTreeRenderer() const
{
    const int32_t cameraID = GetRenderManager().GetCurrentCameraID();
    for (const TerrainCameraRenderers& record : m_Records)
        if (record.camera == cameraID && cameraID != 0)
            return record.quadTree.get();
    return nullptr;
}
