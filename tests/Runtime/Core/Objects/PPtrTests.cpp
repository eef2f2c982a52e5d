/*
 * Checks how instance IDs become object pointers and back. A lookup tries the registry first and
 * turns to the loader only for a positive ID that is not registered, so the recording loader
 * installed by the fixture shows exactly when a load was attempted. Other tests follow the ID
 * counter, searches by class, the tagged word inside ImmediatePtr and the serialized form of a
 * reference. A worker thread uses the loader's separate thread-safe read.
 */
#include "tests/support/ObjectTestSupport.h"

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Player/PlayerClassList.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
class PPtrTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterStandInClasses();
    }

    // Has to stay above the installer: members are constructed in order of declaration and
    // destroyed in reverse, so the loader exists for as long as it is installed.
    RecordingLoader loader;
    ScopedInstall<ObjectLoader> m_InstallLoader{gObjectLoader, &loader};
};

TEST_F(PPtrTest, RuntimeIDsCountDownAndTheClampMovesThemPastTheManagers)
{
    EXPECT_EQ(-12, Produce<StandInGameObject>()->GetInstanceID());
    EXPECT_EQ(-14, Produce<StandInGameObject>()->GetInstanceID());
    // Moves the counter from -14 down to -10000, and the next ID is two lower, -10002.
    ClampInstanceIDCounter();
    EXPECT_EQ(-10002, Produce<StandInGameObject>()->GetInstanceID());
    ClampInstanceIDCounter();  // already below: unchanged
    EXPECT_EQ(-10004, Produce<StandInGameObject>()->GetInstanceID());

    // The NoLock allocator needs the lock held by its caller. The loop takes IDs until it receives
    // -20000, so the next one is -20002 whether or not the clamp is called in between.
    LockObjectRegistry();
    while (AllocateRuntimeInstanceIDNoLock() > -20000)
    {
    }
    UnlockObjectRegistry();
    ClampInstanceIDCounter();
    EXPECT_EQ(-20002, Produce<StandInGameObject>()->GetInstanceID());
}

TEST_F(PPtrTest, ResolveAsksThePersistentManagerOnlyForUnregisteredPositiveIDs)
{
    StandInGameObject* live = Produce<StandInGameObject>();
    // Gives a negative ID that was valid once but is no longer registered.
    const int destroyedID = Produce<StandInGameObject>()->GetInstanceID();
    DestroySingleObject(FindObjectInRegistry(destroyedID));

    EXPECT_EQ(nullptr, PPtr<Object>::Resolve(0));
    EXPECT_EQ(nullptr, PPtr<Object>::Resolve(destroyedID));
    EXPECT_EQ(live, PPtr<StandInGameObject>(live).operator->());
    // Neither 0, nor the destroyed negative ID, nor the registered object reached the loader.
    EXPECT_TRUE(loader.reads.empty());

    // Positive and not registered, so the loader is asked once; it supplies no object and the
    // result is null.
    EXPECT_EQ(nullptr, PPtr<Object>::Resolve(20002));
    EXPECT_EQ((std::vector<int>{20002}), loader.reads);
}

TEST_F(PPtrTest, AReferenceToAnObjectOfAnotherClassResolvesToNull)
{
    StandInTransform* transform = Produce<StandInTransform>();
    // The ID is that of a registered object, but the class is checked as well: a Transform is a
    // Component and not a GameObject. IsNull therefore reports true although the stored ID is not
    // 0.
    PPtr<StandInGameObject> wrongClass(transform->GetInstanceID());
    PPtr<StandInComponent> baseClass(transform->GetInstanceID());
    EXPECT_EQ(nullptr, static_cast<StandInGameObject*>(wrongClass));
    EXPECT_EQ(transform, static_cast<StandInComponent*>(baseClass));
    EXPECT_TRUE(wrongClass.IsNull());
}

TEST_F(PPtrTest, ImmediatePtrResolvesOnceAndKeepsThePointer)
{
    StandInGameObject* live = Produce<StandInGameObject>();
    ImmediatePtr<StandInGameObject> reference;
    reference.SetInstanceID(live->GetInstanceID());
    EXPECT_FALSE(reference.IsResolved());
    // While unresolved, the word holds the sign-extended ID with bit 0 set as a mark: -12 ends in
    // F4 and is stored as F5. Bit 0 is free for this because the ID is even and a resolved object
    // address is aligned.
    EXPECT_EQ(static_cast<uintptr_t>(static_cast<int64_t>(live->GetInstanceID())) | 1, reference.GetWord());
    EXPECT_EQ(live->GetInstanceID(), reference.GetInstanceID());

    // The first Get replaces the marked ID with the plain address. From then on the ID is read
    // from the object itself, so the reference must not outlive it.
    EXPECT_EQ(live, reference.Get());
    EXPECT_TRUE(reference.IsResolved());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(live), reference.GetWord());
    EXPECT_EQ(live->GetInstanceID(), reference.GetInstanceID());

    ImmediatePtr<StandInGameObject> none;
    // ID 0 is stored as the bare mark, 1, until Get turns it into a null pointer, 0, without
    // asking the loader.
    none.SetInstanceID(0);
    EXPECT_EQ(1u, none.GetWord());
    EXPECT_EQ(0, none.GetInstanceID());
    EXPECT_EQ(nullptr, none.Get());
    EXPECT_EQ(0u, none.GetWord());
    EXPECT_TRUE(loader.reads.empty());
}

