/*
 * Keeps a terrain's height samples and derives from them what rendering and physics need: heights
 * and normals at a point, per-patch errors and bounds, patch meshes and the physics height field.
 * Samples lie x first, so sample (x, z) is at x * m_Height + z. Patches form a pyramid of levels,
 * each patch 17 x 17 samples taken 1 << level apart. SetResolution marks each patch error
 * infinite, and RecomputeInvalidPatches must run before errors and bounds are of use. The physics
 * field is made on demand, and the linked colliders must let go of their shapes before it is
 * released.
 */
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainCollider.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Meshes/MeshRecords.h"
#include "Runtime/Terrain/TerrainMeshBuilder.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A patch has 16 cells but 17 samples per side, because the last row and column are also the first
// ones of the next patch.
constexpr int kPatchCells = 16;
constexpr int kPatchSamples = 17;
// Levels beyond this would need more samples than a 32-bit index addresses.
constexpr int kMaxHeightmapLevels = 11;

// Truncation toward zero, as the interpolation takes its cell.
int TruncateToInt(float value)
{
    // The test is negated so that NaN, which fails both comparisons, also ends at 0. Converting
    // NaN or a value outside the int range is undefined behaviour in C++.
    if (!(value > -2.0e9f && value < 2.0e9f))
        return 0;
    return static_cast<int>(value);
}
}  // namespace

Heightmap::Heightmap(TerrainData* owner) : m_Owner(owner)
{
}

// The release has to come before the clear: it walks m_Colliders to find the shapes that still use
// the field.
Heightmap::~Heightmap()
{
    ReleasePhysicsHeightField();
    m_Colliders.clear();
}

// Returns true for a consistent or wholly empty heightmap. On a mismatch it reports the first
// problem found and empties the heightmap, so later code meets either a full set of arrays or
// none.
bool Heightmap::Validate(const char* terrainName)
{
    if (m_Heights.empty() && m_Width == 0 && m_Height == 0)
        return true;
    std::string problem;
    // The level count is checked first because it is the shift count below; a negative or huge
    // value would make the shift undefined.
    if (m_Levels < 0 || m_Levels > kMaxHeightmapLevels)
        problem = FormatToString("its level count %d is outside 0..%d", m_Levels, kMaxHeightmapLevels);
    else
    {
        // For 5 levels the side is 16 * 32 + 1 = 513. At the limit of 11 it is 32769, whose square
        // still fits an int.
        const int side = kPatchCells * (1 << m_Levels) + 1;
        if (m_Width != side || m_Height != side)
            problem = FormatToString("its size %d x %d is not %d x %d for %d levels", m_Width, m_Height, side, side,
                                     m_Levels);
        else if (m_Heights.size() != size_t(side) * size_t(side))
            problem = FormatToString("it holds %zu heights instead of %d", m_Heights.size(), side * side);
        else if (m_PrecomputedError.size() != size_t(GetTotalPatchCount()) ||
                 m_MinMaxPatchHeights.size() != 2 * size_t(GetTotalPatchCount()))
            problem = FormatToString("it holds %zu patch errors and %zu patch ranges instead of %d and %d",
                                     m_PrecomputedError.size(), m_MinMaxPatchHeights.size(), GetTotalPatchCount(),
                                     2 * GetTotalPatchCount());
        else if (!(std::isfinite(m_Scale.x) && std::isfinite(m_Scale.y) && std::isfinite(m_Scale.z)))
            problem = "its scale is not finite";
    }
    if (problem.empty())
        return true;
    const std::string message = FormatToString("The terrain data '%s' has a broken heightmap (%s); it keeps no heights.",
                                               terrainName, problem.c_str());
    ReportError(message.c_str(), __LINE__);
    // Swapping with a temporary gives the memory back, which clear() need not do.
    std::vector<int16_t>().swap(m_Heights);
    std::vector<float>().swap(m_PrecomputedError);
    std::vector<float>().swap(m_MinMaxPatchHeights);
    m_Width = 0;
    m_Height = 0;
    m_Levels = 0;
    return false;
}

