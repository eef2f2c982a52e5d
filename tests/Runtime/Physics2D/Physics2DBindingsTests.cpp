#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

namespace physics2dbindingstest
{
// The managed side of an engine object in these tests. The instance ID set on it is what a call on
// the object can be resolved by.
class Wrapper2D : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(Wrapper2D)
};
DORVAN_DEFINE_CLASS(Wrapper2D, "Test", "Wrapper2D", "Test.Physics2DBindings", dorvan::Object) {}

// The managed hit record and collider as the engine API declares them; this program has no engine API
// assembly, so the stand-ins live where the class lookup finds them without one.
struct Hit2DRecord
{
    DORVAN_CLASS(Hit2DRecord)
public:
    float m_Centroid[2];
    float m_Point[2];
    float m_Normal[2];
    float m_Distance;
    float m_Fraction;
    dorvan::Object* m_Collider;
};
DORVAN_DEFINE_VALUE_TYPE(Hit2DRecord, "VornaEngine", "RaycastHit2D", dorvan::kCoreLibraryName)
{
    // The pairs are left unregistered but still take their place in the struct, so
    // sizeof(Hit2DRecord) remains the full element size used for the arrays below.
    c.Field("m_Distance", &Hit2DRecord::m_Distance);
    c.Field("m_Fraction", &Hit2DRecord::m_Fraction);
    c.Field("m_Collider", &Hit2DRecord::m_Collider);
}
class Collider2DRecord : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(Collider2DRecord)
};
DORVAN_DEFINE_CLASS(Collider2DRecord, "VornaEngine", "Collider2D", dorvan::kCoreLibraryName, dorvan::Object) {}

namespace
{
class Physics2DBindingsTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        // The runtime comes first, since the class set-up at the end of this method and the
        // managed objects the tests create depend on it.
        dorvan_start_runtime("DORVAN Root Domain");
        Physics2DTest::SetUp();
        Hit2DRecord::StaticClass();
        Collider2DRecord::StaticClass();
    }
    // A managed object found through its instance ID (no cached object).
    ScriptingObjectPtr ById(Object& object)
    {
        Wrapper2D* wrapper = dorvan::New<Wrapper2D>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    // A managed object connected to the engine object (the one queries hand out).
    ScriptingObjectPtr Connected(Object& object)
    {
        Wrapper2D* wrapper = dorvan::New<Wrapper2D>();
        wrapper->m_InstanceID = object.GetInstanceID();
        // The connection is what makes a query return this very wrapper, so the tests can compare
        // pointers instead of reading IDs.
        ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(static_cast<ScriptingObjectPtr>(wrapper)), object);
        return wrapper;
    }
};

TEST_F(Physics2DBindingsTest, QueriesHandManagedCollidersToScripts)
{
    settings->SetRaycastsStartInColliders(false);
    // Unit boxes centred at 3.5 and 6.5 span x 3 to 4 and 6 to 7, so a ray from the origin along
    // +x enters the near one at 3. The third coordinate is only depth.
    GameObject& near = Make("near", {"BoxCollider2D"}, Vector3f(3.5f, 0, -1));
    GameObject& far = Make("far", {"BoxCollider2D"}, Vector3f(6.5f, 0, 1));
    ScriptingObjectPtr nearWrapper = Connected(Get<BoxCollider2D>(near));
    ScriptingObjectPtr farWrapper = Connected(Get<BoxCollider2D>(far));

    Vector2f origin(0, 0), direction(1, 0);
    RaycastHit2D hit;
    // A marker that no expected result equals, so a record left unwritten shows up.
    hit.fraction = 42.0f;
    EXPECT_EQ(Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &direction, INFINITY, -1, -INFINITY, INFINITY,
                                                              &hit),
              1);
    EXPECT_EQ(hit.managedCollider, nearWrapper);
    // With an infinite distance the fraction is the distance itself: 3 units to the near box's
    // left side.
    EXPECT_NEAR(hit.fraction, 3.0f, 1e-3f);
    // No hit: the record stays as passed.
    Vector2f up(0, 1);
    // Set again because the hit above replaced the marker with 3.
    hit.fraction = 42.0f;
    EXPECT_EQ(Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &up, 10, -1, -INFINITY, INFINITY, &hit), 0);
    EXPECT_EQ(hit.fraction, 42.0f);

    ScriptingArrayPtr all = Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(&origin, &direction, 10, -1, -INFINITY, INFINITY);
    ASSERT_EQ(ScriptingArrayLength(all), 2u);
    // The elements lie one after another, so the address of element 0 serves as a plain array of
    // records, provided the element size matches the struct.
    auto* records = static_cast<Hit2DRecord*>(ScriptingArrayElementAddress(all, 0, sizeof(Hit2DRecord)));
    EXPECT_EQ(records[0].m_Collider, nearWrapper);
    EXPECT_EQ(records[1].m_Collider, farWrapper);
    EXPECT_EQ(ScriptingArrayLength(
                  Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(&origin, &up, 10, -1, -INFINITY, INFINITY)),
              0u);

    // Same x and y as the near box but at z -2 instead of -1. The lower z comes first, so this box
    // is the single answer and the near one is element 1 of the list.
    ScriptingObjectPtr coverWrapper = Connected(Get<BoxCollider2D>(Make("cover", {"BoxCollider2D"}, Vector3f(3.5f, 0, -2))));
    Vector2f point(3.5f, 0);
    ScriptingObjectPtr top = Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(&point, -1, -INFINITY, INFINITY);
    EXPECT_EQ(top, coverWrapper);
    ScriptingArrayPtr under = Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll(&point, -1, -INFINITY, INFINITY);
    ASSERT_EQ(ScriptingArrayLength(under), 2u);
    EXPECT_EQ(ScriptingArrayGetObjectElement(under, 1), nearWrapper);
    Vector2f nowhere(100, 100);
    EXPECT_EQ(Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(&nowhere, -1, -INFINITY, INFINITY), nullptr);
}

