#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

namespace
{
class ResourceManagerTest : public PlayerManagerTest
{
protected:
    void SetUp() override
    {
        PlayerManagerTest::SetUp();
        resources = &InstallManager<ResourceManager>(kResourceManager);
    }

    ResourceManager* resources = nullptr;
    RecordingLoader loader;
    // Declared after loader, so it is built after the object it points to and destroyed before it.
    ScopedInstall<ObjectLoader> installLoader{gObjectLoader, &loader};
};

// Flattens a half-open iterator range into IDs in container order. A path that was not found has
// first equal to second and gives an empty vector.
std::vector<int> IDsOf(ResourceManager::Range range)
{
    std::vector<int> ids;
    for (auto entry = range.first; entry != range.second; ++entry)
        ids.push_back(entry->second.GetInstanceID());
    return ids;
}

TEST_F(ResourceManagerTest, PathsAreFoundLowerCasedWithEveryEntryInStoredOrder)
{
    // Stored out of order, with one path twice and one stored with capitals.
    StoredBytes()
        .Int(4)
        .String("items/seed").Int(12).Int(0)
        .String("icons/cow").Int(14).Int(0)
        .String("items/seed").Int(10).Int(0)
        .String("Items/Hoe").Int(16).Int(0)
        .Int(0)
        .ReadInto(*resources);

    // The query is lower-cased to "items/seed" and matches two entries. 12 comes before 10 because
    // equal paths keep their stored order and are not sorted by ID.
    EXPECT_EQ((std::vector<int>{12, 10}), IDsOf(resources->FindResource("Items/SEED")));
    EXPECT_EQ((std::vector<int>{14}), IDsOf(resources->FindResource("icons/cow")));
    // Only the query is lower-cased, not the stored key: "items/hoe" does not equal the stored
    // "Items/Hoe", so that entry is kept but not found.
    EXPECT_TRUE(IDsOf(resources->FindResource("Items/Hoe")).empty());
    EXPECT_TRUE(IDsOf(resources->FindResource("items/barn")).empty());

    // Written back sorted by path, equal paths in stored order.
    const std::vector<uint8_t> expected = StoredBytes()
                                              .Int(4)
                                              .String("Items/Hoe").Int(16).Int(0)
                                              .String("icons/cow").Int(14).Int(0)
                                              .String("items/seed").Int(12).Int(0)
                                              .String("items/seed").Int(10).Int(0)
                                              .Int(0)
                                              .Get();
    EXPECT_EQ(expected, WrittenBytes(*resources));
}

TEST_F(ResourceManagerTest, DependenciesAreSortedOnLoadAndPreloadedOnceAlongCycles)
{
    // 30 needs 20 then 40; 20 needs 30 (a cycle); 40 needs 50. Stored out of order.
    StoredBytes()
        .Int(0)
        .Int(3)
        .Int(40).Int(0).Int(1).Int(50).Int(0)
        .Int(30).Int(0).Int(2).Int(20).Int(0).Int(40).Int(0)
        .Int(20).Int(0).Int(1).Int(30).Int(0)
        .ReadInto(*resources);

    resources->PreloadDependencies(30);
    // The reads come in ascending ID order, not in the order the links are followed. 30 appears
    // once although 20 leads back to it, and 50 is reached through 40.
    EXPECT_EQ((std::vector<int>{20, 30, 40, 50}), loader.reads);

    loader.reads.clear();
    // 50 is only ever a dependency and has no entry of its own, so there is nothing to read.
    resources->PreloadDependencies(50);
    EXPECT_TRUE(loader.reads.empty());
}

// A container cut short keeps its entries, what is missing read as zeros: "a" names no object; a count
// too large to hold keeps none.
TEST_F(ResourceManagerTest, TruncatedContainerKeepsZerosOrNothingWithoutLosingTheManager)
{
    StoredBytes().Int(3).String("a").ReadInto(*resources);
    EXPECT_EQ(IDsOf(resources->FindResource("a")), std::vector<int>{0});
    EXPECT_FALSE(reports.Reports().empty());
    // Without this the last check could pass on the report of the first load.
    reports.Clear();
    // The same manager is read again, so the empty result also shows that the "a" of the first
    // load is gone.
    StoredBytes().Int(0x7FFFFFFF).String("a").ReadInto(*resources);
    EXPECT_TRUE(IDsOf(resources->FindResource("a")).empty());
    EXPECT_FALSE(reports.Reports().empty());
}

// Stand-ins of the asset classes the built-in table names, beside the shared texture ones.
typedef StandInClass<128, StandInNamedObject> FontClass;
typedef StandInClass<49, StandInNamedObject> TextAssetClass;
typedef StandInClass<48, TextAssetClass> ShaderClass;

class BuiltinResourceTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        FontClass::AddToClassRegistry();
        StandInTexture2D::AddToClassRegistry();
        ShaderClass::AddToClassRegistry();
        InitializeEngineClasses();
        CreatePersistentManager();
        CreateBuiltinResourceManager();
    }
    void TearDown() override
    {
        // Not the mirror image of SetUp: the base tear-down runs while the persistent manager
        // still exists, which goes last.
        DestroyBuiltinResourceManager();
        ObjectModelTest::TearDown();
        DestroyPersistentManager();
    }

    // The object loaded for the built-in row of that class and name.
    template<class T>
    Object* LoadRow(const char* name)
    {
        for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
        {
            // Name and class must both match, since two rows may share a name. The object is
            // produced under the row's cached ID, which is what lets GetResource find it
            // afterwards.
            if (row.classID == T::kClassID && std::string(row.name) == name)
                return ProduceObject(T::kClassID, row.cachedInstanceID, kMemBaseObject, kCreateObjectDefault);
        }
        return nullptr;
    }

    ConsoleCapture reports;
};

