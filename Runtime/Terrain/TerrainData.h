#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainClassList.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Vorna { class GameObject; }
using Vorna::GameObject;
class Texture2D;

// A colour of four floats, stored as "ColorRGBA" with "r", "g", "b", "a".
struct TerrainColor
{
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

// An 8-bit-per-channel colour packed in one 32-bit word, stored as "ColorRGBA" with the field "rgba".
struct TerrainPackedColor
{
    uint32_t rgba = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
};

// One texture layer of the splat database.
struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Object;

// The object when its class is Texture2D or derives from it, else null (also for null).
Texture2D* DynamicCastToTexture2D(Object* object);

// The texture layers and their blend weights (one RGBA alpha texture per four layers), and the base map:
// the layers blended by their weights into one texture for distant terrain.
struct SplatDatabase
{
    SplatDatabase() = default;
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;

    // After a load (not one from the loading thread, bit 2 of the mode): every alpha texture the splats
    // need that does not resolve is made (the first full weight in red, the others empty); the base map
    // becomes dirty.
    void CreateMissingAlphaTextures(int awakeMode);
    // The alpha texture at the index, or null when it does not resolve.
    Texture2D* GetAlphaTexture(int index) const;
    // A new alphamap-resolution ARGB32 texture with mip maps, clamped, filled with the colour and named
    // after the alpha-texture count; null when it cannot be made.
    Texture2D* CreateAlphaTexture(const ColorRGBAf& color);
    // Every pixel of mip 0 becomes the colour (8 bits a channel), then the mips are rebuilt and uploaded.
    static void FillTextureWithColor(Texture2D& texture, const ColorRGBAf& color);
    // The splat weights: S bytes per alphamap texel (row-major), from the alpha textures' channels.
    // Missing or mismatched alpha textures are reported and weigh 0.
    void GetAlphamaps(std::vector<uint8_t>& weights);
    // Bakes the base map (made on first use) from the splat textures and weights for a terrain of the
    // given size; uploads it when asked. 16.16 fixed point, nearest texel of the best-fitting mip.
    void RecalculateBasemap(const Vector3f& terrainSize, bool upload);
    bool RecalculateBasemapIfDirty(const Vector3f& terrainSize);
    // Registers the base map when it has no instance ID yet (materials refer to it by that ID), then
    // uploads it.
    void UploadBasemap();
    // Null before the first bake, or once the registered base map was destroyed with every other object.
    Texture2D* GetBasemap() const;
    bool IsBasemapDirty() const { return m_BasemapDirty; }
    int GetOwnerInstanceID() const;

    bool m_BasemapDirty = true;
    TerrainData* owner = nullptr; // set by the owner; its instance ID goes with the splat messages
    // The bake's weights, kept between bakes.
    std::vector<uint8_t> m_WeightScratch;