// Starts a flat grid: 3 levels give 16 * 8 + 1 = 129 samples per side. The infinite errors mark
// every patch as not yet computed, and the zero height ranges are placeholders until
// RecomputeInvalidPatches fills them. The physics field is not touched here.
void Heightmap::SetResolution(int levels, const Vector3f& scale)
{
    m_Levels = std::clamp(levels, 0, kMaxHeightmapLevels);
    m_Width = m_Height = kPatchCells * (1 << m_Levels) + 1;
    m_Scale = scale;
    m_Heights.assign(size_t(m_Width) * size_t(m_Height), 0);
    m_PrecomputedError.assign(size_t(GetTotalPatchCount()), std::numeric_limits<float>::infinity());
    m_MinMaxPatchHeights.assign(2 * size_t(GetTotalPatchCount()), 0.0f);
}

// m_Scale.x and m_Scale.z are the spacing between samples, so the extent counts cells: 513 samples
// at spacing 2 span 1024. m_Scale.y is used as the whole height, not as a step.
Vector3f Heightmap::GetSize() const
{
    return Vector3f(m_Scale.x * float(m_Width - 1), m_Scale.y, m_Scale.z * float(m_Height - 1));
}

// Coordinates outside the grid are clamped to the border sample, so callers may ask for x + 1 or x
// - 1 at an edge. An empty grid reads as height 0.
float Heightmap::GetHeight(int x, int z) const
{
    if (m_Heights.empty())
        return 0.0f;
    x = std::clamp(x, 0, m_Width - 1);
    z = std::clamp(z, 0, m_Height - 1);
    return StoredToWorld(m_Heights[size_t(x) * size_t(m_Height) + size_t(z)]);
}

// Moves along x first and then along z, starting the second move from the neighbour reached by the
// first, which is how a corner sample finds the diagonal terrain. Where there is no neighbour the
// coordinate stays outside and GetHeight clamps it.
float Heightmap::GetHeightAcrossNeighbours(int x, int z, const TerrainNeighbourSource* source) const
{
    const Heightmap* current = this;
    const TerrainNeighbourSource* n = source;
    auto step = [&](int slot) -> const TerrainNeighbourSource* {
        const TerrainNeighbourSource* neighbour = n != nullptr ? n->GetNeighbour(slot) : nullptr;
        return neighbour != nullptr && neighbour->GetNeighbourHeightmap() != nullptr ? neighbour : nullptr;
    };
    if (x < 0)
        if (const TerrainNeighbourSource* neighbour = step(TerrainNeighbourSource::kNegativeX))
        {
            current = neighbour->GetNeighbourHeightmap();
            // Adjoining terrains share their border samples, hence width - 1: with 513 samples, x
            // = -1 becomes 511, the sample just inside the neighbour's far border, and not 512,
            // which repeats this grid's own border.
            x += current->m_Width - 1;
            n = neighbour;
        }
    if (x >= current->m_Width)
        if (const TerrainNeighbourSource* neighbour = step(TerrainNeighbourSource::kPositiveX))
        {
            // The shift uses the width of the grid being left, so it must precede the change of
            // current. With 513 samples, x = 513 becomes 1, since the neighbour's 0 is the shared
            // border.
            x += 1 - current->m_Width;
            current = neighbour->GetNeighbourHeightmap();
            n = neighbour;
        }
    if (z < 0)
        if (const TerrainNeighbourSource* neighbour = step(TerrainNeighbourSource::kNegativeZ))
        {
            current = neighbour->GetNeighbourHeightmap();
            z += current->m_Height - 1;
            n = neighbour;
        }
    if (z >= current->m_Height)
        if (const TerrainNeighbourSource* neighbour = step(TerrainNeighbourSource::kPositiveZ))
        {
            z += 1 - current->m_Height;
            current = neighbour->GetNeighbourHeightmap();
        }
    return current->GetHeight(x, z);
}

