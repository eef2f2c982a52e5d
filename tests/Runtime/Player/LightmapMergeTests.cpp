/*
 * Runs the merge of a loaded level's lightmap settings into the current ones against a fake
 * lighting module. The fixture fills an awake queue with the loaded settings, three mesh renderers
 * and two script components, and the merge works through that queue. It shifts renderer indices by
 * the current lightmap count, sends the terrain script a shift message, appends the loaded
 * lightmaps and frees the loaded settings object. The fake keeps its numbers in maps by instance
 * ID, so the tests can still check results once that object is gone.
 */
#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/Modules/ILightmaps.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/Runtime/Player/ComponentClassStandIns.h"

#include <map>
#include <string>
#include <vector>

namespace
{

// The lighting module as level loading sees it, over per-object records.
class FakeLightmaps : public ILightmaps
{
public:
    // operator[] inserts a zero for an ID without a record, so settings that a test leaves out
    // count as having no lightmaps.
    int GetLightmapCount(Object& settings) override { return counts[settings.GetInstanceID()]; }
    int GetLightmapsMode(Object& settings) override { return modes[settings.GetInstanceID()]; }
    void AppendLightmaps(Object& current, Object& loaded) override
    {
        counts[current.GetInstanceID()] += counts[loaded.GetInstanceID()];
        ++appends;
    }
    // Uses find and not operator[], which would insert index 0 for a renderer without an entry;
    // such a renderer has to read as -1.
    int GetLightmapIndex(Object& renderer) override
    {
        auto found = indices.find(renderer.GetInstanceID());
        return found != indices.end() ? found->second : -1;
    }
    void SetLightmapIndex(Object& renderer, int index) override { indices[renderer.GetInstanceID()] = index; }

