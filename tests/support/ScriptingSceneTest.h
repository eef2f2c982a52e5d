#pragma once

// The engine as the player loop sees it, with the managed runtime: game objects, the update lists, the
// time and delayed-call managers on a scripted clock, the message registry, the scripting manager over
// the managed classes a suite registers, and a frame driver that runs the points of the player loop
// that scripts meet.

#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Player/BehaviourManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ObjectCloning.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingClasses.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/WholeClassTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

class ScriptingSceneTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        dorvan_start_runtime("DORVAN Root Domain");
        RegisterManagedClasses();
        gScriptingObjectBridge.Install(&GetEngineScriptingObjectBridge());
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterPlayerManagerClasses();
        RegisterScriptingClasses();
        RegisterFixtureClasses();
        InitializeEngineClasses();
        RegisterWholeClassTable();
        InitializeEngineClasses();
        // The class hooks register message handlers: the registry exists before them.
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();
        ScriptedNow() = 100.0;
        time = Install<TimeManager>(kTimeManager);
        calls = Install<DelayedCallManager>(kDelayedCallManager);
        m_Quiet.emplace();
        manager = Install<DorvanManager>(kDorvanManager);
        manager->SetAssemblyNames(AssemblyNames());
        manager->PostLoad(0);
        // Captured from here on: the test image lacks most engine classes, and their reports are not what
        // the tests look at. (The scripting manager's start-up installs the log hook the capture wraps.)
        m_Reports.emplace();
    }
    void TearDown() override
    {
        m_Reports.reset();
        m_Quiet.reset();
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        for (Object* object : live)
            if (object->GetClassID() != DorvanManager::kClassID)
                DestroySingleObject(object);
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroyTagAndLayerTables();
        ObjectModelTest::TearDown();
        DestroyMessageHandler();
    }

    // The script assemblies of the scene; index 0 is the engine's.
    virtual std::vector<std::string> AssemblyNames() const { return {"VornaEngine.dll", "", "Game.dll"}; }
    // The managed classes of the suite, registered once the runtime runs.
    virtual void RegisterManagedClasses() {}
    // Engine classes a fixture needs with their factories (the rest of the class table has none).
    virtual void RegisterFixtureClasses() {}
    // Called at each point of the frame driver ("fixed", "update", "late", "end").
    virtual void MarkPoint(const std::string&) {}

    template<class T>
    T* Install(int slot)
    {
        T* object = Produce<T>();
        SetManagerInContext(slot, object);
        return object;
    }

    // A game object with a behaviour of the script class, added as a component is (after-load on an
    // active game object: Awake, OnEnable, start queued).
    ScriptBehaviour* AddScript(ScriptingClassPtr klass, GameObject** gameObjectOut = nullptr, bool active = true)
    {
        GameObject* gameObject = CreateGameObject("Holder", active);
        ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
        ScriptAsset* script = manager->FindScriptAssetForClass(klass);
        if (script == nullptr)
            script = CreateScriptAssetForClass(klass);
        behaviour->SetScript(script->GetInstanceID(), nullptr);
        gameObject->AddComponentInternal(behaviour);
        if (gameObjectOut != nullptr)
            *gameObjectOut = gameObject;
        return behaviour;
    }

    GameObject* CreateGameObject(const char* name, bool active)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        gameObject->SetActive(active);
        return gameObject;
    }

    // Destroys one component as scripts do (deactivation, OnDisable and OnDestroy, then freeing).
    static void DestroyComponent(ScriptBehaviour* behaviour) { DestroyObjectImmediate(behaviour); }


    // One frame as far as scripts go; each point of the loop is marked in the log.
    void RunFrame(double seconds = 0.02)
    {
        ScriptedNow() += seconds;
        time->AdvanceFrame();
        calls->Update(DelayedCallManager::kAtFrameStart);
        while (time->NextFixedStep())
        {
            MarkPoint("fixed");
            GetFixedBehaviourManager().Update();
            calls->Update(DelayedCallManager::kAfterFixedStep);
        }
        MarkPoint("update");
        GetBehaviourManager().Update();
        calls->Update(DelayedCallManager::kAfterUpdateLists);
        MarkPoint("late");
        GetLateBehaviourManager().Update();
        calls->Update(DelayedCallManager::kAfterUpdateLists);
        MarkPoint("end");
        calls->Update(DelayedCallManager::kAtEndOfFrame);
    }

    static double& ScriptedNow()
    {
        static double now = 0.0;
        return now;
    }

    ConsoleCapture& Reports() { return *m_Reports; }

    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    DorvanManager* manager = nullptr;

private:
    std::optional<ConsoleCapture> m_Quiet;
    std::optional<ConsoleCapture> m_Reports;
    ScopedInstall<MonotonicClockFunction> m_InstallClock{gMonotonicClock, [] { return ScriptedNow(); }};
    ScopedInstall<GameManagerDestroyedFunction> m_RestoreManagerDestroyed{gGameManagerDestroyed, nullptr};
    // Copies of script components get their script as in the player, which installs this at start-up.
    ScopedInstall<CopyScriptFromOriginalFunction> m_InstallCopyScript{gCopyScriptFromOriginal, &CopyScriptOfClone};
};