// Takes u and v as fractions of the terrain, 0 to 1, and interpolates on one of the two triangles
// of the cell, which is split along the diagonal from (0, 0) to (1, 1). At u = 1 the cell index is
// the last sample, dx is 0, and the clamp in GetHeight covers ix + 1.
float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    const float fx = float(m_Width - 1) * u;
    const float fz = float(m_Height - 1) * v;
    const int ix = TruncateToInt(fx);
    const int iz = TruncateToInt(fz);
    const float dx = fx - float(ix);
    const float dz = fz - float(iz);
    const float h00 = GetHeight(ix, iz);
    // Below the diagonal the path runs along x and then along z. With dx = 0.75, dz = 0.25, h00 =
    // 0, h10 = 4 and h11 = 8, the height is 0 + 0.75 * 4 + 0.25 * 4 = 4.
    if (dx > dz)
    {
        const float h10 = GetHeight(ix + 1, iz);
        const float h11 = GetHeight(ix + 1, iz + 1);
        return h00 + dx * (h10 - h00) + dz * (h11 - h10);
    }
    const float h01 = GetHeight(ix, iz + 1);
    const float h11 = GetHeight(ix + 1, iz + 1);
    return h00 + dx * (h11 - h01) + dz * (h01 - h00);
}

// The height source is a parameter so that clamped, cross-terrain and direct reads share one
// formula. It is called for the samples around (x, z), up to one step away on both axes, and must
// return heights in world units.
template<class HeightAt>
Vector3f Heightmap::SobelNormal(int x, int z, HeightAt h) const
{
    const float gx = (h(x + 1, z + 1) + 2.0f * h(x + 1, z) + h(x + 1, z - 1) - h(x - 1, z + 1) - 2.0f * h(x - 1, z) -
                      h(x - 1, z - 1)) / m_Scale.x;
    const float gz = (h(x - 1, z + 1) + 2.0f * h(x, z + 1) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2.0f * h(x, z - 1) -
                      h(x + 1, z - 1)) / m_Scale.z;
    // The weights on each side add up to 4 and the sides are two samples apart, so gx and gz are 8
    // times the slope. The upward part is therefore 8, and 64 is its square. A slope of 1 along x
    // gives gx = 8 and the normal (-0.707, 0.707, 0).
    const float length = std::sqrt(gx * gx + 64.0f + gz * gz);
    return Vector3f(-gx / length, 8.0f / length, -gz / length);
}

Vector3f Heightmap::ComputeSampleNormal(int x, int z) const
{
    return SobelNormal(x, z, [this](int a, int b) { return GetHeight(a, b); });
}

Vector3f Heightmap::ComputeSampleNormalAcrossNeighbours(int x, int z, const TerrainNeighbourSource* source) const
{
    return SobelNormal(x, z, [this, source](int a, int b) { return GetHeightAcrossNeighbours(a, b, source); });
}

// Blends the normals of the cell's four corners bilinearly, without the triangle split that
// GetInterpolatedHeight uses. A blend of unit vectors is usually shorter than 1, so it is
// normalised again, unless its length is 0.
Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    const float fx = float(m_Width - 1) * u;
    const float fz = float(m_Height - 1) * v;
    const int ix = TruncateToInt(fx);
    const int iz = TruncateToInt(fz);
    const float dx = fx - float(ix);
    const float dz = fz - float(iz);
    const Vector3f blend = (ComputeSampleNormal(ix, iz) * (1.0f - dx) + ComputeSampleNormal(ix + 1, iz) * dx) * (1.0f - dz) +
                           (ComputeSampleNormal(ix, iz + 1) * (1.0f - dx) + ComputeSampleNormal(ix + 1, iz + 1) * dx) * dz;
    const float length = std::sqrt(blend.x * blend.x + blend.y * blend.y + blend.z * blend.z);
    return length != 0.0f ? blend / length : blend;
}

