#include "Runtime/Physics/PhysicsBindings.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <gtest/gtest.h>

namespace physicsbindingstest
{
class ObjectWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(ObjectWrapper)
};
DORVAN_DEFINE_CLASS(ObjectWrapper, "Test", "ObjectWrapper", "Test.Physics", dorvan::Object) {}

namespace
{
class PhysicsBindingsTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        PhysicsWorldTest::SetUp();
    }
    // A managed object standing for the engine object, found through its instance ID.
    ScriptingObjectPtr WrapperOf(Object& object)
    {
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
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(PhysicsBindingsTest, AttachedRigidbodyIsNullForAStaticCollider)
{
    GameObject& wall = Make("wall", {"BoxCollider"});
    EXPECT_EQ(Collider_Get_Custom_PropAttachedRigidbody(WrapperOf(Get<BoxCollider>(wall))), nullptr);

    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"});
    ScriptingObjectPtr bodyWrapper = WrapperOf(Get<Rigidbody>(box));
    ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(bodyWrapper), Get<Rigidbody>(box));
    EXPECT_EQ(Collider_Get_Custom_PropAttachedRigidbody(WrapperOf(Get<BoxCollider>(box))), bodyWrapper);
    Get<BoxCollider>(box).SetEnabled(false);
    EXPECT_EQ(Collider_Get_Custom_PropAttachedRigidbody(WrapperOf(Get<BoxCollider>(box))), nullptr)
        << "no shape, no body";
}

TEST_F(PhysicsBindingsTest, RaycastFillsTheManagedHitRecord)
{
    GameObject& wall = Make("wall", {"BoxCollider"}, Vector3f(5, 0, 0));
    ScriptingObjectPtr wallWrapper = WrapperOf(Get<BoxCollider>(wall));
    ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(wallWrapper), Get<BoxCollider>(wall));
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
        Vector3f direction;
        float distance;
        int32_t mask;
    } misses[] = {{{1e-6f, 0, 0}, 100.0f, -1}, {{1, 0, 0}, 4.0f, -1}, {{1, 0, 0}, 100.0f, 2}};
    for (const auto& m : misses)
    {
        Vector3f towards = m.direction;
        hit.collider = wallWrapper;
        EXPECT_FALSE(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &towards, &hit, m.distance, m.mask));
        EXPECT_EQ(hit.collider, nullptr);
    }
}

TEST_F(PhysicsBindingsTest, CallOnAMissingOrWrongObjectRaisesNullReference)
{
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"});
    Vector3f center;
    EXPECT_THROW(BoxCollider_CUSTOM_INTERNAL_get_center(WrapperOf(Get<Rigidbody>(box)), &center), dorvan::ManagedThrow);
    EXPECT_THROW(Rigidbody_Set_Custom_PropUseGravity(WrapperOf(Get<BoxCollider>(box)), true), dorvan::ManagedThrow);
    EXPECT_THROW(Collider_Get_Custom_PropEnabled(nullptr), dorvan::ManagedThrow);
    ScriptingObjectPtr self = WrapperOf(Get<BoxCollider>(box));
    DestroyGameObjectHierarchy(box);
    EXPECT_THROW(Collider_Set_Custom_PropIsTrigger(self, true), dorvan::ManagedThrow);
}

TEST_F(PhysicsBindingsTest, InstalledModuleReplacesTheStandInsOfItsCalls)
{
    const char* kName = "VornaEngine.Collider::get_attachedRigidbody";
    const void* call = reinterpret_cast<const void*>(&Collider_Get_Custom_PropAttachedRigidbody);
    RegisterEngineInternalCalls();
    ASSERT_NE(dorvan_codegen_resolve_internal_call(kName), call);
    InstallPhysicsModule();
    EXPECT_EQ(dorvan_codegen_resolve_internal_call(kName), call);
    RegisterEngineInternalCalls();
    EXPECT_EQ(dorvan_codegen_resolve_internal_call(kName), call);
}
}
}
