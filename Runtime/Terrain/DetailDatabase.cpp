/*
 * Turns the terrain's detail prototypes into plain vertex lists and packs their textures into one
 * shared atlas, so that patches of different prototypes can be drawn with the same texture. A
 * refresh first rebuilds the prototypes' geometry with unmapped texture coordinates, then obtains
 * the atlas rectangles, and last moves the coordinates into those rectangles. The rectangles come
 * either from packing on the spot or from an atlas packed earlier on the loading thread and handed
 * over through m_PreloadedAtlas and m_AtlasRects. Slot, prototype and rectangle are matched by
 * index throughout.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <utility>
#include <vector>

namespace
{
constexpr int kAtlasMaximumSize = 2048;
constexpr int kAtlasHideFlags = kHideFlagsHideAndDontSave;
constexpr int kAtlasWrapClamp = 1;
const KeptPropertyName kMainTexName("_MainTex");

// A texture slot per prototype: on the stack for a short list, else in temporary storage.
class TextureSlots
{
public:
    // With eight-byte pointers, 248 slots take 1,984 + 15 = 1,999 bytes and stay in m_Stack, while
    // 249 go to the vector. The limit and the array length belong together.
    explicit TextureSlots(size_t count)
    {
        // The stack holds the list while it takes at most 1,999 bytes with its alignment slack.
        if (count * sizeof(Texture2D*) + 15 <= 1999)
            m_Slots = m_Stack;
        else
        {
            m_Heap.resize(count);
            m_Slots = m_Heap.data();
        }
        // m_Stack starts with undefined content, and null is how a prototype without a texture is
        // told apart later.
        for (size_t i = 0; i < count; ++i)
            m_Slots[i] = nullptr;
    }
    Texture2D** Get() { return m_Slots; }

private:
    Texture2D* m_Stack[248];
    std::vector<Texture2D*> m_Heap;
    // May point into this object's own m_Stack, so what Get returns is good only while the object
    // lives and stays in place.
    Texture2D** m_Slots = nullptr;
};

// An empty vertex list marks a prototype that cannot be placed: LayerPrototype passes over it,
// which also keeps the patch code from dividing by a vertex count of zero.
void ClearPrototypeMesh(DetailPrototype& prototype)
{
    // The normals stay: a cleared prototype has no vertices and places nothing.
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// The quad is one unit wide around x = 0 and one unit high from its foot, so the patch code can
// scale it directly by a width and a height. Its corners run in the same order as the billboard
// corner tables, and the two triangles share the diagonal from corner 0 to corner 2.
void SetGrassQuad(DetailPrototype& prototype)
{
    const ColorRGBA32 bottom(160, 160, 160, 0), top(255, 255, 255, 255);
    prototype.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
    prototype.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    prototype.colors = {bottom, top, top, bottom};
    prototype.triangles = {0, 1, 2, 2, 3, 0};
}

// The object mesh of a prototype game object: the mesh of its mesh filter, drawn by a renderer of one
// material. False when any of that is missing; the slot is the material's main texture when it is 2D.
bool PrepareMeshPrototype(DetailPrototype& prototype, GameObject& gameObject, Texture2D*& slot)
{
    auto* renderer = static_cast<Renderer*>(gameObject.FindComponentDerivedFrom(Renderer::kClassID));
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return false;
    Material* material = renderer->GetMaterial(0);
    if (material == nullptr)
        return false;
    auto* filter = static_cast<MeshFilter*>(gameObject.FindComponentDerivedFrom(MeshFilter::kClassID));
    Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMeshReference()) : nullptr;
    if (mesh == nullptr)
        return false;
    // The data is gathered in locals and moved into the prototype only after the last check, so a
    // failure halfway cannot leave one mesh's vertices beside another's triangles.
    std::vector<Vector3f> vertices = mesh->GetVertices();
    if (vertices.empty())
        return false;
    const size_t count = vertices.size();
    const VertexData& data = mesh->GetVertexData();

    // White is the neutral default: modulating 255 by a tint gives back exactly the tint.
    std::vector<ColorRGBA32> colors(count, ColorRGBA32(255, 255, 255, 255));
    // The format is checked along with the channel because the iterator reads the stored bytes
    // directly as ColorRGBA32.
    if (data.HasChannel(kChannelColor) && data.GetChannel(kChannelColor).format == kChannelFormatColor)
    {
        StrideIterator<ColorRGBA32> source = data.MakeStrideIterator<ColorRGBA32>(kChannelColor);
        for (size_t i = 0; i < count && !source.IsNull(); ++i, ++source)
            colors[i] = *source;
    }
    std::vector<Vector3f> normals(count, Vector3f(0, 1, 0));
    if (data.HasChannel(kChannelNormal) && data.GetChannel(kChannelNormal).format == kChannelFormatFloat)
    {
        StrideIterator<Vector3f> source = data.MakeStrideIterator<Vector3f>(kChannelNormal);
        for (size_t i = 0; i < count && !source.IsNull(); ++i, ++source)
            normals[i] = *source;
    }
    std::vector<Vector2f> uvs = mesh->GetUV(0);
    if (uvs.size() != count)
        return false;
    std::vector<uint16_t> triangles;
    std::vector<int32_t> submeshTriangles;
    // The renderer has a single material, so the triangles of all submeshes can be joined into one
    // list.
    for (uint32_t submesh = 0; submesh < mesh->GetSubMeshCount(); ++submesh)
    {
        submeshTriangles.clear();
        mesh->GetTriangles(submeshTriangles, submesh);
        for (int32_t index : submeshTriangles)
            triangles.push_back(static_cast<uint16_t>(index));
    }
    if (triangles.empty())
        return false;

    prototype.vertices = std::move(vertices);
    prototype.colors = std::move(colors);
    prototype.normals = std::move(normals);
    prototype.uvs = std::move(uvs);
    prototype.triangles = std::move(triangles);
    Texture* texture = material->GetTexture(kMainTexName);
    slot = DynamicCastToTexture2D(texture);
    return true;
}

// The atlas's stored colour space is linear when any packed texture's is.
void UpdateAtlasColorSpace(Texture2D& atlas, Texture2D* const* textures, size_t count)
{
    int space = 0;
    for (size_t i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetStoredColorSpace() != 0)
            space = 1;
    atlas.SetStoredColorSpaceNoApply(space);
}

// Coordinates are scaled and shifted in place, so this must run once per rebuild; a second run
// would shrink them again. A rectangle at x = 0.5 with width 0.25 sends u = 1 to 0.75. The lists
// may differ in length, and prototypes past the last rectangle keep their coordinates.
void RemapIntoAtlas(std::vector<DetailPrototype>& prototypes, const std::vector<Rectf>& rects)
{
    for (size_t i = 0; i < prototypes.size() && i < rects.size(); ++i)
        for (Vector2f& uv : prototypes[i].uvs)
            uv = Vector2f(rects[i].x + rects[i].width * uv.x, rects[i].y + rects[i].height * uv.y);
}
}  // namespace

DetailDatabase::~DetailDatabase()
{
    // The atlas may have gone already with every other object (a world torn down).
    DestroySingleObject(m_Atlas);
    // This atlas was never registered under an instance ID, so it is held by plain pointer and
    // freed directly.
    DestroyObjectMemory(m_PreloadedAtlas);
}

// Needs one slot per prototype. A prototype whose object or texture cannot be used ends with no
// vertices and a null slot but keeps its place, so the later indices still match.
void DetailDatabase::RefreshPrototypeData(Texture2D** slots)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        slots[i] = nullptr;
        if (prototype.usePrototypeMesh != 0)
        {
            GameObject* gameObject = prototype.prototype;
            if (gameObject == nullptr || !PrepareMeshPrototype(prototype, *gameObject, slots[i]))
            {
                slots[i] = nullptr;
                ClearPrototypeMesh(prototype);
            }
            continue;
        }
        Texture2D* texture = prototype.prototypeTexture;
        if (texture == nullptr)
        {
            ClearPrototypeMesh(prototype);
            continue;
        }
        SetGrassQuad(prototype);
        slots[i] = texture;
    }
}

// The geometry is rebuilt first on both routes, because the remapping expects coordinates that
// have not been moved into an atlas yet.
void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    TextureSlots slots(count);
    RefreshPrototypeData(slots.Get());

    // Taking the pointer out of the member passes ownership on and makes the next refresh pack
    // afresh.
    if (Texture2D* preloaded = std::exchange(m_PreloadedAtlas, nullptr))
    {
        // Packed on the loading thread: registered and uploaded here, its rectangles as they are.
        DestroySingleObject(m_Atlas);
        // Registration comes before the PPtr is made, since a PPtr finds its object by instance
        // ID.
        Object::AllocateAndRegisterInstanceID(preloaded);
        preloaded->SetHideFlags(kAtlasHideFlags);
        preloaded->SetWrapMode(kAtlasWrapClamp);
        m_Atlas = PPtr<Texture2D>(preloaded);
        RemapIntoAtlas(m_DetailPrototypes, m_AtlasRects);
        preloaded->PostLoad(0);
        m_PrototypesDirty = false;
        return;
    }
    Texture2D* atlas = m_Atlas;
    // The atlas object is made once, as a 2 by 2 texture, and packed into again on later
    // refreshes.
    if (atlas == nullptr)
    {
        atlas = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (atlas != nullptr)
        {
            atlas->ResetToDefaults();
            atlas->PostLoad(4);
            atlas->SetHideFlags(kAtlasHideFlags);
            atlas->InitTexture(2, 2, kTexFormatARGB32, 1, 1);
            atlas->SetWrapMode(kAtlasWrapClamp);
            m_Atlas = PPtr<Texture2D>(atlas);
        }
    }
    // Zeroed rectangles give defined results when no atlas could be made: the coordinates then all
    // become 0.
    m_AtlasRects.assign(count, Rectf(0, 0, 0, 0));
    if (atlas != nullptr)
    {
        UpdateAtlasColorSpace(*atlas, slots.Get(), count);
        Texture2D::PackTextures(*atlas, kAtlasMaximumSize, static_cast<int>(count), slots.Get(), m_AtlasRects.data(), 0,
                                true, false);
    }
    RemapIntoAtlas(m_DetailPrototypes, m_AtlasRects);
    m_PrototypesDirty = false;
}

// Meant for the loading thread, which is why it looks textures up with the thread-safe call and
// leaves registration to RefreshPrototypes. Entry i of the preload list must belong to prototype
// i. It fills m_AtlasRects without a lock, so a refresh must not run at the same time. An early
// return leaves an atlas prepared before as it was.
void DetailDatabase::PreparePreloadedAtlas()
{
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0)
        return;
    TextureSlots slots(count);
    for (size_t i = 0; i < count; ++i)
    {
        Texture2D* texture = DynamicCastToTexture2D(GetObjectThreadSafe(m_PreloadTextureAtlasData[i].GetInstanceID()));
        if (texture == nullptr)
            return;  // the main thread's refresh packs the atlas instead
        slots.Get()[i] = texture;
    }
    // Made without an instance ID: the main thread's refresh gives it one.
    const ClassInfo* info = GetClassInfo(Texture2D::kClassID);
    auto* atlas = info != nullptr && info->factory != nullptr
                      ? static_cast<Texture2D*>(info->factory(kMemBaseObject, kCreateObjectFromNonMainThread))
                      : nullptr;
    if (atlas == nullptr)
        return;
    atlas->ResetToDefaults();
    m_AtlasRects.assign(count, Rectf(0, 0, 0, 0));
    UpdateAtlasColorSpace(*atlas, slots.Get(), count);
    Texture2D::PackTextures(*atlas, kAtlasMaximumSize, static_cast<int>(count), slots.Get(), m_AtlasRects.data(), 0,
                            false, false);
    // Queued for its upload once packed, so the main thread never uploads pixels still being written.
    atlas->PostLoadThreaded();
    // An atlas from an earlier call that no refresh has taken up is freed here as the new one
    // replaces it.
    DestroyObjectMemory(std::exchange(m_PreloadedAtlas, atlas));
}

// Null when no refresh has made an atlas or when it has been destroyed since, so callers refresh
// the prototypes first.
Texture2D* DetailDatabase::GetAtlas() const
{
    return m_Atlas;
}
