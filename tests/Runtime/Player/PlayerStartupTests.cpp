/*
 * Checks how the player pauses, quits, destroys its objects and fills in manager classes that a
 * program did not register. A recording component gets the application messages and writes them to
 * a shared journal, to which destroy events add the names of watched objects. The fixture
 * registers the message callbacks on top of the base set-up and clears the journal, the quit
 * action and the quit request, since these outlive a test. Tests then call the player's functions
 * and compare the journal with the expected order. The manager-class tests use a smaller registry
 * instead and build an object of each class.
 */
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/ManagerPlaceholders.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>& StartupJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// The quit callback is a plain function and cannot capture, so a test leaves its action here. An
// empty action means that the script only listens.
std::function<void()>& OnQuit()
{
    static std::function<void()> action;
    return action;
}

void RecordPause(Object*, int, MessageData& data)
{
    StartupJournal().push_back(data.GetInt() != 0 ? "pause true" : "pause false");
}

void RecordFocus(Object*, int, MessageData& data)
{
    StartupJournal().push_back(data.GetInt() != 0 ? "focus true" : "focus false");
}

// Journals the message before running the action, so a script that cancels is still seen to have
// been asked. Calling an empty std::function would throw, hence the check.
void RecordQuit(Object*, int, MessageData&)
{
    StartupJournal().push_back("quit");
    if (OnQuit())
        OnQuit()();
}

// Other event kinds are ignored, so an object appears once per destruction. The name is the
// pointer given to AddEvent and must outlive the object.
void RecordDestroyed(void* name, Object*, int eventKind)
{
    if (eventKind == kObjectEventWillDestroy)
        StartupJournal().push_back(static_cast<const char*>(name));
}

using Material = StandInClass<21, NamedObject>;

class PlayerStartupTest : public PlayerTest
{
protected:
    // The base set-up calls this before it initializes the classes, so Material is in the registry
    // in time.
    void AddTestClasses() override { Material::AddToClassRegistry(); }

    void SetUp() override
    {
        PlayerTest::SetUp();
        // The base set-up creates the message handler, so registering has to come after it, and
        // the tables are built again afterwards to take in these three callbacks.
        RegisterMessageCallback(RecordingBehaviour::kClassID, kApplicationPause, &RecordPause, kMessageParameterBool);
        RegisterMessageCallback(RecordingBehaviour::kClassID, kApplicationFocus, &RecordFocus, kMessageParameterBool);
        RegisterMessageCallback(RecordingBehaviour::kClassID, kApplicationQuit, &RecordQuit, kMessageParameterNone);
        BuildMessageHandlerTables();
        StartupJournal().clear();
        OnQuit() = nullptr;
        SetQuitRequested(false);
    }
    void TearDown() override
    {
        // The pause state and the quit request are global. They are put back while the object
        // model still stands, because leaving a pause can send a message to scene objects.
        SetPlayerPause(kPlayerRunning);
        SetQuitRequested(false);
        OnQuit() = nullptr;
        PlayerTest::TearDown();
    }

    // A scene object that hears the application messages.
    GameObject* MakeListener(const char* name)
    {
        // MeshFilter is the class name of the recording component, whose class ID the callbacks
        // were registered for; without it the object would hear nothing.
        return CreateGameObjectWithComponents(name, {"Transform", "MeshFilter"});
    }

    template<class T>
    T* InstallManager(int slot)
    {
        T* manager = Produce<T>();
        SetManagerInContext(slot, manager);
        return manager;
    }

    // The input manager's quit flag, which this program does not link.
    static bool* QuitFlag()
    {
        // Static, so the returned pointer stays valid, but a value set in one test would still be
        // there in the next.
        static bool flag = false;
        return &flag;
    }
    ScopedInstall<QuitRequestFlagFunction> m_QuitFlag{gQuitRequestFlag, &QuitFlag};
};

// The shell only ever asks for 0 and 2; 1 pauses silently and never weakens a notified pause.
TEST_F(PlayerStartupTest, PauseStatesTellScriptsWhenAPauseBeginsAndEnds)
{
    InstallManager<BuildSettings>(kBuildSettings);
    MakeListener("listener");
    struct Step
    {
        int request;
        int state;
        std::vector<std::string> messages;
    };
    // Each row starts from the state the row before left. Running after a silent pause sends
    // "pause false" although no "pause true" came before it. A silent request during a notified
    // pause changes nothing, and neither does repeating the notified one.
    const Step steps[] = {
        {kPlayerPausedSilently, kPlayerPausedSilently, {}},
        {kPlayerRunning, kPlayerRunning, {"pause false"}},
        {kPlayerPausedAndNotified, kPlayerPausedAndNotified, {"pause true"}},
        {kPlayerPausedSilently, kPlayerPausedAndNotified, {}},
        {kPlayerPausedAndNotified, kPlayerPausedAndNotified, {}},
        {kPlayerRunning, kPlayerRunning, {"pause false"}},
    };
    for (const Step& step : steps)
    {
        StartupJournal().clear();
        SetPlayerPause(step.request);
        EXPECT_EQ(step.state, GetPlayerPause()) << step.request;
        EXPECT_EQ(step.messages, StartupJournal()) << step.request;
    }
}

TEST_F(PlayerStartupTest, PauseAndFocusAreIgnoredBeforeTheBuildSettingsExist)
{
    // The listener is there on purpose: the empty journal then comes from the missing build
    // settings and not from a lack of receivers.
    MakeListener("listener");
    SetPlayerPause(kPlayerPausedAndNotified);
    PlayerSendApplicationStateMessage(true);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_TRUE(StartupJournal().empty());
}

