/*
 * Checks the asset bundle object from its defaults through its stored layout to the lookup of
 * assets by name. Stored bytes are put together field by field and read into a bundle, whose
 * container is then held in name order with equal names in file order. LoadAsset lower-cases the
 * requested name, offers the asset of each entry of that name to a matcher, and returns what the
 * matcher first accepts. The last fixture works over a written file, to show which objects a hit
 * brings into memory and which it leaves alone.
 */
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/Loading/AssetBundle.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class AssetBundleTest : public PlayerManagerTest
{
protected:
    void SetUp() override
    {
        PlayerManagerTest::SetUp();
        // The bundle class is put into the registry before the engine classes are initialized;
        // both fixtures here keep this order.
        AssetBundle::AddToClassRegistry();
        InitializeEngineClasses();
    }

    // A stored reference without file references: the instance ID, then a path ID of 0.
    static StoredBytes& Reference(StoredBytes& bytes, int instanceID) { return bytes.Int(instanceID).Int(0); }
    // An asset info is stored as four ints: the start and length of its run in the preload table,
    // then the two ints of the asset reference. Returning the buffer lets further fields be
    // chained on.
    static StoredBytes& Info(StoredBytes& bytes, int index, int size, int instanceID)
    {
        bytes.Int(index).Int(size);
        return Reference(bytes, instanceID);
    }

    // Joining name and instance ID lets one comparison check both the order and which of two
    // equally named entries comes first.
    std::vector<std::string> ContainerNames(AssetBundle& bundle)
    {
        std::vector<std::string> names;
        for (const auto& entry : bundle.GetContainer().entries)
            names.push_back(entry.first + "@" + std::to_string(entry.second.asset.GetInstanceID()));
        return names;
    }
};

TEST_F(AssetBundleTest, ANewBundleIsEmptyHiddenAndCompatible)
{
    AssetBundle& bundle = *Produce<AssetBundle>();
    EXPECT_EQ(bundle.GetClassID(), 142);
    EXPECT_TRUE(bundle.IsAssetLike());
    EXPECT_EQ(bundle.GetHideFlags(), 4);
    EXPECT_EQ(bundle.GetRuntimeCompatibility(), 1u);
    EXPECT_TRUE(bundle.GetPreloadTable().empty());
    EXPECT_TRUE(bundle.GetContainer().entries.empty());
    EXPECT_EQ(bundle.GetMainAsset().preloadSize, 0);
    EXPECT_EQ(bundle.GetStream(), nullptr);
    // The matcher would accept anything, so the null result shows that it is never given an
    // object.
    EXPECT_EQ(bundle.LoadAsset("anything", [](Object& asset) { return &asset; }), nullptr);
}

TEST_F(AssetBundleTest, StoredLayoutIsReadInFieldOrderAndEqualNamesKeepFileOrder)
{
    StoredBytes bytes;
    bytes.String("farm");
    bytes.Int(2);  // preload table
    Reference(bytes, 11);
    Reference(bytes, 12);
    bytes.Int(3);  // container, not in name order; "barn" twice
    bytes.String("silo");
    Info(bytes, 0, 0, 30);
    bytes.String("barn");
    Info(bytes, 0, 1, 31);
    bytes.String("barn");
    Info(bytes, 1, 1, 32);
    // The main asset is a single info without a name: run start 0, length 2, then the reference to
    // 33.
    Info(bytes, 0, 2, 33);  // main asset
    bytes.Int(1);            // scripts
    // One script entry is three strings followed by its hash.
    bytes.String("Cow").String("Farm").String("Game.dll").Int(77);
    // One class entry is a class ID and its hash, here the pair 28 and 5.
    bytes.Int(1).Int(28).Int(5);  // classes
    bytes.Int(9);                 // runtime compatibility

    AssetBundle& bundle = *Produce<AssetBundle>();
    bytes.ReadInto(bundle);
    EXPECT_STREQ(bundle.GetName(), "farm");
    ASSERT_EQ(bundle.GetPreloadTable().size(), 2u);
    EXPECT_EQ(bundle.GetPreloadTable()[1].GetInstanceID(), 12);
    // The file order was silo, barn, barn. Sorting moves silo to the end but must keep 31 before
    // 32, because the lookup tries equal names in this order.
    EXPECT_EQ(ContainerNames(bundle), (std::vector<std::string>{"barn@31", "barn@32", "silo@30"}));
    EXPECT_EQ(bundle.GetMainAsset().asset.GetInstanceID(), 33);
    EXPECT_EQ(bundle.GetMainAsset().preloadSize, 2);
    ASSERT_EQ(bundle.GetScriptCompatibility().size(), 1u);
    EXPECT_EQ(bundle.GetScriptCompatibility()[0].assemblyName, "Game.dll");
    EXPECT_EQ(bundle.GetScriptCompatibility()[0].hash, 77u);
    ASSERT_EQ(bundle.GetClassCompatibility().size(), 1u);
    EXPECT_EQ(bundle.GetClassCompatibility()[0], std::make_pair(28, 5u));
    EXPECT_EQ(bundle.GetRuntimeCompatibility(), 9u);

    // Written back, the bytes are the sorted container's: reading them again gives the same bundle.
    AssetBundle& copy = *Produce<AssetBundle>();
    const std::vector<uint8_t> written = WrittenBytes(bundle);
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(written.data(), written.data() + written.size());
    ReadObjectFromMemory(copy, buffer, 0);
    EXPECT_EQ(ContainerNames(copy), ContainerNames(bundle));
    EXPECT_EQ(copy.GetRuntimeCompatibility(), 9u);
    // The second write must match the first byte for byte, so sorting a container that is already
    // sorted changes nothing.
    EXPECT_EQ(WrittenBytes(copy), written);
}

