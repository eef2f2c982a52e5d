/*
 * Checks how a stored TagManager becomes lookups from names to numbers and back for tags, layers
 * and sorting layers, and what is written again. TagBytes builds the stored form field by field,
 * so its calls must follow the stream: tags, layers, then sorting layers. Most tests install a
 * manager, read such bytes into it and query it through static or free functions, which take no
 * manager argument. The last test uses the same builder for a plain named object.
 */
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <cstring>
#include <map>
#include <tuple>

namespace
{
// Builds the bytes of a stored TagManager.
class TagBytes
{
public:
    // Stored as length, characters, then zeros up to the next multiple of 4: "Oak" takes 4 + 3 + 1
    // = 8 bytes. The padding is measured on the whole buffer, which works because each method here
    // leaves it aligned.
    TagBytes& String(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    TagBytes& Int(int32_t value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), p, p + 4);
        return *this;
    }
    TagBytes& Tags(const std::vector<std::string>& tags)
    {
        Int(static_cast<int32_t>(tags.size()));
        for (const std::string& tag : tags)
            String(tag);
        return *this;
    }
    // Layer names by number; the others empty.
    TagBytes& Layers(const std::map<int, std::string>& names)
    {
        // Layers have no count in the stream: all 32 names are written, and an unnamed one is an
        // empty string, a zero length without characters.
        for (int layer = 0; layer < 32; ++layer)
        {
            auto found = names.find(layer);
            String(found != names.end() ? found->second : std::string());
        }
        return *this;
    }
    // A count, then name, userID and uniqueID for each entry; the two IDs are cast to signed,
    // which keeps their bits.
    TagBytes& SortingLayers(const std::vector<SortingLayerEntry>& entries)
    {
        Int(static_cast<int32_t>(entries.size()));
        for (const SortingLayerEntry& entry : entries)
            String(entry.name).Int(static_cast<int32_t>(entry.userID)).Int(static_cast<int32_t>(entry.uniqueID));
        return *this;
    }
    void ReadInto(Object& object)
    {
        DynamicArray<uint8_t> buffer(kMemTempAlloc);
        buffer.Assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        ReadObjectFromMemory(object, buffer, 0);
    }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

SortingLayerEntry Layer(const char* name, uint32_t userID, uint32_t uniqueID)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.userID = userID;
    entry.uniqueID = uniqueID;
    return entry;
}

class TagManagerTest : public PlayerTest
{
protected:
    // Producing the object is not enough: the free functions for sorting layers answer from the
    // manager set in the context.
    TagManager& InstallTagManager()
    {
        TagManager* manager = Produce<TagManager>();
        SetManagerInContext(kTagManager, manager);
        return *manager;
    }
};

TEST_F(TagManagerTest, UserTagsAreNumberedFrom20000AndWrittenBackWithATrailingEmptyName)
{
    TagManager& manager = InstallTagManager();
    TagBytes().Tags({"Enemy", "Coin"}).Layers({}).SortingLayers({}).ReadInto(manager);

    // A user tag gets 20000 plus its position in the list, so "Coin", the second, is 20001.
    // Built-in tags keep their small numbers without being stored, and an unknown name gives -1.
    const std::pair<const char*, int> tags[] = {{"Enemy", 20000}, {"Coin", 20001}, {"Untagged", 0}, {"MainCamera", 5},
                                                {"Player", 6}, {"GameController", 7}, {"Nothing", -1}};
    for (const auto& tag : tags)
        EXPECT_EQ(tag.second, TagManager::StringToTag(tag.first)) << tag.first;
    EXPECT_EQ("", TagManager::TagToString(4));
    EXPECT_EQ("Coin", TagManager::TagToString(20001));

    DynamicArray<uint8_t> written(kMemTempAlloc);
    WriteObjectToMemory(manager, written, 0);
    // What is written differs from what was read: an empty name follows the user tags, the
    // built-in layer names are filled in, and a "Default" sorting layer is added.
    const std::vector<uint8_t> expected =
        TagBytes()
            .Tags({"Enemy", "Coin", ""})
            .Layers({{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}})
            .SortingLayers({Layer("Default", 0, 0)})
            .Get();
    ASSERT_EQ(expected.size(), written.Size());
    EXPECT_EQ(0, std::memcmp(expected.data(), &written[0], expected.size()));
    EXPECT_EQ(0u, reports.Reports().size());
}

