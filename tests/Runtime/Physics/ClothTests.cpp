#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/Runtime/Physics/MeshPhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>& ClothMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

class ClothTest : public MeshPhysicsTest
{
protected:
    void SetUp() override
    {
        MeshPhysicsTest::SetUp();
        ClothMessages().clear();
        Vorna::Cloth::ResetRandomGenerator();
    }
    void RegisterLaterSubsystemClasses() override { MeshPhysicsTest::RegisterLaterSubsystemClasses(); }

    // An n × n grid of quads of the given side in the y = 0 plane, with normals up and texture
    // coordinates; with `seam`, the last column's vertices are repeated at the end carrying other
    // texture coordinates (welded into the same particles, drawn separately).
    Mesh& Grid(int n, float side, bool normals = true, bool seam = false, bool seamSameUV = false)
    {
        std::vector<Vector3f> positions;
        std::vector<Vector3f> up;
        std::vector<float> uv;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
            {
                positions.emplace_back(side * x / n - side / 2, 0.0f, side * z / n - side / 2);
                up.emplace_back(0.0f, 1.0f, 0.0f);
                uv.push_back(float(x) / n);
                uv.push_back(float(z) / n);
            }
        std::vector<uint16_t> indices;
        auto at = [n](int x, int z) { return uint16_t(z * (n + 1) + x); };
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                indices.insert(indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
                indices.insert(indices.end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
            }
        if (seam)
        {
            const size_t firstCopy = positions.size();
            for (int z = 0; z <= n; ++z)
            {
                positions.push_back(positions[at(n, z)]);
                up.emplace_back(0.0f, 1.0f, 0.0f);
                uv.push_back(seamSameUV ? 1.0f : 5.0f);
                uv.push_back(float(z) / n);
            }
            // The last column's triangles use the copies.
            for (uint16_t& index : indices)
                if (index % (n + 1) == uint16_t(n))
                    index = uint16_t(firstCopy + index / (n + 1));
        }
        Mesh& mesh = MakeMesh(positions, {{kPrimitiveTriangles, indices}});
        if (normals)
            mesh.SetNormals(up.data(), uint32_t(up.size()));
        mesh.SetUV(0, uv.data(), uint32_t(positions.size()));
        return mesh;
    }

    Vorna::InteractiveCloth& ClothOn(GameObject& gameObject, Mesh& mesh,
                                     const std::function<void(Vorna::InteractiveCloth&)>& setUp = {})
    {
        std::string error;
        auto* cloth = static_cast<Vorna::InteractiveCloth*>(
            AddComponent(gameObject, Vorna::InteractiveCloth::kClassID, error));
        EXPECT_NE(cloth, nullptr) << error;
        cloth->SetMesh(mesh.GetInstanceID());
        if (setUp)
            setUp(*cloth);
        cloth->PostLoad(0);
        return *cloth;
    }

    // A cloth 2 m wide at height 2 hanging from a static box along its z = -1 edge.
    Vorna::InteractiveCloth& HangingCloth(int n = 8)
    {
        GameObject& bar = Make("bar", {"BoxCollider"}, Vector3f(0, 2, -1));
        Get<BoxCollider>(bar).SetSize(Vector3f(3, 0.2f, 0.2f));
        GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
        Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(n, 2.0f), [&bar](Vorna::InteractiveCloth& c) {
            c.GetAttachedColliders().push_back({PPtr<Collider>(&Get<BoxCollider>(bar)), false, false});
        });
        return cloth;
    }

    // A tearable 8 × 8 cloth held by a bar along one edge and pulled away from it until it tears.
    Vorna::InteractiveCloth& PulledTearableCloth(bool seam)
    {
        GameObject& bar = Make("bar", {"BoxCollider"}, Vector3f(0, 2, -1));
        Get<BoxCollider>(bar).SetSize(Vector3f(3, 0.2f, 0.2f));
        GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
        Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(8, 2.0f, true, seam), [&bar](Vorna::InteractiveCloth& c) {
            c.GetAttachedColliders().push_back({PPtr<Collider>(&Get<BoxCollider>(bar)), false, false});
            c.SetTearFactor(0.1f);
            c.SetPressure(1.0f);
            c.SetUseGravity(false);
        });
        EXPECT_EQ(cloth.GetParticleCount(), 81u);
        if (cloth.GetKitCloth() != nullptr)
            EXPECT_NE(cloth.GetKitCloth()->GetFlags() & physics::kClothPressure, 0u);
        cloth.SetExternalAcceleration(Vector3f(0, 0, 1000));
        ClothSteps(cloth, 30);
        cloth.UpdateMeshData();
        return cloth;
    }

    void ClothSteps(Vorna::Cloth& cloth, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            cloth.FixedUpdate();
            manager->FixedStep();
        }
    }

    ScopedInstall<LogEntryCallback> hook{gLogEntryCallback, [](std::string& message, std::string&, std::string&, int,
                                                               std::string&, int&, uint32_t, int) {
                                             ClothMessages().push_back(message);
                                         }};
};

