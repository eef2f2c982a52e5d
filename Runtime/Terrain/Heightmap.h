#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <vector>

class Heightmap;
class PhysicMaterial;
class VBO;
struct SubMesh;
class TerrainData;
namespace physics
{
class HeightField;
struct HeightFieldDesc;
}

// Where heights beyond a terrain's border come from: the terrain's neighbours, in slot order toward +Z,
// +X, -Z and -X. The quad-tree renderer of a terrain is one.
class TerrainNeighbourSource
{
public:
    enum Slot
    {
        kPositiveZ = 0,
        kPositiveX = 1,
        kNegativeZ = 2,
        kNegativeX = 3
    };
    virtual ~TerrainNeighbourSource() = default;
    // The neighbour in the slot, or null.
    virtual TerrainNeighbourSource* GetNeighbour(int slot) const = 0;
    // The heightmap of this source's terrain data, or null once the data is gone.
    virtual Heightmap* GetNeighbourHeightmap() const = 0;
};

// One vertex of a patch as the patch mesh lays it out: position, normal, texture coordinate (32 bytes).
struct TerrainPatchVertex
{
    Vector3f position;
    Vector3f normal;
    Vector2f uv;
};
static_assert(sizeof(TerrainPatchVertex) == 32, "the patch vertex stride");

// The terrain's height field: a square grid of signed 16-bit samples (index x x height + z) with a world
// scale, organised into 17 x 17 sample patches at levels 0..levels, each patch with its stored error and
// height range. Heights are world units above the terrain's origin: (scale.y / 32766) x sample.
//
// The patch functions read the grid without clamping: they need width = height = 16 x 2^levels + 1 and
// full sample, error and range arrays. Validate checks that after a read; a heightmap that fails it is
// emptied (no samples, no patches), so no patch function ever runs on it.
class Heightmap
{
public:
    static constexpr float kMaxStoredHeight = 32766.0f;

    explicit Heightmap(TerrainData* owner);
    virtual ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // Checks the stored sizes against the level count; a mismatch is reported with the terrain's name and
    // empties the heightmap. True when the heightmap is usable (an empty one is).
    bool Validate(const char* terrainName);
    bool HasSamples() const { return !m_Heights.empty(); }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    const Vector3f& GetScale() const { return m_Scale; }
    Vector3f GetSize() const;

    // World heights; coordinates are clamped to the grid (0 for an empty heightmap).
    float GetHeight(int x, int z) const;
    float GetHeightAcrossNeighbours(int x, int z, const TerrainNeighbourSource* source) const;
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f ComputeSampleNormal(int x, int z) const;
    Vector3f ComputeSampleNormalAcrossNeighbours(int x, int z, const TerrainNeighbourSource* source) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;

    // Patches.
    int GetPatchCountPerSide(int level) const { return 1 << (m_Levels - level); }
    int GetPatchIndex(int px, int pz, int level) const;
    // The number of patches of all levels (errors; ranges hold twice as many).
    int GetTotalPatchCount() const;
    float GetPatchError(int px, int pz, int level) const;
    AABB GetPatchBounds(int px, int pz, int level) const;
    float ComputePatchError(int px, int pz, int level) const;
    void ComputePatchMinMax(int px, int pz, int level);
    // Recomputes every patch whose stored error is +infinity; the list receives their indices.
    void RecomputeInvalidPatches(std::vector<int>& recomputed);
    // The 289 vertices of a patch (vertex 17 i + j is sample ((px 16 + i) 2^L, (pz 16 + j) 2^L)).
    void ComputePatchVertices(int px, int pz, int level, const TerrainNeighbourSource* neighbours,
                              TerrainPatchVertex* vertices) const;

    // Rendering a patch: its 289 vertices (position, normal, texture coordinate twice, 32 bytes a vertex)
    // into the buffer, with the record's vertex count and bounds; and the cached strip of the neighbour
    // mask as its indices, with the record's index count and topology.
    void FillPatchVertices(VBO& buffer, SubMesh& subMesh, int px, int pz, int level,
                           const TerrainNeighbourSource* neighbours) const;
    static void FillPatchIndices(VBO& buffer, SubMesh& subMesh, uint32_t mask);

    // Physics: the physics material index of the default material's low 7 bits go to both triangles of
    // every cell, bit 23 marks the tessellation, the low 16 bits hold the stored height.
    int GetMaterialIndex() const;
    std::vector<uint32_t> BuildPhysicsSamples() const;
    // The physics kit's height field of these samples (rows = width, columns = height), made on first use;
    // null without a physics module or samples.
    physics::HeightField* GetPhysicsHeightField();
    // Hands the current samples to the kit: reloads the field, or makes one.
    void UpdatePhysicsHeightField();
    // After a load: the field is brought up to date, then every linked collider makes its shape again.
    void RebuildPhysics();
    void ReleasePhysicsHeightField();
    // The terrain colliders (instance IDs) whose shapes use the field; each is made again after the field
    // takes new heights.
    void AddCollider(int instanceID);
    void RemoveCollider(int instanceID);
    const std::vector<int>& GetColliders() const { return m_Colliders; }

    // Writes for building heightmaps in code (tests, tools): the patch arrays are sized and marked for
    // recomputation.
    void SetResolution(int levels, const Vector3f& scale);
    void SetStoredHeight(int x, int z, int16_t value) { m_Heights[size_t(x) * size_t(m_Height) + size_t(z)] = value; }
    int16_t GetStoredHeight(int x, int z) const { return m_Heights[size_t(x) * size_t(m_Height) + size_t(z)]; }
    std::vector<float>& GetPrecomputedErrors() { return m_PrecomputedError; }
    std::vector<float>& GetMinMaxPatchHeights() { return m_MinMaxPatchHeights; }
    PPtr<PhysicMaterial> GetDefaultPhysicMaterial() const { return m_DefaultPhysicMaterial; }
    void SetDefaultPhysicMaterial(PPtr<PhysicMaterial> material) { m_DefaultPhysicMaterial = material; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    float StoredToWorld(int16_t value) const { return (m_Scale.y / kMaxStoredHeight) * float(value); }
    void SamplePatchHeights(int px, int pz, int level, float* heights) const;
    template<class HeightAt>
    Vector3f SobelNormal(int x, int z, HeightAt heightAt) const;

    // A field the physics kit no longer owns (the kit was shut down) is forgotten, never used.
    physics::HeightField* LivePhysicsHeightField();
    // The existing field takes the description's samples; false (reported) when the kit refuses them.
    bool ReloadPhysicsHeightField(const physics::HeightFieldDesc& desc);
    void RecreateColliderShapes();

    TerrainData* m_Owner;
    physics::HeightField* m_PhysicsHeightField = nullptr;
    std::vector<int> m_Colliders;
    std::vector<int16_t> m_Heights;
    std::vector<float> m_PrecomputedError;
    std::vector<float> m_MinMaxPatchHeights;
    PPtr<PhysicMaterial> m_DefaultPhysicMaterial;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
};

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_DefaultPhysicMaterial, "m_DefaultPhysicMaterial");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Levels, "m_Levels");
    SerializedVector<Vector3f> scale{m_Scale};
    transfer.Transfer(scale, "m_Scale", kVectorValueNodeFlag);
}
