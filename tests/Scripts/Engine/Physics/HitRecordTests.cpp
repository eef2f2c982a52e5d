#include "Scripts/Engine/Physics/PhysicsObjects.h"

#include "Runtime/Scripting/EngineInternalCalls.h"

#include <gtest/gtest.h>

namespace
{
using VornaEngine::Collider;
using VornaEngine::Collider2D;
using VornaEngine::RaycastHit;
using VornaEngine::RaycastHit2D;

// The physics module is not part of this program: the body lookups and the 2D query stand in for it
// (the managed side keeps the first function it resolves for a name).
VornaEngine::Rigidbody* g_Body = nullptr;
VornaEngine::Rigidbody2D* g_Body2D = nullptr;
int g_RigidbodyCalls = 0;

VornaEngine::Rigidbody* AttachedRigidbody(Collider*)
{
    ++g_RigidbodyCalls;
    return g_Body;
}

VornaEngine::Rigidbody2D* AttachedRigidbody2D(Collider2D*)
{
    ++g_RigidbodyCalls;
    return g_Body2D;
}

// Three colliders lie on every ray; as many hits as the array holds are written. The engine's query
// refuses a null array with a null-reference exception, which the managed side never lets it see.
int32_t RayIntersection(VornaEngine::Ray*, dorvan::Array<RaycastHit2D>* results, float, int32_t)
{
    if (results == nullptr)
    {
        ADD_FAILURE() << "a null results array reached the engine's query";
        return -1;
    }
    return std::min(static_cast<int32_t>(results->Length()), 3);
}

template<class T>
T* LiveObject()
{
    T* object = dorvan::New<T>();
    object->m_InstanceID = 42;
    object->m_CachedPtr = object;  // any non-null pointer: the engine object exists
    return object;
}

class HitRecordTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const InternalCallBinding doubles[] = {
            {"VornaEngine.Collider::get_attachedRigidbody", reinterpret_cast<const void*>(&AttachedRigidbody)},
            {"VornaEngine.Collider2D::get_attachedRigidbody", reinterpret_cast<const void*>(&AttachedRigidbody2D)},
            {"VornaEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc",
             reinterpret_cast<const void*>(&RayIntersection)},
        };
        RegisterInternalCalls(doubles);
    }
    void SetUp() override
    {
        g_Body = LiveObject<VornaEngine::Rigidbody>();
        g_Body2D = LiveObject<VornaEngine::Rigidbody2D>();
        g_RigidbodyCalls = 0;
    }
};

TEST_F(HitRecordTest, TheBodyOfAHitIsAskedOnlyOfALiveCollider)
{
    RaycastHit hit;
    EXPECT_EQ(hit.GetRigidbody(), nullptr);
    hit.m_Collider = LiveObject<Collider>();
    EXPECT_EQ(hit.GetCollider(), hit.m_Collider);
    EXPECT_EQ(hit.GetRigidbody(), g_Body);
    hit.m_Collider->m_CachedPtr = nullptr;  // the collider was destroyed after the query
    EXPECT_EQ(hit.GetRigidbody(), nullptr);
    EXPECT_EQ(hit.GetCollider(), hit.m_Collider) << "the reference stays as stored";

    RaycastHit2D hit2D;
    EXPECT_EQ(hit2D.GetRigidbody(), nullptr);
    hit2D.m_Collider = LiveObject<Collider2D>();
    EXPECT_EQ(hit2D.GetRigidbody(), g_Body2D);
    EXPECT_EQ(g_RigidbodyCalls, 2);
}

TEST_F(HitRecordTest, TheRayIntersectionWritesNoMoreHitsThanTheArrayHolds)
{
    const VornaEngine::Ray ray(VornaEngine::Vector3(0, 0, 0), VornaEngine::Vector3(1, 0, 0));
    EXPECT_EQ(VornaEngine::Physics2D::GetRayIntersectionNonAlloc(ray, dorvan::NewArrayOf<RaycastHit2D>(1), 10.0f, -1), 1);
    EXPECT_EQ(VornaEngine::Physics2D::GetRayIntersectionNonAlloc(ray, nullptr, 10.0f, -1), 0);
}
}  // namespace
