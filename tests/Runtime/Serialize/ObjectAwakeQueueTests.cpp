#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics2D/Physics2DClassList.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Terrain/TerrainClassList.h"
#include "Runtime/UI/UIClassList.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include <map>

namespace
{
std::map<int, int> gExecutionOrders;  // by instance ID; scripts not listed have no script

// A script missing from the map gets 0, the same as one listed with order 0, so the two are then
// told apart only by instance ID.
int ExecutionOrderFromMap(Object& script)
{
    auto found = gExecutionOrders.find(script.GetInstanceID());
    return found != gExecutionOrders.end() ? found->second : 0;
}

class ObjectAwakeQueueTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterStandInClasses();
        queue.Init(kMemTempAlloc);
        // The map is global and outlives the fixture, so orders left by an earlier test have to be
        // removed here.
        gExecutionOrders.clear();
    }
    void TearDown() override
    {
        // The queue is emptied before the base class tears down the object model its entries refer
        // to.
        queue.ClearAll();
        ObjectModelTest::TearDown();
    }

    // Creates an object, queues it and returns its instance ID, not a pointer, so a test can still
    // name the object after destroying it.
    template<class T>
    int Queue()
    {
        T* object = Produce<T>();
        queue.Add(*object);
        return object->GetInstanceID();
    }

    std::vector<int> AwokenIDs() const
    {
        std::vector<int> ids;
        for (const auto& call : PostLoadLog())
            ids.push_back(call.first);
        return ids;
    }

    ObjectAwakeQueue queue;
    // The map function stays installed for as long as the fixture lives. A test can install
    // another one over it for a narrower scope.
    ScopedInstall<ScriptExecutionOrderFunction> m_InstallOrder{gScriptExecutionOrder, ExecutionOrderFromMap};
};

