/*
 * Checks the calls through which managed code reaches the physics objects. Managed objects are
 * stood in for by wrappers that carry an instance ID, which is how a binding finds its engine
 * object; for the way back, a test connects the wrapper to the engine object so that results can
 * be compared by pointer. The record types repeat the layout of the managed structures that ray
 * casts and collisions fill. The tests call the bindings directly, except for one that checks
 * their registration by name and one that has the module build managed collisions from a hand-made
 * record.
 */
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsContacts.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace physicsbindingstest
{
// Adds nothing of its own: the instance ID it inherits is all a binding needs to find the engine
// object.
class ObjectWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(ObjectWrapper)
};
DORVAN_DEFINE_CLASS(ObjectWrapper, "Test", "ObjectWrapper", "Test.Physics", dorvan::Object) {}

// The managed hit record as the engine API declares it; this program has no engine API assembly, so the
// stand-in lives where the class lookup finds it without one.
struct HitRecord
{
    DORVAN_CLASS(HitRecord)
public:
    // The order and sizes of these fields are the layout the native side writes: 12 + 12 + 4 + 4 +
    // 8 bytes and, on a 64-bit platform, an 8-byte reference make 48, the stride the ray cast test
    // uses to step through the array.
    float m_Point[3];
    float m_Normal[3];
    uint32_t m_FaceID;
    float m_Distance;
    float m_UV[2];
    dorvan::Object* m_Collider;
};
DORVAN_DEFINE_VALUE_TYPE(HitRecord, "VornaEngine", "RaycastHit", dorvan::kCoreLibraryName)
{
    // Only the plain number fields and the reference are registered; the float arrays take up
    // their space in the struct without an entry.
    c.Field("m_FaceID", &HitRecord::m_FaceID);
    c.Field("m_Distance", &HitRecord::m_Distance);
    c.Field("m_Collider", &HitRecord::m_Collider);
}

// The managed collision and its contact points as the engine API declares them (stand-ins as above).
struct Vector3Record
{
    DORVAN_CLASS(Vector3Record)
public:
    float x, y, z;
};
DORVAN_DEFINE_VALUE_TYPE(Vector3Record, "Test", "Vector3Record", "Test.Physics")
{
    c.Field("x", &Vector3Record::x);
    c.Field("y", &Vector3Record::y);
    c.Field("z", &Vector3Record::z);
}
struct ContactRecord
{
    DORVAN_CLASS(ContactRecord)
public:
    // Six floats come before the two references, so the references start at byte 24.
    float m_Point[3];
    float m_Normal[3];
    dorvan::Object* m_ThisCollider;
    dorvan::Object* m_OtherCollider;
};
DORVAN_DEFINE_VALUE_TYPE(ContactRecord, "VornaEngine", "ContactPoint", dorvan::kCoreLibraryName)
{
    c.Field("m_ThisCollider", &ContactRecord::m_ThisCollider);
    c.Field("m_OtherCollider", &ContactRecord::m_OtherCollider);
}
class CollisionRecord : public dorvan::Object
{
    DORVAN_CLASS(CollisionRecord)
public:
    // A value type of its own instead of a float array, which lets the velocity be registered as a
    // field below.
    Vector3Record m_RelativeVelocity;
    dorvan::Object* m_Rigidbody;
    dorvan::Object* m_Collider;
    dorvan::Array<ContactRecord>* m_Contacts;
};
DORVAN_DEFINE_CLASS(CollisionRecord, "VornaEngine", "Collision", dorvan::kCoreLibraryName, dorvan::Object)
{
    c.Field("m_RelativeVelocity", &CollisionRecord::m_RelativeVelocity);
    c.Field("m_Rigidbody", &CollisionRecord::m_Rigidbody);
    c.Field("m_Collider", &CollisionRecord::m_Collider);
    c.Field("m_Contacts", &CollisionRecord::m_Contacts);
}

namespace
{
class PhysicsBindingsTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        // The managed runtime is started before the world is set up, and so before any test
        // allocates a wrapper.
        dorvan_start_runtime("DORVAN Root Domain");
        PhysicsWorldTest::SetUp();
    }
    // A managed object standing for the engine object, found through its instance ID.
    ScriptingObjectPtr WrapperOf(Object& object)
    {
        // Each call makes a new object, so two wrappers of one engine object are different
        // pointers. Passing either to a binding works, but a test that compares a returned object
        // must keep the one it connected.
        ObjectWrapper* wrapper = dorvan::New<ObjectWrapper>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
};