TEST_F(AssetBundleTest, TruncatedBytesLeaveTheBundleUsable)
{
    StoredBytes bytes;
    bytes.String("cut");
    // The count announces 2147483647 references, but the data ends right after it. Reading has to
    // give up and leave both the table and the container empty, so that a later lookup simply
    // finds nothing.
    bytes.Int(0x7fffffff);  // a preload count far past the data
    AssetBundle& bundle = *Produce<AssetBundle>();
    bytes.ReadInto(bundle);
    EXPECT_TRUE(bundle.GetPreloadTable().empty());
    EXPECT_TRUE(bundle.GetContainer().entries.empty());
    EXPECT_EQ(bundle.LoadAsset("cut", [](Object& asset) { return &asset; }), nullptr);
}

TEST_F(AssetBundleTest, TypeTreeDescribesTheContainerAsAMapOfAssetInfo)
{
    AssetBundle& bundle = *Produce<AssetBundle>();
    TypeTree root;
    // The tree is filled by running the bundle's own transfer over a live object, so it describes
    // the fields in the order in which they are transferred.
    TypeTreeTransfer transfer(root, 0, &bundle, sizeof(AssetBundle));
    bundle.TransferTypeTree(transfer);
    EXPECT_EQ(root.m_Type, "AssetBundle");
    EXPECT_EQ(root.m_Version, 3);
    std::vector<std::string> types;
    for (const TypeTree& child : root.m_Children)
        types.push_back(child.m_Type + " " + child.m_Name);
    // The children come in the same order as the fields in the stored layout test above; a field
    // moved in one place has to move in the other.
    EXPECT_EQ(types, (std::vector<std::string>{"string m_Name", "vector m_PreloadTable", "map m_Container",
                                               "AssetInfo m_MainAsset", "vector m_ScriptCompatibility",
                                               "vector m_ClassCompatibility", "unsigned int m_RuntimeCompatibility"}));
}