    std::map<int, int> counts;
    std::map<int, int> modes;
    std::map<int, int> indices;
    int appends = 0;
};

// The callback is a plain function and cannot reach the fixture, so the messages go into a
// function-local static. It outlives each test, which is why SetUp and each table case clear it.
std::vector<std::pair<int, int>>& ShiftMessages()
{
    static std::vector<std::pair<int, int>> messages;
    return messages;
}

void RecordShift(Object* receiver, int, MessageData& data)
{
    ShiftMessages().emplace_back(receiver->GetInstanceID(), data.GetInt());
}

typedef StandInClass<49, NamedObject> StandInTextAsset;
typedef StandInClass<115, StandInTextAsset> StandInScriptAsset;

class LightmapMergeTest : public ComponentClassTest
{
protected:
    // The built-in table names its scripts by this class.
    void RegisterOwnClasses() override { StandInScriptAsset::RegisterClass(); }
    // The order matters: the shift callback is registered before the message tables are built, and
    // the Terrain script can be looked up only once the built-in resources are initialized.
    void SetUp() override
    {
        ComponentClassTest::SetUp();
        RegisterMessageCallback(kClassIDScriptBehaviour, kShiftLightmapIndex, &RecordShift, kMessageParameterInt);
        BuildMessageHandlerTables();
        CreatePersistentManager();
        CreateBuiltinResourceManager();
        InitializeBuiltinResources();
        terrainScript = GetBuiltinResourceManager().FindResourceInstanceID(115, "Terrain");
        ShiftMessages().clear();

        current = ProduceObject(kClassIDLightmapSettings, 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerInContext(kLightmapSettings, current);
        loaded = ProduceObject(kClassIDLightmapSettings, 0, kMemBaseObject, kCreateObjectDefault);
        GameObject& level = MakeGameObject("level");
        lit = &Attach(level, "MeshRenderer");
        unlit = &Attach(MakeGameObject("unlit"), "MeshRenderer");
        beyond = &Attach(MakeGameObject("beyond"), "MeshRenderer");
        terrain = &Attach(MakeGameObject("terrain"), "ScriptBehaviour");
        otherScript = &Attach(MakeGameObject("other"), "ScriptBehaviour");
        // One renderer has an ordinary index, one has 254, which the merge must leave alone, and
        // unlit gets no entry at all.
        lightmaps.indices = {{lit->GetInstanceID(), 1}, {beyond->GetInstanceID(), 254}};
        for (Object* object : std::vector<Object*>{loaded, &level, lit, unlit, beyond, terrain, otherScript})
            queue.Add(*object);
        // Only the first component runs the Terrain script; the other gets a different script ID
        // and must receive no message.
        scripts = {{terrain->GetInstanceID(), terrainScript}, {otherScript->GetInstanceID(), terrainScript + 2}};
    }
    // Empties the queue and the context slot, which refer to the fixture's objects, before the
    // base class tears down. The persistent manager is destroyed last.
    void TearDown() override
    {
        queue.ClearAll();
        SetManagerInContext(kLightmapSettings, nullptr);
        DestroyBuiltinResourceManager();
        ComponentClassTest::TearDown();
        DestroyPersistentManager();
    }

    // Static because its address is installed as a plain function pointer; that is also why the
    // script map is static and the fixture member is just a reference to it. A component without
    // an entry answers 0.
    static int ScriptOf(Object& component) { return Scripts()[component.GetInstanceID()]; }
    static std::map<int, int>& Scripts()
    {
        static std::map<int, int> scripts;
        return scripts;
    }

    FakeLightmaps lightmaps;
    ObjectAwakeQueue queue;
    Object* current = nullptr;
    Object* loaded = nullptr;
    Component* lit = nullptr;
    Component* unlit = nullptr;
    Component* beyond = nullptr;
    Component* terrain = nullptr;
    Component* otherScript = nullptr;
    int terrainScript = 0;
    std::map<int, int>& scripts = Scripts();
    // Declared as a member so that the hook stays installed for the lifetime of the fixture
    // object.
    ScopedInstall<ScriptOfComponentFunction> installScripts{gScriptOfComponent, &LightmapMergeTest::ScriptOf};
};

TEST_F(LightmapMergeTest, AddedLightmapsFollowTheCurrentOnesAndTheLoadedSettingsGo)
{
    ASSERT_NE(terrainScript, 0);
    ScopedInstall<ILightmaps> install(gLightmapsModule, &lightmaps);
    // Taken before the merge, because the loaded object must not be touched after it.
    const int loadedID = loaded->GetInstanceID();
    lightmaps.counts = {{current->GetInstanceID(), 3}, {loadedID, 2}};
    lightmaps.modes = {{current->GetInstanceID(), 1}, {loadedID, 1}};

    MergeLoadedLightmapSettings(queue);

    // Index 1 moves behind the three current lightmaps: 1 + 3 = 4.
    EXPECT_EQ(lightmaps.indices[lit->GetInstanceID()], 4);
    EXPECT_EQ(lightmaps.GetLightmapIndex(*unlit), -1);
    EXPECT_EQ(lightmaps.indices[beyond->GetInstanceID()], 254);
    // The message carries the same offset of 3 and reaches the terrain component alone.
    EXPECT_EQ(ShiftMessages(), (std::vector<std::pair<int, int>>{{terrain->GetInstanceID(), 3}}));
    EXPECT_EQ(lightmaps.counts[current->GetInstanceID()], 5);
    EXPECT_EQ(FindObjectInRegistry(loadedID), nullptr);
    EXPECT_EQ(GetManagerPtrFromContext(kLightmapSettings), current);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(LightmapMergeTest, EachCaseOfTheMergeTable)
{
    // The shift is always the current count: in the first case 1 + 2 = 3, in the third 1 + 0 = 1,
    // though there the lightmaps are still appended. With nothing loaded, even differing modes go
    // unreported. Without a module nothing is shifted or appended, yet the loaded settings are
    // freed all the same.
    const struct
    {
        const char* name;
        bool module;
        int currentCount;
        int loadedCount;
        int currentMode;
        int loadedMode;
        int litIndex;     // of the renderer that had index 1
        int appends;
        const char* report;  // "" for none
    } cases[] = {
        {"another mode: reported, the current one stays", true, 2, 1, 2, 0, 3, 1,
         "The loaded level has a different lightmaps mode than the current one. Current: Directional Lightmaps. "
         "Loaded: Single Lightmaps. Will use: Directional Lightmaps."},
        {"nothing loaded: nothing merged", true, 2, 0, 0, 3, 1, 0, ""},
        {"no current lightmaps: nothing shifted", true, 0, 4, 3, 3, 1, 1, ""},
        {"no lighting module: only dropped", false, 2, 2, 0, 0, 1, 0, ""},
    };
    // Each merge frees the loaded settings: the next case loads new ones (the freed object is known by ID only).
    int loadedID = loaded->GetInstanceID();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // False in the first case, which uses the settings made by SetUp.
        if (FindObjectInRegistry(loadedID) == nullptr)
        {
            // The old queue still lists the freed settings, so it is emptied before the new ones
            // and the surviving components are added.
            queue.ClearAll();
            loaded = ProduceObject(kClassIDLightmapSettings, 0, kMemBaseObject, kCreateObjectDefault);
            for (Object* object : std::vector<Object*>{loaded, lit, unlit, beyond, terrain, otherScript})
                queue.Add(*object);
        }
        reports.Clear();
        ShiftMessages().clear();
        lightmaps.appends = 0;
        // Undoes the shift of the case before, so that each expected index starts from 1.
        lightmaps.indices[lit->GetInstanceID()] = 1;
        lightmaps.counts = {{current->GetInstanceID(), c.currentCount}, {loaded->GetInstanceID(), c.loadedCount}};
        lightmaps.modes = {{current->GetInstanceID(), c.currentMode}, {loaded->GetInstanceID(), c.loadedMode}};
        loadedID = loaded->GetInstanceID();
        {
            // The inner scope ends the installation straight after the merge; the null case runs
            // the merge with no module installed.
            ScopedInstall<ILightmaps> install(gLightmapsModule, c.module ? &lightmaps : nullptr);
            MergeLoadedLightmapSettings(queue);
        }
        EXPECT_EQ(lightmaps.indices[lit->GetInstanceID()], c.litIndex);
        EXPECT_EQ(lightmaps.appends, c.appends);
        EXPECT_EQ(FindObjectInRegistry(loadedID), nullptr);
        if (*c.report != '\0')
        {
            EXPECT_TRUE(reports.HasReport(c.report));
        }
        else
        {
            EXPECT_TRUE(reports.Reports().empty());
        }
    }
}
}  // namespace
