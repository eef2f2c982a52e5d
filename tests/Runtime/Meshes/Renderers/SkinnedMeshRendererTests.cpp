/*
 * Checks skinned mesh renderers by skinning small strips and quads on a recording device and
 * reading the moved vertices back. A test builds a mesh, puts it on a rig with two bone
 * transforms, makes the renderer visible so that it joins the skinned list, and then runs
 * UpdateAllSkinning or Render. Results show in the renderer's vertex buffer, in the device's
 * counters, skinning records and fences, and in console reports. Cloth, physics and the animator
 * are replaced by small doubles that record or compute just what the renderer asks of them. The
 * skinned list is static, so the fixture empties it after each test.
 */
#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Meshes/Renderers/BlendshapePropertyBinding.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinningJob.h"
#include "Runtime/Player/Modules/GenericBinding.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    ChannelAssignments PositionNormal()
    {
        ChannelAssignments channels;
        channels.Bind(kChannelVertex, kVertexCompVertex);
        channels.Bind(kChannelNormal, kVertexCompNormal);
        return channels;
    }

    // Counts the device's skinning calls and keeps the records it was given.
    class SkinningDevice : public PropertyNotingGfxDevice
    {
    public:
        // Counted and then passed on, so the call also shows up in the base device's own record.
        void BeginSkinning(int meshCount) override
        {
            ++begins;
            PropertyNotingGfxDevice::BeginSkinning(meshCount);
        }
        // The base call does the work whose vertices SkinnedPositions reads later. Skinning on the
        // GPU does not come through here, so the number of jobs tells the two paths apart.
        bool SkinMesh(const SkinningJobData& job, VBO* destination) override
        {
            jobs.push_back(job);
            return PropertyNotingGfxDevice::SkinMesh(job, destination);
        }
        void EndSkinning() override
        {
            ++ends;
            PropertyNotingGfxDevice::EndSkinning();
        }
        // Announces the number that the next InsertCPUFence will hand out, without using it up: at
        // 41 both return 41, and afterwards the next one is 42.
        uint32_t GetNextCPUFence() override { return nextFence; }
        uint32_t InsertCPUFence() override { return nextFence++; }
        // Does not block. The fence is just noted, so a test can see who waited and for which
        // number.
        void WaitOnCPUFence(uint32_t fence) override { waited.push_back(fence); }

        int begins = 0;
        int ends = 0;
        std::vector<SkinningJobData> jobs;
        uint32_t nextFence = 1;
        std::vector<uint32_t> waited;
    };

    class SkinnedRendererTest : public RendererTest
    {
    protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            skinning.mappableBuffers = true;
        }
        void TearDown() override
        {
            // Emptied before the base class tears down the object model, so that no renderer of
            // this test is still listed when the next one runs a pass.
            SkinnedMeshRenderer::ClearSkinnedList();
            RendererTest::TearDown();
        }

        // Two rows of three vertices along x (x = 0, 1, 2; y = 0, 1) with normals +z: the column x = 0
        // follows bone 0, x = 2 bone 1, x = 1 both by half. Bone 0 is bound at the origin, bone 1 at (1,0,0).
        Mesh* NewSkinnedStrip()
        {
            Mesh* mesh = Produce<Mesh>();
            std::vector<Vector3f> positions, normals;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                {
                    positions.emplace_back(float(x), float(y), 0.0f);
                    normals.emplace_back(0.0f, 0.0f, 1.0f);
                }
            mesh->SetVertices(positions.data(), 6);
            mesh->SetNormals(normals.data(), 6);
            // Vertex (x, y) has the number y * 3 + x. Each of the two cells becomes two triangles,
            // the first cell 0 3 1 and 1 3 4.
            const uint16_t indices[12] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
            mesh->SetTriangles(indices, 12, 0, kPrimitiveTriangles, kIndices16Bit);
            std::vector<Matrix4x4f>& poses = mesh->GetBindPosesForWriting();
            poses.resize(2);
            poses[0].SetIdentity();
            // A bind pose takes a vertex from mesh space into the space of its bone, so it is the
            // inverse of the bone's place at binding. The far vertex at x = 2 becomes x = 1, and
            // the bone at x = 1 carries it back to 2.
            poses[1].SetTranslate(Vector3f(-1, 0, 0));
            std::vector<BoneInfluence>& skin = mesh->GetSkinForWriting();
            skin.resize(6);
            for (int v = 0; v < 6; ++v)
            {
                const int x = v % 3;
                // The weights of each vertex add up to 1. At x = 2 the full weight belongs to bone
                // 1, because the first bone index is switched to it below.
                skin[v].weight[0] = x == 0 ? 1.0f : x == 1 ? 0.5f : 1.0f;
                skin[v].weight[1] = x == 1 ? 0.5f : 0.0f;
                skin[v].boneIndex[0] = x == 2 ? 1 : 0;
                // Set for all vertices, though for x = 0 and x = 2 the weight that goes with it is
                // 0. Such an entry must not count as an influence, which the test of the cached
                // bone boxes relies on.
                skin[v].boneIndex[1] = 1;
            }
            mesh->SetVertexCountAndChannels(6, mesh->GetAvailableChannels());
            mesh->RecalculateBounds();
            return mesh;
        }

        // A unit quad with one blend-shape channel per name; channel i moves vertex 2 by (0, 0, i + 1)
        // at full weight 100.
        Mesh* NewBlendShapeQuad(std::vector<std::string> names)
        {
            Mesh* mesh = NewQuad();
            BlendShapeData& shapes = mesh->GetBlendShapeDataForWriting();
            // Channel, shape and moved vertex share the index i, with one shape to a channel and
            // one vertex to a shape, so the arrays have to grow in step.
            for (size_t i = 0; i < names.size(); ++i)
            {
                BlendShapeVertex moved;
                moved.vertex = Vector3f(0, 0, float(i + 1));
                moved.index = 2;
                shapes.vertices.push_back(moved);
                shapes.shapes.push_back(MeshBlendShape{uint32_t(i), 1, false, false});
                shapes.channels.push_back(MeshBlendShapeChannel{
                    names[i], ComputeBlendShapeNameHash(names[i].data(), names[i].size()), int32_t(i), 1});
                shapes.fullWeights.push_back(100.0f);
            }
            mesh->SetVertexCountAndChannels(4, mesh->GetAvailableChannels());
            return mesh;
        }

        struct Rig
        {
            GameObject* gameObject;
            SkinnedMeshRenderer* renderer;
            Transform* bones[2];
        };
        Rig MakeRig(Mesh* mesh, int quality = 4)
        {
            Rig rig{};
            rig.gameObject = &MakeGameObject({SkinnedMeshRenderer::kClassID});
            rig.renderer =
                static_cast<SkinnedMeshRenderer*>(rig.gameObject->FindComponentOfExactClass(SkinnedMeshRenderer::kClassID));
            std::vector<PPtr<Transform>> bones;
            for (int b = 0; b < 2; ++b)
            {
                GameObject& bone = MakeGameObject({});
                rig.bones[b] = bone.GetTransform();
                // The bones stand where the bind poses expect them, bone 0 at the origin and bone
                // 1 at x = 1. Pose and bind pose cancel out, so a new rig shows its mesh
                // undeformed. The bones are separate objects and not children of the renderer's
                // object, so moving that object leaves them where they are.
                rig.bones[b]->SetPosition(Vector3f(float(b), 0, 0));
                bones.push_back(rig.bones[b]);
            }
            rig.renderer->SetQuality(quality);
            rig.renderer->SetBones(bones);
            rig.renderer->SetMesh(mesh);
            // Comes last because it works from the mesh set above, for instance when it fits the
            // blend-shape weights to the mesh's channels.
            rig.renderer->PostLoad(0);
            return rig;
        }

        // The positions in the renderer's own buffer (stream 0).
        std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
        {
            std::vector<Vector3f> positions;
            auto* buffer = static_cast<RecordingGfxDevice::RecordingVBO*>(renderer.GetSkinnedVBO());
            // There is no buffer until the renderer has been skinned or drawn. The empty result is
            // why callers assert the size before indexing where that is in question.
            if (buffer == nullptr)
                return positions;
            const StreamInfo& stream = buffer->vertexData.streams[0];
            for (uint32_t v = 0; v < buffer->vertexData.vertexCount; ++v)
            {
                Vector3f p;
                // Copied as bytes because the vertices are interleaved in a plain byte array. With
                // a stride of 24, vertex 2 would begin 48 bytes after the stream's offset.
                std::memcpy(&p, buffer->vertexBytes.data() + stream.offset + v * stream.stride, sizeof(p));
                positions.push_back(p);
            }
            return positions;
        }

        static void ExpectNear(const Vector3f& actual, const Vector3f& expected)
        {
            // Compared with a tolerance because rotations and blended weights do not come out
            // exact.
            EXPECT_NEAR(actual.x, expected.x, 1e-4f);
            EXPECT_NEAR(actual.y, expected.y, 1e-4f);
            EXPECT_NEAR(actual.z, expected.z, 1e-4f);
        }

        SkinningDevice skinning;
        // Members of this class are constructed after those of RendererTest, so this device
        // replaces the one installed there, and it is uninstalled first on the way out.
        ScopedGfxDevice installedSkinning{&skinning};
    };

    // ------------------------------------------------------------------------------------------------
    // Stored form and weights

    TEST_F(SkinnedRendererTest, StoredFieldsRoundTripAndOldNamesAreRenamed)
    {
        Rig rig = MakeRig(NewBlendShapeQuad({"a", "b"}));
        rig.renderer->SetBlendShapeWeight(1, 150.0f);
        rig.renderer->SetUpdateWhenOffscreen(true);
        // A box that differs from the mesh's own, so that a recomputation during loading would
        // show up in the checks below.
        rig.renderer->SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
        const std::vector<uint8_t> bytes = WriteObjectToBytes(*rig.renderer);

        SkinnedMeshRenderer* copy = Produce<SkinnedMeshRenderer>();
        ReadObjectFromBytes(*copy, bytes);
        EXPECT_EQ(copy->GetQuality(), 4);
        EXPECT_TRUE(copy->GetUpdateWhenOffscreen());
        EXPECT_EQ(copy->GetBones().size(), 2u);
        EXPECT_EQ(copy->GetBlendShapeWeights(), (std::vector<float>{0.0f, 150.0f}));
        EXPECT_EQ(copy->GetLocalAABB().m_Center, Vector3f(1, 2, 3));
        EXPECT_EQ(copy->GetLocalAABB().m_Extents, Vector3f(4, 5, 6));
        EXPECT_FALSE(copy->IsAABBDirty());
        // Resolving the stored mesh after loading keeps the stored box.
        copy->PostLoad(0);
        EXPECT_EQ(copy->GetCachedMesh(), rig.renderer->GetCachedMesh());
        EXPECT_EQ(copy->GetLocalAABB().m_Center, Vector3f(1, 2, 3));
        EXPECT_FALSE(copy->IsAABBDirty());

        // Data stored under a former name is found through this registry, so the old names have to
        // stay registered for such data to keep loading.
        const std::vector<const char*> mesh = GetFormerFieldNames("SkinnedMeshRenderer", "m_Mesh");
        ASSERT_EQ(mesh.size(), 1u);
        EXPECT_STREQ(mesh[0], "m_LodMesh");
        const std::vector<const char*> animation =
            GetFormerFieldNames("SkinnedMeshRenderer", "m_DisableAnimationWhenOffscreen");
        ASSERT_EQ(animation.size(), 1u);
        EXPECT_STREQ(animation[0], "m_Animation");
    }

    TEST_F(SkinnedRendererTest, PostLoadCutsStoredWeightsToTheMeshsChannels)
    {
        Rig rig = MakeRig(NewBlendShapeQuad({"a", "b", "c", "d", "e"}));
        SkinnedMeshRenderer& renderer = *rig.renderer;
        EXPECT_EQ(renderer.GetBlendShapeChannelCount(), 5u);
        std::vector<uint8_t> bytes = WriteObjectToBytes(renderer);
        // Seven stored weights: the same renderer written with two more.
        SkinnedMeshRenderer* seven = Produce<SkinnedMeshRenderer>();
        ReadObjectFromBytes(*seven, bytes);
        EXPECT_EQ(seven->GetBlendShapeWeights().size(), 5u);
        // Written past the const accessor to get more weights than the mesh has channels, which
        // the setter would refuse. The value 2 tells kept weights from freshly made zeros.
        const_cast<std::vector<float>&>(seven->GetBlendShapeWeights()).assign(7, 2.0f);
        rig.gameObject->AddComponentInternal(seven);
        seven->PostLoad(0);
        EXPECT_EQ(seven->GetBlendShapeWeights(), std::vector<float>(5, 2.0f));
    }

    TEST_F(SkinnedRendererTest, WeightsAreKeptUnclampedAndOutOfRangeIsReported)
    {
        Rig rig = MakeRig(NewBlendShapeQuad({"a", "b"}));
        SkinnedMeshRenderer& renderer = *rig.renderer;
        renderer.SetBlendShapeWeight(0, 150.0f);
        EXPECT_EQ(renderer.GetBlendShapeWeight(0), 150.0f);
        EXPECT_EQ(renderer.GetBlendShapeWeight(1), 0.0f);
        EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.0f);
        // An index of -1 turns into the largest unsigned number and has to be caught by the same
        // range check as 2.
        EXPECT_EQ(renderer.GetBlendShapeWeight(uint32_t(-1)), 0.0f);
        renderer.SetBlendShapeWeight(2, 1.0f);
        EXPECT_TRUE(reports.Contains("Array index (2) is out of bounds (size=2)"));
        // The refused write neither grew the list nor touched its entries.
        EXPECT_EQ(renderer.GetBlendShapeWeights(), (std::vector<float>{150.0f, 0.0f}));
    }

    // ------------------------------------------------------------------------------------------------
    // List membership, the pass and skinning on render

    TEST_F(SkinnedRendererTest, OnlyVisibleRenderersAreSkinnedByThePassAndTheFirstRenderSkins)
    {
        Rig rig = MakeRig(NewSkinnedStrip());
        SkinnedMeshRenderer& renderer = *rig.renderer;
        EXPECT_FALSE(renderer.IsInSkinnedList());
        // The renderer has not been visible yet, so it is not in the list and the pass does not
        // even begin skinning.
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(skinning.begins, 0);
        EXPECT_EQ(renderer.GetSkinnedVBO(), nullptr);

        renderer.BecameVisible();
        EXPECT_TRUE(renderer.IsInSkinnedList());
        // A renderer may become visible after the frame's pass has already run. The pending mark
        // makes its first render do the skinning that it missed.
        EXPECT_TRUE(renderer.IsSkinOnRenderPending());
        // Bone 1 turns a quarter about z: the far column swings up around (1, 0, 0).
        const Quaternionf quarter(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
        rig.bones[1]->SetRotation(quarter);
        renderer.Render(0, PositionNormal());
        EXPECT_EQ(skinning.begins, 1);
        EXPECT_FALSE(renderer.IsSkinOnRenderPending());
        ASSERT_EQ(skinning.jobs.size(), 1u);
        std::vector<Vector3f> skinned = SkinnedPositions(renderer);
        ASSERT_EQ(skinned.size(), 6u);
        ExpectNear(skinned[0], Vector3f(0, 0, 0));
        // Vertex 2 at (2, 0, 0) is (1, 0, 0) in the space of bone 1, turns to (0, 1, 0) and is
        // carried to (1, 1, 0) by the bone's position. Vertex 5 goes from (1, 1, 0) over (-1, 1,
        // 0) to (0, 1, 0) in the same way.
        ExpectNear(skinned[2], Vector3f(1, 1, 0));
        ExpectNear(skinned[5], Vector3f(0, 1, 0));
        // Vertex 1 is the pivot of bone 1, so both bones leave it at (1, 0, 0) and the half and
        // half mix does too.
        ExpectNear(skinned[1], Vector3f(1, 0, 0));
        // Added over both devices, so the check holds whichever of them the draw was recorded on.
        EXPECT_EQ(device.CountCalls("VBO.Draw") + skinning.CountCalls("VBO.Draw"), 1);
        EXPECT_TRUE(static_cast<RecordingGfxDevice::RecordingVBO*>(renderer.GetSkinnedVBO())->discardCPUCopy)
            << "without cloth the buffer keeps no CPU copy";

        // The next frame's pass skins it with its bones as they are then; the render draws without skinning.
        rig.bones[1]->SetRotation(Quaternionf::Identity());
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(skinning.begins, 2);
        ExpectNear(SkinnedPositions(renderer)[2], Vector3f(2, 0, 0));
        renderer.Render(0, PositionNormal());
        // The pass has already done this frame's work and the pending mark is clear, so the render
        // must not skin a second time.
        EXPECT_EQ(skinning.begins, 2);

        renderer.BecameInvisible();
        EXPECT_FALSE(renderer.IsInSkinnedList());
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(skinning.begins, 2);

        renderer.BecameVisible();
        renderer.SetEnabled(false);
        // Asking for membership is not enough: a disabled renderer stays out although it has been
        // made visible.
        renderer.UpdateSkinnedListMembership(true);
        EXPECT_FALSE(renderer.IsInSkinnedList());
    }

    TEST_F(SkinnedRendererTest, EveryCPUSkinStoresTheFenceInTheMeshAndAnEditWaitsForIt)
    {
        Mesh* mesh = NewSkinnedStrip();
        Rig rig = MakeRig(mesh);
        rig.renderer->BecameVisible();
        // Set just before the pass, so the fence stored in the mesh is known to be 41.
        skinning.nextFence = 41;
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_TRUE(skinning.waited.empty());
        const Vector3f moved[6] = {};
        // Overwriting vertices that a skinning job may still be reading would corrupt its result,
        // so the edit first waits for the fence left by the last skinning. The list holds 41 once,
        // which shows that skinning itself did not wait.
        mesh->SetVertices(moved, 6);
        EXPECT_EQ(skinning.waited, (std::vector<uint32_t>{41}));
    }

    TEST_F(SkinnedRendererTest, ADestroyedBoneIsTheIdentityAndWithoutBonesNothingIsSkinned)
    {
        Rig rig = MakeRig(NewSkinnedStrip());
        SkinnedMeshRenderer& renderer = *rig.renderer;
        renderer.BecameVisible();
        // The renderer's reference to this bone no longer resolves, while its entry keeps its
        // place, so bone 0 still lines up with its own bind pose.
        DestroyGameObjectHierarchy(*rig.bones[1]->GetGameObjectPtr());
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        ASSERT_EQ(skinning.jobs.size(), 1u);
        // Bone 1 as the identity: its bind pose alone moves the far column by -1.
        ExpectNear(SkinnedPositions(renderer)[2], Vector3f(1, 0, 0));
        ExpectNear(SkinnedPositions(renderer)[0], Vector3f(0, 0, 0));

        DestroyGameObjectHierarchy(*rig.bones[0]->GetGameObjectPtr());
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        // With no bone left that resolves, the renderer is passed over: there is no new job and
        // not even a new BeginSkinning.
        EXPECT_EQ(skinning.jobs.size(), 1u);
        EXPECT_EQ(skinning.begins, 1);
    }

    TEST_F(SkinnedRendererTest, MessagesOfBadMeshes)
    {
        // Influences naming a bone the mesh has no bind pose for.
        Mesh* strip = NewSkinnedStrip();
        // The vertices at x = 1 and x = 2 name bone 1, which now has no matrix. Skinning them
        // would read past the end, so the renderer has to be refused before the device is asked
        // for anything.
        strip->GetBindPosesForWriting().resize(1);
        Rig rig = MakeRig(strip);
        rig.renderer->BecameVisible();
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_TRUE(reports.Contains("Bone influences do not match bones."));
        EXPECT_EQ(skinning.begins, 0);

        // A mesh with neither skin nor blend shapes, every time it is drawn.
        Rig plain = MakeRig(NewQuad());
        plain.renderer->Render(0, PositionNormal());
        plain.renderer->Render(0, PositionNormal());
        // Two draws, two lines: the report is not limited to the first time.
        EXPECT_EQ(reports.LinesContaining("SkinnedMeshRenderer requires a mesh with skinning or blendshape information."), 2);
    }

    TEST_F(SkinnedRendererTest, StoredQualityOutsideOneTwoFourIsFour)
    {
        Rig rig = MakeRig(NewSkinnedStrip(), 3);
        // 3 is not a usable number of influences and becomes 4, as does -7 below, while 2 is taken
        // as it is.
        EXPECT_EQ(rig.renderer->GetBonesPerVertex(), 4);
        rig.renderer->SetQuality(2);
        EXPECT_EQ(rig.renderer->GetBonesPerVertex(), 2);
        rig.renderer->SetQuality(-7);
        EXPECT_EQ(rig.renderer->GetBonesPerVertex(), 4);
    }

    TEST_F(SkinnedRendererTest, GPUSkinningOnlyWithTheSettingAndWithoutActiveBlendShapes)
    {
        PlayerSettings* settings = Produce<PlayerSettings>();
        // The base fixture clears the manager slots in its TearDown, so the settings do not stay
        // installed for later tests.
        SetManagerInContext(kPlayerSettings, settings);
        Rig rig = MakeRig(NewSkinnedStrip());
        ASSERT_NE(rig.renderer->GetGPUSkinningInfo(), nullptr);
        rig.renderer->BecameVisible();

        // The setting is looked at in each pass, so the same visible renderer can change between
        // CPU and GPU from one pass to the next.
        settings->gpuSkinning = false;
        // The counters add up over passes. Cleared here, they must still be 0 after the CPU pass
        // and then show exactly the one GPU pass.
        skinning.GetFrameStats().ClearDrawStats();
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(skinning.jobs.size(), 1u);
        EXPECT_EQ(skinning.CountCalls("SkinOnGPU"), 0);
        EXPECT_EQ(skinning.GetFrameStats().GetDrawStats().skinnedMeshes, 0);

        settings->gpuSkinning = true;
        skinning.ClearCalls();
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        // Still the one job from the CPU pass, since the GPU path does not go through SkinMesh.
        EXPECT_EQ(skinning.jobs.size(), 1u);
        EXPECT_EQ(skinning.CountCalls("SkinOnGPU"), 1);
        // The frame statistics count each mesh skinned on the GPU and its vertices.
        EXPECT_EQ(skinning.GetFrameStats().GetDrawStats().skinnedMeshes, 1);
        EXPECT_EQ(skinning.GetFrameStats().GetDrawStats().skinnedVertices, 6);
        EXPECT_EQ(skinning.CountCalls("UpdateSkinSourceData"), 1);
        EXPECT_EQ(skinning.CountCalls("UpdateSkinBonePoses"), 1);
        // The GPU writes straight into the renderer's own buffer, so drawing does not have to know
        // which path filled it.
        EXPECT_EQ(rig.renderer->GetGPUSkinningInfo()->GetDestVBO(), rig.renderer->GetSkinnedVBO());
        EXPECT_EQ(rig.renderer->GetGPUSkinningInfo()->GetBonesPerVertex(), 4);

        // A skinned mesh with an active blend shape goes to the CPU.
        Mesh* shaped = NewSkinnedStrip();
        BlendShapeData& shapes = shaped->GetBlendShapeDataForWriting();
        BlendShapeVertex lift;
        lift.vertex = Vector3f(0, 0, 1);
        lift.index = 0;
        shapes.vertices = {lift};
        shapes.shapes = {MeshBlendShape{0, 1, false, false}};
        // The hash 1 is not computed from the name. That does no harm here, as the weight is set
        // by index and nothing looks the channel up by hash.
        shapes.channels = {MeshBlendShapeChannel{"lift", 1, 0, 1}};
        shapes.fullWeights = {100.0f};
        Rig blended = MakeRig(shaped);
        blended.renderer->SetBlendShapeWeight(0, 50.0f);
        blended.renderer->BecameVisible();
        // Leaves the blended rig as the one visible renderer, so a second job can only be its own.
        rig.renderer->BecameInvisible();
        skinning.ClearCalls();
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(skinning.CountCalls("SkinOnGPU"), 0);
        ASSERT_EQ(skinning.jobs.size(), 2u);
        EXPECT_EQ(skinning.jobs[1].blendShapeCount, 1);
        // GPU skinning is still switched on, so it is the active weight that sends this mesh to
        // the CPU. Half of the lift of 1 gives z = 0.5, and bone 0 at the origin adds nothing.
        ExpectNear(SkinnedPositions(*blended.renderer)[0], Vector3f(0, 0, 0.5f));
    }

    // A blend-shape-only mesh is deformed through its weights alone.
    TEST_F(SkinnedRendererTest, BlendShapeOnlyQuadAtHalfWeight)
    {
        Rig rig = MakeRig(NewBlendShapeQuad({"up"}));
        rig.renderer->SetBlendShapeWeight(0, 50.0f);
        rig.renderer->BecameVisible();
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        std::vector<Vector3f> positions = SkinnedPositions(*rig.renderer);
        ASSERT_EQ(positions.size(), 4u);
        // The weight 50 of a full weight of 100 moves vertex 2 by half of (0, 0, 1). Vertex 0 is
        // not part of the shape and stays where it is.
        ExpectNear(positions[2], Vector3f(1, 1, 0.5f));
        ExpectNear(positions[0], Vector3f(0, 0, 0));
    }

    // ------------------------------------------------------------------------------------------------
    // Bounds

    TEST_F(SkinnedRendererTest, BoundsFollowTheBonesOnlyWithUpdateWhenOffscreen)
    {
        Rig rig = MakeRig(NewSkinnedStrip());
        SkinnedMeshRenderer& renderer = *rig.renderer;
        AABB world = renderer.GetTransformInfo().worldAABB;
        // At rest the strip spans x 0 to 2 and y 0 to 1, hence centre (1, 0.5) and extents (1,
        // 0.5).
        ExpectNear(world.m_Center, Vector3f(1, 0.5f, 0));
        ExpectNear(world.m_Extents, Vector3f(1, 0.5f, 0));
        EXPECT_FALSE(renderer.IsAABBDirty());

        // Without the flag the stored box stays although the bone moved.
        rig.bones[1]->SetPosition(Vector3f(5, 0, 0));
        renderer.TransformChanged();
        ExpectNear(renderer.GetTransformInfo().worldAABB.m_Extents, Vector3f(1, 0.5f, 0));

        // With it the box is recomputed every frame from the bones.
        renderer.SetUpdateWhenOffscreen(true);
        world = renderer.GetTransformInfo().worldAABB;
        // The box is the union of the bones' boxes, each moved with its bone. In bone space both
        // span 0 to 1 in x and y: bone 0 at the origin gives x 0 to 1 and bone 1 at x = 5 gives 5
        // to 6, together 0 to 6.
        ExpectNear(world.m_Center - world.m_Extents, Vector3f(0, 0, 0));
        // Bone 1 carries its whole box: the vertices it moves by half as well as those it moves alone.
        ExpectNear(world.m_Center + world.m_Extents, Vector3f(6, 1, 0));
        // Every scene update refreshes them although only a bone moved; the skinning pass does not.
        float previous = 6.0f;
        // Each round looks twice. After the skinning pass the upper corner is still the previous
        // one, and after the scene update it is x + 1: first 6 then 4, next 4 then 8.
        for (float x : {3.0f, 7.0f})
        {
            rig.bones[1]->SetPosition(Vector3f(x, 0, 0));
            SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
            world = renderer.GetTransformInfo().worldAABB;
            ExpectNear(world.m_Center + world.m_Extents, Vector3f(previous, 1, 0));
            Renderer::UpdateAllSceneBounds();
            world = renderer.GetTransformInfo().worldAABB;
            ExpectNear(world.m_Center + world.m_Extents, Vector3f(x + 1, 1, 0));
            previous = x + 1;
        }
    }

    TEST_F(SkinnedRendererTest, BoundsFromManyBonesMatchThoseFromFew)
    {
        // 2 bones keep their matrices on the stack; 40 need a temporary block. Bones 2 and up
        // influence no vertex and do not resolve, so both rigs have the same bounds.
        for (size_t boneCount : {size_t(2), size_t(40)})
        {
            Mesh* mesh = NewSkinnedStrip();
            Matrix4x4f identity;
            identity.SetIdentity();
            mesh->GetBindPosesForWriting().resize(boneCount, identity);
            mesh->SetVertexCountAndChannels(6, mesh->GetAvailableChannels());
            Rig rig = MakeRig(mesh);
            SkinnedMeshRenderer& renderer = *rig.renderer;
            std::vector<PPtr<Transform>> bones = renderer.GetBones();
            // The added references are empty. They bring the list to the number of bind poses
            // without adding anything that could move a vertex.
            bones.resize(boneCount);
            renderer.SetBones(bones);
            rig.bones[1]->SetPosition(Vector3f(5, 0, 0));
            for (bool offscreen : {true, false})
            {
                renderer.SetUpdateWhenOffscreen(offscreen);
                // Set again after the flag has changed, so that both rounds start from freshly
                // assigned bones.
                renderer.SetBones(bones);
                renderer.UpdateTransformInfo();
                const AABB world = renderer.GetTransformInfo().worldAABB;
                SCOPED_TRACE(testing::Message() << boneCount << " bones, offscreen " << offscreen);
                ExpectNear(world.m_Center - world.m_Extents, Vector3f(0, 0, 0));
                ExpectNear(world.m_Center + world.m_Extents, Vector3f(6, 1, 0));
                // With the flag the box stays marked dirty even after it was computed, which makes
                // the next update compute it again. Without it one computation settles the box.
                EXPECT_EQ(renderer.IsAABBDirty(), offscreen);
            }
        }
    }

    TEST_F(SkinnedRendererTest, CachedBoneBoxesCoverTheInfluencedVerticesInBindSpace)
    {
        Mesh* mesh = NewSkinnedStrip();
        const std::vector<MinMaxBox>& boxes = mesh->GetCachedBonesBounds();
        ASSERT_EQ(boxes.size(), 2u);
        ExpectNear(boxes[0].minimum, Vector3f(0, 0, 0));
        ExpectNear(boxes[0].maximum, Vector3f(1, 1, 0));
        // Bone 1 moves the vertices at x = 1 and x = 2, which are at 0 and 1 in its space. Vertex
        // 0 names bone 1 too, but with weight 0; had it counted, the minimum would be -1.
        ExpectNear(boxes[1].minimum, Vector3f(0, 0, 0));
        ExpectNear(boxes[1].maximum, Vector3f(1, 1, 0));
        const Vector3f far[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(4, 0, 0),
                                 Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(2, 1, 0)};
        mesh->SetVertices(far, 6);
        // Vertex 2 now lies at x = 4, which is 3 in the space of bone 1. That the new value shows
        // means SetVertices drops the boxes cached before.
        ExpectNear(mesh->GetCachedBonesBounds()[1].maximum, Vector3f(3, 1, 0));

        // A blend shape that lifts vertex 5 (bone 1 alone) widens bone 1's box by the lifted position.
        BlendShapeVertex lifted;
        lifted.vertex = Vector3f(0, 0, 3);
        lifted.index = 5;
        mesh->GetBlendShapeDataForWriting().vertices.push_back(lifted);
        // Setting the same vertices again makes the boxes be computed anew, now with the blend
        // shape included.
        mesh->SetVertices(far, 6);
        ExpectNear(mesh->GetCachedBonesBounds()[1].minimum, Vector3f(0, 0, 0));
        // Vertex 5 is (1, 1, 0) in the space of bone 1 and reaches (1, 1, 3) when lifted. The
        // resting position is still counted, so the minimum above stays at z = 0. Bone 0 does not
        // move this vertex and keeps its box.
        ExpectNear(mesh->GetCachedBonesBounds()[1].maximum, Vector3f(3, 1, 3));
        ExpectNear(mesh->GetCachedBonesBounds()[0].maximum, Vector3f(1, 1, 0));
    }

    // ------------------------------------------------------------------------------------------------
    // The cloth pass

    class StandInCloth : public SkinnedCloth
    {
    public:
        // Keeps the pointers and copies nothing, so they are good for as long as the buffer they
        // point into stays in place. Tangents are ignored, as the strip has none.
        void SetSkinnedVertexBuffers(const uint8_t* p, const uint8_t* n, const uint8_t*, int s, int count) override
        {
            positions = p;
            normals = n;
            stride = s;
            vertexCount = count;
        }
        const uint8_t* positions = nullptr;
        const uint8_t* normals = nullptr;
        int stride = 0;
        int vertexCount = 0;
    };

    // The physics module hands the skinned vertices on to the cloth.
    class ForwardingPhysics : public IPhysics
    {
    public:
        // This and the two functions after it are there to complete the interface and return fixed
        // answers.
        ScriptingObjectPtr CreateScriptingCollision(Collision&) override { return ScriptingObjectPtr(); }
        Vector3f GetGravity() override { return Vector3f(0.0f, -9.81f, 0.0f); }
        bool GetOwnRigidbodyVelocity(GameObject&, Vector3f&) override { return false; }
        void SetSkinnedClothVertexBuffers(SkinnedCloth& cloth, const uint8_t* positions, const uint8_t* normals,
                                          const uint8_t* tangents, int stride, int vertexCount) override
        {
            cloth.SetSkinnedVertexBuffers(positions, normals, tangents, stride, vertexCount);
        }
    };

    TEST_F(SkinnedRendererTest, ClothRenderersAreSkinnedIntoTheirCPUBufferByTheClothPassOnly)
    {
        ForwardingPhysics physics;
        ScopedModuleInterface<IPhysics> physicsScope{GetIPhysics, SetIPhysics, &physics};
        Rig rig = MakeRig(NewSkinnedStrip());
        StandInCloth cloth;
        rig.renderer->SetCloth(&cloth);
        rig.renderer->BecameVisible();
        rig.renderer->Render(0, PositionNormal()); // makes its vertex buffer
        ASSERT_NE(rig.renderer->GetSkinnedVBO(), nullptr);
        EXPECT_FALSE(static_cast<RecordingGfxDevice::RecordingVBO*>(rig.renderer->GetSkinnedVBO())->discardCPUCopy)
            << "the cloth's vertices are written through the buffer's CPU copy";
        // The root is moved away from the origin, so that vertices relative to it can be told from
        // vertices in world space.
        rig.gameObject->GetTransform()->SetPosition(Vector3f(10, 0, 0));
        rig.renderer->SetRootBone(rig.gameObject->GetTransform());

        const size_t before = skinning.jobs.size();
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        // The normal pass leaves cloth renderers out, although this one is visible and already has
        // a vertex buffer.
        EXPECT_EQ(skinning.jobs.size(), before);

        SkinnedMeshRendererList list;
        // The list comes back with the renderers whose vertices were written to CPU memory and
        // still have to be uploaded.
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kClothPass, &list);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(cloth.vertexCount, 6);
        // The cloth is given the renderer's own memory and not a copy, so what it changes there
        // would be what the upload below sends.
        EXPECT_EQ(cloth.positions, rig.renderer->GetCPUVertexBuffer().data());
        EXPECT_NE(cloth.normals, nullptr);
        // Flag 4: the root is a translation by minus the root's position.
        Vector3f far;
        std::memcpy(&far, cloth.positions + 2 * cloth.stride, sizeof(far));
        // The bones are not children of the moved object, so vertex 2 is still at x = 2 in the
        // world, and 2 - 10 is -8.
        ExpectNear(far, Vector3f(-8, 0, 0));

        // The cloth pass stops at CPU memory. This call is what brings the vertices into the
        // buffer that is drawn.
        UploadSkinnedVertices(list);
        ExpectNear(SkinnedPositions(*rig.renderer)[2], Vector3f(-8, 0, 0));
    }

    // ------------------------------------------------------------------------------------------------
    // The blend-shape binding

    TEST_F(SkinnedRendererTest, BlendShapeBindingCases)
    {
        IAnimationBinding* binding = AnimationBindings::GetBinding(BlendshapePropertyBinding::kBindingIndex);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(AnimationBindings::GetBindingClassID(20), SkinnedMeshRenderer::kClassID);
        Rig rig = MakeRig(NewBlendShapeQuad({"smile", "frown", "blink", ""}));
        SkinnedMeshRenderer& renderer = *rig.renderer;
        // A weight that differs from the default, so that reading it through the binding further
        // down shows the right channel was reached.
        renderer.SetBlendShapeWeight(2, 33.0f);

        struct Case
        {
            const char* attribute;
            bool objectReference;
            bool generated;
            int boundIndex; // -1: does not bind
        };
        // The prefix is matched with its case, and a curve of object references is turned down
        // because weights are floats. A channel name that the mesh lacks still generates a
        // binding, as generation sees just the text; it fails at BindValue, where the mesh's
        // channels are known.
        const Case cases[] = {
            {"blendShape.blink", false, true, 2},
            {"blendShape.smile", false, true, 0},
            {"blendShape.nothing", false, true, -1},
            {"blendShape.", false, true, 3},
            {"blendShape.blink", true, false, -1},
            {"blendshape.blink", false, false, -1},
            {"m_Enabled", false, false, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.attribute);
            GenericBinding generic;
            ASSERT_EQ(binding->GenerateBinding(c.attribute, c.objectReference, generic), c.generated);
            if (!c.generated)
                continue;
            BoundTarget bound;
            const int type = binding->BindValue(renderer, generic, bound);
            if (c.boundIndex < 0)
            {
                EXPECT_EQ(type, IAnimationBinding::kNotBound);
                continue;
            }
            EXPECT_EQ(type, IAnimationBinding::kFloatValue);
            EXPECT_EQ(bound.GetBoundIndex(), c.boundIndex);
        }
        EXPECT_EQ(ComputeBlendShapeNameHash("", 0), 0u);
        // This is the well-known check value of CRC-32 for these nine digits, so the names are
        // hashed with the standard form of it.
        EXPECT_EQ(ComputeBlendShapeNameHash("123456789", 9), 0xCBF43926u);

        BoundTarget bound;
        bound.targetObject = &renderer;
        bound.SetBoundIndex(2);
        EXPECT_EQ(binding->GetFloatValue(bound), 33.0f);
        binding->SetFloatValue(bound, 150.0f);
        // The binding passes the value on unclamped, like the renderer's own setter, so a curve
        // may go beyond the full weight.
        EXPECT_EQ(renderer.GetBlendShapeWeight(2), 150.0f);
        EXPECT_EQ(binding->GetPPtrValue(bound), 0);
        // The mesh has channels 0 to 3. The path is put together from the number alone, without
        // checking it against them.
        bound.SetBoundIndex(4);
        EXPECT_EQ(binding->CurveAttributeToSerializedPropertyPath(bound), "m_BlendShapeWeights.Array.data[4]");

        EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[1]"),
                  "blendShape.frown");
        // Brackets with no digits between them count as index 0, which is the channel smile.
        EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[]"),
                  "blendShape.smile");
        EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[4]"), "");
        EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[-1]"), "");
        EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_Materials.Array.data[0]"), "");
        // The index is judged by the renderer passed in: 3 exists on the mesh with four channels
        // but not on this one with two.
        Rig two = MakeRig(NewBlendShapeQuad({"a", "b"}));
        EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(*two.renderer, "m_BlendShapeWeights.Array.data[3]"),
                  "");
    }

    TEST_F(SkinnedRendererTest, MeshChannelLookups)
    {
        Mesh* mesh = NewBlendShapeQuad({"a", "b", "a"});
        // The name stands at 0 and at 2, and the first match is the one returned.
        EXPECT_EQ(mesh->GetBlendShapeIndex("a"), 0);
        EXPECT_EQ(mesh->GetBlendShapeIndex("b"), 1);
        EXPECT_EQ(mesh->GetBlendShapeIndex("c"), -1);
        const BlendShapeData& shapes = mesh->GetBlendShapeData();
        EXPECT_EQ(shapes.GetChannelName(1), "b");
        EXPECT_EQ(shapes.GetChannelName(3), "");
        EXPECT_EQ(shapes.GetChannelName(-1), "");
        EXPECT_EQ(shapes.GetChannelIndexByHash(ComputeBlendShapeNameHash("b", 1)), 1);
        // No channel has this hash, so the search ends with -1, the same answer that an unknown
        // name gets.
        EXPECT_EQ(shapes.GetChannelIndexByHash(7), -1);
    }
}