TEST_F(PhysicsBindingsTest, CallsReachTheObjectsBehindTheManagedOnes)
{
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"});
    auto& body = Get<Rigidbody>(box);
    auto& collider = Get<BoxCollider>(box);
    ScriptingObjectPtr self = WrapperOf(collider);

    Rigidbody_Set_Custom_PropUseGravity(WrapperOf(body), false);
    Rigidbody_Set_Custom_PropIsKinematic(WrapperOf(body), true);
    EXPECT_FALSE(body.GetUseGravity());
    EXPECT_TRUE(body.GetIsKinematic());

    Vector3f center(1, 2, 3), size(2, 4, 6), read;
    // The center goes in and out through the bindings, while the size is set through one and read
    // on the engine object, so a setter and getter that were wrong in the same way would still be
    // noticed.
    BoxCollider_CUSTOM_INTERNAL_set_center(self, &center);
    BoxCollider_CUSTOM_INTERNAL_set_size(self, &size);
    BoxCollider_CUSTOM_INTERNAL_get_center(self, &read);
    EXPECT_EQ(read, center);
    EXPECT_EQ(collider.GetSize(), size);

    Collider_Set_Custom_PropIsTrigger(self, true);
    EXPECT_TRUE(collider.GetIsTrigger());
    EXPECT_TRUE(Collider_Get_Custom_PropEnabled(self));
    Collider_Set_Custom_PropEnabled(self, false);
    EXPECT_FALSE(Collider_Get_Custom_PropEnabled(self));
    // Disabling the collider takes its shape away as well as changing the flag.
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(PhysicsBindingsTest, AttachedRigidbodyIsNullForAStaticCollider)
{
    GameObject& wall = Make("wall", {"BoxCollider"});
    EXPECT_EQ(Collider_Get_Custom_PropAttachedRigidbody(WrapperOf(Get<BoxCollider>(wall))), nullptr);

    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"});
    ScriptingObjectPtr bodyWrapper = WrapperOf(Get<Rigidbody>(box));
    // Without this connection the engine would not know this wrapper as the body's managed object,
    // and the pointer comparison below could not hold.
    ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(bodyWrapper), Get<Rigidbody>(box));
    EXPECT_EQ(Collider_Get_Custom_PropAttachedRigidbody(WrapperOf(Get<BoxCollider>(box))), bodyWrapper);
    Get<BoxCollider>(box).SetEnabled(false);
    EXPECT_EQ(Collider_Get_Custom_PropAttachedRigidbody(WrapperOf(Get<BoxCollider>(box))), nullptr)
        << "no shape, no body";
}

TEST_F(PhysicsBindingsTest, RaycastFillsTheManagedHitRecord)
{
    // The default box is 1 wide, so with its center at x = 5 the face towards the origin lies at x
    // = 4.5.
    GameObject& wall = Make("wall", {"BoxCollider"}, Vector3f(5, 0, 0));
    ScriptingObjectPtr wallWrapper = WrapperOf(Get<BoxCollider>(wall));
    ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(wallWrapper), Get<BoxCollider>(wall));
    // The direction has length 2 on purpose: the expected distance is still 4.5, so it is measured
    // in world units and not in multiples of the vector.
    Vector3f origin(0, 0, 0), direction(2, 0, 0);
    ManagedRaycastHit hit;
    ASSERT_TRUE(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 100.0f, -1));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.collider, wallWrapper);

    // A tiny direction, a short ray or a masked layer miss; the collider field is cleared first.
    const struct
    {
        // Each entry breaks one condition only. The first direction is too short to use, a range
        // of 4 ends before the wall at 4.5, and mask 2 selects a layer the wall is not on.
        Vector3f direction;
        float distance;
        int32_t mask;
    } misses[] = {{{1e-6f, 0, 0}, 100.0f, -1}, {{1, 0, 0}, 4.0f, -1}, {{1, 0, 0}, 100.0f, 2}};
    for (const auto& m : misses)
    {
        // The binding takes a pointer to a vector that is not const, so it gets a copy of the
        // table entry.
        Vector3f towards = m.direction;
        // Filled in before every miss, so a null afterwards must have been written by the call.
        hit.collider = wallWrapper;
        EXPECT_FALSE(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &towards, &hit, m.distance, m.mask));
        EXPECT_EQ(hit.collider, nullptr);
    }
}

