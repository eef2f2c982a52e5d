// The managed 2D hit record over the real 2D physics: its transform is the hit body's, whichever object
// of the body the collider sits on, else the collider's own.

#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/Transform.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

namespace physics2dscriptapi
{
namespace VE = VornaEngine;

namespace
{
// Builds small hierarchies of engine objects and checks which managed transform a 2D hit reports
// for them. MakeObject supplies the objects, and the test fills in the hit's collider by hand, so
// no ray is cast and no frame runs.
class Physics2DScriptApiTest : public UISceneTest<ScriptingSceneTest>
{
protected:
    void RegisterFixtureClasses() override { RegisterPhysics2DClasses(); }

    // The Transform goes on before the parent link, which needs one on both objects; listed
    // components follow in order, and activation comes last, once the object is complete. A null
    // parent leaves it a root.
    GameObject& MakeObject(GameObject* parent, std::initializer_list<int> classIDs)
    {
        GameObject* gameObject = Produce<GameObject>();
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        for (int classID : classIDs)
            AddComponentWithScriptClass(*gameObject, classID);
        gameObject->Activate();
        return *gameObject;
    }
};

TEST_F(Physics2DScriptApiTest, AHitsTransformIsItsBodysEvenForAColliderOnAChild)
{
    GameObject& body = MakeObject(nullptr, {Rigidbody2D::kClassID});
    // Only the parent carries a Rigidbody2D, so an answer taken from the collider's own object
    // would be the child's transform and fail.
    GameObject& child = MakeObject(&body, {BoxCollider2D::kClassID});
    GameObject& loose = MakeObject(nullptr, {BoxCollider2D::kClassID});

    VE::RaycastHit2D hit;
    hit.m_Collider = ManagedOf<VE::Collider2D>(child.FindComponentOfExactClass(BoxCollider2D::kClassID));
    EXPECT_EQ(hit.GetTransform(), ManagedOf<VE::Transform>(body.GetTransform()));

    // The same record is used again with only its collider changed, so a transform remembered from
    // the first call would show here.
    hit.m_Collider = ManagedOf<VE::Collider2D>(loose.FindComponentOfExactClass(BoxCollider2D::kClassID));
    EXPECT_EQ(hit.GetTransform(), ManagedOf<VE::Transform>(loose.GetTransform()));

    // Without a collider the result is null, not an exception.
    hit.m_Collider = nullptr;
    EXPECT_EQ(hit.GetTransform(), nullptr);
}
}  // namespace
}  // namespace physics2dscriptapi
