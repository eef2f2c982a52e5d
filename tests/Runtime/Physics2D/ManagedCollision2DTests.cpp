#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

namespace managedcollision2dtest
{
class Object2DWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(Object2DWrapper)
};
DORVAN_DEFINE_CLASS(Object2DWrapper, "Test", "Object2DWrapper", "Test.Physics2D", dorvan::Object) {}

// The managed 2D collision and its contact points as the engine API declares them; this program has
// no engine API assembly, so the stand-ins live where the class lookup finds them without one.
struct Vector2Record
{
    DORVAN_CLASS(Vector2Record)
public:
    float x, y;
};
DORVAN_DEFINE_VALUE_TYPE(Vector2Record, "Test", "Vector2Record", "Test.Physics2D")
{
    c.Field("x", &Vector2Record::x);
    c.Field("y", &Vector2Record::y);
}
struct Contact2DRecord
{
    DORVAN_CLASS(Contact2DRecord)
public:
    float m_Point[2];
    float m_Normal[2];
    dorvan::Object* m_Collider;
    dorvan::Object* m_OtherCollider;
};
DORVAN_DEFINE_VALUE_TYPE(Contact2DRecord, "VornaEngine", "ContactPoint2D", dorvan::kCoreLibraryName)
{
    c.Field("m_Collider", &Contact2DRecord::m_Collider);
    c.Field("m_OtherCollider", &Contact2DRecord::m_OtherCollider);
}
class Collision2DRecord : public dorvan::Object
{
    DORVAN_CLASS(Collision2DRecord)
public:
    dorvan::Object* m_Rigidbody;
    dorvan::Object* m_Collider;
    dorvan::Array<Contact2DRecord>* m_Contacts;
    Vector2Record m_RelativeVelocity;
};
DORVAN_DEFINE_CLASS(Collision2DRecord, "VornaEngine", "Collision2D", dorvan::kCoreLibraryName, dorvan::Object)
{
    c.Field("m_Rigidbody", &Collision2DRecord::m_Rigidbody);
    c.Field("m_Collider", &Collision2DRecord::m_Collider);
    c.Field("m_Contacts", &Collision2DRecord::m_Contacts);
    c.Field("m_RelativeVelocity", &Collision2DRecord::m_RelativeVelocity);
}

namespace
{
class ManagedCollision2DTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        Physics2DTest::SetUp();
    }
    ScriptingObjectPtr Wrap(Object& object)
    {
        Object2DWrapper* wrapper = dorvan::New<Object2DWrapper>();
        wrapper->m_InstanceID = object.GetInstanceID();
        ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(static_cast<ScriptingObjectPtr>(wrapper)), object);
        return wrapper;
    }
};

// Each side's Collision2D names the other party, with the normal turned towards the receiver and the
// receiver's velocity against the other's.
TEST_F(ManagedCollision2DTest, EachSideGetsTheOtherPartyItsNormalAndItsRelativeVelocity)
{
    GameObject& floor = Floor();
    GameObject& box = Make("box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0.5f, 0));
    auto& floorCollider = Get<BoxCollider2D>(floor);
    auto& boxCollider = Get<BoxCollider2D>(box);
    auto& body = Get<Rigidbody2D>(box);
    ScriptingObjectPtr floorWrapper = Wrap(floorCollider);
    ScriptingObjectPtr boxWrapper = Wrap(boxCollider);
    ScriptingObjectPtr bodyWrapper = Wrap(body);

    ContactPair2D record;
    record.rigidbodyB = &body;
    record.colliderA = &floorCollider;
    record.colliderB = &boxCollider;
    record.pointCount = 2;
    record.normal[1] = 1.0f;
    record.points[0][0] = -0.5f;
    record.points[1][0] = 0.5f;
    record.relativeVelocity[1] = -2.0f;

    Collision2DRecord::StaticClass();
    Contact2DRecord::StaticClass();
    // Delivered to the box (side B): the other party is the floor.
    record.flipped = false;
    auto* boxSide = static_cast<Collision2DRecord*>(manager->CreateScriptingCollision2D(record));
    ASSERT_NE(boxSide, nullptr);
    EXPECT_EQ(boxSide->m_Rigidbody, nullptr);
    EXPECT_EQ(boxSide->m_Collider, floorWrapper);
    EXPECT_FLOAT_EQ(boxSide->m_RelativeVelocity.y, -2.0f);
    ASSERT_NE(boxSide->m_Contacts, nullptr);
    ASSERT_EQ(boxSide->m_Contacts->Length(), 2u);
    EXPECT_EQ((*boxSide->m_Contacts)[0].m_Collider, floorWrapper);
    EXPECT_EQ((*boxSide->m_Contacts)[0].m_OtherCollider, boxWrapper);
    EXPECT_FLOAT_EQ((*boxSide->m_Contacts)[1].m_Point[0], 0.5f);
    EXPECT_FLOAT_EQ((*boxSide->m_Contacts)[1].m_Normal[1], 1.0f);

    // Delivered to the floor (side A): the box and its body, the normal and velocity reversed.
    record.flipped = true;
    auto* floorSide = static_cast<Collision2DRecord*>(manager->CreateScriptingCollision2D(record));
    ASSERT_NE(floorSide, nullptr);
    EXPECT_EQ(floorSide->m_Rigidbody, bodyWrapper);
    EXPECT_EQ(floorSide->m_Collider, boxWrapper);
    EXPECT_FLOAT_EQ(floorSide->m_RelativeVelocity.y, 2.0f);
    EXPECT_EQ((*floorSide->m_Contacts)[0].m_Collider, boxWrapper);
    EXPECT_FLOAT_EQ((*floorSide->m_Contacts)[0].m_Normal[1], -1.0f);

    // The engine's message parameter reaches the installed module.
    EXPECT_EQ(GetIPhysics2D(), manager);
}
} // namespace
} // namespace managedcollision2dtest