// The stored layout of the cloth classes: their own fields in order, with the coefficient list's meta flag.
TEST_F(ClothTest, StoredFieldsOfTheClothClasses)
{
    const std::vector<std::string> cloth = {"m_BendingStiffness", "m_StretchingStiffness", "m_Damping", "m_Thickness",
                                            "m_UseGravity", "m_SelfCollision", "m_ExternalAcceleration",
                                            "m_RandomAcceleration"};
    auto with = [&cloth](std::initializer_list<const char*> own) {
        std::vector<std::string> names = cloth;
        names.insert(names.end(), own.begin(), own.end());
        return names;
    };
    const struct
    {
        int classID;
        std::vector<std::string> ownFields;  // the last fields of the root, in order
    } cases[] = {
        {Vorna::InteractiveCloth::kClassID,
         with({"m_Mesh", "m_Friction", "m_Density", "m_Pressure", "m_CollisionResponse", "m_AttachmentTearFactor",
               "m_AttachmentResponse", "m_TearFactor", "m_AttachedColliders"})},
        {Vorna::SkinnedCloth::kClassID, with({"m_WorldVelocityScale", "m_WorldAccelerationScale", "m_Coefficients"})},
        {ClothRenderer::kClassID, {"m_PauseWhenNotVisible"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.classID);
        Object* object = ProduceObject(c.classID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr);
        TypeTree root;
        GenerateTypeTree(*object, root, 0);
        std::vector<std::string> names;
        for (const TypeTree& child : root.m_Children)
            names.push_back(child.m_Name);
        ASSERT_GE(names.size(), c.ownFields.size());
        EXPECT_EQ(std::vector<std::string>(names.end() - c.ownFields.size(), names.end()), c.ownFields);
        if (c.classID == Vorna::SkinnedCloth::kClassID)
        {
            const TypeTree* coefficients = TypeTree::FindChildByPath(root, "m_Coefficients");
            ASSERT_NE(coefficients, nullptr);
            EXPECT_EQ(coefficients->m_MetaFlag & 1u, 1u);
            const TypeTree* element = TypeTree::FindChildByPath(root, "m_Coefficients.Array.data");
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->m_Type, "ClothConstrainCoefficients");
        }
        if (c.classID == Vorna::InteractiveCloth::kClassID)
        {
            const TypeTree* attachment = TypeTree::FindChildByPath(root, "m_AttachedColliders.Array.data");
            ASSERT_NE(attachment, nullptr);
            std::vector<std::string> fields;
            for (const TypeTree& child : attachment->m_Children)
                fields.push_back(child.m_Name);
            EXPECT_EQ(fields, (std::vector<std::string>{"m_Collider", "m_TwoWayInteraction", "m_Tearable"}));
        }
        DestroySingleObject(object);
    }
}

TEST_F(ClothTest, RandomSequenceStartsFromItsSeedAndAgainAfterALevelLoad)
{
    const float expected[] = {0.99968457f, 0.77426267f, 0.68098378f};
    for (float value : expected)
        EXPECT_FLOAT_EQ(Vorna::Cloth::NextRandom(), value);
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Invoke();
    for (float value : expected)
        EXPECT_FLOAT_EQ(Vorna::Cloth::NextRandom(), value);
}

// Each setter: the value given, the value kept afterwards (the previous one was the default), and the
// message. A refused value is stored as the range's bound; the kit keeps its own when it refuses that.
TEST_F(ClothTest, SettersCheckTheirRangesAndReachTheKitCloth)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    using C = Vorna::InteractiveCloth;
    const struct
    {
        const char* name;
        void (C::*set)(float);
        float (C::*get)() const;
        float value;
        float kept;
        const char* message;
    } cases[] = {
        {"thickness -1", &C::SetThickness, &C::GetThickness, -1.0f, 0.0f, "value must be greater than 0"},
        {"thickness 0.3", &C::SetThickness, &C::GetThickness, 0.3f, 0.3f, nullptr},
        {"stretching 0", &C::SetStretchingStiffness, &C::GetStretchingStiffness, 0.0f, 0.0f, "value must be greater than 0"},
        {"stretching 1.5", &C::SetStretchingStiffness, &C::GetStretchingStiffness, 1.5f, 1.0f,
         "value must be smaller than or equal to 1"},
        {"bending -1", &C::SetBendingStiffness, &C::GetBendingStiffness, -1.0f, 0.0f,
         "value must be greater than or equal to 0"},
        {"bending 2", &C::SetBendingStiffness, &C::GetBendingStiffness, 2.0f, 1.0f, "value must be smaller than or equal to 1"},
        {"damping 0.5", &C::SetDamping, &C::GetDamping, 0.5f, 0.5f, nullptr},
        {"friction -0.5", &C::SetFriction, &C::GetFriction, -0.5f, 0.0f, "value must be greater than or equal to 0"},
        {"pressure -1", &C::SetPressure, &C::GetPressure, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {"response 0.5", &C::SetCollisionResponse, &C::GetCollisionResponse, 0.5f, 0.5f, nullptr},
        {"attachment response 3", &C::SetAttachmentResponse, &C::GetAttachmentResponse, 3.0f, 1.0f,
         "value must be smaller than or equal to 1"},
    };
    for (const auto& c : cases)
    {
        ClothMessages().clear();
        (cloth.*c.set)(c.value);
        EXPECT_FLOAT_EQ((cloth.*c.get)(), c.kept) << c.name;
        if (c.message != nullptr)
            EXPECT_TRUE(!ClothMessages().empty() && ClothMessages().front() == c.message) << c.name;
        else
            EXPECT_TRUE(ClothMessages().empty()) << c.name;
    }
    physics::Cloth& kit = *cloth.GetKitCloth();
    EXPECT_FLOAT_EQ(kit.GetThickness(), 0.3f);
    EXPECT_FLOAT_EQ(kit.GetSelfCollisionThickness(), 0.3f);
    EXPECT_FLOAT_EQ(kit.GetStretchingStiffness(), 1.0f);
    EXPECT_FLOAT_EQ(kit.GetBendingStiffness(), 1.0f);
    EXPECT_FLOAT_EQ(kit.GetDampingCoefficient(), 0.5f);
    EXPECT_FLOAT_EQ(kit.GetFriction(), 0.0f);
    EXPECT_FLOAT_EQ(kit.GetCollisionResponseCoefficient(), 0.5f);
    EXPECT_FLOAT_EQ(kit.GetAttachmentResponseCoefficient(), 1.0f);
    const uint32_t flags = kit.GetFlags();
    EXPECT_NE(flags & physics::kClothBending, 0u);
    EXPECT_NE(flags & physics::kClothDamping, 0u);
    EXPECT_NE(flags & physics::kClothTwoWayCollision, 0u);
    EXPECT_EQ(flags & physics::kClothPressure, 0u);

    // Bending 0 clears the flag and leaves the kit's stiffness alone.
    cloth.SetBendingStiffness(0.0f);
    EXPECT_EQ(kit.GetFlags() & physics::kClothBending, 0u);
    EXPECT_FLOAT_EQ(kit.GetBendingStiffness(), 1.0f);
    cloth.SetUseGravity(false);
    cloth.SetSelfCollision(true);
    EXPECT_EQ(kit.GetFlags() & physics::kClothGravity, 0u);
    EXPECT_NE(kit.GetFlags() & physics::kClothSelfCollision, 0u);
    // The attachment tear factor 0 is stored, the kit keeps its previous one.
    const float attachmentTear = kit.GetAttachmentTearFactor();
    cloth.SetAttachmentTearFactor(0.0f);
    EXPECT_FLOAT_EQ(cloth.GetAttachmentTearFactor(), 0.0f);
    EXPECT_FLOAT_EQ(kit.GetAttachmentTearFactor(), attachmentTear);
    EXPECT_TRUE(cloth.IsDirty());
}