TEST_F(TagManagerTest, BuiltinNameInTheUserTagsKeepsItsNumberAndIsLogged)
{
    TagManager& manager = InstallTagManager();
    TagBytes().Tags({"Player"}).Layers({}).SortingLayers({}).ReadInto(manager);

    // The two directions disagree for this name: it still leads to the built-in 6, while number
    // 20000 also leads back to "Player".
    EXPECT_EQ(6, TagManager::StringToTag("Player"));
    EXPECT_EQ("Player", TagManager::TagToString(20000));
    ASSERT_EQ(1u, reports.Reports().size());
    EXPECT_EQ("Default GameObject Tag: Player already registered", reports.Reports()[0].message);
    // A plain log entry, not an error: the load goes on.
    EXPECT_EQ(static_cast<uint32_t>(kLogModeLog), reports.Reports()[0].mode);
}

TEST_F(TagManagerTest, UserLayersAreReadAndBuiltinLayerNamesStand)
{
    TagManager& manager = InstallTagManager();
    TagBytes().Tags({}).Layers({{2, "Mine"}, {8, "Ground"}}).SortingLayers({}).ReadInto(manager);

    EXPECT_EQ(8, TagManager::StringToLayer("Ground"));
    // The stored "Mine" for layer 2 gives way to the built-in name and is not found at all,
    // whereas layer 8 takes its stored name.
    EXPECT_EQ(2, TagManager::StringToLayer("Ignore Raycast"));
    EXPECT_EQ(-1, TagManager::StringToLayer("Mine"));
    EXPECT_EQ("Ground", TagManager::LayerToString(8));
    // Layer 3 is in range but has no name, so it gives an empty string without a report. Only 32
    // and -1 below are reported, which makes two.
    EXPECT_EQ("", TagManager::LayerToString(3));

    EXPECT_EQ("", TagManager::LayerToString(32));
    EXPECT_EQ("", TagManager::LayerToString(-1));
    EXPECT_EQ(2, reports.CountReports("Layer index out of bounds"));
}

TEST_F(TagManagerTest, SortingLayersWithoutDefaultGetOneInFront)
{
    TagManager& manager = InstallTagManager();
    TagBytes().Tags({}).Layers({}).SortingLayers({Layer("Back", 5, 21), Layer("Front", 7, 22)}).ReadInto(manager);

    ASSERT_EQ(3u, manager.GetSortingLayers().size());
    EXPECT_EQ("Default", manager.GetSortingLayers()[0].name);
    EXPECT_EQ(0, manager.GetDefaultSortingLayerIndex());
    // The added layer sits at index 0, so the values of the stored layers equal their new indexes,
    // 1 and 2.
    EXPECT_EQ(1, GetSortingLayerValueFromUniqueID(21));
    EXPECT_EQ(2, GetSortingLayerValueFromUniqueID(22));
}

TEST_F(TagManagerTest, SortingLayerLookupsAreRelativeToTheDefaultLayer)
{
    TagManager& manager = InstallTagManager();
    TagBytes()
        .Tags({})
        .Layers({})
        .SortingLayers({Layer("A", 3, 11), Layer("Default", 0, 0), Layer("B", 4, 12)})
        .ReadInto(manager);

    EXPECT_EQ(1, manager.GetDefaultSortingLayerIndex());
    // The value is the layer's index minus that of the default layer: B gives 2 - 1 = 1 and A
    // gives 0 - 1 = -1. The unknown ID 99 gives 0, the same as the default layer.
    const std::pair<uint32_t, int> values[] = {{12, 1}, {11, -1}, {0, 0}, {99, 0}};
    for (const auto& value : values)
        EXPECT_EQ(value.second, GetSortingLayerValueFromUniqueID(value.first)) << value.first;
    // The way back adds the default index: value -1 leads to index 0, layer A. Values 2 and -2
    // lead to indexes 3 and -1, outside the three layers, and give zero IDs.
    const std::tuple<int, uint32_t, uint32_t> ids[] = {{1, 4, 12}, {2, 0, 0}, {-1, 3, 11}, {0, 0, 0}, {-2, 0, 0}};
    for (const auto& id : ids)
    {
        EXPECT_EQ(std::get<1>(id), GetSortingLayerUserIDFromValue(std::get<0>(id))) << std::get<0>(id);
        EXPECT_EQ(std::get<2>(id), GetSortingLayerUniqueIDFromValue(std::get<0>(id))) << std::get<0>(id);
    }

    // Without a manager the lookups return 0 instead of reading through a null pointer.
    SetManagerInContext(kTagManager, nullptr);
    EXPECT_EQ(0, GetSortingLayerValueFromUniqueID(12));
    EXPECT_EQ(0u, GetSortingLayerUserIDFromValue(1));
}