TEST_F(PPtrTest, FindObjectsOfClassCountsAndSortsDerivedObjects)
{
    Produce<StandInGameObject>();
    const int transform = Produce<StandInTransform>()->GetInstanceID();
    const int component = Produce<StandInComponent>()->GetInstanceID();
    LockObjectRegistry();
    ProduceObject(kClassIDRigidbody, 40, kMemBaseObject, kCreateObjectDefaultNoLock);
    UnlockObjectRegistry();
    Produce<StandInTexture2D>();

    // Transform, Component and Rigidbody match because derived classes count. With a null vector
    // the matches are only counted.
    EXPECT_EQ(3, FindObjectIDsOfClass(kClassIDComponent, nullptr, true));
    std::vector<int> ids = {99999};  // earlier contents take part in the sort
    EXPECT_EQ(3, FindObjectIDsOfClass(kClassIDComponent, &ids, true));
    // The IDs are -16, -14 and 40, sorted together with the earlier 99999. The return value stays
    // 3 because it counts only what was found.
    EXPECT_EQ((std::vector<int>{component, transform, 40, 99999}), ids);

    std::vector<Object*> objects;
    EXPECT_EQ(5, FindObjectsOfClass(kClassIDObject, &objects, true));
    EXPECT_TRUE(std::is_sorted(objects.begin(), objects.end(), [](Object* a, Object* b) {
        return a->GetInstanceID() < b->GetInstanceID();
    }));
    // An ID that names no class matches nothing and returns 0.
    EXPECT_EQ(0, FindObjectIDsOfClass(-1, &ids, true));
    EXPECT_EQ(0, FindObjectIDsOfClass(500, nullptr, false));
}

TEST_F(PPtrTest, RemoveLoadedInstanceIDsClearsOnlyRegisteredOnes)
{
    const int live = Produce<StandInGameObject>()->GetInstanceID();
    int ids[] = {live, 0, 30000, -1, -2};
    // Works in place: an ID that is registered is overwritten with 0, the others keep their value
    // and position.
    RemoveLoadedInstanceIDs(ids, 5);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(30000, ids[2]);
    EXPECT_EQ(-1, ids[3]);  // the map's reserved keys are never found
    EXPECT_EQ(-2, ids[4]);
}

TEST_F(PPtrTest, ReferencesWrittenInMemoryReadBackToTheSameObject)
{
    StandInGameObject* gameObject = Produce<StandInGameObject>();
    ImmediatePtr<StandInGameObject> field(gameObject);

    // With false the reference stays in memory: fileID carries the instance ID itself, pathID is 0
    // and the loader is not involved.
    SerializedPPtr written = InstanceIDToSerializedPPtr(field.GetInstanceID(), false);
    unsigned char bytes[8];
    std::memcpy(bytes, &written, sizeof(bytes));
    EXPECT_EQ(gameObject->GetInstanceID(), written.fileID);
    EXPECT_EQ(0, written.pathID);

    SerializedPPtr read;
    std::memcpy(&read, bytes, sizeof(read));
    ImmediatePtr<StandInGameObject> copy;
    copy.SetInstanceID(SerializedPPtrToInstanceID(read, false));
    EXPECT_FALSE(copy.IsResolved());  // reading never resolves
    EXPECT_EQ(gameObject, copy.Get());
}

TEST_F(PPtrTest, ReferencesInSerializedFilesGoThroughThePersistentManager)
{
    // With true the loader translates the ID into a file and path, here 10006 to {0, 5003}, and
    // back again. A pair it cannot map, such as {3, 7}, reads as ID 0, the null reference.
    SerializedPPtr written = InstanceIDToSerializedPPtr(10006, true);
    EXPECT_EQ(0, written.fileID);
    EXPECT_EQ(5003, written.pathID);
    EXPECT_EQ(10006, SerializedPPtrToInstanceID(written, true));
    EXPECT_EQ(0, SerializedPPtrToInstanceID(SerializedPPtr{3, 7}, true));

    EXPECT_STREQ("PPtr<GameObject>", PPtr<StandInGameObject>::GetTypeString());
    EXPECT_STREQ("PPtr<Component>", ImmediatePtr<StandInComponent>::GetTypeString());
    // Compares pointers, not text: repeated calls for one type must return the same string.
    EXPECT_EQ(PPtr<StandInGameObject>::GetTypeString(), PPtr<StandInGameObject>::GetTypeString());
}

TEST_F(PPtrTest, OtherThreadsLookUpUnderTheLockAndLoadThreadSafe)
{
    StandInGameObject* live = Produce<StandInGameObject>();
    const int liveID = live->GetInstanceID();
    Object* found = nullptr;
    // Starts non-null, so a null result proves that the worker stored it.
    Object* missing = live;
    std::thread worker([&] {
        found = GetObjectThreadSafe(liveID);
        missing = GetObjectThreadSafe(50000);
    });
    // The results may be read only after the join, which also makes the worker's writes visible
    // here.
    worker.join();

    EXPECT_EQ(live, found);
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ((std::vector<int>{50000}), loader.threadSafeReads);
    EXPECT_TRUE(loader.reads.empty());
    EXPECT_TRUE(IsObjectAvailable(liveID));
    EXPECT_FALSE(IsObjectAvailable(50000));
}
}