TEST_F(ClothTest, DensityAndTearFactorRecreateOnlyWhenTheyMust)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f));
    physics::Cloth* first = cloth.GetKitCloth();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFlags() & physics::kClothTearable, 0u);
    EXPECT_TRUE(first->GetClothMesh().GetFlags() & physics::kClothMeshTearable) << "always cooked tearable";
    EXPECT_EQ(cloth.GetParticlePositions().size(), 9u) << "no spare room without tearing";
    EXPECT_TRUE(cloth.GetParentIndices().empty());

    cloth.SetDensity(1.0f);
    EXPECT_EQ(cloth.GetKitCloth(), first) << "same density";
    EXPECT_EQ(GetPhysicsScene()->GetClothCount(), 1u);

    cloth.SetTearFactor(0.5f);
    physics::Cloth* tearable = cloth.GetKitCloth();
    ASSERT_NE(tearable, nullptr);
    EXPECT_NE(tearable->GetFlags() & physics::kClothTearable, 0u);
    EXPECT_FLOAT_EQ(tearable->GetTearFactor(), 1.5f);
    EXPECT_EQ(cloth.GetParticlePositions().size(), 18u) << "room for torn particles";
    EXPECT_EQ(cloth.GetParentIndices().size(), 18u);
    EXPECT_EQ(GetPhysicsScene()->GetClothCount(), 1u);
    EXPECT_EQ(GetPhysicsSDK()->GetClothMeshCount(), 1u) << "the replaced cloth's mesh went with it";

    cloth.SetTearFactor(1.0f);
    EXPECT_EQ(cloth.GetKitCloth(), tearable);
    EXPECT_FLOAT_EQ(tearable->GetTearFactor(), 2.0f);

    cloth.SetDensity(2.0f);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->GetDensity(), 2.0f);

    // A density of 0 is reported and stored; the cloth made with it is refused by the kit.
    ClothMessages().clear();
    cloth.SetDensity(0.0f);
    EXPECT_FLOAT_EQ(cloth.GetDensity(), 0.0f);
    EXPECT_TRUE(!ClothMessages().empty() && ClothMessages().front() == "value must be greater than 0");
    EXPECT_EQ(cloth.GetKitCloth(), nullptr);
}

// A mesh whose repeated positions carry other texture coordinates is split and drawn through the remap;
// the same mesh with matching coordinates, or without repeats, draws its particles directly.
TEST_F(ClothTest, SplitTestAndRemap)
{
    const struct
    {
        bool seam, sameUV, split;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases)
    {
        GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
        Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f, true, c.seam, c.sameUV));
        ASSERT_NE(cloth.GetKitCloth(), nullptr);
        EXPECT_EQ(cloth.GetParticleCount(), 9u);
        EXPECT_EQ(cloth.IsSplit(), c.split) << c.seam << c.sameUV;
        EXPECT_EQ(cloth.GetRenderVertexCount(), c.split ? 12u : 9u);
        EXPECT_EQ(cloth.GetVertexRemap().size(), c.split ? 12u : 0u);
        ClothSteps(cloth, 5);
        cloth.UpdateMeshData();
        const auto& drawn = cloth.GetActivePositions();
        const auto& particles = cloth.GetParticlePositions();
        if (c.split)
        {
            // Drawn vertices follow their particles, and keep their own texture coordinates.
            for (size_t i = 0; i < 12; ++i)
            {
                const Vector3f& p = particles[cloth.GetVertexRemap()[i]];
                EXPECT_EQ(drawn[i].x, p.x);
                EXPECT_EQ(drawn[i].y, p.y);
                EXPECT_EQ(drawn[i].z, p.z);
            }
            EXPECT_LT(drawn[11].y, 2.0f) << "fell with its particle";
            EXPECT_FLOAT_EQ(cloth.GetUV0()[2 * 11], 5.0f);
            EXPECT_EQ(cloth.GetActiveIndices().size(), 24u);
        }
        else
            EXPECT_EQ(&drawn, &particles);
    }
}

