#pragma once

// A fresh object model for each test, and stand-ins for engine classes that do not exist in the core.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/EngineClassIdentity.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Objects/HeldClassIDs.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/HeldClassIDs.h"
#include "tests/support/WholeClassTable.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Every PostLoad a stand-in receives, as (instance ID, awake mode), in call order.
inline std::vector<std::pair<int, int>>& PostLoadLog()
{
    static std::vector<std::pair<int, int>> log;
    return log;
}

// A stand-in for the engine class of class ID ID, with the table's name and abstractness.
template<int ID, class Base>
class StandInClass : public Base
{
public:
    static constexpr int kClassID = ID;
    static const char* GetClassStringStatic() { return FindEngineClassRow(ID)->name; }

    explicit StandInClass(MemoryLabel label) : Base(label) {}
    int GetClassID() const override { return ID; }
    void PostLoad(int awakeMode) override { PostLoadLog().emplace_back(this->GetInstanceID(), awakeMode); }

    static void RegisterClass()
    {
        bool isAbstract = FindEngineClassRow(ID)->isAbstract;
        RegisterClassAfterBase<StandInClass, Base>(isAbstract ? nullptr : &ProduceObjectOfClass<StandInClass>,
                                                   isAbstract);
    }
    static void AddToClassRegistry() { RegisterClassCallbacks(ID, &RegisterClass, nullptr, nullptr, nullptr); }
};

typedef StandInClass<kHeldClassIDGameObject, EditorExtension> StandInGameObject;
typedef StandInClass<kHeldClassIDComponent, EditorExtension> StandInComponent;
typedef StandInClass<4, StandInComponent> StandInTransform;
typedef StandInClass<8, StandInComponent> StandInBehaviour;
typedef StandInClass<130, EditorExtension> StandInNamedObject;
typedef StandInClass<27, StandInNamedObject> StandInTexture;
typedef StandInClass<28, StandInTexture> StandInTexture2D;
typedef StandInClass<5, GlobalGameManager> StandInTimeManager;
typedef StandInClass<kHeldClassIDRigidbody, StandInComponent> StandInRigidbody;
typedef StandInClass<kHeldClassIDCanvas, StandInBehaviour> StandInCanvas;
typedef StandInClass<kHeldClassIDAnimator, StandInBehaviour> StandInAnimator;
typedef StandInClass<kHeldClassIDTerrainData, StandInNamedObject> StandInTerrainData;
typedef StandInClass<kHeldClassIDScriptBehaviour, StandInBehaviour> StandInScriptBehaviour;

// Registers the stand-ins and the core classes and builds the matrix.
inline void RegisterStandInClasses()
{
    RegisterAllClasses();
    StandInGameObject::AddToClassRegistry();
    StandInComponent::AddToClassRegistry();
    StandInTransform::AddToClassRegistry();
    StandInTexture2D::AddToClassRegistry();
    StandInTimeManager::AddToClassRegistry();
    StandInRigidbody::AddToClassRegistry();
    StandInCanvas::AddToClassRegistry();
    StandInAnimator::AddToClassRegistry();
    StandInTerrainData::AddToClassRegistry();
    StandInScriptBehaviour::AddToClassRegistry();
    InitializeEngineClasses();
}

// The object model as the engine's start-up leaves it, without any class registered.
class ObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        InstanceIDMapDetail::ResetRuntimeInstanceIDCounter();
        PostLoadLog().clear();
    }
    void TearDown() override
    {
        // An object may destroy others it owns (a text mesh its hidden mesh), so each is looked up again
        // by its ID before it goes.
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        std::vector<int> ids;
        ids.reserve(live.size());
        for (Object* object : live)
            ids.push_back(object->GetInstanceID());
        for (int id : ids)
            if (Object* object = FindObjectInRegistry(id))
                DestroySingleObject(object);
        CallClassCleanupHooks();
        DestroyObjectEventPool();
        DestroyObjectRegistries();
    }

    template<class T>
    T* Produce()
    {
        return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

private:
    // What the engine code under test installs (the persistent manager, say) goes with the test.
    ScopedInstall<ObjectLoader> m_RestoreLoader{gObjectLoader, nullptr};
    ScopedInstall<ScriptingObjectBridge> m_RestoreBridge{gScriptingObjectBridge, nullptr};
};

// A persistent manager that loads nothing but records what it was asked.
class RecordingLoader : public ObjectLoader
{
public:
    Object* ReadObject(int instanceID) override
    {
        reads.push_back(instanceID);
        return nullptr;
    }
    Object* ReadObjectThreadSafe(int instanceID) override
    {
        threadSafeReads.push_back(instanceID);
        return nullptr;
    }
    void MakeObjectUnpersistent(int instanceID, int mode) override { unpersisted.emplace_back(instanceID, mode); }
    // Files number their objects from 1; file 0 is the file itself.
    void InstanceIDToSerializedReference(int instanceID, int& fileID, int& pathID) override
    {
        fileID = 0;
        pathID = instanceID / 2;
    }
    void SerializedReferenceToInstanceID(int fileID, int pathID, int& instanceID) override
    {
        instanceID = fileID == 0 ? pathID * 2 : 0;
    }

    std::vector<int> reads;
    std::vector<int> threadSafeReads;
    std::vector<std::pair<int, int>> unpersisted;
};
