#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace terraincollidertest
{
class TerrainObjectWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(TerrainObjectWrapper)
};
DORVAN_DEFINE_CLASS(TerrainObjectWrapper, "Test", "TerrainObjectWrapper", "Test.Terrain", dorvan::Object) {}

namespace
{
class TerrainColliderTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        PhysicsWorldTest::SetUp();
    }
    ScriptingObjectPtr WrapperOf(Object& object)
    {
        TerrainObjectWrapper* wrapper = dorvan::New<TerrainObjectWrapper>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    void RegisterLaterSubsystemClasses() override
    {
        PhysicsWorldTest::RegisterLaterSubsystemClasses();
        RegisterTerrainClasses();
    }

    // The terrain data goes first, while its users' components are all alive (the base destroys objects
    // one by one, leaving game objects with components already gone).
    void TearDown() override
    {
        std::vector<Object*> data;
        FindObjectsOfClass(TerrainData::kClassID, &data, false);
        for (Object* object : data)
            DestroySingleObject(object);
        PhysicsWorldTest::TearDown();
    }

    // 33 x 33 samples, 2 x 3 metres a cell, up to 60 metres high: a slope along x with a bump along z.
    TerrainData& Data()
    {
        TerrainData* data = Produce<TerrainData>();
        data->SetName("Meadow");
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(1, Vector3f(2, 60, 3));
        for (int x = 0; x < 33; ++x)
            for (int z = 0; z < 33; ++z)
                map.SetStoredHeight(x, z, int16_t(x * 300 + (z % 5) * 200));
        return *data;
    }
    GameObject& Terrain(TerrainData& data, const Vector3f& position, bool trees)
    {
        GameObject& terrain = Make("terrain", {}, position);
        std::string error;
        auto* collider = static_cast<TerrainCollider*>(AddComponent(terrain, TerrainCollider::kClassID, error));
        EXPECT_NE(collider, nullptr) << error;
        collider->SetCreateTreeColliders(trees);
        collider->SetTerrainData(data.GetInstanceID());
        data.AddUser(&terrain);
        return terrain;
    }
    // A tree prefab far from the terrain, with a capsule collider of the given size.
    GameObject& CapsulePrefab(const char* name, float radius, float height, const Vector3f& center)
    {
        GameObject& prefab = Make(name, {"CapsuleCollider"}, Vector3f(500, 500, 500));
        auto& capsule = Get<CapsuleCollider>(prefab);
        capsule.SetRadius(radius);
        capsule.SetHeight(height);
        capsule.SetCenter(center);
        return prefab;
    }
};

// A ball dropped on the terrain comes to rest on the interpolated height under it, the terrain placed by
// its game object's position; the shape's scales follow the heightmap.
TEST_F(TerrainColliderTest, ABallRestsOnTheSampledHeight)
{
    TerrainData& data = Data();
    const Vector3f origin(10, 5, 20);
    GameObject& terrain = Terrain(data, origin, false);
    auto& collider = Get<TerrainCollider>(terrain);
    physics::Shape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr) << reports.Text();
    EXPECT_EQ(shape->GetType(), physics::kShapeHeightField);
    const Vector3f size = data.GetHeightmap().GetSize();
    EXPECT_FLOAT_EQ(collider.GetInverseSize().x, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(collider.GetInverseSize().z, 1.0f / 96.0f);
    EXPECT_EQ(data.GetHeightmap().GetColliders(), std::vector<int>{collider.GetInstanceID()});

    collider.SetTerrainData(data.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), shape) << "the same terrain data keeps the shape";

    for (const auto& [u, v] : {std::pair{0.3f, 0.6f}, {0.71f, 0.2f}})
    {
        GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"},
                                Vector3f(origin.x + u * size.x, 80, origin.z + v * size.z));
        Steps(250);
        const float expected = origin.y + data.GetHeightmap().GetInterpolatedHeight(u, v) + 0.5f;
        // The ball rolls down the slope a little: compare with the height under where it lies now.
        const Vector3f at = ball.GetTransform()->GetPosition();
        const float under = origin.y + data.GetHeightmap().GetInterpolatedHeight((at.x - origin.x) / size.x,
                                                                                  (at.z - origin.z) / size.z);
        EXPECT_GT(at.y, under) << u << "," << v;
        EXPECT_LT(at.y, under + 0.75f) << u << "," << v << " expected near " << expected;
        DestroyGameObjectHierarchy(ball);
    }
}

