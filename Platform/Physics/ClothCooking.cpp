// Cooked cloth meshes, in the kit's own form:
//
//   "VCLO" | version 1 | flags | point count | triangle count | points (3 floats each) |
//   indices (3 x uint16 each)
//
// Values are in the processor's byte order.

#include "Platform/Physics/ClothMesh.h"
#include "Platform/Physics/HeldResources.h"
#include "Platform/Physics/PhysicsSDK.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physics
{
namespace
{
// Exactly four characters with no terminating zero, so both cooking and reading handle it as 4 raw
// bytes.
constexpr char kClothMagic[4] = {'V', 'C', 'L', 'O'};
constexpr uint32_t kClothVersion = 1;
// Particles are addressed by 16-bit indices.
constexpr uint32_t kMaxClothPoints = 65535;
// Bounds the allocation of a reader: more triangles than this no cloth of 16-bit indices needs.
constexpr uint32_t kMaxClothTriangles = 1u << 20;
constexpr uint32_t kKnownClothFlags = kClothMesh16BitIndices | kClothMeshTearable;

// Refuses unknown bits as well as a missing 16-bit flag: with the mask 0x102, flags 0x2 and 0x102
// pass, 0x100 fails for lack of 16-bit indices and 0x3 fails for its stray bit 0.
bool ValidClothFlags(uint32_t flags) { return (flags & ~kKnownClothFlags) == 0 && (flags & kClothMesh16BitIndices) != 0; }

bool ReadClothU32(Stream& stream, uint32_t& value) { return stream.ReadBuffer(&value, sizeof(value)).IsOk(); }

void StoreClothU32(Stream& stream, uint32_t value) { stream.StoreBuffer(&value, sizeof(value)); }
}

// All checks run before the first store, since a refusal halfway would leave a partial mesh in the
// stream. The order of the stores is the format, and CreateClothMesh must read the fields in the
// same order. Four points and two triangles take 20 + 48 + 12 = 80 bytes.
platform::Status CookClothMesh(const ClothMeshDesc& desc, Stream& stream)
{
    auto refuse = [](const char* why) { return platform::Status(platform::StatusCode::kInvalidArgument, why); };
    if (desc.pointCount == 0 || desc.points == nullptr || desc.triangleCount == 0 || desc.triangles == nullptr)
        return refuse("The cloth mesh has no points or triangles");
    // Must come before the loops below: with at most 1048576 triangles, triangleCount * 3 stays at
    // 3145728 or less and cannot wrap in 32 bits.
    if (desc.pointCount > kMaxClothPoints || desc.triangleCount > kMaxClothTriangles)
        return refuse("The cloth mesh has more than 65535 points, or too many triangles");
    if (!ValidClothFlags(desc.flags))
        return refuse("The cloth mesh's flags are not valid");
    for (uint32_t i = 0; i < desc.pointCount; ++i)
        if (!std::isfinite(desc.points[i].x) || !std::isfinite(desc.points[i].y) || !std::isfinite(desc.points[i].z))
            return refuse("The cloth mesh has a point that is not finite");
    for (uint32_t i = 0; i < desc.triangleCount * 3; ++i)
        if (desc.triangles[i] >= desc.pointCount)
            return refuse("The cloth mesh has an index past its points");
    stream.StoreBuffer(kClothMagic, 4);
    StoreClothU32(stream, kClothVersion);
    StoreClothU32(stream, desc.flags);
    StoreClothU32(stream, desc.pointCount);
    StoreClothU32(stream, desc.triangleCount);
    for (uint32_t i = 0; i < desc.pointCount; ++i)
    {
        // Copied into a plain array so that a point is stored as 12 packed bytes, whatever the
        // layout of Vec3.
        const float xyz[3] = {desc.points[i].x, desc.points[i].y, desc.points[i].z};
        stream.StoreBuffer(xyz, sizeof(xyz));
    }
    stream.StoreBuffer(desc.triangles, size_t(desc.triangleCount) * 3 * sizeof(uint16_t));
    return platform::Status::Ok();
}

ClothMesh* PhysicsSDK::CreateClothMesh(Stream& stream)
{
    char magic[4] = {};
    uint32_t version = 0, flags = 0, pointCount = 0, triangleCount = 0;
    // The chain stops at the first failure, so each field is read only once those before it have
    // been accepted, and a different version ends the read before the flags.
    if (!stream.ReadBuffer(magic, 4).IsOk() || std::memcmp(magic, kClothMagic, 4) != 0 || !ReadClothU32(stream, version) ||
        version != kClothVersion || !ReadClothU32(stream, flags) || !ReadClothU32(stream, pointCount) ||
        !ReadClothU32(stream, triangleCount))
    {
        Report(platform::StatusCode::kInvalidArgument, "The stream holds no cooked cloth mesh");
        return nullptr;
    }
    // The counts come from the stream, so they are bounded before they size the vectors: at most
    // 196605 floats and 3145728 indices are allocated.
    if (!ValidClothFlags(flags) || pointCount == 0 || pointCount > kMaxClothPoints || triangleCount == 0 ||
        triangleCount > kMaxClothTriangles)
    {
        Report(platform::StatusCode::kInvalidArgument, "The cooked cloth mesh is damaged");
        return nullptr;
    }
    std::vector<float> coordinates(size_t(pointCount) * 3);
    std::vector<uint16_t> triangles(size_t(triangleCount) * 3);
    bool valid = stream.ReadBuffer(coordinates.data(), coordinates.size() * sizeof(float)).IsOk() &&
                 stream.ReadBuffer(triangles.data(), triangles.size() * sizeof(uint16_t)).IsOk();
    // Repeats the cooking checks, because the stream's contents need not come from CookClothMesh.
    // After a failed read, valid is already false and both loops are skipped.
    for (size_t i = 0; valid && i < coordinates.size(); ++i)
        valid = std::isfinite(coordinates[i]);
    for (size_t i = 0; valid && i < triangles.size(); ++i)
        valid = triangles[i] < pointCount;
    if (!valid)
    {
        Report(platform::StatusCode::kInvalidArgument, "The cooked cloth mesh is damaged");
        return nullptr;
    }
    // The constructor is private and open to PhysicsSDK as a friend, which std::make_unique is
    // not, hence the plain new.
    std::unique_ptr<ClothMesh> mesh(new ClothMesh());
    mesh->m_Flags = flags;
    mesh->m_Points.resize(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i)
        mesh->m_Points[i] = Vec3{coordinates[i * 3], coordinates[i * 3 + 1], coordinates[i * 3 + 2]};
    mesh->m_Triangles = std::move(triangles);
    // The SDK keeps ownership and the caller gets a plain pointer, to be given back through
    // ReleaseClothMesh rather than deleted.
    m_ClothMeshes.push_back(std::move(mesh));
    return m_ClothMeshes.back().get();
}

bool PhysicsSDK::OwnsClothMesh(const ClothMesh* mesh) const { return HoldsResource(m_ClothMeshes, mesh); }

platform::Status PhysicsSDK::ReleaseClothMesh(ClothMesh& mesh)
{
    return ReleaseHeldResource(*this, m_ClothMeshes, mesh, "The mesh does not belong to this SDK",
                               "A cloth mesh cannot be released while cloths use it");
}
}