// Level 0 has 4^m_Levels patches and each further level a quarter of that, down to a single patch:
// 2 levels give 16 + 4 + 1 = 21.
int Heightmap::GetTotalPatchCount() const
{
    int total = 0;
    for (int level = 0; level <= m_Levels; ++level)
        total += 1 << (2 * (m_Levels - level));
    return total;
}

// Patches are numbered level by level from the finest, and within a level px runs fastest. With 2
// levels, patch (1, 1) of level 1 is 16 + 1 + 1 * 2 = 19. Nothing is range-checked, so the caller
// must pass a patch that exists.
int Heightmap::GetPatchIndex(int px, int pz, int level) const
{
    int index = 0;
    for (int l = 0; l < level; ++l)
        index += 1 << (2 * (m_Levels - l));
    return index + px + pz * (1 << (m_Levels - level));
}

// Reads infinity while the patch still waits for RecomputeInvalidPatches.
float Heightmap::GetPatchError(int px, int pz, int level) const
{
    return m_PrecomputedError[size_t(GetPatchIndex(px, pz, level))];
}

// The box is in terrain space, given as centre and half size. The stored height range is relative
// to m_Scale.y and is scaled back here. At level 1 a patch spans 32 cells, so px = 1 covers
// samples 32 to 64.
AABB Heightmap::GetPatchBounds(int px, int pz, int level) const
{
    const int span = kPatchCells << level;
    const float x0 = float(px * span) * m_Scale.x, x1 = float((px + 1) * span) * m_Scale.x;
    const float z0 = float(pz * span) * m_Scale.z, z1 = float((pz + 1) * span) * m_Scale.z;
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    const float y0 = m_MinMaxPatchHeights[2 * index] * m_Scale.y;
    const float y1 = m_MinMaxPatchHeights[2 * index + 1] * m_Scale.y;
    return AABB(Vector3f((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2),
                Vector3f((x1 - x0) / 2, (y1 - y0) / 2, (z1 - z0) / 2));
}

// Writes 17 x 17 heights with x as the outer index. At level 1, px = 1 reads x = 32, 34 and so on
// to 64. The samples are read unclamped, so the grid must not be empty and the patch must exist.
void Heightmap::SamplePatchHeights(int px, int pz, int level, float* heights) const
{
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
        {
            const int x = (px * kPatchCells + i) << level;
            const int z = (pz * kPatchCells + j) << level;
            heights[i * kPatchSamples + j] = StoredToWorld(m_Heights[size_t(x) * size_t(m_Height) + size_t(z)]);
        }
}

// The error is the largest height difference between the full-resolution samples under the patch
// and the bilinear surface through its 17 x 17 coarse samples. Level 0 uses every sample, so it
// has no error.
float Heightmap::ComputePatchError(int px, int pz, int level) const
{
    if (level == 0)
        return 0.0f;
    std::vector<float> coarse(kPatchSamples * kPatchSamples);
    SamplePatchHeights(px, pz, level, coarse.data());
    const int span = kPatchCells << level;
    const float s = 1.0f / float(kPatchSamples << level);
    float error = 0.0f;
    for (int i = 0; i <= span; ++i)
        for (int j = 0; j <= span; ++j)
        {
            // Converts a full-resolution step into coarse cells, in effect i / (1 << level). At
            // level 1, s is 1/34, so i = 3 gives 1.5, halfway between coarse samples 1 and 2.
            const float cx = float(i) * s * 17.0f;
            const float cz = float(j) * s * 17.0f;
            // The last step lands on coarse sample 16, which has no successor; the clamps keep
            // both indices inside the 17 x 17 array.
            const int x0 = std::min(int(cx), kPatchCells), z0 = std::min(int(cz), kPatchCells);
            const int x1 = std::min(x0 + 1, kPatchCells), z1 = std::min(z0 + 1, kPatchCells);
            const float fx = cx - float(int(cx)), fz = cz - float(int(cz));
            const float a = coarse[size_t(x0 * kPatchSamples + z0)], b = coarse[size_t(x1 * kPatchSamples + z0)];
            const float c = coarse[size_t(x0 * kPatchSamples + z1)], d = coarse[size_t(x1 * kPatchSamples + z1)];
            const float interpolated = (a * (1.0f - fx) + b * fx) * (1.0f - fz) + (c * (1.0f - fx) + d * fx) * fz;
            const float truth = GetHeight(px * span + i, pz * span + j);
            error = std::max(error, std::fabs(truth - interpolated));
        }
    return error;
}

// Takes the range over the same samples that ComputePatchVertices places, so at coarser levels a
// peak between them does not count. The result is divided by m_Scale.y because GetPatchBounds
// multiplies by it.
void Heightmap::ComputePatchMinMax(int px, int pz, int level)
{
    std::vector<float> coarse(kPatchSamples * kPatchSamples);
    SamplePatchHeights(px, pz, level, coarse.data());
    float low = std::numeric_limits<float>::infinity(), high = -std::numeric_limits<float>::infinity();
    for (float h : coarse)
    {
        low = std::min(low, h);
        high = std::max(high, h);
    }
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    m_MinMaxPatchHeights[2 * index] = low / m_Scale.y;
    m_MinMaxPatchHeights[2 * index + 1] = high / m_Scale.y;
}

// Recomputes just the patches whose error is infinite and returns their indices in ascending
// order. The finite error written here also clears the mark, so a second call leaves them alone.
void Heightmap::RecomputeInvalidPatches(std::vector<int>& recomputed)
{
    recomputed.clear();
    // An emptied heightmap has m_Levels 0, for which the loop would still visit level 0 and index
    // empty arrays.
    if (m_Heights.empty())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int count = GetPatchCountPerSide(level);
        for (int pz = 0; pz < count; ++pz)
            for (int px = 0; px < count; ++px)
            {
                const int index = GetPatchIndex(px, pz, level);
                if (m_PrecomputedError[size_t(index)] != std::numeric_limits<float>::infinity())
                    continue;
                m_PrecomputedError[size_t(index)] = ComputePatchError(px, pz, level);
                ComputePatchMinMax(px, pz, level);
                recomputed.push_back(index);
            }
    }
}

