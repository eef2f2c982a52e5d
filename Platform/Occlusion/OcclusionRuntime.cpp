/*
 * Loads and writes the occlusion data block and answers visibility queries over it. LoadData
 * checks a block and copies it into a Data; a Query built on that Data keeps each box that passes
 * InsidePlanes and is not covered by a single occluder, seen either from an eye or along a light
 * direction. QueryVisibility can also leave its view in an OcclusionBuffer, which repeats the same
 * test for later boxes. Query and buffer refer to the Data without owning it, so it has to outlive
 * both.
 */
#include "Platform/Occlusion/OcclusionRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace occlusion
{
namespace
{
constexpr char kMagic[4] = {'O', 'C', 'C', 'D'};
// Four 4-byte fields: magic, version, object count and gate count.
constexpr size_t kHeaderSize = 16;

uint32_t ReadU32(const uint8_t* p)
{
    // Assembling single bytes makes the result independent of the host's byte order and of p's
    // alignment: 01 02 00 00 reads as 513. The casts keep the top byte from being shifted into the
    // sign bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

float ReadF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float value;
    // Copying the bits reinterprets them without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void WriteF32(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(out, bits);
}

bool InsidePlanes(const Plane* planes, int planeCount, const float* box)
{
    for (int p = 0; p < planeCount; ++p)
    {
        const Plane& plane = planes[p];
        const float distance = plane.a * box[0] + plane.b * box[1] + plane.c * box[2] + plane.d;
        // The radius is how far the box reaches along the plane's normal, so only a box wholly on
        // the negative side is rejected. For the plane x >= 0 and an extent of 2, a centre at x =
        // -1 gives -1 + 2 = 1 and stays, while x = -3 gives -1 and goes. A box outside near a
        // corner of the volume can still pass.
        const float radius = std::abs(plane.a) * box[3] + std::abs(plane.b) * box[4] + std::abs(plane.c) * box[5];
        if (distance + radius < 0.0f)
            return false;
    }
    return true;
}

// Whether the points origin + t direction, 0 <= t <= leave, meet the box [low, high].
bool LineMeetsBox(const float* origin, const float* direction, float leave, const float* low, const float* high)
{
    // The interval [enter, leave] holds the t values still inside the box and shrinks with each
    // axis. With origin 0, direction 10 and a box from 4 to 6, an axis narrows it to 0.4 to 0.6.
    float enter = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A line parallel to this axis's faces cannot be divided through; it is either between
        // them for every t or misses the box.
        if (std::abs(direction[axis]) < 1e-12f)
        {
            if (origin[axis] < low[axis] || origin[axis] > high[axis])
                return false;
            continue;
        }
        float near = (low[axis] - origin[axis]) / direction[axis];
        float far = (high[axis] - origin[axis]) / direction[axis];
        // A negative direction reaches the high face first.
        if (near > far)
            std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
        if (enter > leave)
            return false;
    }
    return true;
}

// Whether the segment from eye to point meets the box [low, high].
bool SegmentMeetsBox(const float* eye, const float* point, const float* low, const float* high)
{
    // Left unnormalized so that t = 1 falls exactly on the point; an occluder beyond the point is
    // then not counted.
    const float direction[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
    return LineMeetsBox(eye, direction, 1.0f, low, high);
}

// The region an occluder hides from a point outside it is convex, so a box is hidden behind it when
// all eight corners are.
bool HiddenBehind(const float* eye, const float* occluder, const float* box)
{
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        low[axis] = occluder[axis] - occluder[axis + 3];
        high[axis] = occluder[axis] + occluder[axis + 3];
    }
    // An occluder around the eye hides nothing.
    const bool eyeInside = eye[0] >= low[0] && eye[0] <= high[0] && eye[1] >= low[1] && eye[1] <= high[1] &&
                           eye[2] >= low[2] && eye[2] <= high[2];
    // Otherwise every segment would meet the occluder at t = 0 and every box would count as
    // hidden.
    if (eyeInside)
        return false;
    for (int corner = 0; corner < 8; ++corner)
    {
        // Each bit of corner picks the sign on one axis: corner 5 (binary 101) is +x, -y, +z.
        const float point[3] = {box[0] + ((corner & 1) ? box[3] : -box[3]),
                                box[1] + ((corner & 2) ? box[4] : -box[4]),
                                box[2] + ((corner & 4) ? box[5] : -box[5])};
        if (!SegmentMeetsBox(eye, point, low, high))
            return false;
    }
    return true;
}

// A box lies in an occluder's shadow under parallel light when the ray from each of its corners back
// toward the light meets the occluder (the shadowed region is convex).
bool ShadowedByOccluders(const Data& data, const float* towardLight, const float* box)
{
    // The bound skips a trailing group of fewer than 6 floats.
    for (size_t o = 0; o + 6 <= data.m_OccluderBoxes.size(); o += 6)
    {
        const float* occluder = &data.m_OccluderBoxes[o];
        float low[3], high[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = occluder[axis] - occluder[axis + 3];
            high[axis] = occluder[axis] + occluder[axis + 3];
        }
        // One occluder has to cover all eight corners; two that each cover half of the box do not
        // add up, and the box is kept.
        bool shadowed = true;
        for (int corner = 0; corner < 8 && shadowed; ++corner)
        {
            const float point[3] = {box[0] + ((corner & 1) ? box[3] : -box[3]),
                                    box[1] + ((corner & 2) ? box[4] : -box[4]),
                                    box[2] + ((corner & 4) ? box[5] : -box[5])};
            // The ray has no far end, so the length of towardLight does not matter. A corner
            // inside the occluder meets it at t = 0.
            shadowed = LineMeetsBox(point, towardLight, INFINITY, low, high);
        }
        if (shadowed)
            return true;
    }
    return false;
}

bool HiddenByOccluders(const Data& data, const float* eye, const float* box)
{
    for (size_t o = 0; o + 6 <= data.m_OccluderBoxes.size(); o += 6)
        if (HiddenBehind(eye, &data.m_OccluderBoxes[o], box))
            return true;
    return false;
}
}

