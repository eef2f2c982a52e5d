#include "Platform/Occlusion/OcclusionRuntime.h"

#include <cmath>
#include <cstring>
#include <new>

namespace occlusion
{
namespace
{
constexpr char kMagic[4] = {'O', 'C', 'C', 'D'};
constexpr size_t kHeaderSize = 16;

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}

size_t Data::GetSize() const
{
    return kHeaderSize + 4 * (m_ObjectUserIDs.size() + m_GateUserValues.size());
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
}

Data* LoadData(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, kMagic, 4) != 0)
        return nullptr;
    const uint64_t objects = ReadU32(bytes + 8);
    const uint64_t gates = ReadU32(bytes + 12);
    if (kHeaderSize + 4 * (objects + gates) != size)
        return nullptr;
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
    return (m_GateStates[gate / 32] >> (gate % 32) & 1u) != 0;
}

int Query::QueryVisibility(const Plane* planes, int planeCount, const float* boxes, int count,
                           std::vector<int>& visible) const
{
    if (planes == nullptr || planeCount < 0 || count < 0 || (count > 0 && boxes == nullptr))
        return kQueryFailed;
    for (int i = 0; i < count; ++i)
    {
        const float* box = boxes + 6 * i;
        bool inside = true;
        for (int p = 0; p < planeCount && inside; ++p)
        {
            const Plane& plane = planes[p];
            const float distance = plane.a * box[0] + plane.b * box[1] + plane.c * box[2] + plane.d;
            const float radius = std::abs(plane.a) * box[3] + std::abs(plane.b) * box[4] + std::abs(plane.c) * box[5];
            inside = distance + radius >= 0.0f;
        }
        if (inside)
            visible.push_back(i);
    }
    return 0;
}

Query* CreateQuery(void* block, size_t blockSize, const Data& data)
{
    if (block == nullptr || blockSize < sizeof(Query))
        return nullptr;
    return new (block) Query(data);
}

void DestroyQuery(Query* query)
{
    if (query != nullptr)
        query->~Query();
}
}
