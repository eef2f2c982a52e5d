/*
 * Holds a terrain's splats, details, trees and heightmap, reads and writes them, and tells the
 * game objects that use them about changes. The Transfer templates fix the stored layout. After a
 * read on the loading thread, PostLoadThreaded checks and bakes what it can there, and PostLoad
 * then does the uploads, the physics and the messages. The parts reach one another through
 * pointers that the constructor sets. Tree edits take their height from the heightmap, are
 * validated and then announced to the users, which are kept as instance IDs.
 */
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TerrainManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

// Element sizes at least taken in a stream, which bound a stored element count before anything is
// allocated.
template<> struct SerializeTraits<TerrainColor> : RecordSerializeTraits<TerrainColor, 16, false> {};
template<> struct SerializeTraits<TerrainPackedColor> : RecordSerializeTraits<TerrainPackedColor, 4, false> {};
template<> struct SerializeTraits<SplatPrototype> : RecordSerializeTraits<SplatPrototype, 32, true> {};
template<> struct SerializeTraits<SplatDatabase> : RecordSerializeTraits<SplatDatabase, 16, true> {};
// A patch with both arrays empty still takes 32 bytes: 24 for the bounds and 4 for each array's
// count.
template<> struct SerializeTraits<DetailPatch> : RecordSerializeTraits<DetailPatch, 32, false> {};
template<> struct SerializeTraits<DetailPrototype> : RecordSerializeTraits<DetailPrototype, 76, true> {};
// Position 12 bytes, two scales 8, two packed colours 8 and the index 4 make 32. With 3200 bytes
// left in a stream, a count above 100 trees cannot be true. A field added to Transfer raises this
// number.
template<> struct SerializeTraits<TreeInstance> : RecordSerializeTraits<TreeInstance, 32, false> {};
template<> struct SerializeTraits<TreePrototype> : RecordSerializeTraits<TreePrototype, 12, true> {};
template<> struct SerializeTraits<DetailDatabase> : RecordSerializeTraits<DetailDatabase, 56, true> {};
template<> struct SerializeTraits<Heightmap> : RecordSerializeTraits<Heightmap, 44, true>
{
    static const char* GetTypeString() { return "Heightmap"; }
};

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    // Nothing is copied back after the transfers, so a read reaches tileSize and tileOffset only
    // through these wrappers.
    SerializedVector<Vector2f> size{tileSize}, offset{tileOffset};
    transfer.Transfer(size, "tileSize", kVectorValueNodeFlag);
    transfer.Transfer(offset, "tileOffset", kVectorValueNodeFlag);
}

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    // Only the base map's resolution is stored. The map itself is baked again after loading.
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
}

template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    SerializedBounds box{bounds};
    transfer.Transfer(box, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    // The array before may end at an uneven offset. Leaving out either Align would shift
    // everything that is read after it.
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    // Marks this layout as version 2; no conversion from an earlier one is done here.
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
}

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    SerializedVector<Vector3f> where{position};
    transfer.Transfer(where, "position", kVectorValueNodeFlag);
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(color, "color");
    transfer.Transfer(lightmapColor, "lightmapColor");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

namespace
{
// The detail rotations as a "vector" of "Vector3f". Every vector value of the terrain data is marked in
// the type tree, the array elements too, which the plain array description leaves unmarked.
template<class TransferFunction>
void TransferVectorValues(std::vector<Vector3f>& values, const char* name, TransferFunction& transfer)
{
    // A type tree describes the layout and not the contents, so one dummy element and a dummy
    // count are enough and the values themselves are not visited. Each Begin call needs its
    // matching End, the array's before the field's.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginField(name, "vector", &values, 0);
        int32_t count = 0;
        transfer.BeginArrayField("Array", "Array", &count, 0);
        Vector3f element{};
        SerializedVector<Vector3f> field{element};
        transfer.Transfer(field, "data", kVectorValueNodeFlag);
        transfer.EndVariableSizeField();
        transfer.EndField();
    }
    else
    {
        transfer.Transfer(values, name);
    }
}
}  // namespace

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    TransferVectorValues(m_RandomRotations, "m_RandomRotations", transfer);
    // The stored name has no "m_", unlike its neighbours. It is part of the data's layout and must
    // stay as it is.
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    // The trees live in TreeDatabase but are stored inside the detail database, so the trees
    // pointer must be set before any transfer.
    transfer.Transfer(trees->m_Instances, "m_TreeInstances");
    transfer.Transfer(trees->m_Prototypes, "m_TreePrototypes");
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}

