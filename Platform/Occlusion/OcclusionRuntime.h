#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Our stand-in for the occlusion-culling runtime. Its data block lists the occlusion objects (their user
// IDs), the portal gates (their user values) and, optionally, solid occluder boxes; a query answers
// "visible" for every box that lies inside the camera's planes and is not wholly hidden, seen from the
// camera, behind one occluder box.
//
// Block layout (little endian): "OCCD", u32 version (1), u32 object count, u32 gate count, then the
// object user IDs (i32 each) and the gate user values (i32 each); then, only when there are occluders,
// u32 occluder count and per occluder its centre and extents (6 f32).
namespace occlusion
{
constexpr uint32_t kDataVersion = 1;
constexpr int kStatusValid = 0;
constexpr int kStatusWrongVersion = 1;
// The size the engine reserves for a query object.
constexpr size_t kQueryBlockSize = 102400;

class Data
{
public:
    int GetObjectCount() const { return static_cast<int>(m_ObjectUserIDs.size()); }
    int32_t GetObjectUserID(int index) const { return m_ObjectUserIDs[static_cast<size_t>(index)]; }
    int GetGateCount() const { return static_cast<int>(m_GateUserValues.size()); }
    int32_t GetGateUserValue(int index) const { return m_GateUserValues[static_cast<size_t>(index)]; }
    // 0 when the data is valid for this runtime.
    int GetStatus() const { return m_Version == kDataVersion ? kStatusValid : kStatusWrongVersion; }
    // Bytes of the block the data was loaded from (and that Serialize writes back).
    size_t GetSize() const;
    void Serialize(std::vector<uint8_t>& out) const;
    // Bytes of a bit array over all gates.
    size_t GetGateStateSize() const { return (m_GateUserValues.size() + 31) / 32 * 4; }
    int GetOccluderCount() const { return static_cast<int>(m_OccluderBoxes.size() / 6); }

    uint32_t m_Version = kDataVersion;
    std::vector<int32_t> m_ObjectUserIDs;
    std::vector<int32_t> m_GateUserValues;
    // Centre and extents of each occluder, 6 floats each.
    std::vector<float> m_OccluderBoxes;
};

// Copies the block; null when it is truncated or its counts do not match its size.
Data* LoadData(const uint8_t* bytes, size_t size);
void FreeData(Data* data);

struct Plane
{
    float a, b, c, d;
};

class Query;

// What one visibility query leaves for the boxes the data does not know (moving renderers, intermediate
// renderers): the view's planes and the occluders seen from the camera position.
class OcclusionBuffer
{
public:
    static constexpr int kMaxPlanes = 6;
    // A box (centre and extents, 6 floats) inside all planes and not wholly behind an occluder.
    bool IsBoxVisible(const float* box) const;
    bool IsReady() const { return m_Data != nullptr; }

private:
    friend class Query;
    Plane m_Planes[kMaxPlanes] = {};
    int m_PlaneCount = 0;
    float m_Eye[3] = {};
    const Data* m_Data = nullptr;
};

// A query over loaded data, built in a caller-supplied block of kQueryBlockSize bytes.
class Query
{
public:
    explicit Query(const Data& data) : m_Data(data) {}
    const Data& GetData() const { return m_Data; }
    // The gate-state bits stay owned by the caller.
    void SetGateStates(const uint32_t* bits) { m_GateStates = bits; }
    bool IsGateOpen(int gate) const;

    // Appends to visible the objects, among the first count boxes (center and extents, 6 floats each),
    // that lie inside all planes (at most OcclusionBuffer::kMaxPlanes) and behind no occluder seen from
    // eye, and readies buffer (when given) for further box tests. Returns 0, or kQueryFailed when the
    // arguments are unusable.
    static constexpr int kQueryFailed = 5;
    int QueryVisibility(const Plane* planes, int planeCount, const float eye[3], const float* boxes, int count,
                        std::vector<int>& visible, OcclusionBuffer* buffer = nullptr) const;
    // The same seen from a directional light shining along direction: appends the boxes, among the first
    // count, that lie inside all planes (any number) and are not wholly in the shadow of one occluder,
    // so that their own shadows can still fall somewhere. Returns 0, or kQueryFailed when the arguments
    // are unusable (a zero direction among them).
    int QueryShadowCasters(const Plane* planes, int planeCount, const float direction[3], const float* boxes,
                           int count, std::vector<int>& visible) const;

private:
    const Data& m_Data;
    const uint32_t* m_GateStates = nullptr;
};

Query* CreateQuery(void* block, size_t blockSize, const Data& data);
void DestroyQuery(Query* query);
}