// The kit tears by writing new particles and their parents into the spare room and raising its vertex
// count; the test plays that part through the buffers the kit was given. The new drawn vertex carries
// its parent's texture coordinates, the cloth counts as torn and pressure goes off for good.
TEST_F(ClothTest, TornParticlesTakeTheirParentsTextureCoordinates)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f, true, true, false), [](Vorna::InteractiveCloth& c) {
        c.SetTearFactor(0.5f);
        c.SetPressure(1.0f);
    });
    physics::Cloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    EXPECT_NE(kit->GetFlags() & physics::kClothPressure, 0u);
    ASSERT_TRUE(cloth.IsSplit());
    ClothSteps(cloth, 1);
    cloth.UpdateMeshData();
    ASSERT_EQ(cloth.GetParticleCount(), 9u);
    ASSERT_EQ(cloth.GetParentIndices().size(), 18u);
    EXPECT_TRUE(std::isfinite(cloth.GetParticlePositions()[4].y)) << "pressure on a flat cloth encloses nothing";

    // Particle 9 splits off particle 4 (drawn vertex 4, texture coordinates (0.5, 0.5)).
    auto& positions = const_cast<std::vector<Vector3f>&>(cloth.GetParticlePositions());
    auto& parents = const_cast<std::vector<uint16_t>&>(cloth.GetParentIndices());
    positions[9] = positions[4];
    parents[9] = 4;
    cloth.SetSdkVertexCount(10);
    cloth.FixedUpdate();
    EXPECT_TRUE(cloth.IsTorn());
    EXPECT_EQ(kit->GetFlags() & physics::kClothPressure, 0u);
    cloth.UpdateMeshData();
    EXPECT_EQ(cloth.GetParticleCount(), 10u);
    EXPECT_EQ(cloth.GetRenderVertexCount(), 13u);
    ASSERT_EQ(cloth.GetVertexRemap().size(), 13u);
    EXPECT_EQ(cloth.GetVertexRemap()[12], 9u);
    EXPECT_FLOAT_EQ(cloth.GetUV0()[2 * 12], 0.5f);
    EXPECT_FLOAT_EQ(cloth.GetUV0()[2 * 12 + 1], 0.5f);
    EXPECT_EQ(cloth.GetActivePositions()[12].y, positions[9].y);

    cloth.SetPressure(2.0f);
    EXPECT_EQ(kit->GetFlags() & physics::kClothPressure, 0u) << "a torn cloth keeps no pressure";
}

// Pulled hard away from its bar, a tearable cloth tears in the kit: the engine sees more particles than it
// made, marks the cloth torn, switches its pressure off, and draws each new particle with the texture
// coordinates of the particle it was split from.
TEST_F(ClothTest, ARealTearGivesTheNewParticlesTheirParentsTextureCoordinates)
{
    Vorna::InteractiveCloth& cloth = PulledTearableCloth(false);
    physics::Cloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    const uint32_t particles = 81;
    ASSERT_TRUE(cloth.IsTorn());
    EXPECT_EQ(kit->GetFlags() & physics::kClothPressure, 0u);
    EXPECT_GT(cloth.GetSdkVertexCount(), particles);
    EXPECT_LE(cloth.GetSdkVertexCount(), 2 * particles) << "within the spare room";
    // Not split: particle i is drawn vertex i, and the new particles are drawn after the mesh's.
    ASSERT_FALSE(cloth.IsSplit());
    const uint32_t vertices = cloth.GetSdkVertexCount();
    EXPECT_EQ(cloth.GetParticleCount(), vertices);
    EXPECT_EQ(cloth.GetRenderVertexCount(), vertices);
    const std::vector<uint16_t>& parents = cloth.GetParentIndices();
    const std::vector<float>& uv = cloth.GetUV0();
    ASSERT_GE(uv.size(), 2 * size_t(vertices));
    for (uint32_t v = particles; v < vertices; ++v)
    {
        const uint16_t parent = parents[v];
        ASSERT_LT(parent, v);
        EXPECT_FLOAT_EQ(uv[2 * v], uv[2 * size_t(parent)]) << "vertex " << v;
        EXPECT_FLOAT_EQ(uv[2 * v + 1], uv[2 * size_t(parent) + 1]) << "vertex " << v;
    }
    for (const Vector3f& p : cloth.GetActivePositions())
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// The kit rewrites torn triangles in place; a split cloth draws each corner of them with the drawn vertex
// of the corner's new particle, so the tear shows.
TEST_F(ClothTest, ASplitClothDrawsItsTornTrianglesWithTheNewParticles)
{
    Vorna::InteractiveCloth& cloth = PulledTearableCloth(true);
    ASSERT_TRUE(cloth.IsSplit());
    ASSERT_TRUE(cloth.IsTorn());
    const std::vector<uint16_t>& remap = cloth.GetVertexRemap();
    const std::vector<uint16_t>& drawn = cloth.GetActiveIndices();
    const std::vector<uint16_t>& particles = cloth.GetParticleIndices();
    int tornCorners = 0;
    for (uint32_t t = 0; t < cloth.GetProcessedIndexCount(); ++t)
    {
        ASSERT_LT(drawn[t], remap.size());
        EXPECT_EQ(remap[drawn[t]], particles[t]) << "corner " << t;
        tornCorners += particles[t] >= 81 ? 1 : 0;
    }
    EXPECT_GT(tornCorners, 0);
}

// A tearable attachment (the kit gets 1 + the attachment tear factor) lets the cloth go under a hard
// pull; the same cloth held by an attachment that is not tearable stays at its bar and does not tear.
TEST_F(ClothTest, ATearableAttachmentLetsTheClothGoUnderAHardPull)
{
    for (const bool tearable : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "tearable " << tearable);
        // Each case far from the other's.
        const float x = tearable ? 20.0f : 0.0f;
        GameObject& bar = Make("bar", {"BoxCollider"}, Vector3f(x, 2, -1));
        Get<BoxCollider>(bar).SetSize(Vector3f(3, 0.2f, 0.2f));
        GameObject& sheet = Make("sheet", {}, Vector3f(x, 2, 0));
        Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(8, 2.0f), [&](Vorna::InteractiveCloth& c) {
            c.GetAttachedColliders().push_back({PPtr<Collider>(&Get<BoxCollider>(bar)), false, tearable});
            c.SetAttachmentTearFactor(1.0f);
            c.SetUseGravity(false);
        });
        ASSERT_NE(cloth.GetKitCloth(), nullptr);
        EXPECT_FLOAT_EQ(cloth.GetKitCloth()->GetAttachmentTearFactor(), 2.0f);
        cloth.SetExternalAcceleration(Vector3f(0, 0, 1000));
        ClothSteps(cloth, 30);
        float edge = -10.0f;
        for (uint32_t x = 0; x <= 8; ++x)
            edge = std::max(edge, cloth.GetParticlePositions()[x].z);
        if (tearable)
            EXPECT_GT(edge, 10.0f) << "the pinned edge came loose";
        else
            EXPECT_NEAR(edge, -1.0f, 0.01f) << "the pinned edge stays at the bar";
        EXPECT_FALSE(cloth.IsTorn());
    }
}

