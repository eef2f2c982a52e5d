/*
 * Tests how the player fills its manager slots from a data file and what it does when managers are
 * absent or doubled. Each loading test writes a "mainData" file with a chosen set of global
 * managers, runs the preload, the full load or both, and then looks at the returned error text,
 * the console lines and the slots. An empty returned string means success. Further tests cover the
 * registration and destruction of level managers, the type tree of a manager without fields, and
 * the clearing of slots when a manager dies.
 */
#include "Runtime/Core/Files/File.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

namespace
{
// In slot order: the class ID at index n belongs to slot n, so 78 at index 2 is the TagManager's.
// WriteMainData numbers path IDs from 1, so with the full list slot n is stored under path ID n +
// 1.
const int kGlobalManagerClassIDs[kGlobalManagerCount] = {129, 13, 78, 11, 94, 116, 30, 5, 98, 55, 141, 47, 147, 149, 155, 126, 19};

// A data folder as the current directory, the persistent manager installed and the console recorded.
class ManagerContextTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        OpenDataFolder(folder.Path());
    }

    // "mainData" with new global managers of the listed classes, path IDs from 1 in list order.
    void WriteMainData(const std::vector<int>& classIDs)
    {
        SerializedFileWriter writer("mainData");
        int32_t pathID = 1;
        for (int classID : classIDs)
        {
            Object* manager = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_NE(nullptr, manager) << classID;
            writer.AddObject(pathID++, *manager);
            // Each manager is destroyed before the file is written, so the writer has to have
            // taken its data by the time AddObject returns.
            DestroySingleObject(manager);
        }
        ASSERT_TRUE(writer.WriteToFile(folder.PathTo("mainData")));
    }
    // No class has the ID -1, so passing it gives the full list.
    static std::vector<int> AllGlobalManagersExcept(int classID)
    {
        std::vector<int> classIDs;
        for (int id : kGlobalManagerClassIDs)
            if (id != classID)
                classIDs.push_back(id);
        return classIDs;
    }

    TemporaryFolder folder;
};

TEST_F(ManagerContextTest, SlotClassIDsComeFromTheClassNames)
{
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        EXPECT_EQ(kGlobalManagerClassIDs[slot], context.classIDs[slot]) << slot;
    // Render settings belong to a level, and their class ID is not in the global table.
    EXPECT_EQ(104, context.classIDs[kRenderSettings]);
    EXPECT_TRUE(IsPlayMode());
}

TEST_F(ManagerContextTest, MainDataWithEveryGlobalManagerLoadsSilently)
{
    WriteMainData(AllGlobalManagersExcept(-1));
    EXPECT_EQ("", PreloadGlobalManagers("mainData"));
    EXPECT_EQ("", PlayerLoadGlobalManagers("mainData"));
    EXPECT_TRUE(reports.Lines().empty());
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        ASSERT_TRUE(IsManagerInContext(slot)) << slot;
        // Persistent means that the manager came from the file; one created from code is not, as
        // the next test shows.
        EXPECT_TRUE(GetManagerPtrFromContext(slot)->IsPersistent()) << slot;
    }
    // The TagManager's read filled the tag tables.
    EXPECT_EQ(5, TagManager::StringToTag("MainCamera"));
}

TEST_F(ManagerContextTest, MissingTagManagerIsCreatedFromCode)
{
    WriteMainData(AllGlobalManagersExcept(TagManager::kClassID));
    EXPECT_EQ("", PreloadGlobalManagers("mainData"));
    EXPECT_EQ("", PlayerLoadGlobalManagers("mainData"));
    // A plain console line, not a report.
    EXPECT_TRUE(reports.Reports().empty()) << reports.Text();
    EXPECT_EQ(std::vector<std::string>{"Loading manager failed, creating from code 78\n"}, reports.Lines());
    Object* tags = GetManagerPtrFromContext(kTagManager);
    ASSERT_NE(nullptr, tags);
    EXPECT_STREQ("TagManager", tags->GetName());
    EXPECT_FALSE(tags->IsPersistent());
    EXPECT_EQ(TagManager::kClassID, tags->GetClassID());
    // A manager created from code has read no data, so even this tag is unknown.
    EXPECT_EQ(-1, TagManager::StringToTag("Untagged"));
}

TEST_F(ManagerContextTest, PreloadFailsAtTheFirstMissingPreloadedManager)
{
    struct Case
    {
        int missingClassID;
        const char* message;
    };
    // The number after # is the slot, while i does not follow slot order: slot 10 fails at i=2,
    // but slot 11 at i=4.
    const Case cases[] = {{47, "Could..... not preload global game manager #11   i=4"},
                          {129, "Could..... not preload global game manager #0   i=0"},
                          {141, "Could..... not preload global game manager #10   i=2"}};
    for (const Case& c : cases)
    {
        WriteMainData(AllGlobalManagersExcept(c.missingClassID));
        EXPECT_EQ(c.message, PreloadGlobalManagers("mainData")) << c.missingClassID;
        // The next case writes the same path again, so the file must be unloaded for its new
        // content to be read.
        GetPersistentManager()->UnloadFile("mainData");
    }
}

