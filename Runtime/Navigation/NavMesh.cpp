/*
 * Turns the stored mesh set bytes into a runtime mesh, a query over it and, where needed, a height
 * query, and takes them down again. PostLoad calls Create, which starts with Cleanup, so it can be
 * repeated. The height query blends the detail surface of the mesh with the listed terrains.
 * Reading has a second path for data held in a resource image, where the heightmaps are unpacked
 * from raw records.
 */
#include "Runtime/Navigation/NavMesh.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/BlockCachedReader.h"
#include "Runtime/Serialize/ResourceImage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
constexpr int kNavMeshQueryNodes = 2048;
// The height query lifts the point by the tiles' walkable climb and a little more, so ground just above
// the point (a step the agent may climb) still counts as under it.
constexpr float kClimbOffsetScale = 1.05f;

NavMeshReleaseCallback gNavMeshReleaseCallback = nullptr;
}  // namespace

void SetNavMeshReleaseCallback(NavMeshReleaseCallback callback)
{
    gNavMeshReleaseCallback = callback;
}

// Keeps the pointer, not a copy, so the list must outlive this query. NavMesh passes its own
// member and destroys the query in Cleanup.
void HeightMeshQuery::Init(const std::vector<HeightmapData>* heightmaps, float verticalOffset)
{
    m_Heightmaps = heightmaps;
    m_VerticalOffset = verticalOffset;
}

bool HeightMeshQuery::SampleDetailHeight(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point,
                                         float& height) const
{
    height = point.y;
    if (tile == nullptr || polygon == nullptr || tile->header == nullptr || tile->detailRecords == nullptr)
        return false;
    // The index comes from pointer distance, so the polygon must belong to this tile's array.
    // Polygons past the detail records have no detail surface.
    const ptrdiff_t polygonIndex = polygon - tile->polygons;
    if (polygonIndex < 0 || polygonIndex >= tile->header->detailRecordCount)
        return false;
    const dtDetailSubmesh& submesh = tile->detailRecords[polygonIndex];
    bool found = false;
    for (int t = 0; t < submesh.triangleCount; ++t)
    {
        // Each triangle takes four values, of which the first three are corner indices.
        const uint16_t* triangle = &tile->detailTriangles[(submesh.triangleBase + t) * 4];
        Vector3f corners[3];
        for (int k = 0; k < 3; ++k)
        {
            const uint16_t index = triangle[k];
            // Low indices name the polygon's own corners, higher ones the extra detail vertices.
            // In a polygon with 4 corners, index 6 reads detail vertex vertexBase + 2.
            corners[k] = index < polygon->vertexCount ? tile->vertices[polygon->vertices[index]]
                                                      : tile->detailVertices[submesh.vertexBase + index - polygon->vertexCount];
        }
        float h = 0.0f;
        if (!heightOnTriangle(point, corners[0], corners[1], corners[2], h))
            continue;
        // The found test is needed because height starts at point.y: its distance is 0, and no
        // triangle could beat it.
        if (!found || std::fabs(point.y - h) < std::fabs(point.y - height))
        {
            height = h;
            found = true;
        }
    }
    return found;
}

bool HeightMeshQuery::SampleTerrainHeight(const Vector3f& point, float& height) const
{
    if (m_Heightmaps == nullptr || m_Heightmaps->empty())
        return false;
    ITerrainManager* terrains = GetITerrainManager();
    if (terrains == nullptr)
        return false;
    float bestDistance = std::numeric_limits<float>::infinity();
    bool found = false;
    for (const HeightmapData& entry : *m_Heightmaps)
    {
        // The terrain is looked up by ID on each call, so one that is not loaded is just skipped.
        // On equal distance the earlier entry stays.
        Object* terrainData = GetObjectThreadSafe(entry.terrainData.GetInstanceID());
        float h = 0.0f;
        if (terrainData == nullptr || !terrains->SampleHeight(terrainData, entry.position, point, h))
            continue;
        const float distance = std::fabs(h - point.y);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            height = h;
            found = true;
        }
    }
    return found;
}

NavStatus HeightMeshQuery::getHeight(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point,
                                     float* height) const
{
    // Both heights are compared from the raised point. With an offset of 0.42 and y 1.0 the point
    // is at 1.42; detail at 1.3 is 0.12 away and terrain at 1.0 is 0.42 away, so 1.3 wins.
    Vector3f raised = point;
    raised.y += m_VerticalOffset;
    float detail = 0.0f, terrain = 0.0f;
    const bool onDetail = SampleDetailHeight(tile, polygon, raised, detail);
    const bool onTerrain = SampleTerrainHeight(raised, terrain);
    if (onDetail && onTerrain)
        *height = std::fabs(raised.y - detail) < std::fabs(raised.y - terrain) ? detail : terrain;
    else if (onDetail)
        *height = detail;
    else if (onTerrain)
        *height = terrain;
    else
    {
        *height = point.y;
        // The caller still gets a usable height, the original y without the lift.
        return NAV_FAILURE;
    }
    return NAV_SUCCESS;
}

NavMesh::NavMesh(MemoryLabel label) : NamedObject(label) {}

NavMesh::~NavMesh()
{
    Cleanup();
}

void NavMesh::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NavMesh::RegisterClass, nullptr, nullptr, nullptr);
}

void NavMesh::RegisterClass()
{
    RegisterClassAfterBase<NavMesh, NamedObject>(&ProduceObjectOfClass<NavMesh>, false);
}

void NavMesh::PostLoad(int)
{
    Create();
}