// Attached one way (the default) to a kinematic body's collider, the cloth's edge is held at the body.
TEST_F(ClothTest, AOneWayAttachmentToABodyHoldsTheEdge)
{
    GameObject& bar = Make("bar", {"Rigidbody", "BoxCollider"}, Vector3f(0, 2, -1));
    Get<Rigidbody>(bar).SetIsKinematic(true);
    Get<BoxCollider>(bar).SetSize(Vector3f(3, 0.2f, 0.2f));
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(8, 2.0f), [&bar](Vorna::InteractiveCloth& c) {
        c.GetAttachedColliders().push_back({PPtr<Collider>(&Get<BoxCollider>(bar)), false, false});
    });
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    ClothSteps(cloth, 50);
    const auto& positions = cloth.GetParticlePositions();
    for (uint32_t x = 0; x <= 8; ++x)
        EXPECT_NEAR(positions[x].y, 2.0f, 1e-3f) << "held particle " << x;
    float lowest = 10.0f;
    for (uint32_t i = 0; i < cloth.GetParticleCount(); ++i)
        lowest = std::min(lowest, positions[i].y);
    EXPECT_LT(lowest, 1.2f) << "the rest hangs";
}

TEST_F(ClothTest, AMeshWithoutNormalsWarnsAndSimulates)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f, false));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(std::count(ClothMessages().begin(), ClothMessages().end(), "Cloth simulation requires normals!"), 1);
    ClothSteps(cloth, 10);
    EXPECT_LT(cloth.GetParticlePositions()[0].y, 2.0f);
}

// The cloth is made in world space under its object's transform, pinned along the bar, and after a
// second its free edge hangs below the bar while the pinned edge stays at it.
TEST_F(ClothTest, AClothPinnedToABoxHangsBelowItsAttachment)
{
    Vorna::InteractiveCloth& cloth = HangingCloth();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    const uint32_t n = 8;
    EXPECT_FLOAT_EQ(cloth.GetParticlePositions()[0].y, 2.0f) << "world space";
    ClothSteps(cloth, 50);
    const auto& positions = cloth.GetParticlePositions();
    float lowest = 10.0f;
    for (uint32_t i = 0; i < cloth.GetParticleCount(); ++i)
        lowest = std::min(lowest, positions[i].y);
    EXPECT_LT(lowest, 1.2f);
    for (uint32_t x = 0; x <= n; ++x)
        EXPECT_NEAR(positions[x].y, 2.0f, 0.05f) << "pinned particle " << x;
    EXPECT_EQ(cloth.GetSdkVertexCount(), cloth.GetParticleCount()) << "written by the step";
}

TEST_F(ClothTest, SleepAndPauseRules)
{
    Vorna::InteractiveCloth& cloth = HangingCloth(4);
    physics::Cloth& kit = *cloth.GetKitCloth();
    cloth.SetEnabled(false);
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(kit.IsSleeping());
    EXPECT_TRUE(cloth.IsPutToSleep());
    EXPECT_NE(kit.GetFlags() & physics::kClothStatic, 0u);
    EXPECT_NE(kit.GetFlags() & physics::kClothDisableCollision, 0u);
    const float y = cloth.GetParticlePositions()[20].y;
    ClothSteps(cloth, 5);
    EXPECT_EQ(cloth.GetParticlePositions()[20].y, y);

    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(kit.IsSleeping());
    EXPECT_EQ(kit.GetFlags() & (physics::kClothStatic | physics::kClothDisableCollision), 0u);

    // Not visible and disabled: two reasons; the cloth wakes only once both are gone.
    cloth.SetVisibilityPause(true);
    cloth.SetEnabled(false);
    EXPECT_EQ(cloth.GetPauseCount(), 2);
    cloth.SetEnabled(true);
    EXPECT_TRUE(kit.IsSleeping());
    cloth.SetVisibilityPause(false);
    EXPECT_FALSE(kit.IsSleeping());

    // Loaded disabled: counted once, so enabling wakes it.
    cloth.SetEnabled(false);
    cloth.PostLoad(0);
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());
}

TEST_F(ClothTest, FixedStepPassesTheAccelerationsAndWakesADirtyCloth)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f));
    physics::Cloth& kit = *cloth.GetKitCloth();
    cloth.SetExternalAcceleration(Vector3f(1, 2, 3));
    cloth.FixedUpdate();
    EXPECT_FLOAT_EQ(kit.GetExternalAcceleration().x, 1.0f);
    EXPECT_FLOAT_EQ(kit.GetExternalAcceleration().y, 2.0f);
    EXPECT_FLOAT_EQ(kit.GetExternalAcceleration().z, 3.0f);

    Vorna::Cloth::ResetRandomGenerator();
    cloth.SetRandomAcceleration(Vector3f(10, 10, 10));
    cloth.FixedUpdate();
    const float expected[] = {0.99968457f, 0.77426267f, 0.68098378f};
    EXPECT_NEAR(kit.GetExternalAcceleration().x, 1.0f + 10.0f * (1.0f - 2.0f * expected[0]), 1e-4f);
    EXPECT_NEAR(kit.GetExternalAcceleration().y, 2.0f + 10.0f * (1.0f - 2.0f * expected[1]), 1e-4f);
    EXPECT_NEAR(kit.GetExternalAcceleration().z, 3.0f + 10.0f * (1.0f - 2.0f * expected[2]), 1e-4f);

    // Asleep on its own, a parameter change wakes it at the next fixed step.
    kit.PutToSleep();
    cloth.SetFriction(0.9f);
    EXPECT_TRUE(cloth.IsDirty());
    cloth.FixedUpdate();
    EXPECT_FALSE(kit.IsSleeping());
    EXPECT_FALSE(cloth.IsDirty());
}

