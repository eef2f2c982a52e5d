/*
 * Checks how a PhysicMaterial and its counterpart in the physics kit stay in step. Setters change
 * the engine object, and PostLoad then creates the kit material or updates the existing one,
 * clamping bounciness and normalizing the second friction direction on the way. The scene finds
 * kit materials by index, and index 0 mirrors whichever material the manager has as its default.
 * The later tests replace the scene or stop the kit underneath a living material, after which its
 * kit pointer must be valid in the new scene or null.
 */
#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
class PhysicMaterialTest : public PhysicsTest
{
protected:
    // Returns a material that already has its kit material; one that is only produced has index -1
    // and none.
    PhysicMaterial& Applied()
    {
        PhysicMaterial& material = *Produce<PhysicMaterial>();
        material.PostLoad(0);
        return material;
    }
};

TEST_F(PhysicMaterialTest, NewMaterialHasTheDefaultsAndGetsAKitMaterialWhenApplied)
{
    PhysicMaterial& material = *Produce<PhysicMaterial>();
    EXPECT_EQ(material.GetMaterialIndex(), -1);
    material.PostLoad(0);
    // A new material must land after indices 0 to 2. Index 0 is the scene's default material, and
    // the rebuild test below reads another one at index 2.
    ASSERT_GE(material.GetMaterialIndex(), 3);
    const physics::MaterialDesc& desc = material.GetKitMaterial()->GetDesc();
    EXPECT_FLOAT_EQ(desc.dynamicFriction, 0.4f);
    EXPECT_FLOAT_EQ(desc.staticFriction, 0.4f);
    EXPECT_FLOAT_EQ(desc.restitution, 0.0f);
    EXPECT_EQ(desc.frictionCombineMode, physics::kCombineAverage);
    EXPECT_EQ(desc.flags & PhysicMaterial::kAnisotropicFlag, 0u);
    EXPECT_EQ(GetPhysicsScene()->GetMaterialFromIndex(material.GetMaterialIndex()), material.GetKitMaterial());

    // Applying again updates the same kit material.
    const int32_t index = material.GetMaterialIndex();
    // The setters are followed by PostLoad, which brings the new values to the kit. The unchanged
    // index shows that no second kit material was made.
    material.SetDynamicFriction(0.9f);
    material.SetFrictionCombine(physics::kCombineMax);
    material.PostLoad(0);
    EXPECT_EQ(material.GetMaterialIndex(), index);
    EXPECT_FLOAT_EQ(material.GetKitMaterial()->GetDesc().dynamicFriction, 0.9f);
    EXPECT_EQ(material.GetKitMaterial()->GetDesc().frictionCombineMode, physics::kCombineMax);

    // Destroying it gives the index back to the scene.
    DestroySingleObject(&material);
    // Uses the index saved earlier, because the material itself is gone by now.
    EXPECT_EQ(GetPhysicsScene()->GetMaterialFromIndex(static_cast<uint16_t>(index)), nullptr);
}

TEST_F(PhysicMaterialTest, BouncinessIsClampedOnTheWayToTheKitOnly)
{
    struct Case
    {
        float stored, applied;
    };
    PhysicMaterial& material = Applied();
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}})
    {
        material.SetBounciness(c.stored);
        material.PostLoad(0);
        EXPECT_FLOAT_EQ(material.GetKitMaterial()->GetDesc().restitution, c.applied) << c.stored;
        // The clamp must not leak into the saved value: 1.5 reaches the kit as 1.0 but is written
        // and read back as 1.5.
        EXPECT_FLOAT_EQ(RoundTrip(material).GetBounciness(), c.stored);
    }
}

TEST_F(PhysicMaterialTest, ASecondFrictionDirectionSwitchesAnisotropyOnWhenLongEnough)
{
    struct Case
    {
        Vector3f direction;
        bool anisotropic;
        physics::Vec3 applied;
    };
    // The first direction is about 0.07 long, too short to count. (3, 4, 0) has length 5 and is
    // applied as (0.6, 0.8, 0). The zero vector comes last, on the same material, so it also
    // proves that an earlier direction and its flag are cleared again.
    const Case cases[] = {
        {Vector3f(0, 0.05f, 0.05f), false, {0, 0, 0}},
        {Vector3f(0, 0, 2), true, {0, 0, 1}},
        {Vector3f(3, 4, 0), true, {0.6f, 0.8f, 0}},
        {Vector3f(0, 0, 0), false, {0, 0, 0}},
    };
    PhysicMaterial& material = Applied();
    for (const Case& c : cases)
    {
        material.SetFrictionDirection2(c.direction);
        material.PostLoad(0);
        const physics::MaterialDesc& desc = material.GetKitMaterial()->GetDesc();
        EXPECT_EQ((desc.flags & PhysicMaterial::kAnisotropicFlag) != 0, c.anisotropic) << c.direction.z;
        EXPECT_FLOAT_EQ(desc.directionOfAnisotropy.x, c.applied.x);
        EXPECT_FLOAT_EQ(desc.directionOfAnisotropy.y, c.applied.y);
        EXPECT_FLOAT_EQ(desc.directionOfAnisotropy.z, c.applied.z);
    }
}