namespace
{
    // The animator component as far as skinned meshes see it: found by class on the game object.
    class AnimatorDouble : public Behaviour
    {
    public:
        VORNA_ENGINE_CLASS(Animator)
        explicit AnimatorDouble(MemoryLabel label) : Behaviour(label) {}
        int GetClassID() const override { return kClassID; }
        static void RegisterClass()
        {
            RegisterClassAfterBase<AnimatorDouble, Behaviour>(&ProduceObjectOfClass<AnimatorDouble>, false);
        }
        static void AddToClassRegistry() { RegisterClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr); }

    protected:
        // Left empty along with its counterpart below: the component has to exist and be found,
        // not to be updated.
        void AddToManager() override {}
        void RemoveFromManager() override {}
    };

    // The animation module's skinning operations over a skeleton of translations: node n sits at
    // poses[n]. Bone name hashes map to the node of the same number.
    class AnimationDouble : public IAnimation
    {
    public:
        // A null result stands for an animator without a pose yet. The renderer then cannot use
        // the job and turns to CalculateSkinMatrices.
        const void* GetAnimatorAvatarData(Object&) override { return withPose ? &poses : nullptr; }
        // Writes the bare node poses, without root or bind pose. The caller has to apply those
        // itself, whereas the job below delivers finished matrices.
        bool CalculateSkinMatrices(Object&, const uint16_t* indices, int count, Matrix4x4f* output) override
        {
            ++directCalls;
            for (int i = 0; i < count; ++i)
                output[i].SetTranslate(poses[indices[i]]);
            return true;
        }
        SkinMatricesJobFunction GetSkinMatricesJob() override { return &Job; }
        // Gives up at the first hash without a node, when earlier indices have already been
        // written. On false the whole output therefore has to be discarded and not just its end.
        bool MapBonesToSkeleton(Object&, const uint32_t* hashes, int count, uint16_t* indices) override
        {
            ++mapCalls;
            for (int i = 0; i < count; ++i)
            {
                if (hashes[i] >= poses.size())
                    return false;
                indices[i] = uint16_t(hashes[i]);
            }
            return true;
        }

        // Static because it is handed out as a plain function pointer; all it needs arrives in the
        // job record, with avatarData being the pointer that GetAnimatorAvatarData returned. The
        // product is root * pose * bind pose, so a vertex goes first into bone space, then to its
        // node and last into the space of the root.
        static void* Job(void* data)
        {
            auto& job = *static_cast<AnimatorSkinMatricesJob*>(data);
            const auto& poses = *static_cast<const std::vector<Vector3f>*>(job.avatarData);
            for (int i = 0; i < job.boneCount; ++i)
            {
                Matrix4x4f pose, rooted;
                pose.SetTranslate(poses[job.skeletonIndices[i]]);
                MultiplyMatrices4x4(job.rootMatrix, pose, rooted);
                MultiplyMatrices4x4(rooted, job.bindPoses[i], job.output[i]);
            }
            ++jobCalls;
            return nullptr;
        }

        std::vector<Vector3f> poses{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 5, 0)};
        bool withPose = true;
        int mapCalls = 0;
        int directCalls = 0;
        // Static like the job that counts in it, so it keeps its value from test to test and has
        // to be set to 0 before it is compared.
        static inline int jobCalls = 0;
    };

    class AnimatorSkinningTest : public SkinnedRendererTest
    {
    protected:
        void AddTestClasses() override { AnimatorDouble::AddToClassRegistry(); }

        // The strip with bone name hashes naming skeleton nodes 0 and 2, on a renderer without bone
        // transforms under an animator.
        Rig MakeAnimatedRig()
        {
            Mesh* mesh = NewSkinnedStrip();
            mesh->GetBoneNameHashesForWriting() = {0, 2};
            Rig rig = MakeRig(mesh);
            // MakeRig has assigned two transforms. With these taken away again the bones have to
            // come from the animator.
            rig.renderer->SetBones({});
            AddComponentWithScriptClass(*rig.gameObject, AnimatorDouble::kClassID);
            return rig;
        }

        AnimationDouble animation;
        // Declared after the double it points to, so it is uninstalled before that is destroyed.
        ScopedModuleInterface<IAnimation> installedAnimation{GetIAnimation, SetIAnimation, &animation};
    };

    TEST_F(AnimatorSkinningTest, BonesComeFromTheAnimatorsSkeletonThroughTheJob)
    {
        Rig rig = MakeAnimatedRig();
        SkinnedMeshRenderer& renderer = *rig.renderer;
        renderer.BecameVisible();
        AnimationDouble::jobCalls = 0;
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(animation.mapCalls, 1);
        EXPECT_EQ(AnimationDouble::jobCalls, 1);
        // Hash 0 names node 0 and hash 2 names node 2, so bone 1 of the mesh is driven by the
        // third node and node 1 is left unused.
        EXPECT_EQ(renderer.GetSkeletonIndices(), (std::vector<uint16_t>{0, 2}));
        // Bone 1 sits at node 2, (0, 5, 0): the far column, bound at (1, 0, 0), moves by (-1, 5, 0).
        ExpectNear(SkinnedPositions(renderer)[2], Vector3f(1, 5, 0));
        ExpectNear(SkinnedPositions(renderer)[0], Vector3f(0, 0, 0));

        // Without a pose yet the matrices are computed at once through the module.
        animation.withPose = false;
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(AnimationDouble::jobCalls, 1);
        EXPECT_EQ(animation.directCalls, 1);
        // The same place as through the job, although the module now gave node poses alone, so the
        // bind pose has been applied on this way too.
        ExpectNear(SkinnedPositions(renderer)[2], Vector3f(1, 5, 0));
        EXPECT_EQ(animation.mapCalls, 1) << "the mapping is kept";

        // The animator going away releases the binding.
        DestroyObjectImmediate(rig.gameObject->FindComponentOfExactClass(AnimatorDouble::kClassID));
        // The indices belong to the skeleton of the animator that is gone; kept, they would be
        // used to index into whichever skeleton came next.
        EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
        const size_t jobs = skinning.jobs.size();
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_EQ(skinning.jobs.size(), jobs) << "without an animator there are no bones";
    }

    TEST_F(AnimatorSkinningTest, BonesThatDoNotMatchTheBindPosesOrTheSkeletonAreNotSkinned)
    {
        Rig rig = MakeAnimatedRig();
        rig.renderer->BecameVisible();
        // One name for two bind poses. The mismatch is found by comparing counts, before the
        // module is asked to map anything.
        rig.renderer->GetCachedMesh()->GetBoneNameHashesForWriting() = {0};
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        EXPECT_TRUE(reports.Contains("Bones do not match bindpose."));
        EXPECT_EQ(skinning.begins, 0);

        // The counts agree again, but the skeleton has nodes 0 to 2, so the mapping fails at 9.
        rig.renderer->GetCachedMesh()->GetBoneNameHashesForWriting() = {0, 9};
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        // The one mapping call belongs to this second pass, since the first was refused before it
        // got that far.
        EXPECT_EQ(animation.mapCalls, 1);
        // Index 0 had been mapped before the failure, yet the renderer keeps nothing of the
        // partial result.
        EXPECT_TRUE(rig.renderer->GetSkeletonIndices().empty());
        EXPECT_EQ(skinning.begins, 0);
    }
}