TEST_F(TagManagerTest, TruncatedTagManagerReadsWhatIsThere)
{
    TagManager& manager = InstallTagManager();
    TagBytes bytes;
    // The number is read where the length of the first layer name belongs, far more than the bytes
    // that follow. The tag read before it is kept, and the sorting layers still end up with their
    // default.
    bytes.Tags({"Enemy"}).Int(0x7FFFFFFF);
    bytes.ReadInto(manager);
    EXPECT_EQ(20000, TagManager::StringToTag("Enemy"));
    EXPECT_EQ(1u, manager.GetSortingLayers().size());
    EXPECT_EQ(0, manager.GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, TypeTreeDescribesTagsLayersAndSortingLayers)
{
    TagManager& manager = InstallTagManager();
    TypeTree tree;
    GenerateTypeTree(manager, tree, 0);
    EXPECT_EQ("TagManager", tree.m_Type);
    // One field for the tags, 32 for the layers and one for the sorting layers. Layer n is
    // therefore child n + 1, and the sorting layers are child 33.
    ASSERT_EQ(34u, tree.m_Children.size());
    std::vector<const TypeTree*> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(&child);
    EXPECT_EQ("tags", fields[0]->m_Name);
    EXPECT_EQ("vector", fields[0]->m_Type);
    EXPECT_EQ(2048u, fields[0]->m_MetaFlag & 2048u);
    // The flag tested here is set on layers 0 to 7, the built-in ones, and not on 8 to 31. The
    // rows sit at both ends of each group.
    const std::tuple<int, const char*, uint32_t> layers[] = {{1, "Builtin Layer 0", 16}, {8, "Builtin Layer 7", 16},
                                                             {9, "User Layer 8", 0}, {32, "User Layer 31", 0}};
    for (const auto& layer : layers)
    {
        const TypeTree& field = *fields[static_cast<size_t>(std::get<0>(layer))];
        EXPECT_EQ(std::get<1>(layer), field.m_Name);
        EXPECT_EQ("string", field.m_Type);
        EXPECT_EQ(std::get<2>(layer), field.m_MetaFlag & 16u) << field.m_Name;
    }
    const TypeTree& sorting = *fields[33];
    EXPECT_EQ("m_SortingLayers", sorting.m_Name);
    // The vector's first child is its array node, and the last child of that describes one
    // element.
    const TypeTree& entry = sorting.m_Children.front().m_Children.back();
    EXPECT_EQ("SortingLayerEntry", entry.m_Type);
    std::vector<std::string> names;
    for (const TypeTree& child : entry.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ((std::vector<std::string>{"name:string", "userID:unsigned int", "uniqueID:unsigned int"}), names);
}

TEST_F(TagManagerTest, TagManagerFromCodeLeavesTheTablesEmpty)
{
    // This test installs no manager and reads no bytes, so even the built-in names are unknown.
    EXPECT_EQ(-1, TagManager::StringToTag("Untagged"));
    EXPECT_EQ(-1, TagManager::StringToLayer("Default"));
    EXPECT_EQ("", TagManager::TagToString(0));
}

TEST_F(TagManagerTest, NamedObjectNameRoundTripsAndSameNameKeepsItsStorage)
{
    NamedObject named(kMemBaseObject);
    EXPECT_STREQ("", named.GetName());
    named.SetName("Oak");
    const char* storage = named.GetName();
    named.SetName("Oak");
    // Compares pointers, not text: setting an equal name must leave the storage alone, so a
    // pointer obtained from GetName before stays usable.
    EXPECT_EQ(storage, named.GetName());

    DynamicArray<uint8_t> written(kMemTempAlloc);
    WriteObjectToMemory(named, written, 0);
    const std::vector<uint8_t> expected = TagBytes().String("Oak").Get();
    ASSERT_EQ(expected.size(), written.Size());
    EXPECT_EQ(0, std::memcmp(expected.data(), &written[0], expected.size()));

    NamedObject copy(kMemBaseObject);
    TagBytes().String("Oak").ReadInto(copy);
    EXPECT_STREQ("Oak", copy.GetName());
}
}