TEST_F(ManagerContextTest, AbsentFileFailsPreloadAndCreatesEveryManager)
{
    EXPECT_EQ("Could..... not preload global game manager #0   i=0", PreloadGlobalManagers("mainData"));
    EXPECT_EQ("", PlayerLoadGlobalManagers("mainData"));
    // One "creating from code" line for each slot: the full load falls back to code even when
    // there is no file at all.
    EXPECT_EQ(static_cast<size_t>(kGlobalManagerCount), reports.Lines().size());
}

TEST_F(ManagerContextTest, TwoManagersOfOneClassFailTheLoad)
{
    std::vector<int> classIDs = AllGlobalManagersExcept(-1);
    // The extra PhysicsManager comes after the 17 regular managers and so gets path ID 18.
    classIDs.push_back(55);
    WriteMainData(classIDs);
    EXPECT_EQ("", PreloadGlobalManagers("mainData"));
    // The load takes the file's first PhysicsManager (path 10); the second one is live as well.
    Object* second = LoadObjectByInstanceID(GetPersistentManager()->PathAndLocalIDToInstanceID("mainData", 18));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(55, second->GetClassID());

    EXPECT_EQ("PlayerLoadGlobalManagers:  Too many instances of PhysicsManager\n", PlayerLoadGlobalManagers("mainData"));
    // The slot with two candidates stays empty, while the TimeManager, whose slot comes earlier,
    // is already in place.
    EXPECT_FALSE(IsManagerInContext(kPhysicsManager));
    EXPECT_TRUE(IsManagerInContext(kTimeManager));
}

TEST_F(ManagerContextTest, RegistrationCreatesMissingLevelManagersAndReportsDuplicates)
{
    WriteMainData(AllGlobalManagersExcept(-1));
    ASSERT_EQ("", PlayerLoadGlobalManagers("mainData"));
    Object* time = GetManagerPtrFromContext(kTimeManager);
    // This second TimeManager is live but was never put in the context, so registration finds two
    // objects for one slot.
    ProduceObject(5, 0, kMemManager, kCreateObjectDefault);

    ObjectAwakeQueue queue;
    // The queue stays empty: the level managers checked below are not loaded but created by the
    // registration.
    queue.Init(kMemTempAlloc);
    AwakeAndRegisterManagers(queue);

    EXPECT_TRUE(reports.HasReport("Multiple managers are loaded of type: TimeManager"));
    EXPECT_NE(nullptr, GetManagerPtrFromContext(kTimeManager));
    EXPECT_NE(time, nullptr);
    Object* render = GetManagerPtrFromContext(kRenderSettings);
    ASSERT_NE(nullptr, render);
    EXPECT_STREQ("RenderSettings", render->GetName());
    EXPECT_EQ(1, reports.CountReports("Multiple managers are loaded of type: TimeManager"));

    std::vector<int> levelIDs;
    CollectLevelManagerIDs(levelIDs);
    // The five level slots, from kSceneSettings on, are filled now. Destroying them must leave the
    // global managers in place.
    EXPECT_EQ(5u, levelIDs.size());
    DestroyLevelManagers();
    for (int slot = kSceneSettings; slot < kManagerCount; ++slot)
        EXPECT_FALSE(IsManagerInContext(slot)) << slot;
    EXPECT_TRUE(IsManagerInContext(kTagManager));
}

TEST_F(ManagerContextTest, ManagerWithoutStoredFieldsHasABaseRootOfItsClass)
{
    Object* manager = ProduceObject(kGlobalManagerClassIDs[kDelayedCallManager], 0, kMemManager, kCreateObjectDefault);
    ASSERT_NE(nullptr, manager);
    TypeTree tree;
    GenerateTypeTree(*manager, tree, 0);
    EXPECT_EQ("Base", tree.m_Name);
    EXPECT_EQ("DelayedCallManager", tree.m_Type);
    EXPECT_TRUE(tree.m_Children.empty());
    DestroySingleObject(manager);
}

TEST_F(ManagerContextTest, DestroyedManagerLeavesItsSlot)
{
    Object* manager = ProduceObject(5, 0, kMemManager, kCreateObjectDefault);
    SetManagerInContext(kTimeManager, manager);
    // The same object sits in two slots, so its destruction has to clear both and not stop at the
    // first match.
    SetManagerInContext(kDorvanManager, manager);
    DestroySingleObject(manager);
    EXPECT_FALSE(IsManagerInContext(kTimeManager));
    EXPECT_FALSE(IsManagerInContext(kDorvanManager));
}
}