// Tree capsules: radius |w| r, height |h| H less the diameter (at least 0.00001), standing at the tree's
// place plus the scaled centre; none without capsule prefabs or with tree colliders off; the terrain
// data's destruction releases every shape.
TEST_F(TerrainColliderTest, TreesGetUprightCapsulesOfTheirScaledSizes)
{
    TerrainData& data = Data();
    GameObject& prefab = CapsulePrefab("pine", 0.5f, 4.0f, Vector3f(0.25f, 2, 0));
    GameObject& bush = Make("bush", {}, Vector3f(600, 600, 600));
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.m_Prototypes.resize(2);
    trees.m_Prototypes[0].prefab = &prefab;
    trees.m_Prototypes[1].prefab = &bush;
    struct Case
    {
        float w, h;
        int prototype;
    };
    const Case cases[] = {{2, 1, 0}, {-2, 1, 0}, {1, 0.1f, 0}, {1, 1, 1}};
    for (const Case& c : cases)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.5f, 0.25f, 0.75f);
        tree.widthScale = c.w;
        tree.heightScale = c.h;
        tree.index = c.prototype;
        trees.m_Instances.push_back(tree);
    }
    const Vector3f origin(10, 5, 20);
    GameObject& terrain = Terrain(data, origin, true);
    auto& collider = Get<TerrainCollider>(terrain);
    const auto& shapes = collider.GetTreeShapes();
    ASSERT_EQ(shapes.size(), 3u) << "the bush has no capsule";
    const Vector3f size = data.GetHeightmap().GetSize();
    const float expectedRadius[] = {1.0f, 1.0f, 0.5f};
    const float expectedHeight[] = {2.0f, 2.0f, 0.00001f};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(shapes[i]->GetType(), physics::kShapeCapsule);
        EXPECT_FLOAT_EQ(shapes[i]->GetRadius(), expectedRadius[i]);
        EXPECT_FLOAT_EQ(shapes[i]->GetHeight(), expectedHeight[i]);
        const physics::Pose pose = shapes[i]->GetGlobalPose();
        EXPECT_NEAR(pose.position.x, origin.x + size.x * 0.5f + 0.25f * cases[i].w, 1e-3f);
        EXPECT_NEAR(pose.position.y, origin.y + size.y * 0.25f + 2.0f * cases[i].h, 1e-3f);
        EXPECT_NEAR(pose.position.z, origin.z + size.z * 0.75f, 1e-3f);
        EXPECT_EQ(shapes[i]->userData, &collider);
    }

    collider.SetCreateTreeColliders(false);
    collider.Create(nullptr);
    EXPECT_TRUE(collider.GetTreeShapes().empty());
    EXPECT_NE(collider.GetShape(), nullptr);

    DestroySingleObject(&data);
    EXPECT_EQ(collider.GetShape(), nullptr) << "the destroyed data's shape is released";
    collider.Create(nullptr);
    EXPECT_EQ(collider.GetShape(), nullptr) << "no data, no shape, no report";
    EXPECT_TRUE(reports.Reports().empty());
}