TEST_F(ObjectAwakeQueueTest, ClassesGoToTheirBuckets)
{
    struct Case
    {
        int classID;
        int bucket;
    };
    const Case cases[] = {
        {kClassIDAnimator, 5}, {kClassIDScriptBehaviour, 7}, {kClassIDTerrainData, 6}, {kClassIDRigidbody2D, 2},
        {kClassIDRigidbody, 2}, {kClassIDGameObject, 4},    {kClassIDCanvas, 3},      {4, 4},  // Transform
        {5, 0},  // TimeManager
        {kClassIDLevelGameManager, 0}, {28, 1},  // Texture2D
        {kClassIDObject, 1},           {7, 1},   {-1, 1},   {5000, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bucket, ObjectAwakeQueue::BucketForClass(c.classID)) << c.classID;
}

TEST_F(ObjectAwakeQueueTest, AwakeAllRunsTheBucketsInClassOrder)
{
    // The objects are queued in an order unlike that of their buckets, so insertion order alone
    // cannot give the expected result. The game object and the transform share bucket 4 and keep
    // the order in which they were added.
    const int script = Queue<StandInScriptBehaviour>();
    const int texture = Queue<StandInTexture2D>();
    const int animator = Queue<StandInAnimator>();
    const int gameObject = Queue<StandInGameObject>();
    const int transform = Queue<StandInTransform>();
    const int canvas = Queue<StandInCanvas>();
    const int rigidbody = Queue<StandInRigidbody>();
    const int terrain = Queue<StandInTerrainData>();
    const int manager = Queue<StandInTimeManager>();

    queue.AwakeAll(kInstantiateOrReplaceAwake);

    EXPECT_EQ((std::vector<int>{manager, texture, rigidbody, canvas, gameObject, transform, animator, terrain, script}),
              AwokenIDs());
    for (const auto& call : PostLoadLog())
        EXPECT_EQ(kInstantiateOrReplaceAwake, call.second);
}

TEST_F(ObjectAwakeQueueTest, ScriptsAwakeByExecutionOrderThenDescendingInstanceID)
{
    const int first = Queue<StandInScriptBehaviour>();
    const int early = Queue<StandInScriptBehaviour>();
    const int withoutScript = Queue<StandInScriptBehaviour>();
    const int last = Queue<StandInScriptBehaviour>();
    const int late = Queue<StandInScriptBehaviour>();
    // withoutScript is left out on purpose and sorts as 0. Order -100 puts early in front and
    // order 5 puts late at the end, whatever their instance IDs are.
    gExecutionOrders = {{first, 0}, {early, -100}, {last, 0}, {late, 5}};

    queue.AwakeAll(kDidLoadThreaded);
    // first (-12) > withoutScript (-16) > last (-18) among the scripts of order 0.
    EXPECT_EQ((std::vector<int>{early, first, withoutScript, last, late}), AwokenIDs());

    PostLoadLog().clear();
    // No scripting layer: every order is 0.
    ScopedInstall<ScriptExecutionOrderFunction> noScripting(gScriptExecutionOrder, nullptr);
    // Waking leaves the entries in the queue, so the same five objects wake again. With equal
    // orders only the descending instance ID counts, and as the IDs fall with each new object,
    // that is the order of creation.
    queue.AwakeAll(kDidLoadThreaded);
    EXPECT_EQ((std::vector<int>{first, early, withoutScript, last, late}), AwokenIDs());
}

TEST_F(ObjectAwakeQueueTest, InsertionOrderUnlessSortedByInstanceID)
{
    // The objects are produced in a mode that takes no lock itself, so the registry lock is held
    // around the whole loop.
    LockObjectRegistry();
    std::vector<int> ids = {30, 10, 20};
    for (int id : ids)
        queue.Add(*ProduceObject(kClassIDGameObject, id, kMemBaseObject, kCreateObjectDefaultNoLock));
    UnlockObjectRegistry();

    queue.AwakeAll(kDefaultAwakeFromLoad);
    EXPECT_EQ(ids, AwokenIDs());

    PostLoadLog().clear();
    // Sorting here is ascending, unlike the descending tie-break among scripts.
    queue.AwakeAllSortedByInstanceID(kDefaultAwakeFromLoad);
    EXPECT_EQ((std::vector<int>{10, 20, 30}), AwokenIDs());
}

TEST_F(ObjectAwakeQueueTest, ObjectsDestroyedBeforeTheirTurnAreSkipped)
{
    const int kept = Queue<StandInGameObject>();
    const int destroyed = Queue<StandInTransform>();
    // The object goes away while its entry is still queued, so waking has to cope with an ID that
    // no longer leads to an object.
    DestroySingleObject(FindObjectInRegistry(destroyed));

    queue.AwakeAll(kDefaultAwakeFromLoad);
    EXPECT_EQ((std::vector<int>{kept}), AwokenIDs());
}

TEST_F(ObjectAwakeQueueTest, ManagersAwokenEarlyAreClearedFromTheQueue)
{
    const int manager = Queue<StandInTimeManager>();
    const int gameObject = Queue<StandInGameObject>();

    queue.AwakeBucket(0, kDidLoadThreaded);
    // Waking a bucket does not empty it. Without this call AwakeAll would wake the manager a
    // second time.
    queue.ClearBucket(0);
    EXPECT_EQ(0u, queue.GetBucketSize(0));
    queue.AwakeAll(kDidLoadThreaded);
    EXPECT_EQ((std::vector<int>{manager, gameObject}), AwokenIDs());

    ConsoleCapture console;
    // Valid buckets are 0 to 7. An index just outside either end is reported, one line for each
    // call, and has no other effect on the test.
    queue.AwakeBucket(8, kDidLoadThreaded);
    queue.ClearBucket(-1);
    EXPECT_EQ(2, console.LinesContaining("There is no awake-queue bucket"));
}

TEST_F(ObjectAwakeQueueTest, RegisterInstanceIDsEntersObjectsMadeOnALoadingThread)
{
    queue.Init(kMemSerialization);
    // The reserve is smaller than the 100 objects added, so the queue also has to grow beyond it.
    queue.Reserve(64);
    std::vector<int> ids;
    for (int i = 0; i < 100; ++i)
    {
        int id = 10002 + 2 * i;
        // Even steps make game objects for bucket 4 and odd steps class 28 for bucket 1, which
        // gives 50 of each.
        int classID = i % 2 == 0 ? kClassIDGameObject : 28;
        queue.Add(*ProduceObject(classID, id, kMemBaseObject, kCreateObjectFromNonMainThread));
        ids.push_back(id);
    }
    EXPECT_EQ(50u, queue.GetBucketSize(4));
    EXPECT_EQ(50u, queue.GetBucketSize(1));
    // Objects made in this mode are queued but cannot be found by ID until RegisterInstanceIDs
    // enters them.
    EXPECT_EQ(nullptr, FindObjectInRegistry(10002));

    queue.RegisterInstanceIDs();
    for (int id : ids)
        ASSERT_NE(nullptr, FindObjectInRegistry(id)) << id;
    // The first entry of bucket 1 comes from i = 1, hence 10002 + 2 = 10004. Registration leaves
    // the entries and their order in place.
    EXPECT_EQ(10004, queue.GetBucketEntries(1)[0].instanceID);
    EXPECT_EQ(28, queue.GetBucketEntries(1)[0].classID);
}
}