// Fills 17 x 17 vertices in terrain space, with uv running 0 to 1 over the whole terrain and not
// over the patch. Normals use the directly adjacent samples at every level, so a vertex keeps its
// normal when the patch changes level. On the border they read the neighbouring terrains, so that
// lighting can continue across the seam.
void Heightmap::ComputePatchVertices(int px, int pz, int level, const TerrainNeighbourSource* neighbours,
                                     TerrainPatchVertex* vertices) const
{
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
        {
            const int sx = (px * kPatchCells + i) << level;
            const int sz = (pz * kPatchCells + j) << level;
            TerrainPatchVertex& vertex = vertices[i * kPatchSamples + j];
            vertex.position = Vector3f(float(sx) * m_Scale.x,
                                       StoredToWorld(m_Heights[size_t(sx) * size_t(m_Height) + size_t(sz)]),
                                       float(sz) * m_Scale.z);
            vertex.uv = Vector2f(float(sx) / float(m_Width - 1), float(sz) / float(m_Height - 1));
            // Inside the border the 3 x 3 neighbourhood is this grid's own: read it straight.
            if (sx > 0 && sz > 0 && sx < m_Width - 1 && sz < m_Height - 1)
            {
                // Points at the centre sample. The offsets from it can be -1, which is why the
                // index below is computed in signed types.
                const int16_t* column = &m_Heights[size_t(sx) * size_t(m_Height) + size_t(sz)];
                const size_t stride = size_t(m_Height);
                vertex.normal = SobelNormal(sx, sz, [this, column, stride, sx, sz](int a, int b) {
                    return StoredToWorld(column[ptrdiff_t(a - sx) * ptrdiff_t(stride) + (b - sz)]);
                });
            }
            else
                vertex.normal = ComputeSampleNormalAcrossNeighbours(sx, sz, neighbours);
        }
}