TEST_F(PhysicMaterialTest, TheOldBouncinessNameIsRegistered)
{
    // The former spelling stays tied to the field that is now called bounciness.
    const std::vector<const char*> former = GetFormerFieldNames("PhysicMaterial", "bounciness");
    ASSERT_EQ(former.size(), 1u);
    EXPECT_STREQ(former[0], "bouncyness");
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialMirrorsTheManagersMaterialAndItsChanges)
{
    // The reference to index 0 is held through the whole test, so the manager has to update this
    // material in place.
    physics::Material& fallback = *GetPhysicsScene()->GetMaterialFromIndex(0);
    PhysicMaterial& material = Applied();
    material.SetBounciness(0.5f);
    material.SetFrictionDirection2(Vector3f(0, 0, 2));
    material.PostLoad(0);
    // Applying a material does not touch the default as long as the manager has not been given it.
    EXPECT_FLOAT_EQ(fallback.GetDesc().restitution, 0.0f);
    manager->SetDefaultMaterial(&material);
    EXPECT_FLOAT_EQ(fallback.GetDesc().restitution, 0.5f);
    EXPECT_FLOAT_EQ(fallback.GetDesc().dynamicFriction, 0.4f);
    EXPECT_NE(fallback.GetDesc().flags & PhysicMaterial::kAnisotropicFlag, 0u);
    material.SetBounciness(0.8f);
    // The manager is not called again here: applying the material it holds is enough to refresh
    // index 0.
    material.PostLoad(0);
    EXPECT_FLOAT_EQ(fallback.GetDesc().restitution, 0.8f);
    // Without a material the scene's own defaults return, with a friction of 0.6 rather than the
    // 0.4 of a new PhysicMaterial.
    manager->SetDefaultMaterial(nullptr);
    EXPECT_FLOAT_EQ(fallback.GetDesc().dynamicFriction, 0.6f);
    EXPECT_FLOAT_EQ(fallback.GetDesc().restitution, 0.0f);
}
}

namespace
{
class PhysicsSceneRebuildTest : public PhysicMaterialTest
{
};

TEST_F(PhysicsSceneRebuildTest, AnEmptyMainSceneIsReplacedAndMaterialsMoveOver)
{
    PhysicMaterial& bouncy = Applied();
    bouncy.SetBounciness(0.7f);
    bouncy.PostLoad(0);
    // Never applied, so the rebuild must not give it a kit material either.
    PhysicMaterial& unapplied = *Produce<PhysicMaterial>();
    manager->SetDefaultMaterial(&bouncy);
    physics::Scene* inactive = GetInactivePhysicsScene();

    physics::ActorDesc desc;
    // One actor with one shape is enough to make the scene count as occupied, so the first rebuild
    // must leave it alone.
    desc.shapes.resize(1);
    physics::Actor* actor = GetPhysicsScene()->CreateActor(desc);
    physics::Scene* before = GetPhysicsScene();
    manager->RebuildEmptyScene();
    EXPECT_EQ(GetPhysicsScene(), before);
    // Releasing the actor empties the scene, and the second rebuild goes through. The old scene
    // pointer is not used after that.
    before->ReleaseActor(*actor);

    manager->RebuildEmptyScene();
    physics::Scene& after = *GetPhysicsScene();
    EXPECT_EQ(GetInactivePhysicsScene(), inactive);
    // Two scenes are left, the new main one and the untouched inactive one, so the replaced scene
    // was released and did not pile up.
    EXPECT_EQ(GetPhysicsSDK()->GetSceneCount(), 2u);
    ASSERT_NE(bouncy.GetKitMaterial(), nullptr);
    // The index is read again after the rebuild, so the test only asks that index and pointer
    // agree in the new scene, not that the index stayed the same.
    EXPECT_EQ(after.GetMaterialFromIndex(static_cast<uint16_t>(bouncy.GetMaterialIndex())), bouncy.GetKitMaterial());
    EXPECT_FLOAT_EQ(bouncy.GetKitMaterial()->GetDesc().restitution, 0.7f);
    // The default at index 0 must carry over as well, still mirroring the bouncy material.
    EXPECT_FLOAT_EQ(after.GetMaterialFromIndex(0)->GetDesc().restitution, 0.7f);
    EXPECT_EQ(after.GetMaterialFromIndex(2)->GetDesc().flags, 16u);
    EXPECT_EQ(unapplied.GetKitMaterial(), nullptr);
}
}

namespace
{
TEST_F(PhysicMaterialTest, AMaterialThatOutlivesTheKitLetsGoOfItsKitMaterial)
{
    PhysicMaterial& material = Applied();
    StopPhysics();
    // The kit material died with the kit, so the material must drop its pointer. A stale one would
    // make the next PostLoad update freed memory instead of creating a new kit material.
    EXPECT_EQ(material.GetKitMaterial(), nullptr);
    StartPhysics();
    material.PostLoad(0);
    ASSERT_NE(material.GetKitMaterial(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->GetMaterialFromIndex(static_cast<uint16_t>(material.GetMaterialIndex())),
              material.GetKitMaterial());
}
}