// A ball that lands on a tree is reported to the terrain's components like one landing on the height
// field: the tree actors take the group that the terrain game object's callback mask asks for.
TEST_F(TerrainColliderTest, TreesReportTheirContactsToTheTerrain)
{
    TerrainData& data = Data();
    GameObject& prefab = CapsulePrefab("pole", 1.0f, 40.0f, Vector3f(0, 20, 0));
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.m_Prototypes.resize(1);
    trees.m_Prototypes[0].prefab = &prefab;
    const Vector3f size = data.GetHeightmap().GetSize();
    TreeInstance tree;
    tree.position = Vector3f(0.5f, data.GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f) / size.y, 0.5f);
    tree.index = 0;
    trees.m_Instances.push_back(tree);
    const Vector3f origin(10, 5, 20);
    GameObject& terrain = Terrain(data, origin, true);
    Recorder(terrain, 2);
    auto& collider = Get<TerrainCollider>(terrain);
    collider.Create(nullptr);
    ASSERT_EQ(collider.GetTreeShapes().size(), 1u);

    // The top of the pole stands 40 m above the ground: the ball meets it long before the ground.
    const Vector3f top = origin + Vector3f(size.x * 0.5f, size.y * tree.position.y + 40.0f, size.z * 0.5f);
    GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"}, top + Vector3f(0, 3, 0));
    Steps(60);
    EXPECT_GT(ball.GetTransform()->GetPosition().y, top.y - 10.0f);
    const std::vector<std::string>& log = PhysicsMessageRecorder::Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "terrain OnCollisionEnter ball"), log.end());
}

// A collider whose game object is not among the data's users (no terrain on it) still lets go of the
// height field when the data is destroyed, so that the field is released.
TEST_F(TerrainColliderTest, DestroyedDataReleasesTheShapesOfColliderOnlyObjects)
{
    TerrainData& data = Data();
    GameObject& holder = Make("collider only", {}, Vector3f(0, 0, 0));
    std::string error;
    auto* collider = static_cast<TerrainCollider*>(AddComponent(holder, TerrainCollider::kClassID, error));
    ASSERT_NE(collider, nullptr) << error;
    collider->SetTerrainData(data.GetInstanceID());
    ASSERT_NE(collider->GetShape(), nullptr);
    DestroySingleObject(&data);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_TRUE(reports.Reports().empty()) << reports.Text();
}

// New heights reach the shape: the heightmap makes its colliders' shapes again.
TEST_F(TerrainColliderTest, NewHeightsRemakeTheLinkedShapes)
{
    TerrainData& data = Data();
    GameObject& terrain = Terrain(data, Vector3f(0, 0, 0), false);
    auto& collider = Get<TerrainCollider>(terrain);
    Heightmap& map = data.GetHeightmap();
    for (int x = 0; x < 33; ++x)
        for (int z = 0; z < 33; ++z)
            map.SetStoredHeight(x, z, 16383);
    map.RebuildPhysics();
    ASSERT_NE(collider.GetShape(), nullptr);
    physics::RaycastHit hit;
    physics::Shape* found = GetPhysicsScene()->RaycastClosestShape(physics::Ray{{20, 100, 30}, {0, -1, 0}},
                                                                   physics::kAllShapes, hit, ~0u, 500.0f);
    ASSERT_EQ(found, collider.GetShape());
    EXPECT_NEAR(hit.point.y, 30.0f, 0.01f);
}

// The collider takes the height field, the heightmap's size and its material index from the terrain
// manager: what the installed manager answers is what the shape is made of; without one there is none.
class SizeDoublingTerrainManager : public TerrainManager
{
public:
    physics::HeightField* GetHeightmapPhysicsShape(Heightmap& heightmap) override
    {
        ++shapeCalls;
        return TerrainManager::GetHeightmapPhysicsShape(heightmap);
    }
    int GetHeightmapMaterialIndex(Heightmap& heightmap) override
    {
        ++materialCalls;
        return TerrainManager::GetHeightmapMaterialIndex(heightmap);
    }
    Vector3f GetHeightmapSize(Heightmap& heightmap) override { return TerrainManager::GetHeightmapSize(heightmap) * 2.0f; }
    int shapeCalls = 0;
    int materialCalls = 0;
};