TerrainData::TerrainData(MemoryLabel label) : NamedObject(label), m_Heightmap(this)
{
    // These pointers lead to members of this same object and stay valid only while it is not moved
    // or copied.
    m_DetailDatabase.trees = &m_TreeDatabase;
    m_DetailDatabase.heightmap = &m_Heightmap;
    m_TreeDatabase.owner = this;
    m_SplatDatabase.owner = this;
}

TerrainData::~TerrainData()
{
    // The users are told before the height field is released, so shapes built over it can be
    // dropped while it still exists.
    NotifyUsers(kTerrainDataDestroyed);
    m_Heightmap.ReleasePhysicsHeightField();
}

void TerrainData::AddToClassRegistry()
{
    // The terrain manager lives exactly as long as the terrain classes are initialised.
    RegisterClassCallbacks(kClassID, &TerrainData::RegisterClass, &TerrainManager::InitializeClass, nullptr,
                           &TerrainManager::CleanupClass);
}

void TerrainData::RegisterClass()
{
    RegisterClassAfterBase<TerrainData, NamedObject>(&ProduceObjectOfClass<TerrainData>, false);
}

void RegisterTerrainClasses()
{
    TerrainData::AddToClassRegistry();
    TerrainCollider::AddToClassRegistry();
    Tree::AddToClassRegistry();
}

IMPLEMENT_OBJECT_TRANSFER(TerrainData)

template<class TransferFunction>
void TerrainData::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", 1);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", 1);
    transfer.Transfer(m_Heightmap, "m_Heightmap", 1);
}

// Prepares the data only: messages to users, the physics rebuild and the base map's upload are
// left to PostLoad.
void TerrainData::PostLoadThreaded()
{
    // The heightmap is checked here too: the base map's tiling reads its size.
    m_Heightmap.Validate(GetName());
    m_SplatDatabase.RecalculateBasemap(m_Heightmap.GetSize(), false);
    m_DetailDatabase.SetDirty();
    m_DetailDatabase.PreparePreloadedAtlas();
}

void TerrainData::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    m_SplatDatabase.CreateMissingAlphaTextures(awakeMode);
    // The heightmap is checked before the messages and the physics rebuild below, which work from
    // it.
    m_Heightmap.Validate(GetName());
    m_DetailDatabase.ValidatePatches(GetName());
    m_DetailDatabase.SetDirty();
    // Read on the loading thread (bit 2): the details are refreshed now, finishing the atlas packed
    // there; otherwise at the first render.
    const bool readOnLoadingThread = (awakeMode & 2) != 0;
    // An awakeMode of 3 has the bit set and refreshes here; a mode of 1 does not.
    if (readOnLoadingThread)
        m_DetailDatabase.RefreshPrototypesIfDirty();
    m_TreeDatabase.RefreshPrototypes(); // tells the users to rebuild everything
    NotifyUsers(kTerrainRebuildAll);   // and so does the load itself
    // Rebuilding the field also makes the shapes of the colliders listed with the heightmap again,
    // so they need no separate call.
    m_Heightmap.RebuildPhysics();
    // The base map was baked on the loading thread too and only needs its upload.
    if (readOnLoadingThread)
        m_SplatDatabase.UploadBasemap();
    else
        m_SplatDatabase.RecalculateBasemapIfDirty(m_Heightmap.GetSize());
}

// Checks the trees only; the heightmap and the detail patches are validated in PostLoad.
void TerrainData::CheckConsistency()
{
    m_TreeDatabase.ValidateTrees();
}