int Heightmap::GetMaterialIndex() const
{
    const PhysicMaterial* material = m_DefaultPhysicMaterial;
    return material != nullptr ? material->GetMaterialIndex() : 0;
}

// Packs each sample into 32 bits: the height in the low 16, and the material index once from bit
// 16 and once from bit 24. Material 3 with stored height 5 gives 0x03830005. The 0x7F mask keeps
// the index clear of bit 23, and the uint16_t cast stops a negative height from spreading its sign
// over the material bits.
std::vector<uint32_t> Heightmap::BuildPhysicsSamples() const
{
    const uint32_t material = uint32_t(GetMaterialIndex()) & 0x7Fu;
    std::vector<uint32_t> samples(m_Heights.size());
    for (size_t i = 0; i < m_Heights.size(); ++i)
        samples[i] = (material << 16) | (material << 24) | 0x800000u | uint16_t(m_Heights[i]);
    return samples;
}

namespace
{
PhysicsModule* InstalledPhysicsModule()
{
    // The 3D physics module is the only implementation of the interface.
    return static_cast<PhysicsModule*>(GetIPhysics());
}
}  // namespace

// The module can go away or drop the field while this object still holds the pointer. Asking the
// module about ownership first, and forgetting a field it does not own, avoids using a dangling
// pointer.
physics::HeightField* Heightmap::LivePhysicsHeightField()
{
    PhysicsModule* module = InstalledPhysicsModule();
    if (m_PhysicsHeightField != nullptr && (module == nullptr || !module->OwnsHeightField(m_PhysicsHeightField)))
        m_PhysicsHeightField = nullptr;
    return m_PhysicsHeightField;
}

// Creates the field on first use, but does not refresh a live one after the heights change;
// UpdatePhysicsHeightField does that. The result is null without a physics module or without
// heights.
physics::HeightField* Heightmap::GetPhysicsHeightField()
{
    if (LivePhysicsHeightField() == nullptr)
        UpdatePhysicsHeightField();
    return m_PhysicsHeightField;
}

void Heightmap::UpdatePhysicsHeightField()
{
    PhysicsModule* module = InstalledPhysicsModule();
    if (module == nullptr)
        return;
    if (m_Heights.empty())
    {
        // No samples, no field (a broken heightmap was emptied on load).
        ReleasePhysicsHeightField();
        return;
    }
    const std::vector<uint32_t> samples = BuildPhysicsSamples();
    physics::HeightFieldDesc desc;
    // Rows run along x and columns along z, matching the x-first order of the samples. Swapping
    // them would transpose the terrain in physics.
    desc.rows = uint32_t(m_Width);
    desc.columns = uint32_t(m_Height);
    desc.sampleFormat = 1;
    desc.sampleStride = 4;
    // The descriptor only points into the local vector, so it must not be used after this method
    // returns.
    desc.samples = samples.data();
    desc.verticalExtent = 0.0f;
    desc.thickness = 0.0f;
    desc.convexEdgeThreshold = 4.0f;
    desc.flags = 0;
    // A live field is reloaded in place, so the pointers that shapes hold to it stay valid.
    if (LivePhysicsHeightField() != nullptr)
        ReloadPhysicsHeightField(desc);
    else
        m_PhysicsHeightField = module->CreateHeightField(desc);
}

// On failure the error is reported and m_PhysicsHeightField still points at the same field.
bool Heightmap::ReloadPhysicsHeightField(const physics::HeightFieldDesc& desc)
{
    // A field in use keeps its grid size; the kit refuses a new one (and says so).
    if (m_PhysicsHeightField->LoadFromDesc(desc).IsOk())
        return true;
    ReportError("The terrain's physics height field could not take the new heights.", __LINE__);
    return false;
}

// Removing first keeps each ID in the list at most once, so a repeated add just moves the collider
// to the front.
void Heightmap::AddCollider(int instanceID)
{
    RemoveCollider(instanceID);
    m_Colliders.insert(m_Colliders.begin(), instanceID);
}

