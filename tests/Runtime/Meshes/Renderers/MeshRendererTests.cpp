/*
 * Follows a mesh from a filter to a renderer and on to the device's draw calls. The filter passes
 * its mesh to the renderer of the same object, the renderer decides whether to draw that mesh or a
 * scaled copy of it, and batch rendering joins neighbouring entries into one draw where it can.
 * Static batching joins submeshes of one combined mesh; dynamic batching writes the transformed
 * vertices of small meshes into a shared buffer. The tests read the outcome from the recording
 * device's log, and the batching tests clear that log before the draws that count.
 */
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Position, normal and uv0 bound to their slots.
    ChannelAssignments PositionNormalUV()
    {
        ChannelAssignments channels;
        channels.Bind(kChannelVertex, kVertexCompVertex);
        channels.Bind(kChannelNormal, kVertexCompNormal);
        channels.Bind(kChannelTexCoord0, kVertexCompTexCoord0);
        return channels;
    }

    using MeshFilterTest = RendererTest;

    TEST_F(MeshFilterTest, ARendererAddedLaterGetsTheFiltersMesh)
    {
        Mesh* quad = NewQuad();
        // The object gets a filter but no renderer, so the filter has its mesh before there is a
        // renderer to pass it to. Adding the renderer has to make up for that.
        GameObject& gameObject = MakeGameObject({MeshFilter::kClassID});
        FilterOf(gameObject).SetMesh(quad);
        AddComponentWithScriptClass(gameObject, MeshRenderer::kClassID);
        EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), quad);
        EXPECT_EQ(RendererOf(gameObject).GetSharedMeshReference().GetInstanceID(), quad->GetInstanceID());
    }

    TEST_F(MeshFilterTest, ScriptMeshIsTheFiltersOwnInstanceAndNullClearsTheRenderer)
    {
        Mesh* quad = NewQuad();
        GameObject& gameObject = MakeGameObject();
        MeshFilter& filter = FilterOf(gameObject);
        filter.SetMesh(quad);
        // Asking for the instance replaces the shared mesh by a copy, and both the filter's
        // reference and the renderer's cached mesh change over to it.
        Mesh* instance = filter.GetInstantiatedMesh();
        ASSERT_NE(instance, quad);
        EXPECT_STREQ(instance->GetName(), "Quad Instance");
        EXPECT_EQ(filter.GetInstantiatedMesh(), instance);
        EXPECT_EQ(filter.GetSharedMeshReference().GetInstanceID(), instance->GetInstanceID());
        EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), instance);

        filter.SetMesh(nullptr);
        EXPECT_EQ(filter.GetSharedMeshReference().GetInstanceID(), 0);
        EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), nullptr);
    }

    TEST_F(MeshFilterTest, OldFilesNameTheMeshLodMesh)
    {
        const std::vector<const char*> former = GetFormerFieldNames("MeshFilter", "m_Mesh");
        ASSERT_EQ(former.size(), 1u);
        EXPECT_STREQ(former[0], "m_LodMesh");
    }

    using MeshRendererTest = RendererTest;

    TEST_F(MeshRendererTest, WithoutAMeshNothingIsDrawnAndTheBoundsAreZero)
    {
        GameObject& gameObject = MakeGameObject();
        MeshRenderer& renderer = RendererOf(gameObject);
        gameObject.GetTransform()->SetPosition(Vector3f(5, 0, 0));
        renderer.Render(0, PositionNormalUV());
        EXPECT_TRUE(device.GetCalls().empty());
        EXPECT_EQ(renderer.GetTransformInfo().localAABB.m_Extents, Vector3f(0, 0, 0));
        EXPECT_EQ(renderer.GetMeshSortKey(), 0u);
    }

    TEST_F(MeshRendererTest, DrawsTheSubsetAndClampsToTheLastSubmesh)
    {
        GameObject& gameObject = MakeGameObject();
        FilterOf(gameObject).SetMesh(NewQuad());
        MeshRenderer& renderer = RendererOf(gameObject);
        renderer.Render(0, PositionNormalUV());
        renderer.Render(1, PositionNormalUV());
        renderer.Render(7, PositionNormalUV());
        // One upload serves the three draws. The mask 0x1b adds normals to position, uv0 and uv1,
        // and 128 bytes are 4 x (12 + 12 + 8). Submesh 1 starts at byte 6, after 3 indices of 2
        // bytes. The request for subset 7 repeats the draw of submesh 1, the last one.
        EXPECT_EQ(device.GetCallTexts(),
                  (std::vector<std::string>{"CreateVBO(1)", "VBO.SetVertexData(1, 0x1b, 4, 128, 0 0 0 0)",
                                            "VBO.SetIndexData(1, 6, 1, false)", "VBO.Draw(1, 0, 3, 0, 0, 3)",
                                            "VBO.Draw(1, 6, 3, 0, 0, 4)", "VBO.Draw(1, 6, 3, 0, 0, 4)"}))
            << "without a property block the device's material properties are left alone";
    }

    TEST_F(MeshRendererTest, NonUniformScaleDrawsAScaledCopy)
    {
        GameObject& gameObject = MakeGameObject();
        Mesh* quad = NewQuad();
        FilterOf(gameObject).SetMesh(quad);
        MeshRenderer& renderer = RendererOf(gameObject);
        Transform& transform = *gameObject.GetTransform();

        // Uniform scale never makes a copy.
        transform.SetLocalScale(Vector3f(2, 2, 2));
        EXPECT_EQ(renderer.GetMeshForRendering(), quad);

        transform.SetLocalScale(Vector3f(2, 3, 1));
        Mesh* copy = renderer.GetMeshForRendering();
        ASSERT_NE(copy, quad);
        // Vertices of the copy carry the scale themselves: (1, 1, 0) times (2, 3, 1) is (2, 3, 0).
        EXPECT_EQ(copy->GetVertices()[2], Vector3f(2, 3, 0));
        // Moving keeps the copy.
        transform.SetPosition(Vector3f(4, 0, 0));
        EXPECT_EQ(renderer.GetMeshForRendering(), copy);
        // Another scale rebuilds it in place.
        transform.SetLocalScale(Vector3f(1, 3, 1));
        // The same pointer comes back with new contents, so a caller holding the copy sees its
        // vertices change with the scale.
        EXPECT_EQ(renderer.GetMeshForRendering(), copy);
        EXPECT_EQ(copy->GetVertices()[2], Vector3f(1, 3, 0));
        // A changed source rebuilds it at the next draw although the scale stayed.
        const Vector3f moved[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 1, 0)};
        quad->SetVertices(moved, 4);
        // The moved corner (2, 2, 0) times the unchanged scale (1, 3, 1) is (2, 6, 0).
        EXPECT_EQ(renderer.GetMeshForRendering()->GetVertices()[2], Vector3f(2, 6, 0));

        // Leaving the scene frees the copy; coming back under the same scale makes it again.
        gameObject.Deactivate(0);
        EXPECT_EQ(renderer.GetScaledMesh(), nullptr);
        gameObject.Activate();
        // Compared with the source and not with the earlier copy, whose pointer became invalid
        // when it was freed.
        EXPECT_NE(renderer.GetMeshForRendering(), quad);

        // Back to uniform: the copy goes.
        transform.SetLocalScale(Vector3f(1, 1, 1));
        EXPECT_EQ(renderer.GetMeshForRendering(), quad);
        EXPECT_EQ(renderer.GetScaledMesh(), nullptr);
    }

    TEST_F(MeshRendererTest, DeletingTheMeshForgetsItAndAStaticBatchDrawsTheCombinedMesh)
    {
        GameObject& gameObject = MakeGameObject();
        Mesh* quad = NewQuad();
        FilterOf(gameObject).SetMesh(quad);
        MeshRenderer& renderer = RendererOf(gameObject);
        renderer.SetMaterialCount(1);
        // The material slot has to exist before a submesh can be assigned to it. The assignment
        // turns the renderer into a static batch member, known by the instance ID of the mesh it
        // draws from.
        renderer.SetSubsetIndex(0, 1);
        // This scale would make a copy for an ordinary renderer. A statically batched one keeps
        // drawing the combined mesh, because a copy of its own could not be joined with the
        // others.
        gameObject.GetTransform()->SetLocalScale(Vector3f(2, 3, 1));
        EXPECT_EQ(renderer.GetMeshForRendering(), quad);
        EXPECT_EQ(renderer.GetStaticBatchIndex(), quad->GetInstanceID());
        // The local box of a statically batched renderer is its submesh's.
        renderer.UpdateLocalBounds();
        EXPECT_EQ(renderer.GetCachedTransformInfo().localAABB.m_Center, quad->GetSubMeshes()[1].localAABB.m_Center);

        DestroySingleObject(quad);
        // The pointer is dropped, but the reference keeps its nonzero ID, so the renderer still
        // knows which mesh it was meant to have while drawing nothing.
        EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
        EXPECT_NE(renderer.GetSharedMeshReference().GetInstanceID(), 0);
        EXPECT_EQ(renderer.GetMeshForRendering(), nullptr);
    }

    // -----------------------------------------------------------------------------------------------
    // Batching

    class MeshBatchingTest : public RendererTest
    {
    protected:
        // A renderer drawing the mesh, identity transform.
        MeshRenderer& RendererWith(Mesh* mesh)
        {
            GameObject& gameObject = MakeGameObject();
            FilterOf(gameObject).SetMesh(mesh);
            return RendererOf(gameObject);
        }
        // The batch takes the position from the entry's matrix, not from the renderer's transform.
        // Element (0, 3) is the x translation, so x moves the mesh without touching the game
        // object. The entry keeps a plain pointer, so the renderer has to live until the batch is
        // drawn.
        BatchInstanceData Entry(MeshRenderer& renderer, int subset = 0, int transformType = 0, float x = 0)
        {
            BatchInstanceData entry;
            entry.matrix.SetIdentity();
            entry.matrix.Get(0, 3) = x;
            entry.renderer = &renderer;
            entry.subsetIndex = subset;
            entry.transformType = transformType;
            return entry;
        }
        // The draw calls the batch made, in order, after uploads.
        std::vector<std::string> Draws(const std::vector<BatchInstanceData>& entries, const ChannelAssignments& channels)
        {
            device.ClearCalls();
            MeshRenderer::RenderBatch(entries.data(), entries.size(), channels);
            std::vector<std::string> draws;
            for (const std::string& call : device.GetCallTexts())
            {
                // Uploads and material calls are left out. The first prefix also matches
                // VBO.DrawWithIndices, while the shared buffer's calls begin with DynamicVBO and
                // need a test of their own.
                if (call.starts_with("VBO.Draw") || call.starts_with("DynamicVBO.DrawChunk"))
                    draws.push_back(call);
            }
            return draws;
        }
    };

    TEST_F(MeshBatchingTest, StaticBatchesJoinRunsOfOneCombinedMeshAndTransformType)
    {
        Mesh* combined = NewQuad("Combined");
        MeshRenderer& a = RendererWith(combined);
        MeshRenderer& b = RendererWith(combined);
        MeshRenderer& c = RendererWith(combined);
        for (MeshRenderer* renderer : {&a, &b, &c})
            renderer->SetMaterialCount(1);
        // Renderer a draws triangle 0 1 2 and b draws 0 2 3 of the same buffer, so the joined draw
        // lists 0 1 2 0 2 3. c draws b's submesh again but cannot join them because of its
        // transform type.
        a.SetSubsetIndex(0, 0);
        b.SetSubsetIndex(0, 1);
        c.SetSubsetIndex(0, 1);
        const ChannelAssignments channels = PositionNormalUV();
        // The render loop hands over the submesh each renderer's material draws. a and b: one draw over both
        // submeshes; c has another transform type and is drawn alone.
        EXPECT_EQ(Draws({Entry(a, a.GetSubsetIndex(0)), Entry(b, b.GetSubsetIndex(0)), Entry(c, c.GetSubsetIndex(0), 1)},
                        channels),
                  (std::vector<std::string>{"VBO.DrawWithIndices(1, (0 1 2 0 2 3), 0, 0, 4, 7)",
                                            "VBO.Draw(1, 6, 3, 0, 0, 4)"}));
    }

    TEST_F(MeshBatchingTest, StaticBatchIsSplitAtTheIndexLimit)
    {
        // 16384 triangles of 3 indices each = 49152 indices per submesh: two submeshes never fit one draw.
        Mesh* combined = NewStrip(300, true, true);
        // The mesh has 300 vertices, so the indices repeat 0 to 299 to fill 49152 places without
        // leaving the range.
        std::vector<uint16_t> indices(49152);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(i % 300);
        combined->SetSubMeshCount(2, false);
        combined->SetTriangles(indices.data(), 49152, 0, kPrimitiveTriangles, kIndices16Bit);
        combined->SetTriangles(indices.data(), 3, 1, kPrimitiveTriangles, kIndices16Bit);
        MeshRenderer& a = RendererWith(combined);
        MeshRenderer& b = RendererWith(combined);
        MeshRenderer& c = RendererWith(combined);
        for (MeshRenderer* renderer : {&a, &b, &c})
        {
            renderer->SetMaterialCount(1);
            // Renderer a takes the large submesh, b and c the one of 3 indices. 49152 + 3 do not
            // go into one draw, so a is drawn alone from byte 0, and joining starts afresh with b
            // and c: 0 1 2 twice.
            renderer->SetSubsetIndex(0, renderer == &a ? 0 : 1);
        }
        const std::vector<std::string> draws = Draws({Entry(a, 0), Entry(b, 1), Entry(c, 1)}, PositionNormalUV());
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_TRUE(draws[0].starts_with("VBO.Draw(1, 0, 49152,")) << draws[0];
        EXPECT_TRUE(draws[1].starts_with("VBO.DrawWithIndices(1, (0 1 2 0 1 2)")) << draws[1];
    }

    // Overrides set on renderers (scripts' property blocks) travel to the device, which forgets them
    // after each draw: every draw, alone or batched, hands them over again right before it.
    TEST_F(MeshBatchingTest, EveryDrawHandsTheRenderersOverridesToTheDevice)
    {
        Mesh* combined = NewQuad("Combined");
        struct Case
        {
            const char* name;
            std::vector<Mesh*> meshes;  // one renderer each
            int draws;
        };
        const Case cases[] = {
            {"alone", {NewQuad()}, 1},
            {"static batch", {combined, combined}, 1},
            {"dynamic batch", {NewStrip(30, true, true), NewStrip(30, true, true)}, 1},
        };
        const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        const std::string overrides =
            "SetMaterialProperties(1, 4, " + std::to_string(FastPropertyName("_Tint").GetId()) + ":0 | 0.25 0.5 0.75 1)";
        for (const Case& c : cases)
        {
            std::vector<BatchInstanceData> entries;
            for (Mesh* mesh : c.meshes)
            {
                MeshRenderer& renderer = RendererWith(mesh);
                renderer.SetMaterialCount(1);
                renderer.GetOrCreatePropertyBlock().SetVector(FastPropertyName("_Tint"), tint);
                renderer.UpdatePropertyBlockHash();
                entries.push_back(Entry(renderer, 0, 0, float(entries.size())));
            }
            device.ClearCalls();
            // A single entry goes through Render, several through RenderBatch, so both paths are
            // held to the same rule.
            if (entries.size() == 1)
                entries.front().renderer->Render(0, PositionNormalUV());
            else
                MeshRenderer::RenderBatch(entries.data(), entries.size(), PositionNormalUV());
            const DrawsWithOverrides counted = CountDrawsWithOverrides(overrides);
            // Counting draws as well as hand-overs catches a batch that fell apart into single
            // draws, each with its own overrides.
            EXPECT_EQ(counted.draws, c.draws) << c.name;
            EXPECT_EQ(counted.handedOver, c.draws) << c.name;
        }
    }

    TEST_F(MeshBatchingTest, WhatBatchesDynamically)
    {
        ChannelAssignments threeChannels = PositionNormalUV();
        ChannelAssignments fourChannels = PositionNormalUV();
        fourChannels.Bind(kChannelColor, kVertexCompColor);
        struct Case
        {
            const char* name;
            uint32_t vertices;
            const ChannelAssignments* channels;
            int chunks; // draws of the dynamic buffer
            int single; // draws of the meshes' own buffers
        };
        // Both vertices and channels count: 300 x 3 = 900 still batches, while 301 x 3 = 903 and
        // 300 x 4 = 1200 do not. Two meshes refused for batching give two draws from their own
        // buffers.
        const Case cases[] = {
            {"small meshes", 30, &threeChannels, 1, 0},
            {"300 vertices with three channels", 300, &threeChannels, 1, 0},
            {"300 vertices with four channels", 300, &fourChannels, 0, 2},
            {"301 vertices", 301, &threeChannels, 0, 2},
        };
        for (const Case& c : cases)
        {
            MeshRenderer& a = RendererWith(NewStrip(c.vertices, true, true));
            MeshRenderer& b = RendererWith(NewStrip(c.vertices, true, true));
            const std::vector<std::string> draws = Draws({Entry(a, 0, 0, 1), Entry(b, 0, 0, 2)}, *c.channels);
            int chunks = 0, single = 0;
            for (const std::string& draw : draws)
                (draw.starts_with("DynamicVBO") ? chunks : single) += 1;
            EXPECT_EQ(chunks, c.chunks) << c.name;
            EXPECT_EQ(single, c.single) << c.name;
        }
    }

    TEST_F(MeshBatchingTest, EveryEntryIsJudgedByTheWantedChannelsItsBufferHas)
    {
        // Unreadable meshes on buffers that draw from the CPU copies: the copies stay, and a buffer keeps
        // the channels it was loaded with (position, normal, uv0, colour) when a pass wants a tangent too.
        auto unreadable = [&] {
            const std::vector<uint8_t> bytes = UnreadableMeshBytes(*NewStrip(300, true, true));
            Mesh* mesh = Produce<Mesh>();
            ReadObjectFromBytes(*mesh, bytes);
            // The buffer is requested before PostLoad, because the flags on it must be in place
            // when PostLoad decides whether to drop the CPU copies.
            auto* buffer = static_cast<RecordingGfxDevice::RecordingVBO*>(mesh->GetUploadedVBO(1u << kChannelVertex));
            buffer->drawsVerticesFromClientMemory = buffer->drawsIndicesFromClientMemory = true;
            mesh->PostLoad(0);
            return mesh;
        };
        MeshRenderer& a = RendererWith(unreadable());
        MeshRenderer& b = RendererWith(unreadable());
        ASSERT_FALSE(a.GetMeshForRendering()->IsReadable());
        ChannelAssignments withTangents = PositionNormalUV();
        // The pass wants four channels and the buffers have three of them. Counting the wanted
        // four would give 300 x 4 = 1200 and no batch; counting those present gives 900.
        withTangents.Bind(kChannelTangent, kVertexCompTexCoord1);
        // 300 vertices with the three wanted channels the buffers hold: both meshes go into one batch.
        const std::vector<std::string> draws = Draws({Entry(a, 0, 0, 1), Entry(b, 0, 0, 2)}, withTangents);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_TRUE(draws[0].starts_with("DynamicVBO.DrawChunk(600,")) << draws[0];
    }

    TEST_F(MeshBatchingTest, ADynamicBatchHoldsTheTransformedVerticesOfEveryMesh)
    {
        MeshRenderer& a = RendererWith(NewStrip(3, true, true));
        MeshRenderer& b = RendererWith(NewStrip(3, true, true));
        const std::vector<std::string> draws = Draws({Entry(a, 0, 0, 10), Entry(b, 0, 0, 20)}, PositionNormalUV());
        EXPECT_EQ(draws, (std::vector<std::string>{"DynamicVBO.DrawChunk(6, 6, 0)"}));
        // Position, normal, uv0: 32 bytes a vertex; the second mesh's first vertex moved by 20.
        float x = 0;
        // Vertex 3 is the first one of the second mesh, at byte 3 x 32 = 96. It lies at x = 0 in
        // the mesh and at 20 after the entry's matrix.
        std::memcpy(&x, device.GetChunkVertices().data() + 3 * 32, 4);
        EXPECT_EQ(x, 20.0f);
        // The second mesh's indices 0 1 2 are raised by the 3 vertices in front of them and become
        // 3 4 5.
        EXPECT_EQ(std::vector<uint16_t>(device.GetChunkIndices().begin(), device.GetChunkIndices().begin() + 6),
                  (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(device.LastArguments("SetInverseScale"), "1");

        // Meshes of other sizes in one run: each entry's own mesh, in the run's order.
        MeshRenderer& c = RendererWith(NewStrip(6, true, true));
        const std::vector<std::string> mixed =
            Draws({Entry(a, 0, 0, 10), Entry(c, 0, 0, 20), Entry(b, 0, 0, 30)}, PositionNormalUV());
        EXPECT_EQ(mixed, (std::vector<std::string>{"DynamicVBO.DrawChunk(12, 12, 0)"}));
        // The run holds 3 + 6 + 3 = 12 vertices. Vertex 3 is the first of c, 0 + 20 = 20; vertex 8
        // is its sixth, 5 + 20 = 25; vertex 9 is the first of b, at 30.
        for (const auto& [vertex, expected] : {std::pair{3, 20.0f}, std::pair{8, 25.0f}, std::pair{9, 30.0f}})
        {
            std::memcpy(&x, device.GetChunkVertices().data() + vertex * 32, 4);
            EXPECT_EQ(x, expected) << "vertex " << vertex;
        }
    }

    TEST_F(MeshBatchingTest, WhatBreaksARun)
    {
        Mesh* small = NewStrip(6, true, true);
        Mesh* lines = NewStrip(6, true, true, kPrimitiveLines);
        MeshRenderer& a = RendererWith(small);
        MeshRenderer& b = RendererWith(small);
        MeshRenderer& c = RendererWith(lines);
        // Renderer d would match a, but joining looks at neighbours only, and b and c lie between
        // them. The list order therefore decides how much can be batched.
        MeshRenderer& d = RendererWith(small);
        // Another transform type, then another topology: every entry drawn on its own.
        EXPECT_EQ(Draws({Entry(a, 0, 0), Entry(b, 0, 4), Entry(c, 0, 4), Entry(d, 0, 0)}, PositionNormalUV()).size(), 4u);
        // A run of one is drawn with its own matrix.
        device.ClearCalls();
        BatchInstanceData single = Entry(a, 0, 0, 7);
        MeshRenderer::RenderBatch(&single, 1, PositionNormalUV());
        // The matrix goes to the device instead of into the vertices, and the mesh's own buffer is
        // drawn.
        EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 7.0f);
        EXPECT_EQ(device.CountCalls("VBO.Draw"), 1);
    }

    TEST_F(MeshBatchingTest, WithDynamicBatchingOffEverythingIsDrawnAlone)
    {
        auto* settings = Produce<BuildSettings>();
        SetManagerInContext(kBuildSettings, settings);
        settings->enableDynamicBatching = false;
        MeshRenderer& a = RendererWith(NewStrip(6, true, true));
        MeshRenderer& b = RendererWith(NewStrip(6, true, true));
        EXPECT_EQ(Draws({Entry(a), Entry(b)}, PositionNormalUV()).size(), 2u);
    }

    TEST_F(MeshBatchingTest, StripsAreDrawnAloneWhenTheDeviceRefusesThem)
    {
        // At 5 vertices the two are small enough to batch, yet each is drawn from its own buffer,
        // number 1 and number 2, with topology 1 for strips.
        MeshRenderer& a = RendererWith(NewStrip(5, true, true, kPrimitiveTriangleStrip));
        MeshRenderer& b = RendererWith(NewStrip(5, true, true, kPrimitiveTriangleStrip));
        EXPECT_EQ(Draws({Entry(a), Entry(b)}, PositionNormalUV()),
                  (std::vector<std::string>{"VBO.Draw(1, 0, 5, 1, 0, 5)", "VBO.Draw(2, 0, 5, 1, 0, 5)"}));
    }

    // -----------------------------------------------------------------------------------------------
    // Property blocks at each draw

    // Gives the renderer its own block holding one float.
    void GiveBlock(MeshRenderer& renderer, const char* name, float value)
    {
        // Creates the block if the renderer has none yet, sets the value and then refreshes the
        // hash, which has to follow the change.
        renderer.GetOrCreatePropertyBlock().SetFloat(FastPropertyName(name), value);
        renderer.UpdatePropertyBlockHash();
    }

    TEST_F(MeshBatchingTest, EachDrawIsGivenItsRenderersBlockWhenItHasOne)
    {
        MeshRenderer& tinted = RendererWith(NewQuad());
        MeshRenderer& plain = RendererWith(NewQuad());
        MeshRenderer& meshless = RendererOf(MakeGameObject());
        GiveBlock(tinted, "_Tint", 0.5f);
        GiveBlock(meshless, "_Tint", 0.25f);
        device.Reset();
        for (MeshRenderer* renderer : {&tinted, &plain, &meshless, &tinted})
            renderer->Render(0, PositionNormalUV());
        // Four renders make three draws, since the one without a mesh draws nothing. The plain
        // renderer comes right after a tinted one and must still show none: a block must not stay
        // in effect for the next draw.
        EXPECT_EQ(device.PropertiesPerDraw(), (std::vector<std::string>{"_Tint=(0.5)", "none", "_Tint=(0.5)"}));
        EXPECT_EQ(device.handOffs.size(), 2u)
            << "neither a renderer without a block nor one that draws nothing hands anything over";
    }

    TEST_F(MeshBatchingTest, BatchesGetTheirFirstEntrysBlockAndSingleDrawsTheirOwn)
    {
        Mesh* combined = NewQuad("Combined");
        MeshRenderer& staticA = RendererWith(combined);
        MeshRenderer& staticB = RendererWith(combined);
        for (MeshRenderer* renderer : {&staticA, &staticB})
        {
            renderer->SetMaterialCount(1);
            renderer->SetSubsetIndex(0, renderer == &staticA ? 0 : 1);
        }
        MeshRenderer& smallA = RendererWith(NewStrip(3, true, true));
        MeshRenderer& smallB = RendererWith(NewStrip(3, true, true));
        MeshRenderer& alone = RendererWith(NewStrip(3, true, true));
        // Members of a pair get equal values, because one joined draw can carry one block. The
        // pairs differ from each other, so the result shows whose block was used.
        GiveBlock(staticA, "_Tint", 1);
        GiveBlock(staticB, "_Tint", 1);
        GiveBlock(smallA, "_Tint", 2);
        GiveBlock(smallB, "_Tint", 2);

        struct Case
        {
            const char* name;
            std::vector<BatchInstanceData> entries;
            std::vector<std::string> perDraw;
        };
        // Transform types 0, 4 and 1 are used to cut the list into runs. In the last case
        // neighbours have different types, so the four entries become four draws. A joined run
        // shows up as a single string, so the number of strings is the number of draws.
        const Case cases[] = {
            {"a static batch, then one with another transform type",
             {Entry(staticA, 0), Entry(staticB, 1), Entry(smallA, 0, 4)},
             {"_Tint=(1)", "_Tint=(2)"}},
            {"a dynamic batch, then an entry without a block",
             {Entry(smallA, 0, 0, 1), Entry(smallB, 0, 0, 2), Entry(alone, 0, 4)},
             {"_Tint=(2)", "none"}},
            {"one by one, each with its own",
             {Entry(smallA, 0, 0), Entry(alone, 0, 4), Entry(staticA, 0, 1), Entry(smallB, 0, 0)},
             {"_Tint=(2)", "none", "_Tint=(1)", "_Tint=(2)"}},
        };
        for (const Case& c : cases)
        {
            device.Reset();
            MeshRenderer::RenderBatch(c.entries.data(), c.entries.size(), PositionNormalUV());
            EXPECT_EQ(device.PropertiesPerDraw(), c.perDraw) << c.name;
        }
    }
}