size_t Data::GetSize() const
{
    // Dividing and multiplying by 6 counts whole occluders only, as Serialize does. Two objects,
    // one gate and one occluder take 16 + 12 + 4 + 24 = 56 bytes.
    const size_t occluders = m_OccluderBoxes.empty() ? 0 : 4 + 4 * (m_OccluderBoxes.size() / 6 * 6);
    return kHeaderSize + 4 * (m_ObjectUserIDs.size() + m_GateUserValues.size()) + occluders;
}

void Data::Serialize(std::vector<uint8_t>& out) const
{
    out.clear();
    out.insert(out.end(), kMagic, kMagic + 4);
    WriteU32(out, m_Version);
    WriteU32(out, static_cast<uint32_t>(m_ObjectUserIDs.size()));
    WriteU32(out, static_cast<uint32_t>(m_GateUserValues.size()));
    for (int32_t id : m_ObjectUserIDs)
        WriteU32(out, static_cast<uint32_t>(id));
    for (int32_t value : m_GateUserValues)
        WriteU32(out, static_cast<uint32_t>(value));
    // No count is written when there are no occluders: LoadData takes a block that ends after the
    // tables to mean none, and refuses a count of zero.
    if (m_OccluderBoxes.empty())
        return;
    const size_t occluders = m_OccluderBoxes.size() / 6;
    WriteU32(out, static_cast<uint32_t>(occluders));
    for (size_t i = 0; i < occluders * 6; ++i)
        WriteF32(out, m_OccluderBoxes[i]);
}

// The caller owns the result and releases it with FreeData. A foreign version still loads;
// GetStatus is what reports it.
Data* LoadData(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, kMagic, 4) != 0)
        return nullptr;
    // The counts are widened to 64 bits so that the size sums below cannot wrap. They are matched
    // against size before any vector is resized.
    const uint64_t objects = ReadU32(bytes + 8);
    const uint64_t gates = ReadU32(bytes + 12);
    const uint64_t tables = kHeaderSize + 4 * (objects + gates);
    uint64_t occluders = 0;
    if (size != tables)
    {
        if (size < tables + 4)
            return nullptr;
        occluders = ReadU32(bytes + tables);
        // Each occluder takes 24 bytes, 6 floats of 4, and the block has to end exactly after the
        // last one.
        if (occluders == 0 || tables + 4 + 24 * occluders != size)
            return nullptr;
    }
    auto* data = new (std::nothrow) Data;
    if (data == nullptr)
        return nullptr;
    data->m_Version = ReadU32(bytes + 4);
    const uint8_t* p = bytes + kHeaderSize;
    data->m_ObjectUserIDs.resize(objects);
    for (auto& id : data->m_ObjectUserIDs)
    {
        id = static_cast<int32_t>(ReadU32(p));
        p += 4;
    }
    data->m_GateUserValues.resize(gates);
    for (auto& value : data->m_GateUserValues)
    {
        value = static_cast<int32_t>(ReadU32(p));
        p += 4;
    }
    // Steps over the occluder count, which is present only when there are occluders.
    if (occluders != 0)
        p += 4;
    data->m_OccluderBoxes.resize(occluders * 6);
    for (float& value : data->m_OccluderBoxes)
    {
        value = ReadF32(p);
        p += 4;
    }
    return data;
}