void Heightmap::RemoveCollider(int instanceID)
{
    m_Colliders.erase(std::remove(m_Colliders.begin(), m_Colliders.end(), instanceID), m_Colliders.end());
}

void Heightmap::RecreateColliderShapes()
{
    // A copy: making a shape unlinks and links the collider again.
    const std::vector<int> colliders = m_Colliders;
    // IDs are resolved anew each time, and one whose collider no longer exists is skipped.
    for (int instanceID : colliders)
        if (TerrainCollider* collider = PPtr<TerrainCollider>::Resolve(instanceID))
            collider->Create(nullptr);
}

// The field is updated first, so that the shapes are made again from the new heights.
void Heightmap::RebuildPhysics()
{
    UpdatePhysicsHeightField();
    RecreateColliderShapes();
}

// Does nothing when no live field exists, so it can be called repeatedly.
void Heightmap::ReleasePhysicsHeightField()
{
    physics::HeightField* field = LivePhysicsHeightField();
    if (field == nullptr)
        return;
    // The kit refuses to release a field that shapes still use: every collider still linked (also one
    // whose game object is no user of the terrain data, and so was never told it goes) lets go of its
    // shape first.
    const std::vector<int> colliders = m_Colliders;
    for (int instanceID : colliders)
        if (TerrainCollider* collider = PPtr<TerrainCollider>::Resolve(instanceID))
            collider->CleanupShape();
    // The member is cleared before the release, so it never points at a released field. The module
    // needs no null check here, because LivePhysicsHeightField returns a field only when a module
    // owns it.
    m_PhysicsHeightField = nullptr;
    InstalledPhysicsModule()->ReleaseHeightField(*field);
}

// Builds one patch's vertices and describes them to the buffer as a single interleaved stream. The
// bounds come from the stored height range, so the patch must have been recomputed beforehand.
void Heightmap::FillPatchVertices(VBO& buffer, SubMesh& subMesh, int px, int pz, int level,
                                  const TerrainNeighbourSource* neighbours) const
{
    std::vector<TerrainPatchVertex> vertices(kPatchVertexCount);
    ComputePatchVertices(px, pz, level, neighbours, vertices.data());
    VertexBufferData data;
    const uint32_t channels = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelTexCoord0) |
                              (1u << kChannelTexCoord1);
    data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    data.channels[kChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    data.channels[kChannelTexCoord0] = ChannelInfo{0, 24, kChannelFormatFloat, 2};
    // Both texture coordinate channels read the same uv at offset 24, so the second set costs no
    // extra vertex data.
    data.channels[kChannelTexCoord1] = ChannelInfo{0, 24, kChannelFormatFloat, 2};
    data.streams[0] = StreamInfo{channels, 0, 0, uint8_t(sizeof(TerrainPatchVertex)), 0};
    data.data = reinterpret_cast<const uint8_t*>(vertices.data());
    data.dataSize = uint32_t((sizeof(TerrainPatchVertex) * kPatchVertexCount + 15) & ~size_t(15));
    data.vertexCount = kPatchVertexCount;
    buffer.SetVertexData(data);
    subMesh.vertexCount = kPatchVertexCount;
    subMesh.localAABB = GetPatchBounds(px, pz, level);
}

// The mask selects a cached index list, and the list brings its own count and topology. Both are
// copied to the buffer and the submesh, which have to agree for the draw to read the indices
// correctly.
void Heightmap::FillPatchIndices(VBO& buffer, SubMesh& subMesh, uint32_t mask)
{
    uint32_t count = 0;
    TerrainPatchTopology topology = kPatchTriangleStrip;
    const uint16_t* indices = GetPatchIndexList(mask, count, topology);
    IndexBufferData data;
    data.indices = indices;  // the cache keeps them until shutdown
    data.count = count;
    data.topologyMask = 1u << topology;
    buffer.SetIndexData(data);
    subMesh.indexCount = count;
    subMesh.topology = topology;
}