TEST_F(ClothTest, NoClothWithoutAUsableMeshAndNothingLeftBehind)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& none = ClothOn(sheet, Grid(1, 1.0f), [](Vorna::InteractiveCloth& c) { c.SetMesh(0); });
    EXPECT_EQ(none.GetKitCloth(), nullptr);
    Mesh& lines = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {{kPrimitiveLines, {0, 1}}});
    GameObject& other = Make("other", {});
    EXPECT_EQ(ClothOn(other, lines).GetKitCloth(), nullptr);
    EXPECT_EQ(GetPhysicsSDK()->GetClothMeshCount(), 0u);

    Vorna::InteractiveCloth& live = HangingCloth(2);
    ASSERT_NE(live.GetKitCloth(), nullptr);
    live.GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(GetPhysicsScene()->GetClothCount(), 0u);
    EXPECT_EQ(GetPhysicsSDK()->GetClothMeshCount(), 0u);
    EXPECT_EQ(live.GetParticleCount(), 0u);
}

class ClothRendererTest : public ClothTest
{
protected:
    ClothRenderer& RendererOn(Vorna::InteractiveCloth& cloth)
    {
        std::string error;
        auto* renderer = static_cast<ClothRenderer*>(AddComponent(*cloth.GetGameObjectPtr(), ClothRenderer::kClassID, error));
        EXPECT_NE(renderer, nullptr) << error;
        renderer->PostLoad(0);
        return *renderer;
    }
    static ChannelAssignments Wanting(std::initializer_list<int> channels)
    {
        ChannelAssignments assignments;
        for (int channel : channels)
            assignments.Bind(channel, kVertexCompNone);
        return assignments;
    }
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
};

// A step's results are uploaded once, whatever the number of draws; a cloth without colours is white,
// and texture coordinates the cloth lacks never reach the buffer.
TEST_F(ClothRendererTest, UploadsOncePerStepWithTheChannelsTheClothHas)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f));
    ClothRenderer& renderer = RendererOn(cloth);
    ASSERT_NE(renderer.GetBuffer(), nullptr);
    EXPECT_EQ(renderer.GetBuffer()->GetStreamMode(0), kStreamModeDynamic);
    const ChannelAssignments wanted = Wanting({kChannelVertex, kChannelNormal, kChannelColor, kChannelTexCoord0});
    ClothSteps(cloth, 3);
    renderer.Render(0, wanted);
    renderer.Render(0, wanted);
    EXPECT_EQ(renderer.GetUploadCount(), 1);
    EXPECT_EQ(cloth.GetSdkVertexCount(), 0u) << "consumed";
    EXPECT_EQ(device.CountCalls("VBO.Draw"), 2);
    EXPECT_EQ(renderer.GetBufferChannels(), 0xFu);
    for (uint32_t color : cloth.GetColors())
        EXPECT_EQ(color, 0xFFFFFFFFu);
    ClothSteps(cloth, 1);
    renderer.Render(0, wanted);
    EXPECT_EQ(renderer.GetUploadCount(), 2);

    // The second set of texture coordinates is not in the mesh: asking for it again uploads nothing more.
    renderer.Render(0, wanted);
    renderer.Render(0, Wanting({kChannelVertex, kChannelNormal, kChannelTexCoord1}));
    renderer.Render(0, Wanting({kChannelVertex, kChannelNormal, kChannelTexCoord1}));
    EXPECT_EQ(renderer.GetUploadCount(), 2);
    EXPECT_EQ(renderer.GetBufferChannels() & (1u << kChannelTexCoord1), 0u);
}

// A tearable cloth keeps spare room in its buffers; only the drawn vertices and indices are uploaded.
TEST_F(ClothRendererTest, UploadsTheDrawnVerticesWithoutTheRoomForTearing)
{
    GameObject& sheet = Make("sheet", {}, Vector3f(0, 2, 0));
    Vorna::InteractiveCloth& cloth = ClothOn(sheet, Grid(2, 1.0f), [](Vorna::InteractiveCloth& c) { c.SetTearFactor(0.5f); });
    ASSERT_GT(cloth.GetActivePositions().size(), cloth.GetRenderVertexCount());
    ClothRenderer& renderer = RendererOn(cloth);
    ClothSteps(cloth, 1);
    renderer.Render(0, Wanting({kChannelVertex, kChannelNormal}));
    const auto* buffer = static_cast<RecordingGfxDevice::RecordingVBO*>(renderer.GetBuffer());
    EXPECT_EQ(buffer->vertexData.vertexCount, cloth.GetRenderVertexCount());
    EXPECT_EQ(buffer->vertexBytes.size(), size_t(cloth.GetRenderVertexCount()) * buffer->vertexData.streams[0].stride);
    EXPECT_EQ(buffer->indices.size(), size_t(cloth.GetRenderIndexCount()));
}

TEST_F(ClothRendererTest, BoundsFollowTheClothAndVisibilityPausesIt)
{
    Vorna::InteractiveCloth& cloth = HangingCloth(4);
    ClothRenderer& renderer = RendererOn(cloth);
    ClothSteps(cloth, 25);
    renderer.UpdateClothData();
    const AABB& bounds = renderer.GetClothBounds();
    EXPECT_NEAR(bounds.GetMax().x + bounds.GetMin().x, 0.0f, 0.1f);
    EXPECT_NEAR(bounds.GetMax().y, 2.0f, 0.05f);
    EXPECT_LT(bounds.GetMin().y, 1.8f);

    renderer.OnBecameInvisibleEvent();
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
    renderer.OnBecameVisibleEvent();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());

    renderer.SetPauseWhenNotVisible(false);
    renderer.OnBecameInvisibleEvent();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());

    // A renderer destroyed while it keeps the cloth paused takes its pause along.
    renderer.OnBecameVisibleEvent();
    renderer.SetPauseWhenNotVisible(true);
    renderer.OnBecameInvisibleEvent();
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    DestroyObjectImmediate(&renderer);
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());
}

