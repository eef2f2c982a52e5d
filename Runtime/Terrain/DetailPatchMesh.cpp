/*
 * Builds the mesh of one square terrain patch for one render mode from the stored object counts
 * per cell. CreatePatchMesh first has ComputePatchMeshSize find an upper size, then
 * GeneratePatchMesh has the geometry written into arrays of that size, trims them and uploads
 * them. Both passes go through the layers and cells in the same order with the same skip tests,
 * and they must stay in step. Placement is random but repeatable, because the generator is seeded
 * anew for each occupied cell. ValidatePatches cleans stored patches so that each remaining layer
 * has a known prototype and a full set of counts.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Camera/Wind/WindZone.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by (column mod 8) x 8 + (row mod 8).
const uint8_t kDetailDither[64] = {
    1, 49, 13, 61, 4, 52, 16, 64,
    33, 17, 45, 29, 36, 20, 48, 32,
    9, 57, 5, 53, 12, 60, 8, 56,
    41, 25, 37, 21, 44, 28, 40, 24,
    3, 51, 15, 63, 2, 50, 14, 62,
    35, 19, 47, 31, 34, 18, 46, 30,
    11, 59, 7, 55, 10, 58, 6, 54,
    43, 27, 39, 23, 42, 26, 38, 22};

// The clamp comes before the conversion because a value outside 0 to 1 would not fit the byte.
// Rounding is to the nearest step: 0.5 gives 127.5 and so 128.
uint8_t ToByteChannel(float value)
{
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    return uint8_t(std::lround(clamped * 255.0f));
}

// A t of 1 gives the healthy colour and 0 the dry one. With healthy.g = 1, dry.g = 0.5 and t =
// 0.25 the sum is 0.25 + 0.375 = 0.625, stored as 159. A t slightly outside 0 to 1 is allowed, as
// the channels are clamped afterwards.
ColorRGBA32 DetailTint(const DetailPrototype& prototype, float t)
{
    const TerrainColor& healthy = prototype.healthyColor;
    const TerrainColor& dry = prototype.dryColor;
    return ColorRGBA32(ToByteChannel(healthy.r * t + dry.r * (1.0f - t)), ToByteChannel(healthy.g * t + dry.g * (1.0f - t)),
                       ToByteChannel(healthy.b * t + dry.b * (1.0f - t)), ToByteChannel(healthy.a * t + dry.a * (1.0f - t)));
}

// The layer's prototype when it places objects of the mode: a known index, the same mode, a mesh.
const DetailPrototype* LayerPrototype(const std::vector<DetailPrototype>& prototypes, const DetailPatch& patch,
                                      size_t layer, int renderMode)
{
    const size_t index = patch.layerIndices[layer];
    if (index >= prototypes.size())
        return nullptr;
    const DetailPrototype& prototype = prototypes[index];
    // Callers divide by the vertex count, so a prototype without vertices must be turned away
    // here.
    if (prototype.renderMode != renderMode || prototype.vertices.empty())
        return nullptr;
    return &prototype;
}

// Billboard corners; a prototype with other than four vertices takes them cyclically.
const float kBillboardCornerX[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
// Y runs from the foot at 0 to the top at 1, while X runs to both sides of the centre; hence the
// tables are scaled by a half width but a full height.
const float kBillboardCornerY[4] = {0.0f, 1.0f, 1.0f, 0.0f};
}

// The pattern repeats every eight cells in both directions. Column 9, row 2 reads entry 1 * 8 + 2
// = 10, which is 45.
int DetailDitherValue(int column, int row)
{
    return kDetailDither[(column & 7) * 8 + (row & 7)];
}

// The dither value adds between 0.5/64 and 63.5/64 before the fraction is cut off, so neighbouring
// cells round differently and a thinned field keeps its average. At density 1 the count comes out
// unchanged, because the addition stays below 1. At density 0.5 a count of 3 gives 1.5 + 0.76 = 2
// objects for dither value 49, but 1.5 + 0.01 = 1 object for value 1.
int DetailObjectsInCell(int count, float density, int column, int row)
{
    return int(float(count) * density + (float(DetailDitherValue(column, row)) - 0.5f) * (1.0f / 64.0f));
}

// Adding 1 to the tint lets the shift by 8 stand in for a division by 255: tint 255 leaves the
// source as it is, tint 0 gives 0, and 160 with tint 127 gives 160 * 128 / 256 = 80. The source is
// read from its start, and only the destination is offset by first.
void ModulateColors32(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, int first, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const ColorRGBA32& s = source[i];
        destination[first + i] = ColorRGBA32(uint8_t((s.r * (tint.r + 1)) >> 8), uint8_t((s.g * (tint.g + 1)) >> 8),
                                             uint8_t((s.b * (tint.b + 1)) >> 8), uint8_t((s.a * (tint.a + 1)) >> 8));
    }
}

// All vertices of an object get the one ground normal under its base, so the object is shaded like
// the terrain it stands on. The position is given as fractions of the terrain.
void FillTerrainNormals(const Heightmap& heightmap, float u, float v, Vector3f* destination, int first, int count)
{
    const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
    std::fill(destination + first, destination + first + count, normal);
}

// Patches lie row by row along x: with 16 patches a side, x = 3 and z = 2 is entry 35. The second
// check covers a patch list shorter than the patch count promises.
const DetailPatch* DetailDatabase::GetPatch(int x, int z) const
{
    if (x < 0 || z < 0 || x >= m_PatchCount || z >= m_PatchCount)
        return nullptr;
    const size_t index = size_t(x) + size_t(z) * size_t(m_PatchCount);
    return index < m_Patches.size() ? &m_Patches[index] : nullptr;
}

// A patch that does not exist counts as empty, so callers can skip it without a test of their own.
bool DetailDatabase::IsPatchEmpty(int x, int z) const
{
    const DetailPatch* patch = GetPatch(x, z);
    return patch == nullptr || patch->numberOfObjects.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int z) const
{
    const DetailPatch* patch = GetPatch(x, z);
    return patch != nullptr && patch->dirty;
}

// Kept layers are moved down over dropped ones in place. With 64 cells, two prototypes and layer
// indices 0, 9, 1, the middle layer goes and the last one's counts move from 128-191 to 64-127.
// The patch gets one warning however many layers it loses.
void DetailDatabase::ValidatePatches(const char* terrainName)
{
    const size_t cells = m_PatchSamples > 0 ? size_t(m_PatchSamples) * size_t(m_PatchSamples) : 0;
    for (size_t p = 0; p < m_Patches.size(); ++p)
    {
        DetailPatch& patch = m_Patches[p];
        // One pass keeps each layer whose prototype is known and whose counts are all there, with its
        // counts, in order (a stored patch can name millions of layers).
        bool dropped = false;
        size_t kept = 0;
        for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
        {
            const bool known = patch.layerIndices[layer] < m_DetailPrototypes.size();
            // The counts of all layers lie end to end, so layer 2 with 64 cells needs at least 192
            // entries. The list is not shortened until the loop is over, so this test always sees
            // the stored length.
            const bool complete = patch.numberOfObjects.size() >= (layer + 1) * cells;
            if (!known || !complete)
            {
                dropped = true;
                continue;
            }
            if (kept != layer)
            {
                patch.layerIndices[kept] = patch.layerIndices[layer];
                // The target starts before the source, which is the direction in which std::copy
                // may work on overlapping ranges.
                std::copy(patch.numberOfObjects.begin() + layer * cells, patch.numberOfObjects.begin() + (layer + 1) * cells,
                          patch.numberOfObjects.begin() + kept * cells);
            }
            ++kept;
        }
        patch.layerIndices.resize(kept);
        // This can only shorten the list, since the last kept layer had all its counts. Surplus
        // counts behind it go without a warning.
        if (patch.numberOfObjects.size() > kept * cells)
            patch.numberOfObjects.resize(kept * cells);
        if (dropped)
            ReportWarning(FormatToString("Terrain '%s': detail patch %d had a layer with an unknown prototype or too few "
                                       "object counts; the layer was dropped.",
                                       terrainName != nullptr ? terrainName : "", int(p))
                              .c_str(),
                          __LINE__);
    }
}

// The result is an upper bound for GeneratePatchGeometry, which may place fewer objects. Both
// counts are 0 when no layer fits the mode.
void DetailDatabase::ComputePatchMeshSize(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                                          int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    const int s = m_PatchSamples;
    if (s < 1)
        return;
    const size_t cells = size_t(s) * size_t(s);
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const DetailPrototype* prototype = LayerPrototype(m_DetailPrototypes, patch, k, renderMode);
        if (prototype == nullptr || patch.numberOfObjects.size() < (k + 1) * cells)
            continue;
        const int v = int(prototype->vertices.size());
        const int m = int(prototype->triangles.size());
        const uint8_t* counts = patch.numberOfObjects.data() + k * cells;
        int sum = 0;
        for (int r = 0; r < s; ++r)
            for (int c = 0; c < s; ++c)
            {
                const int e = counts[r * s + c];
                if (e > 0)
                    sum += DetailObjectsInCell(e, density, c, r);
            }
        // The limit applies to the patch as a whole, so earlier layers use up the room of later
        // ones. With room for 10 more vertices and a prototype of 4, two more objects fit.
        const int cap = (kDetailMaxVerticesPerPatch - vertexCount) / v;
        const int objects = std::min(sum, cap);
        vertexCount += v * objects;
        indexCount += m * objects;
    }
}

// The counts must come from ComputePatchMeshSize for the same patch, mode and density. Here g and
// h are the vertices and indices written so far; nothing is written past the sizes asked for, and
// the arrays are cut to g and h at the end. Positions are relative to the terrain's corner.
void DetailDatabase::GeneratePatchGeometry(DetailPatchGeometry& out, int x, int z, int renderMode, const Vector3f& size,
                                           float density, int vertexCount, int indexCount)
{
    const size_t V = size_t(std::max(vertexCount, 0));
    const size_t I = size_t(std::max(indexCount, 0));
    out.positions.resize(V);
    out.normals.resize(V);
    out.colors.resize(V);
    out.uvs.resize(V);
    out.uvs2.resize(V);
    out.tangents.resize(renderMode == kDetailBillboard ? V : 0);
    out.indices.resize(I);
    out.maxHalfWidth = 0.0f;
    out.maxHeight = 0.0f;

    const DetailPatch* patch = GetPatch(x, z);
    const int s = m_PatchSamples;
    size_t g = 0, h = 0;
    if (patch != nullptr && s >= 1 && heightmap != nullptr)
    {
        const size_t cells = size_t(s) * size_t(s);
        const float pc = float(m_PatchCount);
        const float cellSize = 1.0f / (float(s) * pc);
        for (size_t k = 0; k < patch->layerIndices.size(); ++k)
        {
            const DetailPrototype* prototype = LayerPrototype(m_DetailPrototypes, *patch, k, renderMode);
            if (prototype == nullptr || patch->numberOfObjects.size() < (k + 1) * cells)
                continue;
            const DetailPrototype& P = *prototype;
            const size_t v = P.vertices.size();
            const size_t m = P.triangles.size();
            const uint8_t* counts = patch->numberOfObjects.data() + k * cells;
            for (int r = 0; r < s; ++r)
                for (int c = 0; c < s; ++c)
                {
                    const int e = counts[r * s + c];
                    if (e == 0)
                        continue;
                    // Seeding per cell makes its objects independent of what was built before, so
                    // a patch that is dropped and rebuilt looks the same. With 16 patches a side,
                    // patch x = 2, z = 3, 8 samples, layer 1, row 2 and column 5, the seed is 35 *
                    // 1013 + 85 = 35540. Changing this formula, or the order of the draws below,
                    // moves the objects.
                    m_Random.Seed(uint32_t(m_PatchCount * x + z) * 1013u + uint32_t(k * cells + size_t(r) * size_t(s) + size_t(c)));
                    // The inner minimum keeps the unsigned subtraction from wrapping below zero.
                    const int cap = int((kDetailMaxVerticesPerPatch - std::min<size_t>(g, kDetailMaxVerticesPerPatch)) / v);
                    const int objects = DetailObjectsInCell(std::min(e, cap), density, c, r);
                    for (int n = 0; n < objects; ++n)
                    {
                        if (g + v > V || h + m > I)
                            break;
                        const float f1 = m_Random.NextFloat();
                        const float f2 = m_Random.NextFloat();
                        // Patch start, cell start and a random part of one cell add up to a
                        // fraction of the whole terrain. With 16 patches, 8 samples, x = 2, c = 4
                        // and f1 = 0.5 this is 0.125 + 0.03125 + 0.00390625 = 0.16015625.
                        const float u = float(x) / pc + float(c) * cellSize + f1 * cellSize;
                        const float w = float(z) / pc + float(r) * cellSize + f2 * cellSize;
                        const Vector3f p(u * size.x, heightmap->GetInterpolatedHeight(u, w), w * size.z);
                        // Noise from -0.69 to 0.793 is spread over 0 to 1. The same t drives tint,
                        // width and height, so healthier objects are also nearer their maximum
                        // size.
                        const float t = (PerlinNoise::Noise2D(P.noiseSpread * p.x, P.noiseSpread * p.z) + 0.69f) / 1.483f;
                        const ColorRGBA32 tint = DetailTint(P, t);
                        std::fill(out.uvs2.begin() + g, out.uvs2.begin() + g + v, Vector2f(u, w));
                        std::copy(P.uvs.begin(), P.uvs.begin() + std::min(P.uvs.size(), v), out.uvs.begin() + g);
                        ModulateColors32(P.colors.data(), out.colors.data(), tint, int(g), int(std::min(P.colors.size(), v)));
                        if (renderMode == kDetailBillboard)
                        {
                            // For widths from 1 to 2 and t = 0.5 the half width is 0.5 + 0.25 =
                            // 0.75.
                            const float hw = P.minWidth * 0.5f + (P.maxWidth - P.minWidth) * 0.5f * t;
                            const float hh = P.minHeight + (P.maxHeight - P.minHeight) * t;
                            out.maxHalfWidth = std::max(out.maxHalfWidth, hw);
                            out.maxHeight = std::max(out.maxHeight, hh);
                            for (size_t i = 0; i < v; ++i)
                            {
                                out.positions[g + i] = p;
                                // The vertices all sit on the base point, and the corner offsets
                                // travel in the tangent so that the billboard can be spread out
                                // when it is drawn.
                                out.tangents[g + i] = Vector4f(kBillboardCornerX[i & 3] * hw, kBillboardCornerY[i & 3] * hh, 0, 0);
                            }
                            FillTerrainNormals(*heightmap, u, w, out.normals.data(), int(g), int(v));
                        }
                        else
                        {
                            // A third draw, made only for meshes, turns the object about the
                            // vertical axis; the quaternion takes half the angle.
                            const float angle = m_Random.NextFloat() * 2.0f * 3.14159265358979f;
                            const Quaternionf q(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
                            const float width = (1.0f - t) * P.minWidth + t * P.maxWidth;
                            const float height = (1.0f - t) * P.minHeight + t * P.maxHeight;
                            Matrix4x4f matrix;
                            matrix.SetTRS(p, q, Vector3f(width, height, width));
                            for (size_t i = 0; i < v; ++i)
                                out.positions[g + i] = matrix.MultiplyPoint3(P.vertices[i]);
                            // Lit meshes keep their own normals, turned along with the object.
                            // Grass, or a mesh with too few normals, takes the ground's.
                            if (renderMode == kDetailMeshGrass || P.normals.size() < v)
                                FillTerrainNormals(*heightmap, u, w, out.normals.data(), int(g), int(v));
                            else
                                for (size_t i = 0; i < v; ++i)
                                    out.normals[g + i] = RotateVectorByQuat(q, P.normals[i]);
                        }
                        // Indices are shifted by the vertices already written, so g may advance
                        // only afterwards: the second grass quad, at g = 4, gets 4, 5, 6, 6, 7, 4.
                        for (size_t i = 0; i < m; ++i)
                            out.indices[h + i] = uint16_t(P.triangles[i] + g);
                        g += v;
                        h += m;
                    }
                }
        }
    }
    // Cutting the arrays to what was written keeps unfilled entries out of the mesh.
    out.positions.resize(g);
    out.normals.resize(g);
    out.colors.resize(g);
    out.uvs.resize(g);
    out.uvs2.resize(g);
    if (renderMode == kDetailBillboard)
        out.tangents.resize(g);
    out.indices.resize(h);
}

void DetailDatabase::GeneratePatchMesh(Mesh& mesh, int x, int z, int renderMode, const Vector3f& size, float density,
                                       int vertexCount, int indexCount)
{
    DetailPatchGeometry geometry;
    GeneratePatchGeometry(geometry, x, z, renderMode, size, density, vertexCount, indexCount);
    const uint32_t g = uint32_t(geometry.positions.size());
    mesh.Clear(true);
    mesh.SetVertices(geometry.positions.data(), g);
    mesh.SetNormals(geometry.normals.data(), g);
    // The cast relies on ColorRGBA32 being exactly four packed bytes; the texture coordinates are
    // likewise handed over as consecutive floats.
    mesh.SetColors32(reinterpret_cast<const uint32_t*>(geometry.colors.data()), g);
    mesh.SetUV(0, &geometry.uvs.data()->x, g);
    mesh.SetUV(1, &geometry.uvs2.data()->x, g);
    if (renderMode == kDetailBillboard)
        mesh.SetTangents(geometry.tangents.data(), g);
    mesh.SetTriangles(geometry.indices.data(), uint32_t(geometry.indices.size()), 0, kPrimitiveTriangles, kIndices16Bit);
    mesh.RecalculateBounds();
    if (renderMode == kDetailBillboard)
    {
        // The recomputed box holds only the base points; the corners spread from them.
        AABB bounds = mesh.GetBounds();
        // Sideways the larger of half width and height is added, whichever way the billboard
        // faces. Upwards, centre and extent both grow by half the height, so the bottom stays put:
        // a box from 9 to 11 with height 2 becomes 9 to 13.
        const float e = std::max(geometry.maxHalfWidth, geometry.maxHeight);
        bounds.m_Extents.x += e;
        bounds.m_Extents.z += e;
        bounds.m_Extents.y += geometry.maxHeight * 0.5f;
        bounds.m_Center.y += geometry.maxHeight * 0.5f;
        mesh.SetBounds(bounds);
    }
}

// Null means there is nothing to draw or the mesh object could not be made. The caller takes
// charge of the returned mesh and has to destroy it.
Mesh* DetailDatabase::CreatePatchMesh(int x, int z, int renderMode, const Vector3f& size, float density)
{
    const DetailPatch* patch = GetPatch(x, z);
    if (patch == nullptr)
        return nullptr;
    int vertexCount = 0, indexCount = 0;
    ComputePatchMeshSize(*patch, renderMode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Object* object = ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(object);
    mesh->ResetToDefaults();
    mesh->PostLoad(4);
    mesh->SetHideFlags(13);
    GeneratePatchMesh(*mesh, x, z, renderMode, size, density, vertexCount, indexCount);
    return mesh;
}
