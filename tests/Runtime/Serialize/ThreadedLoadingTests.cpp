#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "tests/Runtime/Serialize/SerializedFileTestSupport.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<bool> gReleaseThreadedAwake{false};

// Its loading-thread step waits until the test releases it, so its record stays unfinished meanwhile.
class StallingObject : public SerializeStandIn<StallingObject, 43, StandInNamedObject>
{
public:
    explicit StallingObject(MemoryLabel label) : SerializeStandIn(label) {}
    void PostLoadThreaded() override
    {
        while (!gReleaseThreadedAwake.load())
            Thread::Sleep(0.001);
    }
};

// Counts its live instances, so that a test sees which objects were freed.
class CountedObject : public SerializeStandIn<CountedObject, 49, StandInNamedObject>
{
public:
    explicit CountedObject(MemoryLabel label) : SerializeStandIn(label) { ++s_Live; }
    ~CountedObject() override { --s_Live; }
    static int s_Live;
};
int CountedObject::s_Live = 0;

// On the loading thread, its read asks for the object of its own instance ID, as a script field holding a
// reference to its own component does, and keeps what it got.
class SelfReferringObject : public SerializeStandIn<SelfReferringObject, 72, StandInNamedObject>
{
public:
    explicit SelfReferringObject(MemoryLabel label) : SerializeStandIn(label) { ++s_Live; }
    ~SelfReferringObject() override { --s_Live; }
    int32_t m_Layer = 0;
    Object* m_Found = nullptr;
    static int s_Live;
    DECLARE_OBJECT_TRANSFER()
};
int SelfReferringObject::s_Live = 0;

template<class TransferFunction>
void SelfReferringObject::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Layer, "m_Layer");
    if constexpr (TransferFunction::IsReading())
        if ((transfer.GetFlags() & TransferFlags::ThreadedLoading) != 0)
            m_Found = GetPersistentManager()->ReadObjectThreadSafe(GetInstanceID());
}
IMPLEMENT_OBJECT_TRANSFER(SelfReferringObject)

class ThreadedLoadingTest : public SerializedFileTest
{
protected:
    void SetUp() override
    {
        SerializedFileTest::SetUp();
        WriteFieldsFile("level.assets", {1, 2, 5});
        WriteFieldsFile("shared.assets", {1, 2, 3, 4});
    }
    int ID(const char* path, int localID) { return manager->PathAndLocalIDToInstanceID(path, localID); }
    std::vector<int> SharedIDs() { return {ID("shared.assets", 1), ID("shared.assets", 2), ID("shared.assets", 3), ID("shared.assets", 4)}; }
};

// A level file read with a fresh range: contiguous IDs from the remapper's highest, no map entries,
// objects neither registered nor persistent until the awake queue registers and awakes them.
TEST_F(ThreadedLoadingTest, FreshRangeGivesContiguousUnmappedIDs)
{
    manager->GetRemapper().SetHighestInstanceID(10010);
    std::atomic<float> output{-1};
    LoadProgress progress{&output, 1, 0, 0};
    EXPECT_FALSE(manager->LoadFileCompletelyThreaded("level.assets", nullptr, nullptr, -1, true, &progress));
    EXPECT_EQ(progress.total, 3);
    EXPECT_EQ(output.load(), 1);
    EXPECT_EQ(manager->GetRemapper().GetHighestInstanceID(), 10022);
    SerializedReference reference;
    EXPECT_FALSE(manager->GetRemapper().InstanceIDToSerializedReference(10014, reference)) << "the range ended";

    for (int id : {10014, 10016, 10022})
    {
        Object* object = manager->FindThreadLoadedObject(id);
        ASSERT_NE(object, nullptr) << id;
        EXPECT_EQ(FindObjectInRegistry(id), nullptr);
        EXPECT_FALSE(object->IsPersistent());
    }
    EXPECT_EQ(static_cast<FieldsObject*>(manager->FindThreadLoadedObject(10022))->m_Layer, 5);

    ObjectAwakeQueue queue;
    queue.Init(kMemTempAlloc);
    manager->CopyThreadedObjectsToAwakeQueue(queue);
    EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
    queue.RegisterInstanceIDs();
    manager->AwakeQueuedObjects(queue);
    EXPECT_EQ(PostLoadLog(), (std::vector<std::pair<int, int>>{{10014, 3}, {10016, 3}, {10022, 3}}));
    EXPECT_NE(FindObjectInRegistry(10016), nullptr);
}

