#pragma once

// The asset of a baked navigation mesh: the mesh set bytes and the terrains the mesh was baked over.
// Loading builds the runtime mesh, a query over it and, when the tiles carry a height mesh or terrains
// are listed, the height query that puts agents on the true ground.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/NavigationClassList.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;

struct HeightmapData
{
    Vector3f position;          // the terrain's world position
    PPtr<Object> terrainData;   // its TerrainData

    static const char* GetTypeString() { return "HeightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position", kVectorValueNodeFlag);
        transfer.Transfer(terrainData, "terrainData");
    }
};

template<>
struct SerializeTraits<HeightmapData> : RecordSerializeTraits<HeightmapData, 20, true> {};

// Ground heights from the detail surface of the polygon under a point and from the listed terrains; the
// nearer of the two to the (raised) point wins, ties to the terrain. Reads only: safe on crowd workers
// as long as the heightmap array does not change.
class HeightMeshQuery : public dtHeightQuery
{
public:
    void Init(const std::vector<HeightmapData>* heightmaps, float verticalOffset);
    NavStatus getHeight(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point, float* height) const override;

    float GetVerticalOffset() const { return m_VerticalOffset; }

private:
    bool SampleDetailHeight(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point, float& height) const;
    bool SampleTerrainHeight(const Vector3f& point, float& height) const;

    const std::vector<HeightmapData>* m_Heightmaps = nullptr;
    float m_VerticalOffset = 0.0f;
};

class NavMesh : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(NavMesh)

    explicit NavMesh(MemoryLabel label);
    ~NavMesh() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Rebuilds the runtime objects from the stored bytes (clean-up first).
    void Create();
    // Frees the runtime objects.
    void Cleanup();

    dtNavMesh* GetInternalNavMesh() const { return m_NavMesh; }
    dtNavMeshQuery* GetInternalNavMeshQuery() const { return m_Query; }
    const HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightQuery; }
    const uint8_t* GetMeshData() const { return m_MeshData.data(); }
    size_t GetMeshDataSize() const { return m_MeshData.size(); }
    std::vector<uint8_t>& GetMeshDataArray() { return m_MeshData; }
    std::vector<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    const std::vector<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }

private:
    std::vector<uint8_t> m_MeshData;
    std::vector<HeightmapData> m_Heightmaps;
    dtNavMesh* m_NavMesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;
};

// Told by an asset before its runtime mesh goes away; the navigation manager installs one to detach
// what runs on that mesh.
using NavMeshReleaseCallback = void (*)(const dtNavMesh* mesh);
void SetNavMeshReleaseCallback(NavMeshReleaseCallback callback);