// A kit cloth of a 3 × 3 grid put straight into a scene, writing into the given buffers.
physics::Cloth* GridClothIn(physics::Scene& scene, std::vector<Vector3f>& positions, uint32_t& written)
{
    std::vector<Vector3f> points;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x)
            points.emplace_back(float(x), 1.0f, float(z));
    const std::vector<uint16_t> triangles = {0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2, 3, 6, 7, 3, 7, 4, 4, 7, 8, 4, 8, 5};
    physics::ClothMeshDesc meshDesc;
    meshDesc.pointCount = 9;
    meshDesc.points = reinterpret_cast<const physics::Vec3*>(points.data());
    meshDesc.triangleCount = 8;
    meshDesc.triangles = triangles.data();
    MemoryStream stream(nullptr, 0);
    EXPECT_TRUE(physics::CookClothMesh(meshDesc, stream).IsOk());
    physics::ClothDesc desc;
    desc.clothMesh = GetPhysicsSDK()->CreateClothMesh(stream);
    positions.assign(9, Vector3f(0, 0, 0));
    desc.meshData.positions = reinterpret_cast<physics::Vec3*>(positions.data());
    desc.meshData.maxVertices = 9;
    desc.meshData.numVertices = &written;
    return scene.CreateCloth(desc);
}

TEST_F(ClothTest, ClothScenesFillTheirSlotsAndStepOnTheJobScheduler)
{
    const unsigned processors = std::thread::hardware_concurrency();
    EXPECT_EQ(GetClothSceneSlotCount(), processors <= 1 ? 1u : std::min<size_t>(4 * processors, 32));
    physics::Scene* first = manager->GetClothScene();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetClothSceneSlot(0), first);
    EXPECT_NE(first, GetPhysicsScene());
    EXPECT_EQ(manager->GetClothScene(), first) << "still without particles";

    std::vector<Vector3f> positions;
    uint32_t written = 0;
    physics::Cloth* cloth = GridClothIn(*first, positions, written);
    ASSERT_NE(cloth, nullptr);
    if (GetClothSceneSlotCount() > 1)
    {
        physics::Scene* second = manager->GetClothScene();
        EXPECT_NE(second, first) << "a new empty scene before the busy one";
        EXPECT_EQ(GetClothSceneSlot(1), second);
    }

    time->SetFixedDeltaTime(kStep);
    for (int frame = 0; frame < 10; ++frame)
    {
        // Frames of 0.02 s.
        time->SkipNextDelta();
        time->AdvanceFrame();
        manager->StepClothScenes();
    }
    EXPECT_EQ(written, 9u);
    EXPECT_LT(positions[4].y, 1.0f) << "fell under gravity";
    EXPECT_EQ(GetClothSceneSlot(1), nullptr) << "the empty scene was released";
    EXPECT_EQ(GetClothSceneSlot(0), first);
    EXPECT_FLOAT_EQ(GetPhysicsScene()->GetGravity().y, -9.81f) << "the main scene is not touched";

    physics::ClothMesh& mesh = cloth->GetClothMesh();
    first->ReleaseCloth(*cloth);
    EXPECT_TRUE(GetPhysicsSDK()->ReleaseClothMesh(mesh).IsOk());
    manager->StepClothScenes();
    EXPECT_EQ(GetClothSceneSlot(0), nullptr);
}

class SkinnedClothTest : public ClothTest
{
protected:
    void SetUp() override
    {
        ClothTest::SetUp();
        time->SetFixedDeltaTime(kStep);
    }
    Vorna::SkinnedCloth& SkinnedOn(Mesh& mesh)
    {
        GameObject& body = Make("body", {}, Vector3f(0, 0, 0));
        std::string error;
        renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(body, SkinnedMeshRenderer::kClassID, error));
        EXPECT_NE(renderer, nullptr) << error;
        renderer->SetMesh(&mesh);
        auto* cloth = static_cast<Vorna::SkinnedCloth*>(AddComponent(body, Vorna::SkinnedCloth::kClassID, error));
        EXPECT_NE(cloth, nullptr) << error;
        cloth->PostLoad(0);
        return *cloth;
    }
    void Frame(Vorna::SkinnedCloth& cloth)
    {
        time->SkipNextDelta();
        time->AdvanceFrame();
        cloth.LateUpdate();
    }
    SkinnedMeshRenderer* renderer = nullptr;
};

// A cloth enabled on an inactive game object links itself to the renderer all the same; destroyed there
// (no deactivation runs), it takes the link back, and the renderer skins without it once active again.
TEST_F(SkinnedClothTest, ADestroyedClothLeavesTheRendererWithoutIt)
{
    Vorna::SkinnedCloth& cloth = SkinnedOn(Grid(2, 1.0f));
    GameObject& body = *cloth.GetGameObjectPtr();
    body.SetActive(false);
    EXPECT_EQ(renderer->GetCloth(), nullptr);
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    EXPECT_EQ(renderer->GetCloth(), static_cast<::SkinnedCloth*>(&cloth));
    DestroyObjectImmediate(&cloth);
    EXPECT_EQ(renderer->GetCloth(), nullptr);
    body.SetActive(true);
    GetPhysicsManager()->StepClothScenes();
}