void FreeData(Data* data)
{
    delete data;
}

bool Query::IsGateOpen(int gate) const
{
    if (m_GateStates == nullptr || gate < 0 || gate >= m_Data.GetGateCount())
        return true;
    // There are 32 gates to a word: gate 37 is bit 5 of word 1. Without states, or for an index
    // out of range, the gate counts as open.
    return (m_GateStates[gate / 32] >> (gate % 32) & 1u) != 0;
}

int Query::QueryVisibility(const Plane* planes, int planeCount, const float eye[3], const float* boxes, int count,
                           std::vector<int>& visible, OcclusionBuffer* buffer) const
{
    // The plane limit comes from the fixed array in OcclusionBuffer. A refused call leaves visible
    // and buffer as they were.
    if (planes == nullptr || planeCount < 0 || planeCount > OcclusionBuffer::kMaxPlanes || eye == nullptr ||
        count < 0 || (count > 0 && boxes == nullptr))
        return kQueryFailed;
    for (int i = 0; i < count; ++i)
    {
        const float* box = boxes + 6 * i;
        // The plane test comes first because it spares rejected boxes the walk over all occluders.
        // Indices are appended, so earlier contents of visible remain.
        if (InsidePlanes(planes, planeCount, box) && !HiddenByOccluders(m_Data, eye, box))
            visible.push_back(i);
    }
    if (buffer != nullptr)
    {
        std::copy(planes, planes + planeCount, buffer->m_Planes);
        buffer->m_PlaneCount = planeCount;
        std::copy(eye, eye + 3, buffer->m_Eye);
        // Planes and eye are copied, but the data is only pointed to; setting it is what makes the
        // buffer ready.
        buffer->m_Data = &m_Data;
    }
    return 0;
}

int Query::QueryShadowCasters(const Plane* planes, int planeCount, const float direction[3], const float* boxes,
                              int count, std::vector<int>& visible) const
{
    // Unlike in QueryVisibility, planes may be null when planeCount is 0, and there is no upper
    // limit because nothing is copied.
    if ((planeCount > 0 && planes == nullptr) || planeCount < 0 || direction == nullptr || count < 0 ||
        (count > 0 && boxes == nullptr))
        return kQueryFailed;
    const float towardLight[3] = {-direction[0], -direction[1], -direction[2]};
    // Written as a negated comparison so that a NaN component is refused along with a zero
    // direction.
    if (!(std::abs(towardLight[0]) + std::abs(towardLight[1]) + std::abs(towardLight[2]) > 0.0f))
        return kQueryFailed;
    for (int i = 0; i < count; ++i)
    {
        const float* box = boxes + 6 * i;
        if (InsidePlanes(planes, planeCount, box) && !ShadowedByOccluders(m_Data, towardLight, box))
            visible.push_back(i);
    }
    return 0;
}

bool OcclusionBuffer::IsBoxVisible(const float* box) const
{
    // Before a query has filled the buffer, nothing can be ruled out, so every box counts as
    // visible.
    if (m_Data == nullptr)
        return true;
    return InsidePlanes(m_Planes, m_PlaneCount, box) && !HiddenByOccluders(*m_Data, m_Eye, box);
}

Query* CreateQuery(void* block, size_t blockSize, const Data& data)
{
    if (block == nullptr || blockSize < sizeof(Query))
        return nullptr;
    // The query is built in place, so block must be suitably aligned for Query and stay allocated
    // until DestroyQuery.
    return new (block) Query(data);
}

void DestroyQuery(Query* query)
{
    // Only the destructor runs; the memory still belongs to whoever supplied the block.
    if (query != nullptr)
        query->~Query();
}
}