    static const char* GetTypeString() { return "SplatDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Baked (possibly on the loading thread) and not yet registered: only this database reaches it. Once
    // registered it is reached through its instance ID alone.
    Texture2D* m_UnregisteredBasemap = nullptr;
    PPtr<Texture2D> m_Basemap;
};

// Grass and detail meshes of one patch of the detail grid.
struct DetailPatch
{
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    bool dirty = false; // not serialized: whoever edits the counts sets it
    std::vector<uint8_t> layerIndices;
    std::vector<uint8_t> numberOfObjects;

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct DetailPrototype
{
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f, maxWidth = 2.0f, minHeight = 1.0f, maxHeight = 2.0f;
    float noiseSpread = 10.0f, bendFactor = 1.0f;
    TerrainColor healthyColor{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    TerrainColor dryColor{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    float lightmapFactor = 1.0f;
    int32_t renderMode = 2;
    int32_t usePrototypeMesh = 0;

    // The mesh of one object, prepared by DetailDatabase::RefreshPrototypes (not serialized); texture
    // coordinates are in atlas space once the atlas is packed. No vertices: the prototype places nothing.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> triangles;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct TreeInstance
{
    Vector3f position{0, 0, 0};
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    TerrainPackedColor color;
    TerrainPackedColor lightmapColor;
    int32_t index = 0;

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Material;
class Mesh;

// The trees of the terrain: their prototypes and instances. Serialized inside the detail block.
struct TreeDatabase
{
    // What the renderers draw a prototype with: its prefab's mesh, owned copies of its materials (and a
    // second set switched to their billboard shader) and its measures.
    struct Prototype
    {
        Prototype() = default;
        Prototype(const Prototype&) = delete;
        Prototype& operator=(const Prototype&) = delete;
        Prototype(Prototype&& other) noexcept;
        Prototype& operator=(Prototype&& other) noexcept;
        ~Prototype();

        // Builds the record; the owner only names the asset in a report.
        void Set(const TreePrototype& prototype, const TerrainData& owner);
        // The two copies of one slot; false when the material's shader has no billboard shader.
        bool SetMaterial(int slot, Material& source);
        Material* GetMaterial(int slot) const;
        Material* GetImposterMaterial(int slot) const;

        PPtr<GameObject> prefab;
        PPtr<Mesh> mesh;
        std::vector<float> halfOverCutoff;
        std::vector<int32_t> materials;         // instance IDs of the owned copies; 0 none
        std::vector<ColorRGBAf> materialColors;
        std::vector<int32_t> imposterMaterials; // instance IDs of the owned copies; 0 none
        float treeHeight = 1.0f;
        float treeVisibleHeight = 1.0f;
        float treeWidth = 1.0f;
        float treeAspectRatio = 1.0f;
        AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        float bendFactor = 0.0f;

    private:
        void DestroyMaterials();
    };

    std::vector<TreeInstance> m_Instances;
    std::vector<TreePrototype> m_Prototypes;
    std::vector<Prototype> m_PrototypeRecords;
    TerrainData* owner = nullptr; // set by the owner

    // Rebuilds every prototype record and tells the users to rebuild everything.
    void RefreshPrototypes();
    // Clamps positions to 0..1 and erases instances of unknown prototypes, reported once per index.
    void ValidateTrees();

    // Appends a copy standing on the heightmap (y = height / terrain height) and tells the users; false,
    // reported, for a prototype index out of range.
    bool AddTree(const TreeInstance& instance);
    // Removes the instances of the prototype (-1: any) within radius of position in the (x, z) plane of
    // the normalized instance positions; tells the users when any went. The number removed.
    int RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    // Puts every instance back on the heightmap and tells the users.
    void RecalculateTreePositions();
};

// How a detail prototype is drawn.
enum DetailRenderMode
{
    kDetailBillboard = 0,   // every vertex at the base point; the shader spreads the corners by the tangent
    kDetailMeshLit = 1,     // vertex-lit mesh
    kDetailMeshGrass = 2,   // waving grass
    kDetailRenderModeCount = 3
};

// One patch mesh of one render mode as plain arrays: what DetailDatabase::GeneratePatchMesh writes into
// the mesh. Tangents only in billboard mode.
struct DetailPatchGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uvs;
    std::vector<Vector2f> uvs2;
    std::vector<Vector4f> tangents;
    std::vector<uint16_t> indices;
    float maxHalfWidth = 0.0f;
    float maxHeight = 0.0f;
};

// The reproducible generator of patch meshes (xorshift128), reseeded for every cell.
struct DetailRandom
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 0;

    DetailRandom() { Seed(0); }
    void Seed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float NextFloat() { return float(Next() & 0x7FFFFFu) * (1.0f / 8388607.0f); }
};

// A patch mesh holds at most this many vertices (its indices are 16-bit).
constexpr int kDetailMaxVerticesPerPatch = 50000;

// The ordered-dither value (1-64) of a cell: column along the terrain's X axis, row along its Z axis.
int DetailDitherValue(int column, int row);
// Objects a cell of stored count e keeps at density d (the dither spreads the fraction over the cells).
int DetailObjectsInCell(int count, float density, int column, int row);
// destination[first + i] = source[i] modulated by the tint, (channel x (tint channel + 1)) >> 8.
void ModulateColors32(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, int first, int count);
// The heightmap's interpolated normal at (u, v) into count normals from first on.
void FillTerrainNormals(const Heightmap& heightmap, float u, float v, Vector3f* destination, int first, int count);

class Mesh;

// Grass and detail meshes; serializes the tree lists between its waving-grass settings and its atlas.
struct DetailDatabase
{
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations;
    TerrainColor m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    TreeDatabase* trees = nullptr;  // set by the owner
    Heightmap* heightmap = nullptr; // set by the owner
    bool m_PrototypesDirty = true;
    DetailRandom m_Random;
    // The textures of every prototype packed into one, owned by the database; one rectangle per prototype
    // (its place in the atlas, empty for a prototype without texture).
    PPtr<Texture2D> m_Atlas;
    // An atlas packed on the loading thread, not yet registered: the next refresh on the main thread
    // registers it and takes it as m_Atlas.
    Texture2D* m_PreloadedAtlas = nullptr;
    std::vector<Rectf> m_AtlasRects;

    DetailDatabase() = default;
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;
    ~DetailDatabase();

    void SetDirty() { m_PrototypesDirty = true; }
    void RefreshPrototypesIfDirty()
    {
        if (m_PrototypesDirty)
            RefreshPrototypes();
    }
    // Prepares every prototype's object mesh (a unit quad for a grass texture, the mesh of a prototype game
    // object), packs their textures into the atlas and brings the texture coordinates into atlas space;
    // clears the dirty flag. Main thread.
    void RefreshPrototypes();
    // Fills one texture slot per prototype (none for a prototype that places nothing) and each
    // prototype's object mesh; a prototype that fails a requirement is cleared.
    void RefreshPrototypeData(Texture2D** slots);
    // On the loading thread: packs the stored atlas textures, when every one resolves, into an atlas
    // without instance ID that RefreshPrototypes finishes on the main thread.
    void PreparePreloadedAtlas();
    Texture2D* GetAtlas() const;  // null before the first refresh

    // Patch (x, z) is element x + z x patch count; outside the grid reads as empty and clean.
    const DetailPatch* GetPatch(int x, int z) const;
    bool IsPatchEmpty(int x, int z) const;
    bool IsPatchDirty(int x, int z) const;

    // Vertex and index counts of the patch's mesh of the render mode at the density, within the budget.
    void ComputePatchMeshSize(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                              int& indexCount) const;
    // The patch's objects of the render mode as arrays sized by the counts; only size.x and size.z are used.
    void GeneratePatchGeometry(DetailPatchGeometry& geometry, int x, int z, int renderMode, const Vector3f& size,
                               float density, int vertexCount, int indexCount);
    void GeneratePatchMesh(Mesh& mesh, int x, int z, int renderMode, const Vector3f& size, float density,
                           int vertexCount, int indexCount);
    // A new hidden mesh the caller owns, or null when the patch has nothing of the mode at the density.
    Mesh* CreatePatchMesh(int x, int z, int renderMode, const Vector3f& size, float density);
    // Drops layers whose prototype index is beyond the list or whose counts are short, with one report
    // per patch; called when the terrain is read.
    void ValidatePatches(const char* terrainName);

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What the "OnTerrainChanged" message carries.
enum TerrainChangedFlags
{
    HeightsChanged = 1,
    TreesChanged = 2,
    PatchErrorsChanged = 4,
    RebuildAll = 8,
    DetailsChanged = 16,
    DataDestroyed = 256
};

// The terrain asset (class 156): splat, detail and tree data, the heightmap and the game objects that use
// it. Several terrains may share one; each change reaches the users as "OnTerrainChanged".
class TerrainData : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(TerrainData)

    explicit TerrainData(MemoryLabel label);
    // Tells the users DataDestroyed first, while the heightmap still exists.
    ~TerrainData() override;

    int GetClassID() const override { return kClassID; }
    // Checks the heightmap's sizes (a broken heightmap is reported by name and emptied), then tells the
    // users to rebuild everything.
    void PostLoad(int awakeMode) override;
    void PostLoadThreaded() override;
    // Validates the tree instances.
    void CheckConsistency() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    // The class's factory: a new terrain data under the label, 16-byte aligned.
    static Object* Create(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_TRANSFER()

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }

    void AddUser(GameObject* user);
    void RemoveUser(GameObject* user);
    bool HasUser(GameObject* user) const;
    const std::set<int32_t>& GetUsers() const { return m_Users; }
    // Sends "OnTerrainChanged" with the flags to every user game object that exists, in ascending
    // instance-ID order.
    void NotifyUsers(int flags);

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    std::set<int32_t> m_Users;
};

// The terrain module's classes: the class hook of its record (TerrainModule::Register).
void RegisterTerrainClasses();