// What the lookup hands the matcher and returns, over a container of live objects.
TEST_F(AssetBundleTest, LookupLowerCasesTheNameWalksEqualNamesInOrderAndStopsAtTheFirstMatch)
{
    Object* texture = Produce<StandInTexture2D>();
    Object* farmhouse = Produce<StandInGameObject>();
    // The decoy stands only in the preload table and in no container entry. It never appears in
    // the expected lists, so preloaded objects are not offered to the matcher.
    Object* decoy = Produce<StandInGameObject>();
    AssetBundle& bundle = *Produce<AssetBundle>();
    bundle.GetPreloadTable() = {PPtr<Object>(decoy), PPtr<Object>(texture)};
    auto& entries = bundle.GetContainer().entries;
    // Both entries are named "house" and the texture is added first, so a stable sort keeps it
    // ahead of the farmhouse.
    entries.push_back({"house", AssetInfo{0, 1, PPtr<Object>(texture)}});
    entries.push_back({"house", AssetInfo{0, 2, PPtr<Object>(farmhouse)}});
    // This name is stored with a capital. The requested name is lower-cased before the comparison,
    // so even asking for "Upper" looks for "upper" and misses it.
    entries.push_back({"Upper", AssetInfo{0, 0, PPtr<Object>(texture)}});
    // The entry exists but refers to no object, so the matcher is not asked at all.
    entries.push_back({"gone", AssetInfo{0, 0, PPtr<Object>()}});
    // Runs that leave the table are walked only where they lie inside it.
    entries.push_back({"wild", AssetInfo{-5, 100, PPtr<Object>(texture)}});
    // The entries were appended directly and out of order, so the name order has to be restored
    // before the lookup.
    bundle.GetContainer().Sort();

    struct Case
    {
        const char* name;
        int wantedClass;
        Object* expected;
        // The objects given to the matcher, in order, up to and including the one it accepts.
        std::vector<Object*> asked;
    };
    // "HOUSE" wanted as a game object offers the texture, which is refused, then the farmhouse,
    // which is accepted. The same name wanted as a texture stops after one offer. Class 999 fits
    // neither, so both are offered and the result is null.
    const Case cases[] = {
        {"HOUSE", StandInGameObject::kClassID, farmhouse, {texture, farmhouse}},
        {"house", StandInTexture2D::kClassID, texture, {texture}},
        {"house", 999, nullptr, {texture, farmhouse}},
        {"upper", StandInTexture2D::kClassID, nullptr, {}},
        {"Upper", StandInTexture2D::kClassID, nullptr, {}},
        {"gone", StandInGameObject::kClassID, nullptr, {}},
        {"wild", StandInTexture2D::kClassID, texture, {texture}},
        {"", StandInTexture2D::kClassID, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<Object*> asked;
        Object* found = bundle.LoadAsset(c.name, [&](Object& asset) -> Object* {
            // Recorded before the class is compared, so refused candidates show up in the list
            // too.
            asked.push_back(&asset);
            return asset.GetClassID() == c.wantedClass ? &asset : nullptr;
        });
        EXPECT_EQ(found, c.expected) << c.name << " as " << c.wantedClass;
        EXPECT_EQ(asked, c.asked) << c.name << " as " << c.wantedClass;
    }
}
// Over a file whose objects are not loaded yet: a hit loads the asset and the preload run of its own
// entry, and no other object of the table.
class AssetBundleFileTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        AssetBundle::AddToClassRegistry();
        InitializeEngineClasses();
        OpenDataFolder(folder.Path());
    }
    // As a member of the fixture the folder object lives until after TearDown, so it is still
    // there while the data folder is in use.
    TemporaryFolder folder;
};

TEST_F(AssetBundleFileTest, AHitLoadsOnlyThePreloadRunOfItsEntry)
{
    SerializedFileWriter writer("bundle.assets");
    std::vector<Transform*> stored;
    // All five targets are set before the first object is written, so the writer knows the path ID
    // of each one by then.
    for (int32_t pathID = 1; pathID <= 5; ++pathID)
    {
        stored.push_back(Produce<Transform>());
        writer.SetReferenceTarget(stored.back()->GetInstanceID(), "bundle.assets", pathID);
    }
    for (int32_t pathID = 1; pathID <= 5; ++pathID)
        writer.AddObject(pathID, *stored[size_t(pathID) - 1]);
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("bundle.assets")));
    // The originals are destroyed so that the objects can only come back by being loaded from the
    // file.
    for (Transform* transform : stored)
        DestroySingleObject(transform);
    std::vector<int> ids;
    // Asking for an instance ID does not load the object, which the registry check further down
    // confirms.
    for (int32_t pathID = 1; pathID <= 5; ++pathID)
        ids.push_back(GetPersistentManager()->PathAndLocalIDToInstanceID("bundle.assets", pathID));

    AssetBundle& bundle = *Produce<AssetBundle>();
    // The preload table holds objects 2 to 5 as entries 0 to 3. The asset of "house", ids[0], is
    // deliberately not among them.
    for (int id : {ids[1], ids[2], ids[3], ids[4]})
    {
        PPtr<Object> entry;
        entry.SetInstanceID(id);
        bundle.GetPreloadTable().push_back(entry);
    }
    PPtr<Object> asset, other;
    asset.SetInstanceID(ids[0]);
    other.SetInstanceID(ids[4]);
    // The run starts at entry 1 and has length 2, so it covers entries 1 and 2, which are ids[2]
    // and ids[3]. The run of "barn" is entry 3 alone, ids[4], which is also its asset.
    bundle.GetContainer().entries.push_back({"house", AssetInfo{1, 2, asset}});
    bundle.GetContainer().entries.push_back({"barn", AssetInfo{3, 1, other}});
    bundle.GetContainer().Sort();
    // If one of them were already in memory, finding it after the lookup would prove nothing.
    for (int id : ids)
        ASSERT_EQ(FindObjectInRegistry(id), nullptr);

    Object* found = bundle.LoadAsset("house", [](Object& candidate) -> Object* { return &candidate; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetInstanceID(), ids[0]);
    EXPECT_EQ(FindObjectInRegistry(ids[1]), nullptr) << "table entry 0 is outside the run";
    EXPECT_NE(FindObjectInRegistry(ids[2]), nullptr) << "table entry 1";
    EXPECT_NE(FindObjectInRegistry(ids[3]), nullptr) << "table entry 2";
    EXPECT_EQ(FindObjectInRegistry(ids[4]), nullptr) << "another entry's run and asset";
}
}  // namespace