// Every hit in the order the world reports them, each with the collider's managed object; a tiny
// direction gives an empty array.
TEST_F(PhysicsBindingsTest, RaycastAllCopiesEveryHitIntoAManagedArray)
{
    // Both shapes reach 0.5 from their centers towards the origin, which puts the hits at 3 - 0.5
    // = 2.5 and 8 - 0.5 = 7.5.
    GameObject& near = Make("near", {"BoxCollider"}, Vector3f(3, 0, 0));
    GameObject& far = Make("far", {"SphereCollider"}, Vector3f(8, 0, 0));
    ScriptingObjectPtr nearWrapper = WrapperOf(Get<BoxCollider>(near));
    ScriptingObjectPtr farWrapper = WrapperOf(Get<SphereCollider>(far));
    ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(nearWrapper), Get<BoxCollider>(near));
    ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(farWrapper), Get<SphereCollider>(far));
    Vector3f origin(0, 0, 0), direction(1, 0, 0);
    HitRecord::StaticClass();  // defined on first use
    ScriptingArrayPtr hits = Physics_CUSTOM_INTERNAL_CALL_RaycastAll(&origin, &direction, 100.0f, -1);
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(ScriptingArrayLength(hits), 2u);
    std::vector<std::pair<float, ScriptingObjectPtr>> found;
    for (size_t i = 0; i < 2; ++i)
    {
        // 48 is the size of one element and must agree with the hit record's layout; with another
        // stride the second hit would be read from the wrong place.
        const auto* hit = static_cast<const ManagedRaycastHit*>(ScriptingArrayElementAddress(hits, i, 48));
        found.emplace_back(hit->distance, hit->collider);
    }
    // The hits may arrive in either order, so they are sorted by distance before each is compared
    // with its collider.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_NEAR(found[0].first, 2.5f, 1e-4f);
    EXPECT_EQ(found[0].second, nearWrapper);
    EXPECT_NEAR(found[1].first, 7.5f, 1e-4f);
    EXPECT_EQ(found[1].second, farWrapper);

    Vector3f tiny(0, 1e-6f, 0);
    ScriptingArrayPtr none = Physics_CUSTOM_INTERNAL_CALL_RaycastAll(&origin, &tiny, 100.0f, -1);
    // Callers get an array of length zero and not null, so they can loop over the result without a
    // check.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptingArrayLength(none), 0u);
}

TEST_F(PhysicsBindingsTest, CallOnAMissingOrWrongObjectRaisesNullReference)
{
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"});
    Vector3f center;
    // The wrapper is valid and its object exists, but it is a Rigidbody: the binding must check
    // the type and not only that the ID leads somewhere.
    EXPECT_THROW(BoxCollider_CUSTOM_INTERNAL_get_center(WrapperOf(Get<Rigidbody>(box)), &center), dorvan::ManagedThrow);
    EXPECT_THROW(Rigidbody_Set_Custom_PropUseGravity(WrapperOf(Get<BoxCollider>(box)), true), dorvan::ManagedThrow);
    EXPECT_THROW(Collider_Get_Custom_PropEnabled(nullptr), dorvan::ManagedThrow);
    ScriptingObjectPtr self = WrapperOf(Get<BoxCollider>(box));
    // The wrapper outlives the engine object and still carries its ID, which now leads to nothing.
    // The call must raise the managed exception instead of touching destroyed memory.
    DestroyGameObjectHierarchy(box);
    EXPECT_THROW(Collider_Set_Custom_PropIsTrigger(self, true), dorvan::ManagedThrow);
}

TEST_F(PhysicsBindingsTest, InstalledModuleReplacesTheStandInsOfItsCalls)
{
    const char* kName = "VornaEngine.Collider::get_attachedRigidbody";
    const void* call = reinterpret_cast<const void*>(&Collider_Get_Custom_PropAttachedRigidbody);
    RegisterEngineInternalCalls();
    // The engine's own registration must have put something else under this name. If the module's
    // function were already there, the steps below would prove nothing.
    ASSERT_NE(dorvan_codegen_resolve_internal_call(kName), call);
    PhysicsModule::Register();
    // Entered in the module table, the module's calls are registered by its managed-call hook.
    EXPECT_NE(dorvan_codegen_resolve_internal_call(kName), call);
    // This is the step that makes the switch; entering the module in the table, just above, does
    // not change what the name resolves to.
    RegisterModuleManagedCalls();
    EXPECT_EQ(dorvan_codegen_resolve_internal_call(kName), call);
    RegisterEngineInternalCalls();
    EXPECT_EQ(dorvan_codegen_resolve_internal_call(kName), call);
}
}
}

