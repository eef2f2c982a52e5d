// The per-frame skinning pass over 100 visible skinned mesh renderers (2000 vertices, 30 bones, two
// influences, CPU path), against the same skinning records prepared by hand in the same run: bone
// matrices from a plain loop over the bones' world matrices, the same source, destination and weights,
// handed to the same device calls (begin, one SkinMesh per renderer, end, fence).

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Measures the engine's skinning pass against a loop that fills in the skinning records by hand,
// both issuing their device calls to the same RecordingGfxDevice. GetScene builds the shared
// SkinningScene once: it starts the engine's class system, installs the device, makes one skinned
// mesh, and creates renderers that share it but have their own bones. A first skinning pass in the
// constructor creates the vertex buffers, which the hand-written loop depends on. Each measured
// iteration moves the bones, submits the skinning work and clears the recorded calls.
const int kRenderers = 100;
const int kVertices = 2000;
const int kBones = 30;

// bones[r] belongs to renderers[r], and its entry b pairs with bind pose b of the mesh. The device
// is a member whose address is installed globally, so the scene must live as long as the device is
// in use.
struct SkinningScene
{
    RecordingGfxDevice device;
    Mesh* mesh = nullptr;
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<std::vector<Transform*>> bones;

    // Registries come before class registration, classes are initialized before the message tables
    // are built, and the device is installed before the mesh and renderers are made.
    SkinningScene()
    {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterMeshClasses();
        InitializeEngineClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        CreateTagAndLayerTables();
        device.mappableBuffers = true;
        SetGfxDevice(&device);

        mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions(kVertices), normals(kVertices, Vector3f(0, 0, 1));
        std::vector<uint16_t> indices;
        for (int v = 0; v < kVertices; ++v)
        {
            // A flat strip of vertex pairs: v / 2 picks the column and v % 2 the lower or upper
            // edge, so vertex 5 is at (0.06, 1, 0). The 1000 columns run to x = 29.97, along the
            // bones at x = 0 to 29.
            positions[size_t(v)] = Vector3f(float(v / 2) * 0.03f, float(v % 2), 0.0f);
            // An odd vertex from 3 on closes a quad with the pair before it. Vertex 3 adds 0, 1, 2
            // and 1, 3, 2. This makes 999 quads and 5994 indices, and the highest vertex, 1999,
            // fits in 16 bits.
            if (v >= 2 && v % 2 == 1)
                for (int k : {v - 3, v - 2, v - 1, v - 2, v, v - 1})
                    indices.push_back(uint16_t(k));
        }
        mesh->SetVertices(positions.data(), kVertices);
        mesh->SetNormals(normals.data(), kVertices);
        mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, kIndices16Bit);
        std::vector<Matrix4x4f>& poses = mesh->GetBindPosesForWriting();
        poses.resize(kBones);
        // The inverse of bone b standing at x = b, so a bone in that place cancels its pose along
        // x and just its y offset moves the vertices.
        for (int b = 0; b < kBones; ++b)
            poses[size_t(b)].SetTranslate(Vector3f(-float(b), 0, 0));
        std::vector<BoneInfluence>& skin = mesh->GetSkinForWriting();
        skin.resize(kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            // Spreads the vertices evenly over the bones: vertex 66 gives bone 0, 67 gives 1 and
            // 1999 gives 29. The second influence is the next bone, and the modulo wraps 30 to 0
            // so the index stays in range. The two weights add up to 1.
            const int bone = (v * kBones) / kVertices;
            skin[size_t(v)].weight[0] = 0.7f;
            skin[size_t(v)].weight[1] = 0.3f;
            skin[size_t(v)].boneIndex[0] = bone;
            skin[size_t(v)].boneIndex[1] = (bone + 1) % kBones;
        }
        mesh->SetVertexCountAndChannels(kVertices, mesh->GetAvailableChannels());