TEST_F(TerrainColliderTest, HeightmapServicesComeThroughTheTerrainManager)
{
    TerrainData& data = Data();
    ITerrainManager* installed = GetITerrainManager();
    ASSERT_NE(installed, nullptr) << "the terrain classes install the manager";
    SizeDoublingTerrainManager manager;
    SetITerrainManager(&manager);
    GameObject& terrain = Terrain(data, Vector3f(0, 0, 0), false);
    auto& collider = Get<TerrainCollider>(terrain);
    EXPECT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(manager.shapeCalls, 1);
    EXPECT_EQ(manager.materialCalls, 1);
    EXPECT_FLOAT_EQ(collider.GetInverseSize().x, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(collider.GetInverseSize().z, 1.0f / 192.0f);

    SetITerrainManager(nullptr);
    collider.Create(nullptr);
    EXPECT_EQ(collider.GetShape(), nullptr);
    SetITerrainManager(installed);
    collider.Create(nullptr);
    EXPECT_NE(collider.GetShape(), nullptr);
    EXPECT_FLOAT_EQ(collider.GetInverseSize().x, 1.0f / 64.0f);
}

[[noreturn]] void InstallTerrainModuleInChild()
{
    const InternalCallBinding calls[] = {
        {"VornaEngine.TerrainCollider::set_terrainData",
         reinterpret_cast<const void*>(&TerrainCollider_Set_Custom_PropTerrainData)},
        {"VornaEngine.TerrainData::HasUser", reinterpret_cast<const void*>(&TerrainData_CUSTOM_HasUser)},
    };
    int failures = 0;
    const auto check = [&failures](bool passed, const char* what, const char* name) {
        if (!passed)
        {
            std::fprintf(stderr, "failed: %s %s\n", what, name);
            ++failures;
        }
    };
    RegisterEngineInternalCalls();
    for (const InternalCallBinding& call : calls)
        check(dorvan_codegen_resolve_internal_call(call.name) != call.function, "a stand-in before the install:", call.name);
    TerrainModule::Register();
    RegisterModuleManagedCalls();
    for (const InternalCallBinding& call : calls)
        check(dorvan_codegen_resolve_internal_call(call.name) == call.function, "the module's call after it:", call.name);
    std::exit(failures);
}

// The managed setter: reaches the collider (a missing one raises NullReferenceException), null removes the
// shape; the installed module replaces the stand-ins of the setter and of "VornaEngine.TerrainData::HasUser".
TEST_F(TerrainColliderTest, ManagedSetterSetsTheTerrainData)
{
    TerrainData& data = Data();
    GameObject& terrain = Make("terrain", {"TerrainCollider"});
    auto& collider = Get<TerrainCollider>(terrain);
    EXPECT_EQ(collider.GetShape(), nullptr);
    TerrainCollider_Set_Custom_PropTerrainData(WrapperOf(collider), WrapperOf(data));
    EXPECT_EQ(collider.GetTerrainDataID(), data.GetInstanceID());
    EXPECT_NE(collider.GetShape(), nullptr);
    TerrainCollider_Set_Custom_PropTerrainData(WrapperOf(collider), nullptr);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_THROW(TerrainCollider_Set_Custom_PropTerrainData(WrapperOf(data), nullptr), dorvan::ManagedThrow);
    EXPECT_THROW(TerrainCollider_Set_Custom_PropTerrainData(nullptr, nullptr), dorvan::ManagedThrow);

    // Installing the module changes the class registration and the managed calls for the rest of the
    // process: the checks run in a child, which prints each one that fails and exits with their count.
    EXPECT_EXIT(InstallTerrainModuleInChild(), testing::ExitedWithCode(0), "^$");
}

// "VornaEngine.TerrainData::HasUser": users are told by game object (null meaning instance ID 0); a null,
// destroyed or wrong-class terrain data raises NullReferenceException.
TEST_F(TerrainColliderTest, ManagedHasUserAsksTheTerrainData)
{
    TerrainData& data = Data();
    GameObject& user = Terrain(data, Vector3f(0, 0, 0), false);
    GameObject& other = Make("other", {});
    ScriptingObjectPtr dataWrapper = WrapperOf(data);
    EXPECT_TRUE(TerrainData_CUSTOM_HasUser(dataWrapper, WrapperOf(user)));
    EXPECT_FALSE(TerrainData_CUSTOM_HasUser(dataWrapper, WrapperOf(other)));
    EXPECT_FALSE(TerrainData_CUSTOM_HasUser(dataWrapper, nullptr));
    data.AddUser(nullptr);
    EXPECT_TRUE(TerrainData_CUSTOM_HasUser(dataWrapper, nullptr));

    EXPECT_THROW(TerrainData_CUSTOM_HasUser(nullptr, WrapperOf(user)), dorvan::ManagedThrow);
    EXPECT_THROW(TerrainData_CUSTOM_HasUser(WrapperOf(other), WrapperOf(user)), dorvan::ManagedThrow);
    DestroySingleObject(&data);
    EXPECT_THROW(TerrainData_CUSTOM_HasUser(dataWrapper, WrapperOf(user)), dorvan::ManagedThrow);
}

// A terrain moved under a rigid body puts its height field on the body, and back on a static actor of
// its own when it leaves it.
TEST_F(TerrainColliderTest, ANewParentWithARigidbodyTakesTheShape)
{
    TerrainData& data = Data();
    GameObject& terrain = Terrain(data, Vector3f(0, 0, 0), false);
    auto& collider = Get<TerrainCollider>(terrain);
    ASSERT_NE(collider.GetShape(), nullptr) << reports.Text();
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
    GameObject& carrier = Make("carrier", {"Rigidbody"}, Vector3f(0, 0, 0));
    Get<Rigidbody>(carrier).SetIsKinematic(true);
    terrain.GetTransform()->SetParent(carrier.GetTransform(), Transform::kWorldPositionStays);
    ASSERT_NE(collider.GetShape(), nullptr) << reports.Text();
    EXPECT_EQ(collider.GetRigidbody(), &Get<Rigidbody>(carrier));
    terrain.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
}

// On a turned body, as on a static actor, the height field keeps no rotation: it lies at the game
// object's world position only.
TEST_F(TerrainColliderTest, OnATurnedBodyTheHeightFieldIgnoresTheRotation)
{
    TerrainData& data = Data();
    GameObject& terrain = Terrain(data, Vector3f(5, 0, 2), false);
    auto& collider = Get<TerrainCollider>(terrain);
    ASSERT_NE(collider.GetShape(), nullptr) << reports.Text();
    GameObject& carrier = Make("carrier", {"Rigidbody"}, Vector3f(3, 1, -2));
    Get<Rigidbody>(carrier).SetIsKinematic(true);
    carrier.GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    terrain.GetTransform()->SetParent(carrier.GetTransform(), Transform::kWorldPositionStays);
    ASSERT_NE(collider.GetShape(), nullptr) << reports.Text();
    ASSERT_EQ(collider.GetRigidbody(), &Get<Rigidbody>(carrier));
    const Vector3f at = terrain.GetTransform()->GetPosition();
    const physics::Pose pose = collider.GetShape()->GetGlobalPose();
    EXPECT_NEAR(pose.position.x, at.x, 1e-4f);
    EXPECT_NEAR(pose.position.y, at.y, 1e-4f);
    EXPECT_NEAR(pose.position.z, at.z, 1e-4f);
    EXPECT_NEAR(pose.orientation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(pose.orientation.y, 0.0f, 1e-5f);
    EXPECT_NEAR(pose.orientation.z, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(pose.orientation.w), 1.0f, 1e-5f);

    // Moved on its body, the height field follows the game object's position, still unturned.
    terrain.GetTransform()->SetLocalPosition(Vector3f(4, 0, 0));
    const Vector3f moved = terrain.GetTransform()->GetPosition();
    const physics::Pose after = collider.GetShape()->GetGlobalPose();
    EXPECT_NEAR(after.position.x, moved.x, 1e-4f);
    EXPECT_NEAR(after.position.y, moved.y, 1e-4f);
    EXPECT_NEAR(after.position.z, moved.z, 1e-4f);
    EXPECT_NEAR(std::fabs(after.orientation.w), 1.0f, 1e-5f);
}
}
}