// A new component fades in: the maximum distances passed grow from 0 by delta time / 0.1 each frame;
// once the factor is 1 the stored list itself is passed.
TEST_F(SkinnedClothTest, FadesInAndSizesItsCoefficientsToTheParticles)
{
    Vorna::SkinnedCloth& cloth = SkinnedOn(Grid(2, 1.0f));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(renderer->GetCloth(), static_cast<::SkinnedCloth*>(&cloth));
    EXPECT_EQ(&cloth.GetKitCloth()->GetScene(), GetClothSceneSlot(0)) << "in a cloth scene";
    EXPECT_NE(cloth.GetKitCloth()->GetFlags() & physics::kClothDisableCollision, 0u);
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    EXPECT_FLOAT_EQ(cloth.GetCoefficients()[8].maxDistance, 0.05f);
    EXPECT_FLOAT_EQ(cloth.GetCoefficients()[8].collisionSphereRadius, 0.5f);

    cloth.SetEnabled(false);
    EXPECT_EQ(renderer->GetCloth(), nullptr);
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetBlendFactor(), 0.0f);
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float factor : expected)
    {
        Frame(cloth);
        EXPECT_NEAR(cloth.GetBlendFactor(), factor, 1e-5f);
        ASSERT_NE(cloth.GetPassedCoefficients(), nullptr);
        EXPECT_NEAR(cloth.GetPassedCoefficients()[0].maxDistance, 0.05f * cloth.GetBlendFactor(), 1e-6f);
    }
    EXPECT_EQ(cloth.GetPassedCoefficients(), cloth.GetCoefficients().data()) << "no copy at 1";

    cloth.GetCoefficients().resize(12);
    cloth.SetupCoefficients();
    EXPECT_EQ(cloth.GetCoefficients().size(), 9u);
    cloth.GetCoefficients().resize(3);
    cloth.SetupCoefficients();
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    EXPECT_FLOAT_EQ(cloth.GetCoefficients()[5].maxDistance, 0.05f);

    // Fading out to 0 switches the component off.
    cloth.SetBlendTarget(0.0f);
    for (int i = 0; i < 6 && cloth.GetEnabled(); ++i)
        Frame(cloth);
    EXPECT_FALSE(cloth.GetEnabled());
}

// The character's own motion reaches the cloth as an acceleration: v = (last - current root position) x
// the clock's inverse delta, giving v |v| x the velocity scale while it moves evenly, and the change of v x
// the inverse delta x the acceleration scale when it starts. A frame of almost no time takes the clock's
// bounded inverse (1), not 1 / delta.
TEST_F(SkinnedClothTest, TheCharactersMotionBlowsAndShakesTheCloth)
{
    Vorna::SkinnedCloth& cloth = SkinnedOn(Grid(2, 1.0f));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.SetExternalAcceleration(Vector3f(0, -1, 0));
    Transform& root = *cloth.GetGameObjectPtr()->GetTransform();
    const auto acceleration = [&cloth] { return FromKit(cloth.GetKitCloth()->GetExternalAcceleration()); };
    const auto expectNear = [](const Vector3f& actual, const Vector3f& expected, const char* what) {
        EXPECT_NEAR(actual.x, expected.x, 1e-2f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-2f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-2f) << what;
    };
    Frame(cloth);
    Frame(cloth);
    expectNear(acceleration(), Vector3f(0, -1, 0), "standing still");

    // 0.02 along x per frame of 0.02 s: v = (-1, 0, 0).
    root.SetPosition(root.GetPosition() + Vector3f(0.02f, 0, 0));
    Frame(cloth);
    expectNear(acceleration(), Vector3f(-0.5f - 50.0f, -1, 0), "starting to move");
    root.SetPosition(root.GetPosition() + Vector3f(0.02f, 0, 0));
    Frame(cloth);
    expectNear(acceleration(), Vector3f(-0.5f, -1, 0), "moving evenly");

    // A frame of a microsecond: v = -0.02 x 1; v rose by 0.98, which x 1 pushes back along +x.
    root.SetPosition(root.GetPosition() + Vector3f(0.02f, 0, 0));
    time->SetFrameTime(time->GetCurrentTime() + 1e-6);
    ASSERT_LT(time->GetDeltaTime(), 1e-5f);
    cloth.LateUpdate();
    expectNear(acceleration(), Vector3f(-0.02f * 0.02f * 0.5f + 0.98f, -1, 0), "a frame of almost no time");
}

// The skinned vertices become the cloth's targets; after the cloth scene's step the simulated vertices,
// which may not stray further than their maximum distance, are written into the renderer's output. The
// skin's normals point down, so that the default collision sphere lies above the skin, out of the way.
TEST_F(SkinnedClothTest, WritesTheSimulatedVerticesIntoTheRenderersOutput)
{
    Vorna::SkinnedCloth& cloth = SkinnedOn(Grid(2, 1.0f));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    for (int i = 0; i < 6; ++i)
        Frame(cloth);
    struct Vertex
    {
        Vector3f position, normal;
    };
    std::vector<Vertex> output(9);
    for (int i = 0; i < 9; ++i)
        output[i] = {Vector3f(float(i % 3) * 0.5f - 0.5f, 0.0f, float(i / 3) * 0.5f - 0.5f), Vector3f(0, -1, 0)};
    for (int frame = 0; frame < 20; ++frame)
    {
        // The skinning writes the skin again every frame.
        for (int i = 0; i < 9; ++i)
        {
            output[i].position.y = 0.0f;
            output[i].normal = Vector3f(0, -1, 0);
        }
        cloth.SetSkinnedVertexBuffers(reinterpret_cast<const uint8_t*>(&output[0].position),
                                      reinterpret_cast<const uint8_t*>(&output[0].normal), nullptr, sizeof(Vertex), 9);
        time->SkipNextDelta();
        time->AdvanceFrame();
        manager->StepClothScenes();
    }
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_LT(output[i].position.y, -0.001f) << "sagged under gravity, vertex " << i;
        EXPECT_GT(output[i].position.y, -0.05f - 0.01f) << "within its maximum distance, vertex " << i;
    }
    // A frame without skinning (the renderer not drawn, or gone) writes nothing into the last frame's output.
    output[0].position.y = 5.0f;
    time->SkipNextDelta();
    time->AdvanceFrame();
    manager->StepClothScenes();
    EXPECT_EQ(output[0].position.y, 5.0f);
    // A buffer shorter than the mesh is not read.
    const Vector3f kept = output[0].position;
    cloth.SetSkinnedVertexBuffers(reinterpret_cast<const uint8_t*>(&output[0].position), nullptr, nullptr, sizeof(Vertex), 4);
    EXPECT_EQ(output[0].position.y, kept.y);
}
}