// IDs already registered or already thread-loaded are skipped with one progress step each; unknown IDs
// too. With a total of 0 every step writes 1.
TEST_F(ThreadedLoadingTest, BatchSkipsWhatIsAlreadyLoaded)
{
    const std::vector<int> ids = SharedIDs();
    ASSERT_NE(LoadObjectByInstanceID(ids[0]), nullptr);
    Object* threadLoaded = manager->ReadObjectThreadSafe(ids[1]);
    ASSERT_NE(threadLoaded, nullptr);
    const int batch[] = {ids[0], ids[1], ids[2], 777776};
    std::atomic<float> output{-1};
    LoadProgress progress{&output, 0.5f, 4, 0};
    manager->LoadObjectsThreaded(batch, 4, &progress);
    EXPECT_EQ(progress.done, 4);
    EXPECT_EQ(output.load(), 0.5f);
    EXPECT_EQ(manager->FindThreadLoadedObject(ids[1]), threadLoaded);
    EXPECT_NE(manager->FindThreadLoadedObject(ids[2]), nullptr);
    EXPECT_FALSE(manager->IsThreadLoadedOrLoading(ids[0]));
    EXPECT_FALSE(manager->IsThreadLoadedOrLoading(777776));

    LoadProgress empty{&output, 1, 0, 0};
    output = -1;
    manager->LoadObjectsThreaded(&ids[3], 1, &empty);
    EXPECT_EQ(output.load(), 1);
}

// A big-endian file's objects are not read: the object read for the loading thread keeps what its
// constructor and reset gave it, as one read on the main thread does.
TEST_F(ThreadedLoadingTest, ABigEndianFilesObjectKeepsItsResetValuesOnTheLoadingThreadsPath)
{
    SerializedFileWriter writer("big.assets");
    writer.SetBigEndian(true);
    ScalarsObject stored(kMemBaseObject);
    stored.m_Count = 3;
    stored.m_Weight = 5.0f;
    writer.AddObject(1, stored);
    writer.AddObject(2, stored);
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("big.assets")));

    Object* threaded = manager->ReadObjectThreadSafe(ID("big.assets", 1));
    ASSERT_NE(threaded, nullptr);
    ASSERT_EQ(threaded->GetClassID(), ScalarsObject::kClassID);
    EXPECT_EQ(static_cast<ScalarsObject*>(threaded)->m_Weight, 1.0f) << "reset, not read";
    EXPECT_EQ(static_cast<ScalarsObject*>(threaded)->m_Count, 0);
    Object* onMain = LoadObjectByInstanceID(ID("big.assets", 2));
    ASSERT_NE(onMain, nullptr);
    EXPECT_EQ(static_cast<ScalarsObject*>(onMain)->m_Weight, 1.0f);
    manager->IntegrateAllThreadedObjects();
}

// On the main thread, a finished thread-loaded object is taken over instead of read again.
TEST_F(ThreadedLoadingTest, MainThreadReadTakesOverTheThreadLoadedObject)
{
    const int id = ID("shared.assets", 2);
    Object* threadLoaded = manager->ReadObjectThreadSafe(id);
    ASSERT_NE(threadLoaded, nullptr);
    EXPECT_EQ(manager->ReadObjectThreadSafe(id), threadLoaded);
    EXPECT_TRUE(manager->IsObjectAvailable(id));
    EXPECT_EQ(LoadObjectByInstanceID(id), threadLoaded);
    EXPECT_EQ(FindObjectInRegistry(id), threadLoaded);
    EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
    EXPECT_EQ(PostLoadLog(), (std::vector<std::pair<int, int>>{{id, 3}}));
}

struct LoaderThreadWork
{
    PersistentManager* manager;
    std::vector<int> ids;
};

void* LoadAndWaitForIntegration(void* userData)
{
    LoaderThreadWork& work = *static_cast<LoaderThreadWork*>(userData);
    work.manager->LoadObjectsThreaded(work.ids.data(), static_cast<int>(work.ids.size()), nullptr);
    work.manager->FinishThreadedIntegration();
    return nullptr;
}