// Users form a set and are not counted: a game object added twice is gone after one RemoveUser. A
// null user is entered as ID 0.
void TerrainData::AddUser(GameObject* user)
{
    m_Users.insert(user != nullptr ? user->GetInstanceID() : 0);
}

void TerrainData::RemoveUser(GameObject* user)
{
    m_Users.erase(user != nullptr ? user->GetInstanceID() : 0);
}

bool TerrainData::HasUser(GameObject* user) const
{
    return m_Users.count(user != nullptr ? user->GetInstanceID() : 0) != 0;
}

void TerrainData::NotifyUsers(int flags)
{
    // A copy: a user's reaction may add or remove users.
    const std::set<int32_t> users = m_Users;
    // A user removed during the loop still gets this message, and one added during it does not.
    // IDs whose game object no longer exists are passed over but stay in the set.
    for (int32_t instanceID : users)
    {
        GameObject* gameObject = PPtr<GameObject>::Resolve(instanceID);
        if (gameObject == nullptr)
            continue;
        MessageData data;
        data.SetInt(kMessageParameterInt, flags);
        gameObject->SendMessage(kTerrainChanged, data);
    }
}

namespace
{
// Ground height under a tree as a fraction of the map's height: 150 on a map 600 high gives 0.25.
// A map of zero height gives 0 instead of a division by zero. The cast is there because the owner
// is const and GetHeightmap is called on a non-const object.
float TreeHeightOnMap(const TerrainData& owner, const Vector3f& position)
{
    Heightmap& map = const_cast<TerrainData&>(owner).GetHeightmap();
    const float height = map.GetSize().y;
    return height != 0.0f ? map.GetInterpolatedHeight(position.x, position.z) / height : 0.0f;
}
}  // namespace

bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    // A negative index is ruled out before the conversion to size_t. A refused tree changes
    // nothing and sends no message.
    if (instance.index < 0 || size_t(instance.index) >= m_Prototypes.size())
    {
        ReportError(FormatToString("Cannot add tree instance: invalid prototype index %d", instance.index).c_str(), __LINE__);
        return false;
    }
    // The caller's y is kept only when there is no owner; otherwise the ground height replaces it.
    m_Instances.push_back(instance);
    if (owner != nullptr)
        m_Instances.back().position.y = TreeHeightOnMap(*owner, instance.position);
    // Validation comes before the message, so users that rebuild in response read the checked
    // list.
    ValidateTrees();
    if (owner != nullptr)
        owner->NotifyUsers(kTerrainTreesChanged);
    return true;
}

int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    std::vector<TreeInstance> kept;
    kept.reserve(m_Instances.size());
    for (const TreeInstance& tree : m_Instances)
    {
        const float dx = tree.position.x - position.x;
        const float dz = tree.position.z - position.y;
        // A prototypeIndex of -1 matches trees of every prototype.
        const bool matches = prototypeIndex == -1 || prototypeIndex == tree.index;
        if (!(matches && dx * dx + dz * dz <= radius * radius))
            kept.push_back(tree);
    }
    // The count has to be taken before the swap, while m_Instances is still the full list.
    const int removed = static_cast<int>(m_Instances.size() - kept.size());
    // Without a removal the list stays untouched and the users are not made to rebuild.
    if (removed == 0)
        return 0;
    m_Instances.swap(kept);
    ValidateTrees();
    if (owner != nullptr)
        owner->NotifyUsers(kTerrainTreesChanged);
    return removed;
}

// Puts the trees back on the ground after the heights have changed. The users get one message for
// the whole list, not one per tree; without an owner there is no heightmap to read and nothing
// happens.
void TreeDatabase::RecalculateTreePositions()
{
    if (owner == nullptr)
        return;
    for (TreeInstance& tree : m_Instances)
        tree.position.y = TreeHeightOnMap(*owner, tree.position);
    ValidateTrees();
    owner->NotifyUsers(kTerrainTreesChanged);
}
