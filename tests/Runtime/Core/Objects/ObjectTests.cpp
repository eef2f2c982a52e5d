#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "tests/support/ObjectTestSupport.h"

#include <string>
#include <thread>

namespace
{
class ObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterStandInClasses();
    }
};

TEST_F(ObjectTest, ProduceObjectRegistersByCreationMode)
{
    // A refused class ID gives null and uses up no instance ID: the first success below still gets
    // -12, the ID of the first object produced in a fresh test.
    EXPECT_EQ(nullptr, ProduceObject(kClassIDGameManager, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, ProduceObject(8, 0, kMemBaseObject, kCreateObjectDefault));  // abstract Behaviour
    EXPECT_EQ(nullptr, ProduceObject(7, 0, kMemBaseObject, kCreateObjectDefault));  // no such class
    EXPECT_EQ(nullptr, ProduceObject(-3, 0, kMemBaseObject, kCreateObjectDefault));

    Object* first = ProduceObject(kClassIDGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(-12, first->GetInstanceID());
    EXPECT_EQ(kClassIDGameObject, first->GetCachedClassID());
    EXPECT_STREQ("GameObject", first->GetClassName());
    EXPECT_EQ(first, FindObjectInRegistry(-12));

    // The NoLock mode leaves locking to the caller, so both objects are produced under one hold.
    // An instance ID of 0 asks for a generated one, here -14, two below the previous -12; a
    // nonzero ID such as 2468 is used as given.
    LockObjectRegistry();
    Object* second = ProduceObject(kClassIDComponent, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    Object* given = ProduceObject(4, 2468, kMemBaseObject, kCreateObjectDefaultNoLock);
    UnlockObjectRegistry();
    EXPECT_EQ(-14, second->GetInstanceID());
    EXPECT_EQ(second, FindObjectInRegistry(-14));
    EXPECT_EQ(given, FindObjectInRegistry(2468));

    // In this mode the object gets its ID and class but stays out of the registry, so a lookup of
    // 1234 finds nothing until RegisterInstanceIDLocked publishes it.
    Object* loaded = ProduceObject(kClassIDGameObject, 1234, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(1234, loaded->GetInstanceID());
    EXPECT_EQ(kClassIDGameObject, loaded->GetCachedClassID());
    EXPECT_EQ(nullptr, FindObjectInRegistry(1234));
    Object::RegisterInstanceIDLocked(loaded);
    EXPECT_EQ(loaded, FindObjectInRegistry(1234));
}

TEST_F(ObjectTest, FlagWordFieldsAreIndependent)
{
    Object* object = ProduceObject(kClassIDScriptBehaviour, 0, kMemTexture, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(kMemTexture, object->GetMemoryLabel());
    EXPECT_EQ(0, object->GetHideFlags());
    EXPECT_FALSE(object->IsPersistent());

    // All four hide bits and the persistent flag are set, so a write that spilled into a
    // neighbouring field would change the label or class ID checked next.
    object->SetHideFlags(0xF);
    object->SetIsPersistent(true);
    EXPECT_EQ(kMemTexture, object->GetMemoryLabel());
    EXPECT_EQ(kClassIDScriptBehaviour, object->GetCachedClassID());
    EXPECT_EQ(0xF, object->GetHideFlags());
    EXPECT_TRUE(object->IsPersistent());

    // 0x12 is binary 10010: the low four bits give 0x2, and the fifth must be dropped rather than
    // land in another field.
    object->SetHideFlags(0x12);  // only 4 bits are kept
    object->SetIsPersistent(false);
    EXPECT_EQ(0x2, object->GetHideFlags());
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_EQ(kClassIDScriptBehaviour, object->GetCachedClassID());
    EXPECT_EQ(kMemTexture, object->GetMemoryLabel());
}

// Passed as the user pointer of the callbacks below, which append to it in the order they run.
struct EventRecord
{
    std::vector<std::string> calls;
};

// The letter names the callback and the number is the event kind, so "B0" means RecordB ran for
// kind 0.
void RecordA(void* user, Object* sender, int kind)
{
    static_cast<EventRecord*>(user)->calls.push_back("A" + std::to_string(kind));
}
void RecordB(void* user, Object* sender, int kind)
{
    static_cast<EventRecord*>(user)->calls.push_back("B" + std::to_string(kind));
}
// Takes its own entry off the sender while InvokeEvent is still going through the entries. An
// entry is identified by function and user pointer together, so the same user has to be passed
// back.
void RemoveSelf(void* user, Object* sender, int kind)
{
    static_cast<EventRecord*>(user)->calls.push_back("self");
    sender->RemoveEvent(RemoveSelf, user);
}

TEST_F(ObjectTest, EventsRunFrontFirstAndCallbacksMayRemoveThemselves)
{
    Object* object = Produce<StandInGameObject>();
    EventRecord record;
    object->AddEvent(RecordA, &record);
    object->AddEvent(RemoveSelf, &record);
    object->AddEvent(RecordB, &record);

    // Entries were added as A, self, B and run as B, self, A, so a new entry goes to the front.
    // "A0" after "self" shows that the walk goes on to the next entry although the current one has
    // just been removed.
    object->InvokeEvent(kObjectEventBecameVisible);
    EXPECT_EQ((std::vector<std::string>{"B0", "self", "A0"}), record.calls);
    EXPECT_FALSE(object->HasEvent(RemoveSelf, &record));

    record.calls.clear();
    object->InvokeEvent(kObjectEventBecameInvisible);
    EXPECT_EQ((std::vector<std::string>{"B1", "A1"}), record.calls);
    // Destruction sends its own event to RecordA and RecordB, and both write to the record.
    DestroySingleObject(object);  // before the record goes out of scope
}

TEST_F(ObjectTest, RemoveEventTakesOneOfTwoIdenticalEntries)
{
    Object* object = Produce<StandInGameObject>();
    EventRecord record, other;
    // Adding the same function and user twice makes two entries, and each removal takes one away.
    // A lookup with another user or another function finds neither.
    object->AddEvent(RecordA, &record);
    object->AddEvent(RecordA, &record);
    object->RemoveEvent(RecordA, &record);
    EXPECT_TRUE(object->HasEvent(RecordA, &record));
    EXPECT_FALSE(object->HasEvent(RecordA, &other));
    EXPECT_FALSE(object->HasEvent(RecordB, &record));

    object->RemoveEvent(RecordB, &record);  // absent: nothing happens
    object->RemoveEvent(RecordA, &record);
    EXPECT_FALSE(object->HasEvent(RecordA, &record));
    object->InvokeEvent(kObjectEventBecameVisible);
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(ObjectTest, DestroySingleObjectSendsTheDestroyEventAndLeavesTheRegistry)
{
    // The loader is declared before its installation, so it is destroyed after it and the global
    // does not point at a dead loader in between.
    RecordingLoader loader;
    ScopedInstall installLoader(gObjectLoader, &loader);
    Object* plain = Produce<StandInGameObject>();
    Object* persistent = Produce<StandInTransform>();
    persistent->SetIsPersistent(true);
    // The IDs are read now because the objects cannot be asked once they are destroyed.
    const int plainID = plain->GetInstanceID();
    const int persistentID = persistent->GetInstanceID();
    EventRecord record;
    plain->AddEvent(RecordA, &record);
    plain->AddEvent(RecordB, &record);

    DestroySingleObject(plain);
    DestroySingleObject(persistent);
    // Both destroy functions accept null and do nothing.
    DestroySingleObject(nullptr);
    DestroyObjectMemory(nullptr);

    // The destroy event has kind 2 and reaches callbacks front first like other events. Only the
    // persistent object is reported to the loader; the plain one leaves the registry without it.
    EXPECT_EQ((std::vector<std::string>{"B2", "A2"}), record.calls);
    EXPECT_EQ(nullptr, FindObjectInRegistry(plainID));
    EXPECT_EQ(nullptr, FindObjectInRegistry(persistentID));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{persistentID, 1}}), loader.unpersisted);
}

// Destroy callbacks run under the registry lock, before the object leaves the registry.
void CheckStillRegistered(void* user, Object* sender, int kind)
{
    // The destroying thread already holds this lock, so the call works only because the lock can
    // be taken again by its owner. Each extra hold needs its own unlock.
    LockObjectRegistry();
    *static_cast<bool*>(user) = FindObjectInRegistryLocked(sender->GetInstanceID()) == sender;
    UnlockObjectRegistry();
}

TEST_F(ObjectTest, DestroyCallbacksMayTakeTheRegistryLockAgain)
{
    Object* object = Produce<StandInGameObject>();
    const int id = object->GetInstanceID();
    // Starts false, so a true value afterwards proves both that the callback ran and that the
    // lookup still found the object.
    bool registeredDuringCallback = false;
    object->AddEvent(CheckStillRegistered, &registeredDuringCallback);
    DestroySingleObject(object);
    EXPECT_TRUE(registeredDuringCallback);
    EXPECT_EQ(nullptr, FindObjectInRegistry(id));
}

// The destruction hook receives nothing but the manager, so what it sees has to be collected in a
// global.
std::vector<GameManager*> gForgottenManagers;
void ForgetManager(GameManager* manager)
{
    gForgottenManagers.push_back(manager);
}

TEST_F(ObjectTest, DestroyedManagersLeaveTheManagerTable)
{
    // The vector outlives a single test; entries left from an earlier run would upset the count
    // below.
    gForgottenManagers.clear();
    ScopedInstall forgetManagers(gGameManagerDestroyed, ForgetManager);
    Object* manager = Produce<StandInTimeManager>();
    ASSERT_NE(nullptr, manager);
    // A manager is named for its class.
    EXPECT_STREQ("TimeManager", manager->GetName());
    DestroySingleObject(manager);
    ASSERT_EQ(1u, gForgottenManagers.size());
    // Only the addresses are compared: the manager is destroyed by now and must not be
    // dereferenced.
    EXPECT_EQ(static_cast<void*>(manager), static_cast<void*>(gForgottenManagers[0]));
}

// Wrappers are plain records here: the cached native pointer and the instance ID.
struct FakeWrapper
{
    // Null means not bound at the moment. The comparison may then still find the object through
    // instanceID.
    Object* cached;
    int instanceID;
};

// Hands out handles counting up from 1 whatever the wrapper, so a test can predict them, and notes
// the freed ones in order.
class FakeBridge : public ScriptingObjectBridge
{
public:
    uint32_t NewStrongHandle(void* wrapper) override { return ++lastHandle; }
    void FreeHandle(uint32_t handle) override { freed.push_back(handle); }
    void SetCachedPtr(void* wrapper, Object* object) override { static_cast<FakeWrapper*>(wrapper)->cached = object; }
    Object* GetCachedPtr(void* wrapper) override { return static_cast<FakeWrapper*>(wrapper)->cached; }
    int GetInstanceID(void* wrapper) override { return static_cast<FakeWrapper*>(wrapper)->instanceID; }

    uint32_t lastHandle = 0;
    std::vector<uint32_t> freed;
};

TEST_F(ObjectTest, DestructionUnbindsTheManagedWrapper)
{
    FakeBridge bridge;
    ScopedInstall installBridge(gScriptingObjectBridge, &bridge);
    Object* object = Produce<StandInGameObject>();
    FakeWrapper wrapper = {object, object->GetInstanceID()};

    // Binding takes a strong handle, the first one and therefore 1. Destruction must free that
    // same handle and clear the wrapper's pointer, or the managed side would keep pointing at a
    // dead object.
    object->SetScriptingObject(&wrapper);
    EXPECT_EQ(1u, object->GetGCHandle());
    EXPECT_EQ(&wrapper, object->GetScriptingObject());

    DestroySingleObject(object);
    EXPECT_EQ(nullptr, wrapper.cached);
    EXPECT_EQ((std::vector<uint32_t>{1}), bridge.freed);
}

TEST_F(ObjectTest, CompareBaseObjectsTreatsDeadWrappersAsNull)
{
    FakeBridge bridge;
    ScopedInstall installBridge(gScriptingObjectBridge, &bridge);
    Object* gameObject = Produce<StandInGameObject>();
    Object* script = Produce<StandInScriptBehaviour>();

    FakeWrapper live = {gameObject, gameObject->GetInstanceID()};
    FakeWrapper sameObject = {nullptr, gameObject->GetInstanceID()};  // not cached, but resolvable
    FakeWrapper otherObject = {script, script->GetInstanceID()};
    FakeWrapper deadScript = {nullptr, script->GetInstanceID()};      // script components need the cache
    // No object in this test has this ID: the two produced here got -12 and -14.
    FakeWrapper destroyed = {nullptr, -9998};

    struct Case
    {
        void* lhs;
        void* rhs;
        bool equal;
    };
    // A dead wrapper equals null and also equals another dead one. sameObject has no cached
    // pointer but carries the ID -12, which the registry resolves to the object live points to.
    // deadScript carries the ID of a registered script and still counts as null.
    const Case cases[] = {
        {nullptr, nullptr, true},     {&deadScript, nullptr, true}, {&destroyed, &deadScript, true},
        {&live, &sameObject, true},   {&live, nullptr, false},      {&live, &otherObject, false},
        {nullptr, &otherObject, false},
    };
    // The pointer difference prints the index of the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, CompareBaseObjects(c.lhs, c.rhs)) << &c - cases;
}

TEST_F(ObjectTest, ImmediateDestroyForbiddenFlagIsGlobal)
{
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    SetImmediateDestroyForbidden(true);
    EXPECT_TRUE(IsImmediateDestroyForbidden());
    // Put back to false because the flag is shared state, and the first check of this test relies
    // on finding it false.
    SetImmediateDestroyForbidden(false);
    EXPECT_FALSE(IsImmediateDestroyForbidden());
}
}

// A step that waits for another thread gives up every hold of the registry it has, so that the other
// thread can use the registry meanwhile (it would wait for ever otherwise), and holds it as often after.
TEST_F(ObjectTest, ARegistryReleaseLetsAnotherThreadUseTheRegistry)
{
    // The join returns only after the other thread has had the lock, so a hold left on this thread
    // shows up as a hang rather than a failed check.
    const auto useRegistryElsewhere = [] {
        std::thread other([] {
            LockObjectRegistry();
            UnlockObjectRegistry();
        });
        other.join();
    };
    // Two holds are taken because giving up only one would still keep the other thread out.
    LockObjectRegistry();
    LockObjectRegistry();
    {
        // Gives up both holds on construction and takes them back at the end of the block, which
        // the two unlocks that follow depend on.
        const ObjectRegistryRelease release;
        useRegistryElsewhere();
    }
    UnlockObjectRegistry();
    UnlockObjectRegistry();
    // Without a hold there is nothing to give up or take back.
    {
        const ObjectRegistryRelease release;
    }
    // Would hang if either release object had left this thread with one hold too many.
    useRegistryElsewhere();
}