// The loading thread reads a batch and waits; the main thread integrates nothing before it is allowed,
// then objects in load order, each registered and after-loaded with mode 3: with a negative budget
// exactly one per call, with an ample one all of them in the first call that gets to work.
TEST_F(ThreadedLoadingTest, LoaderThreadAndBudgetedIntegration)
{
    for (float budget : {-1.0f, 10.0f})
    {
        SCOPED_TRACE(budget);
        manager->UnloadFile("shared.assets");
        PostLoadLog().clear();
        LoaderThreadWork work{manager, SharedIDs()};
        std::reverse(work.ids.begin(), work.ids.end());
        manager->LoadObjectsThreaded(work.ids.data(), 1, nullptr);
        manager->IntegrateThreadedObjects(10);
        EXPECT_TRUE(manager->HasThreadedObjectsToIntegrate()) << "integration is not allowed yet";

        Thread loader;
        loader.Run(&LoadAndWaitForIntegration, &work);
        std::vector<size_t> steps;
        size_t integrated = 0;
        while (integrated < work.ids.size())
        {
            const size_t before = PostLoadLog().size();
            manager->IntegrateThreadedObjects(budget);
            const size_t step = PostLoadLog().size() - before;
            if (step != 0)
                steps.push_back(step);
            else
                Thread::Sleep(0.001);
            integrated += step;
        }
        loader.WaitForExit(false);
        EXPECT_EQ(steps, budget < 0 ? std::vector<size_t>(work.ids.size(), 1) : std::vector<size_t>{work.ids.size()});

        std::vector<std::pair<int, int>> expected;
        for (int id : work.ids)
        {
            expected.emplace_back(id, 3);
            Object* object = FindObjectInRegistry(id);
            ASSERT_NE(object, nullptr);
            DestroySingleObject(object);
        }
        EXPECT_EQ(PostLoadLog(), expected);
        EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
        EXPECT_EQ(reports.Reports().size(), 0u);
    }
}

void* WaitForIntegration(void* userData)
{
    static_cast<PersistentManager*>(userData)->FinishThreadedIntegration();
    return nullptr;
}

// An unfinished record at the head stops integration with the stalling report and cannot be taken
// over; once finished it is integrated like the others.
TEST_F(ThreadedLoadingTest, UnfinishedHeadStallsIntegration)
{
    StallingObject::AddToClassRegistry();
    InitializeEngineClasses();
    SerializedFileWriter writer("stall.assets");
    writer.AddObjectData(1, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0", 9);
    writer.AddObjectData(2, StallingObject::kClassID, nullptr, 0);
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("stall.assets")));
    gReleaseThreadedAwake = false;
    LoaderThreadWork work{manager, {ID("stall.assets", 1), ID("stall.assets", 2)}};

    Thread loader;
    loader.Run(&LoadAndWaitForIntegration, &work);
    while (!manager->IsThreadLoadedOrLoading(work.ids[1]))
        Thread::Sleep(0.001);
    Thread waiter;
    waiter.Run(&WaitForIntegration, manager);
    while (PostLoadLog().empty())
    {
        manager->IntegrateThreadedObjects(10);
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(PostLoadLog(), (std::vector<std::pair<int, int>>{{work.ids[0], 3}}));
    EXPECT_TRUE(reports.HasReport("Stalling Integration because ThreadAwake for object is not completed"));
    EXPECT_EQ(manager->ActivateThreadLoadedObject(work.ids[1]), nullptr);
    EXPECT_TRUE(reports.HasReport("Internal thread activation error. Activating object that has not been fully thread loaded."));

    gReleaseThreadedAwake = true;
    while (PostLoadLog().size() < 2)
    {
        manager->IntegrateThreadedObjects(10);
        Thread::Sleep(0.001);
    }
    loader.WaitForExit(false);
    waiter.WaitForExit(false);
    EXPECT_EQ(PostLoadLog().back(), std::make_pair(work.ids[1], 3));
}

struct LoaderWork
{
    PersistentManager* manager;
    std::vector<int> ids;
    // Whether objects were still waiting for integration when FinishThreadedIntegration returned.
    bool objectsLeftAtReturn = true;
};

void* LoadWaitAndNoteTheReturn(void* userData)
{
    LoaderWork& work = *static_cast<LoaderWork*>(userData);
    work.manager->LoadObjectsThreaded(work.ids.data(), static_cast<int>(work.ids.size()), nullptr);
    work.manager->FinishThreadedIntegration();
    work.objectsLeftAtReturn = work.manager->HasThreadedObjectsToIntegrate();
    return nullptr;
}