namespace physicsbindingstest
{
namespace
{
// Each side's managed collision names the other party, the relative velocity as that side sees it and the
// contact points with this side's collider first and the normal turned towards it.
TEST_F(PhysicsBindingsTest, ManagedCollisionDescribesTheOtherPartyForEachSide)
{
    // Two unit boxes one apart in height touch at y = 0.5, the contact point used below. The
    // record is filled in by hand, so no simulation step is needed.
    GameObject& ground = Make("ground", {"BoxCollider"});
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 1, 0));
    Collider& groundCollider = Get<BoxCollider>(ground);
    Collider& boxCollider = Get<BoxCollider>(box);
    Rigidbody& body = Get<Rigidbody>(box);
    std::vector<ScriptingObjectPtr> wrappers;
    // The order matters for the checks below: wrappers[0] is the ground's collider, wrappers[1]
    // the box's collider and wrappers[2] the box's body.
    for (Object* object : std::initializer_list<Object*>{&groundCollider, &boxCollider, &body})
    {
        wrappers.push_back(WrapperOf(*object));
        ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(wrappers.back()), *object);
    }

    Collision record;
    // Index 0 is the box and index 1 the ground. Only the box has a Rigidbody, so no body is
    // entered for the ground.
    record.bodies[0] = &body;
    record.colliders[0] = &boxCollider;
    record.colliders[1] = &groundCollider;
    record.relativeVelocity = Vector3f(0, -2, 0);
    record.points.push_back(CollisionPoint{{&boxCollider, &groundCollider}, Vector3f(0, 0.5f, 0), Vector3f(0, 1, 0)});

    // Defined on first use.
    CollisionRecord::StaticClass();
    ContactRecord::StaticClass();
    PhysicsModule module;
    // The same record serves both parties, and side selects whose view is built.
    record.side = 0;
    auto* boxSide = static_cast<CollisionRecord*>(module.CreateScriptingCollision(record));
    ASSERT_NE(boxSide, nullptr);
    // The box is told about the ground, which has a collider but no body, so the body reference is
    // null.
    EXPECT_EQ(boxSide->m_Rigidbody, nullptr);
    EXPECT_EQ(boxSide->m_Collider, wrappers[0]);
    // Side 0 sees the recorded velocity negated: -2 becomes 2.
    EXPECT_FLOAT_EQ(boxSide->m_RelativeVelocity.y, 2.0f);
    ASSERT_NE(boxSide->m_Contacts, nullptr);
    ASSERT_EQ(boxSide->m_Contacts->Length(), 1u);
    // Inside a contact point the view is the other way round from the collision itself: this
    // collider is the box's own and the other one is the ground's.
    EXPECT_EQ((*boxSide->m_Contacts)[0].m_ThisCollider, wrappers[1]);
    EXPECT_EQ((*boxSide->m_Contacts)[0].m_OtherCollider, wrappers[0]);
    EXPECT_FLOAT_EQ((*boxSide->m_Contacts)[0].m_Point[1], 0.5f);
    EXPECT_FLOAT_EQ((*boxSide->m_Contacts)[0].m_Normal[1], 1.0f);

    record.side = 1;
    auto* groundSide = static_cast<CollisionRecord*>(module.CreateScriptingCollision(record));
    ASSERT_NE(groundSide, nullptr);
    // The ground is told about the box, so here the body is set.
    EXPECT_EQ(groundSide->m_Rigidbody, wrappers[2]);
    EXPECT_EQ(groundSide->m_Collider, wrappers[1]);
    // Side 1 gets the velocity as recorded, while its normal is the one that is turned round, from
    // 1 to -1. For side 0 it was the opposite: the velocity was negated and the normal kept.
    EXPECT_FLOAT_EQ(groundSide->m_RelativeVelocity.y, -2.0f);
    EXPECT_EQ((*groundSide->m_Contacts)[0].m_ThisCollider, wrappers[0]);
    EXPECT_FLOAT_EQ((*groundSide->m_Contacts)[0].m_Normal[1], -1.0f);
}
} // namespace
} // namespace physicsbindingstest