TEST_F(Physics2DBindingsTest, RayIntersectionWritesIntoTheCallersArrayUpToItsLength)
{
    // Three boxes around the z axis at depths 1, 2 and 3, one more than the array below can hold.
    // They are connected so that the records have a managed collider to refer to.
    for (float z : {1.0f, 2.0f, 3.0f})
        Connected(Get<BoxCollider2D>(Make("plane", {"BoxCollider2D"}, Vector3f(0, 0, z))));
    ManagedRay2DQuery ray{Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    ScriptingArrayPtr two = ScriptingArrayNew(Hit2DRecord::StaticClass(), sizeof(Hit2DRecord), 2);
    EXPECT_EQ(Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc(&ray, two, INFINITY, -1), 2);
    auto* records = static_cast<Hit2DRecord*>(ScriptingArrayElementAddress(two, 0, sizeof(Hit2DRecord)));
    // The ray has unit length and no end, so the fractions equal the depths 1 and 2. The box at 3
    // is dropped for lack of room.
    EXPECT_NEAR(records[0].m_Fraction, 1.0f, 1e-5f);
    EXPECT_NEAR(records[1].m_Fraction, 2.0f, 1e-5f);
    EXPECT_NE(records[1].m_Collider, nullptr);
    // A null array raises in the managed way instead of counting as one of length zero.
    EXPECT_THROW(Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc(&ray, nullptr, INFINITY, -1),
                 dorvan::ManagedThrow);
}

TEST_F(Physics2DBindingsTest, ObjectCallsResolveTheirTargetOrRaiseNullReference)
{
    GameObject& box = Make("box", {"Rigidbody2D", "BoxCollider2D"});
    auto& collider = Get<BoxCollider2D>(box);
    ScriptingObjectPtr self = ById(collider);
    Vector2f size(2, 3), center(1, 1);
    // Written through a wrapper that knows only the ID and read back from the engine object, which
    // shows that the ID led to the right collider.
    BoxCollider2D_CUSTOM_INTERNAL_set_size(self, &size);
    BoxCollider2D_CUSTOM_INTERNAL_set_center(self, &center);
    EXPECT_EQ(static_cast<const Vector2f&>(collider.GetSize()), size);
    EXPECT_EQ(static_cast<const Vector2f&>(collider.GetCenter()), center);
    Collider2D_Set_Custom_PropIsTrigger(self, true);
    EXPECT_TRUE(collider.GetIsTrigger());
    // Connected before the getter runs, so that the getter returns this wrapper and the pointers
    // can be compared.
    ScriptingObjectPtr body = Connected(Get<Rigidbody2D>(box));
    EXPECT_EQ(Collider2D_Get_Custom_PropAttachedRigidbody(self), body);

    GameObject& wall = Make("wall", {"CircleCollider2D"});
    // A collider without a rigid body is a normal case: the answer is null and nothing is raised.
    EXPECT_EQ(Collider2D_Get_Custom_PropAttachedRigidbody(ById(Get<CircleCollider2D>(wall))), nullptr);
    // A circle is no box; a rigid body is no collider; null and destroyed targets raise.
    EXPECT_THROW(BoxCollider2D_CUSTOM_INTERNAL_set_size(ById(Get<CircleCollider2D>(wall)), &size), dorvan::ManagedThrow);
    EXPECT_THROW(Collider2D_Set_Custom_PropIsTrigger(ById(Get<Rigidbody2D>(box)), true), dorvan::ManagedThrow);
    // The same for managed objects connected to their engine objects.
    EXPECT_THROW(BoxCollider2D_CUSTOM_INTERNAL_set_center(Connected(Get<CircleCollider2D>(wall)), &center),
                 dorvan::ManagedThrow);
    EXPECT_THROW(Collider2D_Get_Custom_PropAttachedRigidbody(body), dorvan::ManagedThrow);
    // The default radius is still there after the refused box calls, so they changed nothing on
    // the circle.
    EXPECT_EQ(Get<CircleCollider2D>(wall).GetRadius(), 0.5f);
    EXPECT_THROW(Collider2D_Get_Custom_PropAttachedRigidbody(nullptr), dorvan::ManagedThrow);
    DestroyGameObjectHierarchy(box);
    // The wrapper outlives its collider and keeps the old instance ID, which no longer leads to an
    // object.
    EXPECT_THROW(Collider2D_Set_Custom_PropIsTrigger(self, false), dorvan::ManagedThrow);
}
}  // namespace
}  // namespace physics2dbindingstest