TEST_F(PlayerStartupTest, AScriptCancelsAQuitUnlessItIsForced)
{
    InstallManager<PlayerSettings>(kPlayerSettings);
    MakeListener("listener");
    // Plays a script that withdraws the request while the quit message is being delivered.
    OnQuit() = [] { SetQuitRequested(false); };

    // The cancelled clean-up returns false after sending the message, and the settings checked
    // below show that nothing was torn down.
    EXPECT_FALSE(PlayerCleanup(false, false));
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ(std::vector<std::string>{"quit"}, StartupJournal());
    EXPECT_NE(nullptr, GetPlayerSettings());

    StartupJournal().clear();
    // A forced quit still sends the message, and the script still withdraws the request, but the
    // result is true regardless.
    EXPECT_TRUE(PlayerSendQuitMessage(true));
    EXPECT_EQ(std::vector<std::string>{"quit"}, StartupJournal());
}

// Scene objects go first through the destroy path (those kept by hide flag 4 after the others), then the
// other objects, then the managers from the last slot down to slot 1: the player settings stay.
TEST_F(PlayerStartupTest, DestroyAllObjectsFreesEverythingInOrderButThePlayerSettings)
{
    // Ties a readable name to an object's destruction and hands the object back, so creating and
    // watching fit on one line.
    auto watch = [](Object* object, const char* name) {
        object->AddEvent(&RecordDestroyed, const_cast<char*>(name));
        return object;
    };
    Object* playerSettings = watch(InstallManager<PlayerSettings>(kPlayerSettings), "player settings");
    watch(InstallManager<BuildSettings>(kBuildSettings), "build settings");
    watch(InstallManager<TimeManager>(kTimeManager), "time manager");
    // Created before the scene object but expected after it, so the order must come from the hide
    // flag and not from the order of creation.
    watch(CreateGameObjectWithFlags("kept", true, 4, {"Transform"}), "kept game object");
    watch(Produce<Material>(), "asset");
    Material* keptAsset = Produce<Material>();
    // The flag does not save an asset either: it is destroyed together with the plain one.
    keptAsset->SetHideFlags(4);
    watch(keptAsset, "kept asset");
    watch(MakeListener("scene"), "scene game object");

    DestroyAllObjects();
    EXPECT_EQ((std::vector<std::string>{"scene game object", "kept game object", "asset", "kept asset",
                                        "build settings", "time manager"}),
              StartupJournal());
    // The one object left is the player settings. The next checks find it still in its slot and
    // the slots from 1 up empty.
    EXPECT_EQ(1, FindObjectsOfClass(kClassIDObject, nullptr, false));
    EXPECT_EQ(playerSettings, GetManagerPtrFromContext(kPlayerSettings));
    for (int slot = 1; slot < kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetManagerPtrFromContext(slot)) << slot;

    // What the shell may still call after clean-up finds nothing to touch.
    StartupJournal().clear();
    // The build settings are gone by now, so the pause is ignored as it is before start-up. The
    // quit call finds no listener and returns true.
    SetPlayerPause(kPlayerPausedAndNotified);
    PlayerSendApplicationStateMessage(false);
    EXPECT_TRUE(PlayerSendQuitMessage(false));
    EXPECT_TRUE(StartupJournal().empty());
}

// A program that brings the audio manager's class and none of the other later subsystems' managers.
class MissingManagerClassesTest : public PlayerTest
{
protected:
    void RegisterLaterSubsystemClasses() override { RegisterGlobalManagerStandIns<11>(); }
};

TEST_F(MissingManagerClassesTest, EveryOtherManagerSlotGetsAnEmptyManagerOfItsClassNameAndBase)
{
    RegisterMissingManagerClasses();

    // These are the classes that the base fixture would have registered, less 11, split by the
    // base class each must get.
    const int globalSlots[] = {13, 94, 116, 30, 55, 149, 155, 126, 19};
    const int levelSlots[] = {29, 104, 127, 157, 196};
    // Looks at the table's name, the base class and the factory of one class. A fatal assertion
    // leaves this lambda only, so the remaining classes are still checked.
    auto check = [](int classID, int baseClassID) {
        const EngineClassDescription* row = FindEngineClassRow(classID);
        ASSERT_NE(nullptr, row) << classID;
        EXPECT_STREQ(row->name, ClassIDToString(classID)) << classID;
        EXPECT_EQ(baseClassID, GetSuperClassID(classID)) << classID;
        EXPECT_TRUE(IsDerivedFromClassID(classID, kClassIDGameManager)) << classID;
        Object* manager = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, manager) << classID;
        EXPECT_EQ(classID, manager->GetClassID());
        DestroySingleObject(manager);
    };
    for (int classID : globalSlots)
        check(classID, kClassIDGlobalGameManager);
    for (int classID : levelSlots)
        check(classID, kClassIDLevelGameManager);

    // The class the program brought keeps its own factory.
    Object* audio = ProduceObject(11, 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_NE(nullptr, (dynamic_cast<StandInManager<11, GlobalGameManager>*>(audio)));
    DestroySingleObject(audio);
}

// Needs no fixture: the value is available without a manager or an object model.
TEST(PlayerStartupValues, TheRuntimePlatformIsThePhone)
{
    EXPECT_EQ(8, GetRuntimePlatform());
}
}