void NavMesh::Cleanup()
{
    // The callback must run first, while whatever uses the mesh can still detach from it.
    if (m_NavMesh != nullptr && gNavMeshReleaseCallback != nullptr)
        gNavMeshReleaseCallback(m_NavMesh);
    dtDestroyNavMesh(m_NavMesh);
    m_NavMesh = nullptr;
    // The query was given the height query, so it is destroyed before that object.
    dtDestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    if (m_HeightQuery != nullptr)
    {
        // Made by placement new in labelled memory, so the destructor is called by hand and the
        // memory goes back under the same label.
        m_HeightQuery->~HeightMeshQuery();
        FreeWithLabel(m_HeightQuery, kMemNavigation);
        m_HeightQuery = nullptr;
    }
}

// Ends in one of two states: no runtime objects at all, or a mesh with its query and perhaps a
// height query. Each failure after the mesh is made goes through Cleanup so that no half-built set
// remains.
void NavMesh::Create()
{
    Cleanup();
    if (m_MeshData.empty())
        return;
    m_NavMesh = dtCreateNavMesh();
    if (m_NavMesh == nullptr || NavStatusFailed(m_NavMesh->loadMeshSet(m_MeshData.data(), m_MeshData.size())))
    {
        ReportError("Creating NavMesh failed", __LINE__, GetInstanceID());
        Cleanup();
        return;
    }
    // A set without attached tiles is no error; the asset just ends up without a runtime mesh.
    if (m_NavMesh->attachedTileCount() == 0)
    {
        Cleanup();
        return;
    }
    m_Query = dtCreateNavMeshQuery(m_NavMesh, kNavMeshQueryNodes);
    if (m_Query == nullptr)
    {
        ReportError("Creating NavMesh failed", __LINE__, GetInstanceID());
        Cleanup();
        return;
    }
    if (m_NavMesh->slotCount() <= 0)
        return;
    const dtMeshTile* tile = m_NavMesh->tileBySlot(0);
    if (tile == nullptr || tile->header == nullptr)
        return;
    // The first tile speaks for the whole mesh: its flag and its climb height are used for all
    // tiles.
    if ((tile->header->flags & DT_TILE_HEIGHT_MESH) != 0 || !m_Heightmaps.empty())
    {
        void* memory = AllocateWithLabel(sizeof(HeightMeshQuery), alignof(HeightMeshQuery), kMemNavigation, 0, "", __LINE__);
        m_HeightQuery = new (memory) HeightMeshQuery();
        m_HeightQuery->Init(&m_Heightmaps, tile->header->walkableClimb * kClimbOffsetScale);
        m_Query->setHeightQuery(m_HeightQuery);
    }
}

namespace
{
// The slot of the reader's active resource image, -1 without one.
int ActiveResourceImageSlot(BlockCachedReader& reader)
{
    ResourceImage* active = reader.GetActiveResourceImage();
    if (active == nullptr)
        return -1;
    for (int slot = 0; slot < kResourceImageSlotCount; ++slot)
    {
        // The reader tells which image is active but not its slot, so each slot is activated and
        // compared. On a match that slot stays active, which restores the state found on entry;
        // without a match the choice is cleared.
        reader.SetActiveResourceImage(slot);
        if (reader.GetActiveResourceImage() == active)
            return slot;
    }
    reader.ClearActiveResourceImage();
    return -1;
}
}  // namespace

IMPLEMENT_OBJECT_TRANSFER(NavMesh)

template<class TransferFunction>
void NavMesh::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    int imageSlot = -1;
    // The slot has to be noted before the mesh data is read, since that read uses up the choice
    // and the heightmaps need the same image.
    if constexpr (TransferFunction::IsReading())
        imageSlot = ActiveResourceImageSlot(transfer.GetCachedReader());
    // Read with a resource image, both arrays lie in it; the mesh set's read uses up the image choice.
    transfer.Transfer(m_MeshData, "m_MeshData");
    if constexpr (TransferFunction::IsReading())
    {
        BlockCachedReader& reader = transfer.GetCachedReader();
        if (imageSlot >= 0)
            reader.SetActiveResourceImage(imageSlot);
        if (reader.GetActiveResourceImage() != nullptr)
        {
            // The terrains lie in the file's resource image: count records of 16 bytes (the position, then
            // the terrain data's instance ID) at offset. A range outside the image is reported by the
            // reader and leaves the list empty.
            int32_t count = 0;
            uint32_t offset = 0;
            transfer.TransferBasicData(count);
            transfer.TransferBasicData(offset);
            constexpr size_t kRecordSize = 16;
            // A negative count becomes the largest size, so the fetch fails instead of wrapping to
            // a plausible range. A count of 3 asks for 48 bytes.
            const uint64_t bytes = count < 0 ? UINT64_MAX : static_cast<uint64_t>(count) * kRecordSize;
            const void* source = reader.FetchResourceImageData(offset, bytes);
            // Cleared before the null check, so later fields are not read from the image on either
            // path.
            reader.ClearActiveResourceImage();
            m_Heightmaps.clear();
            if (source == nullptr)
                return;
            m_Heightmaps.resize(static_cast<size_t>(count));
            const uint8_t* record = static_cast<const uint8_t*>(source);
            for (HeightmapData& entry : m_Heightmaps)
            {
                int32_t instanceID = 0;
                // Copied bytewise, so the record needs no particular alignment: bytes 0 to 11 are
                // the position, 12 to 15 the ID.
                std::memcpy(&entry.position, record, sizeof(Vector3f));
                std::memcpy(&instanceID, record + 12, sizeof(instanceID));
                entry.terrainData.SetInstanceID(instanceID);
                record += kRecordSize;
            }
            return;
        }
    }
    // Reached when writing, and when reading without an image.
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
}
