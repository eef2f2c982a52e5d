#pragma once

// The object model with the game-object classes, the player's own manager classes, the message
// registry, the manager table and the tag tables set up as the engine's start leaves them, plus
// stand-ins for the managers of later subsystems and a component that records what happens to it.

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Player/ComponentRequirements.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// A component class (MeshFilter, 33) that records its PostLoad and Deactivate calls and the layer messages it gets.
class RecordingBehaviour : public Component
{
public:
    VORNA_ENGINE_CLASS(MeshFilter)

    explicit RecordingBehaviour(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override
    {
        Component::PostLoad(awakeMode);
        PostLoadLog().emplace_back(GetInstanceID(), awakeMode);
    }
    void Deactivate(int operation) override
    {
        deactivations.push_back(operation);
        if (onDeactivate)
            onDeactivate();
    }
    uint32_t GetCallbackMask() const override { return wantedMask; }
    void SetCallbackMask(uint32_t mask) override { toldMask = mask; }

    static void OnLayersChanged(Object* receiver, int, MessageData&)
    {
        ++static_cast<RecordingBehaviour*>(receiver)->layerMessages;
    }

    static void RegisterClass()
    {
        RegisterClassAfterBase<RecordingBehaviour, Component>(&ProduceObjectOfClass<RecordingBehaviour>, false);
    }
    static void AddToClassRegistry() { RegisterClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr); }

    std::vector<int> deactivations;
    std::function<void()> onDeactivate;
    uint32_t wantedMask = 0;
    uint32_t toldMask = 0;
    int layerMessages = 0;
};

// A manager class of the table with a factory and no fields.
template<int ID, class Base>
class StandInManager : public Base
{
public:
    static constexpr int kClassID = ID;
    static const char* GetClassStringStatic() { return FindEngineClassRow(ID)->name; }

    explicit StandInManager(MemoryLabel label) : Base(label) {}
    int GetClassID() const override { return ID; }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }

    static void RegisterClass() { RegisterClassAfterBase<StandInManager, Base>(&ProduceObjectOfClass<StandInManager>, false); }
    static void AddToClassRegistry() { RegisterClassCallbacks(ID, &RegisterClass, nullptr, nullptr, nullptr); }

private:
    std::string m_Name;
};

// The names of the live game objects, sorted.
inline std::vector<std::string> LiveGameObjectNames()
{
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, &gameObjects, false);
    std::vector<std::string> names;
    for (Object* object : gameObjects)
        names.push_back(object->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

template<int... IDs>
void RegisterGlobalManagerStandIns()
{
    (StandInManager<IDs, GlobalGameManager>::AddToClassRegistry(), ...);
}
template<int... IDs>
void RegisterLevelManagerStandIns()
{
    (StandInManager<IDs, LevelGameManager>::AddToClassRegistry(), ...);
}

class PlayerTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        // The requirement tables are filled from the classes registered at their first lookup: each test
        // fills them again from its own registry.
        CreateComponentRequirementTables();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        // The real settings, time, delayed-call and resource managers, and the abstract Behaviour.
        RegisterPlayerManagerClasses();
        RecordingBehaviour::AddToClassRegistry();
        AddTestClasses();
        RegisterLaterSubsystemClasses();
        InitializeEngineClasses();
        // Class hooks may register message handlers, so the handler exists before they run.
        CreateMessageHandler();
        CallClassInitializeHooks();
        RegisterMessageCallback(RecordingBehaviour::kClassID, kLayerChanged, &RecordingBehaviour::OnLayersChanged,
                                kMessageParameterNone);
        RegisterTestMessages();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();
    }
    void TearDown() override
    {
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroyTagAndLayerTables();
        ObjectModelTest::TearDown();
        DestroyFieldRenameRegistry();
        DestroyComponentRequirementTables();
    }

    // A test's own classes join the registry here.
    virtual void AddTestClasses() {}
    // A test's own message handlers; building the tables again later would drop the classes' own.
    virtual void RegisterTestMessages() {}
    // The global managers of later subsystems, and the five level managers; a test that links a later
    // subsystem registers its real classes instead.
    virtual void RegisterLaterSubsystemClasses()
    {
        RegisterGlobalManagerStandIns<13, 11, 94, 116, 30, 55, 149, 155, 126, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157, 196>();
    }

    ConsoleCapture reports;

private:
    // InitializeManagerContext installs the manager table's function; it goes with the test.
    ScopedInstall<GameManagerDestroyedFunction> m_RestoreManagerDestroyed{gGameManagerDestroyed, nullptr};
};

// A data folder as the current directory and the persistent manager installed; both go, with every
// object and the managers' slots, when the test ends.
class DataFolderTest : public PlayerTest
{
protected:
    void OpenDataFolder(const std::string& path)
    {
        SetCurrentDirectory(path);
        CreatePersistentManager();
        reports.Clear();
    }
    void TearDown() override
    {
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        for (Object* object : live)
            DestroySingleObject(object);
        DestroyPersistentManager();
        ClearCurrentDirectory();
        PlayerTest::TearDown();
    }
};