// The main thread sleeps on the integration signal until the objects are ready to integrate; the loading
// thread checks the list between sleeps and goes on only once the main thread has emptied it.
TEST_F(ThreadedLoadingTest, TheMainThreadWakesOnTheSignalAndTheLoaderWaitsForTheEmptyList)
{
    EventCounter signal;
    manager->SetIntegrationSignal(&signal);
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
    {
        manager->UnloadFile("shared.assets");
        PostLoadLog().clear();
        LoaderWork work{manager, SharedIDs()};
        Thread loader;
        loader.Run(&LoadWaitAndNoteTheReturn, &work);
        for (;;)
        {
            const uint64_t seen = signal.GetCount();
            if (manager->HasThreadedObjectsReadyToIntegrate())
                break;
            signal.WaitForChange(seen);
        }
        // The loading thread may hold the lock for a moment: the main thread's try-lock then gives up.
        while (manager->HasThreadedObjectsToIntegrate())
            manager->IntegrateThreadedObjects(10);
        loader.WaitForExit(false);
        EXPECT_FALSE(work.objectsLeftAtReturn) << round;
        ASSERT_EQ(PostLoadLog().size(), work.ids.size());
        for (int id : work.ids)
            DestroySingleObject(FindObjectInRegistry(id));
    }
    manager->SetIntegrationSignal(nullptr);
    EXPECT_EQ(reports.Reports().size(), 0u);
}

TEST_F(ThreadedLoadingTest, IntegrateAllRegistersAndAwakesInInstanceIDOrder)
{
    std::vector<int> ids = SharedIDs();
    std::reverse(ids.begin(), ids.end());
    manager->LoadObjectsThreaded(ids.data(), static_cast<int>(ids.size()), nullptr);
    manager->IntegrateAllThreadedObjects();
    std::sort(ids.begin(), ids.end());
    std::vector<std::pair<int, int>> expected;
    for (int id : ids)
        expected.emplace_back(id, 3);
    EXPECT_EQ(PostLoadLog(), expected);
    EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
}

// Objects read on the loading thread and never integrated belong to no one but the manager: it frees
// them when it goes.
TEST_F(ThreadedLoadingTest, ObjectsNeverIntegratedAreFreedWithTheManager)
{
    CountedObject::AddToClassRegistry();
    InitializeEngineClasses();
    {
        SerializedFileWriter writer("counted.assets");
        for (int32_t pathID : {1, 2, 3})
        {
            CountedObject object(kMemBaseObject);
            writer.AddObject(pathID, object);
        }
        ASSERT_TRUE(writer.WriteToFile(folder.PathTo("counted.assets")));
    }
    ASSERT_EQ(CountedObject::s_Live, 0);
    EXPECT_FALSE(manager->LoadFileCompletelyThreaded("counted.assets", nullptr, nullptr, -1, false, nullptr));
    EXPECT_EQ(CountedObject::s_Live, 3);
    EXPECT_TRUE(manager->HasThreadedObjectsToIntegrate());

    DestroyPersistentManager();
    manager = nullptr;
    EXPECT_EQ(CountedObject::s_Live, 0);
}

// An object whose fields refer back to it gets itself: it is in its record before its fields are read, so
// the read is not started again (which recursed without end).
TEST_F(ThreadedLoadingTest, AnObjectReferringToItselfWhileReadFindsItself)
{
    SelfReferringObject::AddToClassRegistry();
    InitializeEngineClasses();
    {
        SerializedFileWriter writer("self.assets");
        SelfReferringObject object(kMemBaseObject);
        object.m_Layer = 7;
        writer.AddObject(1, object);
        ASSERT_TRUE(writer.WriteToFile(folder.PathTo("self.assets")));
    }
    ASSERT_EQ(SelfReferringObject::s_Live, 0);
    Object* read = manager->ReadObjectThreadSafe(ID("self.assets", 1));
    ASSERT_NE(read, nullptr) << reports.Text();
    EXPECT_EQ(static_cast<SelfReferringObject*>(read)->m_Found, read);
    EXPECT_EQ(static_cast<SelfReferringObject*>(read)->m_Layer, 7);
    EXPECT_EQ(SelfReferringObject::s_Live, 1) << "one object for the one instance ID";
    EXPECT_EQ(manager->FindThreadLoadedObject(ID("self.assets", 1)), read);
}
}