TEST_F(BuiltinResourceTest, LookupNeedsTheExactClassOfTheRow)
{
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    EXPECT_EQ(nullptr, builtins.GetResource(FontClass::kClassID, "Arial.ttf"));

    InitializeBuiltinResources();
    Object* font = LoadRow<FontClass>("Arial.ttf");
    Object* fontTexture = LoadRow<StandInTexture2D>("Arial.ttf");
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, fontTexture);
    EXPECT_EQ(font, builtins.GetResource(FontClass::kClassID, "Arial.ttf"));
    EXPECT_EQ(fontTexture, builtins.GetResource(StandInTexture2D::kClassID, "Arial.ttf"));
    // Three ways to miss: no row of that name has the class, a shader's name is asked for as a
    // texture, and the name differs only in letter case.
    EXPECT_EQ(nullptr, builtins.GetResource(ShaderClass::kClassID, "Arial.ttf"));
    EXPECT_EQ(nullptr, builtins.GetResource(StandInTexture::kClassID, "Internal-GUITexture.shader"));
    EXPECT_EQ(nullptr, builtins.GetResource(FontClass::kClassID, "arial.ttf"));
    // A lookup that matches no row has to stay silent; only a matching row whose object cannot be
    // loaded is reported, as the next test shows.
    for (const ConsoleCapture::Report& report : reports.Reports())
        ADD_FAILURE() << report.message;
}

TEST_F(BuiltinResourceTest, RowWhoseObjectCannotBeLoadedIsReported)
{
    InitializeBuiltinResources();
    EXPECT_EQ(nullptr, GetBuiltinResourceManager().GetResource(ShaderClass::kClassID, "Internal-ErrorShader.shader"));
    EXPECT_TRUE(reports.HasReport("The resource Internal-ErrorShader.shader could not be loaded from the resource file!"));
}

TEST_F(BuiltinResourceTest, TableIsSortedAndItsFileNameMatchesWhateverTheLetterCase)
{
    InitializeBuiltinResources();
    const std::vector<BuiltinResourceManager::Resource>& rows = GetBuiltinResourceManager().GetResources();
    EXPECT_EQ(70u, rows.size());
    for (size_t i = 1; i < rows.size(); ++i)
    {
        // Checks neighbours for a strict order by name, then class ID, which also rules out two
        // rows with the same name and class. The two "Arial.ttf" rows are told apart by class ID
        // alone.
        const int byName = std::strcmp(rows[i - 1].name, rows[i].name);
        EXPECT_TRUE(byName < 0 || (byName == 0 && rows[i - 1].classID < rows[i].classID)) << rows[i].name;
    }
    // The start-up registers the file under its lower-case name; lookups use the table's spelling.
    const int lowerCase = GetPersistentManager()->PathAndLocalIDToInstanceID("library/vorna default resources", 17);
    for (const BuiltinResourceManager::Resource& row : rows)
    {
        if (row.fileID == 17)
        {
            EXPECT_EQ(lowerCase, row.cachedInstanceID);
        }
    }
}
}