        for (int r = 0; r < kRenderers; ++r)
        {
            GameObject* owner =
                CreateGameObjectWithFlags("Skinned", true, 0, {"Transform", "SkinnedMeshRenderer"});
            auto* renderer =
                static_cast<SkinnedMeshRenderer*>(owner->FindComponentOfExactClass(SkinnedMeshRenderer::kClassID));
            std::vector<PPtr<Transform>> references;
            bones.emplace_back();
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObjectWithFlags("Bone", true, 0, {"Transform"});
                // The y offset depends on the renderer, so bone matrices differ from one renderer
                // to the next.
                bone->GetTransform()->SetPosition(Vector3f(float(b), 0.1f * float(r), 0));
                references.push_back(bone->GetTransform());
                bones.back().push_back(bone->GetTransform());
            }
            // Two influences per vertex, to match the bonesPerVertex of 2 in the hand-prepared
            // records. If one changes, the other must follow or the two benchmarks do different
            // work.
            renderer->SetQuality(2);
            renderer->SetBones(references);
            renderer->SetMesh(mesh);
            // Runs once bones and mesh are set. The renderer is then marked visible, as the pass
            // is meant to cover visible renderers.
            renderer->PostLoad(0);
            renderer->BecameVisible();
            renderers.push_back(renderer);
        }
        // The first pass makes every renderer's buffer.
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        // Discards what set-up recorded, so the measured loops start with an empty record.
        device.ClearCalls();
    }

    // Bones move a little every frame, in both measurements.
    void MoveBones(int frame)
    {
        // The offset cycles from 0 to 0.06 over seven frames, so the bones do not drift however
        // long the run, yet their positions differ from those of the frame before.
        for (size_t r = 0; r < bones.size(); ++r)
            for (size_t b = 0; b < bones[r].size(); ++b)
                bones[r][b]->SetPosition(Vector3f(float(b), 0.1f * float(r) + 0.01f * float(frame % 7), 0));
    }
};

// Shared by both benchmarks; the set-up happens on the first call, ahead of the timed loop.
SkinningScene& GetScene()
{
    static SkinningScene scene;
    return scene;
}

void BM_SkinningPass(benchmark::State& state)
{
    SkinningScene& scene = GetScene();
    int frame = 0;
    for (auto _ : state)
    {
        scene.MoveBones(++frame);
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        // Keeps the record of calls from growing over the run. The baseline clears it inside its
        // timed loop as well, so both carry this cost.
        scene.device.ClearCalls();
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

// Does by hand what the pass must do per renderer, for the known case of 30 bones and two
// influences. The references to the mesh's vertices, stream and poses are taken once, so the mesh
// data must not be rebuilt during the loop.
void BM_HandPreparedRecordsBaseline(benchmark::State& state)
{
    SkinningScene& scene = GetScene();
    Mesh& mesh = *scene.mesh;
    const VertexData& vertices = mesh.GetVertexData();
    const StreamInfo& stream = vertices.GetStream(0);
    const std::vector<Matrix4x4f>& poses = mesh.GetBindPoses();
    std::vector<Matrix4x4f> world(kBones);
    int frame = 0;
    for (auto _ : state)
    {
        scene.MoveBones(++frame);
        GfxDevice& device = GetGfxDevice();
        // One fence value covers the whole batch: it is taken before skinning begins, set on the
        // mesh for each renderer, and the fence itself is inserted after EndSkinning.
        const uint32_t fence = device.GetNextCPUFence();
        device.BeginSkinning(kRenderers);
        for (size_t r = 0; r < scene.renderers.size(); ++r)
        {
            SkinnedMeshRenderer& renderer = *scene.renderers[r];
            for (int b = 0; b < kBones; ++b)
                world[size_t(b)] = scene.bones[r][size_t(b)]->GetLocalToWorldMatrix();
            const Matrix4x4f root = renderer.GetActualRootBone()->GetWorldToLocalMatrixNoScale();
            SkinningJobData job;
            job.boneCount = kBones;
            job.vertexCount = kVertices;
            // The bone and vertex counts must be set first, and the matrix pointer can be read
            // just after this call.
            job.AllocateBuffers();
            auto* matrices = reinterpret_cast<Matrix4x4f*>(job.boneMatrices);
            for (int b = 0; b < kBones; ++b)
            {
                Matrix4x4f rooted;
                // Read from right to left: the bind pose takes a vertex into the bone's space, the
                // bone's matrix takes it to the world, and root takes it into the root bone's
                // space without scale. For bone 5 at x = 5, a vertex at x = 5.4 becomes 0.4 and
                // then 5.4 again before root is applied.
                MultiplyMatrices4x4(root, world[size_t(b)], rooted);
                MultiplyMatrices4x4(rooted, poses[size_t(b)], matrices[b]);
            }
            job.bonesPerVertex = 2;
            job.boneInfluences = mesh.GetSkinInfluence(2);
            job.sourceVertices = vertices.GetDataPtr() + stream.offset;
            // Equal strides keep the skinned vertices in the same layout as the source, so the
            // normal offset below holds for both.
            job.sourceStride = job.destinationStride = stream.stride;
            job.skinNormals = true;
            job.normalOffset = vertices.GetChannel(kChannelNormal).offset;
            mesh.SetRenderFence(fence);
            // The target buffer exists because the constructor has already run one full pass.
            device.SkinMesh(job, renderer.GetSkinnedVBO());
        }
        device.EndSkinning();
        device.InsertCPUFence();
        scene.device.ClearCalls();
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

BENCHMARK(BM_SkinningPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandPreparedRecordsBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
