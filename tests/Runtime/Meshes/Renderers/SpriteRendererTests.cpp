/*
 * Drives sprite renderers against a recording graphics device and compares the exact calls, vertex
 * bytes and property overrides it received. Sprites are built by hand as rows of unit quads, so
 * each expected vertex and index count follows from the number of quads. A test makes renderers,
 * gives them sprites and colours, clears the device's record, then draws either one renderer
 * through Render or several through RenderBatch. The clearing has to come between set-up and
 * drawing, because the checks count the calls recorded since. Other tests cover bounds, the packed
 * vertex colour, the serialized bytes and the animation binding that swaps sprites.
 */
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Meshes/Renderers/SpriteRendererAnimationBinding.h"
#include "Runtime/Player/Modules/GenericBinding.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    // Builds the pieces the tests combine: a renderer on its own game object, a sprite of a chosen
    // size and a batch entry for a renderer. The device and scene it reads come from the base
    // fixture.
    class SpriteRendererTest : public RendererTest
    {
    protected:
        void AddTestClasses() override { Sprite::AddToClassRegistry(); }

        // Every call makes a new game object, so renderers in one batch never share a component.
        // The cast relies on the lookup by exact class.
        SpriteRenderer& NewRenderer()
        {
            GameObject& gameObject = MakeGameObject({SpriteRenderer::kClassID});
            return *static_cast<SpriteRenderer*>(gameObject.FindComponentOfExactClass(SpriteRenderer::kClassID));
        }
        // A sprite whose mesh is indexCount / 6 quads (4 vertices, 6 indices each) of one unit.
        Sprite* NewSprite(uint32_t indexCount)
        {
            Sprite* sprite = Produce<Sprite>();
            SpriteRenderData& data = sprite->GetRenderData();
            // The division rounds down, so callers pass multiples of 6: 1002 indices give 167
            // quads and 668 vertices. With 0 the loop never runs and the sprite has an empty mesh,
            // which is not the same case as a renderer without a sprite.
            for (uint32_t quad = 0; quad < indexCount / 6; ++quad)
            {
                // Taken before the four corners are added, so the quad's indices point at its own
                // vertices: the second quad starts at 4.
                const uint16_t base = static_cast<uint16_t>(data.vertices.size());
                for (int corner = 0; corner < 4; ++corner)
                {
                    SpriteVertex vertex;
                    // Bit 0 of the corner is x and bit 1 is y, which gives (0,0), (1,0), (0,1),
                    // (1,1) in that order.
                    vertex.pos = Vector3f(float(corner & 1), float(corner >> 1), 0);
                    vertex.uv = Vector2f(float(corner & 1), float(corner >> 1));
                    data.vertices.push_back(vertex);
                }
                // Two triangles that share the edge between corners 1 and 2.
                for (uint16_t index : {0, 1, 2, 2, 1, 3})
                    data.indices.push_back(static_cast<uint16_t>(base + index));
            }
            return sprite;
        }
        // The recorded calls of that name, with their arguments.
        std::vector<std::string> CallsNamed(const std::string& name) const
        {
            std::vector<std::string> calls;
            // The bracket is part of the prefix, so a longer call name that merely begins with
            // this one does not match.
            for (const std::string& call : device.GetCallTexts())
                if (call.starts_with(name + "("))
                    calls.push_back(call);
            return calls;
        }
        // The entry keeps a pointer, so the renderer must outlive it. The identity matrix leaves
        // the sprite's positions and tangent axis unchanged.
        BatchInstanceData Entry(SpriteRenderer& renderer)
        {
            BatchInstanceData entry;
            entry.matrix.SetIdentity();
            entry.renderer = &renderer;
            return entry;
        }
        // Position, colour and uv make the channel mask 13 in the recorded BeginChunk calls and a
        // vertex of 12 + 4 + 8 = 24 bytes.
        static ChannelAssignments SpriteChannels()
        {
            ChannelAssignments channels;
            channels.Bind(kChannelVertex, kVertexCompVertex);
            channels.Bind(kChannelColor, kVertexCompColor);
            channels.Bind(kChannelTexCoord0, kVertexCompTexCoord0);
            return channels;
        }
    };

    // Nothing is set on the renderer before the checks, so they see the state that creation
    // leaves.
    TEST_F(SpriteRendererTest, ANewRendererHasNoShadowsWhiteAndOneMaterial)
    {
        SpriteRenderer& renderer = NewRenderer();
        EXPECT_FALSE(renderer.GetCastShadows());
        EXPECT_FALSE(renderer.GetReceiveShadows());
        EXPECT_EQ(renderer.GetColor().r, 1.0f);
        EXPECT_EQ(renderer.GetColor().a, 1.0f);
        EXPECT_EQ(renderer.GetMaterialCount(), 1);
        // Graphics never started here: no default material.
        EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), 0);
        EXPECT_EQ(renderer.GetRendererType(), kRendererSprite);
    }

    TEST_F(SpriteRendererTest, BoundsComeFromTheSpriteAndTheMatrixAlwaysCountsAsNonUniform)
    {
        SpriteRenderer& renderer = NewRenderer();
        // Runs before the sprite is set, so that the pending entry expected below comes from
        // SetSprite and not from the renderer's creation.
        Renderer::UpdateAllSceneBounds();
        Sprite* sprite = NewSprite(6);
        sprite->Initialize(nullptr, Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect,
                           Vector4f(0, 0, 0, 0), 100.0f);
        renderer.SetSprite(sprite);
        EXPECT_EQ(scene.pendingBounds, (std::vector<int>{0}));
        const TransformInfo& info = renderer.GetTransformInfo();
        // 200 by 100 pixels at 100 pixels per unit is 2 by 1 units, hence half sizes of 1 and 0.5.
        // The flat sprite still gets a half depth of 0.1.
        EXPECT_EQ(info.localAABB.m_Extents, Vector3f(1.0f, 0.5f, 0.1f));
        // Nothing has scaled the object here, yet the type is non-uniform, while the inverse scale
        // stays 1.
        EXPECT_EQ(info.transformType, kNonUniformScaleTransform);
        EXPECT_EQ(info.invScale, 1.0f);

        // The same sprite again changes nothing.
        renderer.SetQueuedForUpdate(true);
        // Brings the bounds up to date and then empties the list, so a further request by
        // SetSprite would show in the list or in the dirty flag.
        Renderer::UpdateAllSceneBounds();
        scene.pendingBounds.clear();
        renderer.SetSprite(sprite);
        EXPECT_TRUE(scene.pendingBounds.empty());
        EXPECT_FALSE(renderer.IsBoundsDirty());
    }

    TEST_F(SpriteRendererTest, TheSpritesTextureReachesThePropertyBlock)
    {
        SpriteRenderer& renderer = NewRenderer();
        // The block does not exist until something needs it; setting a sprite is what creates it
        // here.
        EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);
        renderer.SetSprite(NewSprite(6));
        // Without a texture: texture ID 0 and a zero texel size.
        ASSERT_NE(renderer.GetPropertyBlock(), nullptr);
        const float* texelSize = renderer.GetPropertyBlock()->FindVector(FastPropertyName("_MainTex_TexelSize"));
        // Stops the test before four floats are read through a null pointer.
        ASSERT_NE(texelSize, nullptr);
        EXPECT_EQ(std::vector<float>(texelSize, texelSize + 4), std::vector<float>(4, 0.0f));
        // The two properties are _MainTex and _MainTex_TexelSize. Both are written even when the
        // sprite has no texture.
        EXPECT_EQ(renderer.GetPropertyBlock()->GetPropertyCount(), 2u);
        EXPECT_NE(renderer.GetCustomPropertiesHash(), 0u);
    }

    TEST_F(SpriteRendererTest, VertexColourFollowsTheColourSpace)
    {
        SpriteRenderer& renderer = NewRenderer();
        // Green and blue lie outside 0 to 1 on purpose: the packed bytes must be clamped, not
        // wrapped.
        renderer.SetColor(ColorRGBAf(0.5f, 2.0f, -1.0f, 0.5f));
        {
            ScopedInstall<ActiveColorSpaceQuery> gamma(gActiveColorSpaceQuery, &GammaColorSpace);
            // Red is the lowest byte and alpha the highest. 0.5 * 255 = 127.5 rounds to 0x80, 2.0
            // clamps to 0xFF and -1.0 to 0x00, so from alpha down to red the bytes are 80 00 FF
            // 80.
            EXPECT_EQ(renderer.GetVertexColor(), 0x8000FF80u);
        }
        ScopedInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, &LinearColorSpace);
        // 0.5 becomes about 0.214 (byte 55); alpha is not converted.
        EXPECT_EQ(renderer.GetVertexColor(), 0x8000FF37u);
    }

    TEST_F(SpriteRendererTest, RenderStreamsTheSpriteThroughTheDynamicBuffer)
    {
        SpriteRenderer& renderer = NewRenderer();
        // Without a sprite Render leaves no trace on the device: no chunk is begun and no
        // overrides are set.
        renderer.Render(0, SpriteChannels());
        EXPECT_TRUE(device.GetCalls().empty());

        renderer.SetSprite(NewSprite(6));
        renderer.Render(0, SpriteChannels());
        const std::vector<std::string> calls = device.GetCallTexts();
        // The order matters as well as the count: the chunk is filled and closed, then the
        // overrides are set, then the chunk is drawn. The assertion also guards the indexed reads
        // below.
        ASSERT_EQ(calls.size(), 4u);
        // The arguments start with the channel mask, then 4 vertices and 6 indices for the single
        // quad.
        EXPECT_EQ(calls[0], "DynamicVBO.BeginChunk(13, 4, 6, 0)");
        EXPECT_EQ(calls[1], "DynamicVBO.EndChunk(4, 6)");
        EXPECT_TRUE(calls[2].starts_with("SetMaterialProperties(")) << calls[2];
        EXPECT_EQ(calls[3], "DynamicVBO.DrawChunk(4, 6, 0)");
        EXPECT_EQ(std::vector<uint16_t>(device.GetChunkIndices().begin(), device.GetChunkIndices().begin() + 6),
                  (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));

        // A program that reads the tangent alone gets the tangent and no normal: 40-byte vertices, the
        // tangent (the matrix's first axis, w -1) after the uv; with the normal too, 52-byte ones.
        struct Case
        {
            bool normal;
            const char* begin;
            size_t stride;
            size_t tangentOffset;
        };
        // The tangent adds 32 to the mask (13 to 45) and 16 bytes to the vertex (24 to 40). The
        // normal adds 2 more (47) and 12 bytes, which move the tangent from offset 24 to 36 and
        // the stride to 52.
        for (const Case& c : {Case{false, "DynamicVBO.BeginChunk(45, 4, 6, 0)", 40, 24},
                              Case{true, "DynamicVBO.BeginChunk(47, 4, 6, 0)", 52, 36}})
        {
            device.ClearCalls();
            ChannelAssignments withTangent = SpriteChannels();
            // The tangent feeds a texture coordinate input of the program. The mask expected above
            // changes with the mesh channel that is read.
            withTangent.Bind(kChannelTangent, kVertexCompTexCoord1);
            if (c.normal)
                withTangent.Bind(kChannelNormal, kVertexCompNormal);
            renderer.Render(0, withTangent);
            EXPECT_EQ(device.GetCallTexts().front(), c.begin);
            const std::vector<uint8_t>& vertices = device.GetChunkVertices();
            ASSERT_EQ(vertices.size(), 4 * c.stride);
            float tangent[4];
            // Reads the last of the four vertices, so a wrong stride shows up as well as a wrong
            // offset.
            std::memcpy(tangent, vertices.data() + 3 * c.stride + c.tangentOffset, sizeof(tangent));
            EXPECT_EQ(std::vector<float>(tangent, tangent + 4), (std::vector<float>{1, 0, 0, -1})) << c.begin;
        }
    }

    TEST_F(SpriteRendererTest, RunsAreCutIntoBatchesOfAtMost2048Indices)
    {
        struct Case
        {
            const char* name;
            std::vector<uint32_t> indexCounts; // 0: a renderer without a sprite
            std::vector<std::string> chunks;   // the chunks drawn
        };
        // The first case adds up to 1002 + 1002 = 2004 indices; another 102 would make 2106, over
        // 2048, so the third sprite opens a new batch. Its 17 quads give 68 vertices. In the
        // second case 3000 indices exceed the limit by themselves and still go out whole, as 500
        // quads with 2000 vertices, and the two small sprites after it share a batch.
        const Case cases[] = {
            {"two fit, the third starts a batch", {1002, 1002, 102}, {"DynamicVBO.DrawChunk(1336, 2004, 0)", "DynamicVBO.DrawChunk(68, 102, 0)"}},
            {"a large first sprite is drawn alone", {3000, 102, 102}, {"DynamicVBO.DrawChunk(2000, 3000, 0)", "DynamicVBO.DrawChunk(136, 204, 0)"}},
            {"no sprites, no batch", {0, 0}, {}},
            {"a missing sprite inside a batch adds nothing", {102, 0, 102}, {"DynamicVBO.DrawChunk(136, 204, 0)"}},
        };
        for (const Case& c : cases)
        {
            std::vector<BatchInstanceData> entries;
            for (uint32_t indices : c.indexCounts)
            {
                SpriteRenderer& renderer = NewRenderer();
                if (indices != 0)
                    renderer.SetSprite(NewSprite(indices));
                entries.push_back(Entry(renderer));
            }
            // Cleared once the renderers are set up, so only the batch's own calls are compared.
            device.ClearCalls();
            SpriteRenderer::RenderBatch(entries.data(), entries.size(), SpriteChannels());
            EXPECT_EQ(CallsNamed("DynamicVBO.DrawChunk"), c.chunks) << c.name;
            // As many chunks are begun as are drawn, so an entry without a sprite does not open
            // one.
            EXPECT_EQ(device.CountCalls("DynamicVBO.BeginChunk"), static_cast<int>(c.chunks.size())) << c.name;
        }

        // Sprites without indices still make a batch: it is begun (for no indices) and ended.
        std::vector<BatchInstanceData> empty;
        // These renderers do have sprites, only with empty meshes. That separates them from the
        // case above in which nothing is begun.
        for (int k = 0; k < 2; ++k)
        {
            SpriteRenderer& renderer = NewRenderer();
            renderer.SetSprite(NewSprite(0));
            empty.push_back(Entry(renderer));
        }
        device.ClearCalls();
        SpriteRenderer::RenderBatch(empty.data(), empty.size(), SpriteChannels());
        EXPECT_EQ(CallsNamed("DynamicVBO.BeginChunk"), std::vector<std::string>{"DynamicVBO.BeginChunk(13, 0, 0, 0)"});
    }

    // Renderers sharing a sprite next to each other, and another sprite between them: each renderer's
    // own sprite and colour (in the active colour space) reach the batch.
    TEST_F(SpriteRendererTest, ABatchTakesEachRenderersOwnSpriteAndColour)
    {
        // Linear space makes the conversion visible: an unconverted red of 0.5 would end as 0x80
        // instead of 0x37.
        ScopedInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, &LinearColorSpace);
        Sprite* one = NewSprite(6);
        Sprite* two = NewSprite(18);
        struct Item
        {
            Sprite* sprite;
            ColorRGBAf color;
        };
        // The first two items share a sprite but not a colour, so reusing the sprite's data must
        // not reuse the colour. The last returns to that sprite after a different one and an empty
        // entry.
        const Item items[] = {{one, ColorRGBAf(0.5f, 1, 1, 1)}, {one, ColorRGBAf(1, 0, 1, 1)},
                              {two, ColorRGBAf(1, 1, 1, 1)},    {nullptr, ColorRGBAf(1, 1, 1, 1)},
                              {one, ColorRGBAf(0, 0, 0, 0.5f)}};
        std::vector<BatchInstanceData> entries;
        for (const Item& item : items)
        {
            SpriteRenderer& renderer = NewRenderer();
            if (item.sprite != nullptr)
                renderer.SetSprite(item.sprite);
            renderer.SetColor(item.color);
            entries.push_back(Entry(renderer));
        }
        device.ClearCalls();
        SpriteRenderer::RenderBatch(entries.data(), entries.size(), SpriteChannels());
        // The quads are 1 + 1 + 3 + 0 + 1 = 6, which is 24 vertices and 36 indices in one chunk.
        EXPECT_EQ(CallsNamed("DynamicVBO.DrawChunk"), std::vector<std::string>{"DynamicVBO.DrawChunk(24, 36, 0)"});
        // Position, colour, uv: 24 bytes a vertex, the colour after the position.
        const std::vector<uint8_t>& vertices = device.GetChunkVertices();
        ASSERT_EQ(vertices.size(), 24u * 24u);
        // Copies the four colour bytes that follow the 12 bytes of position. It does no bounds
        // check and relies on the size asserted above.
        const auto colourOf = [&](size_t vertex) {
            uint32_t colour = 0;
            std::memcpy(&colour, vertices.data() + vertex * 24 + 12, sizeof(colour));
            return colour;
        };
        // Each colour is read where its item begins: vertices 0, 4 and 8. The three-quad sprite
        // covers 8 to 19, so both its ends are checked, and the last item starts at 20 because the
        // entry without a sprite took no vertices.
        EXPECT_EQ(colourOf(0), 0xFFFFFF37u);
        EXPECT_EQ(colourOf(4), 0xFFFF00FFu);
        EXPECT_EQ(colourOf(8), 0xFFFFFFFFu);
        EXPECT_EQ(colourOf(19), 0xFFFFFFFFu);
        // Alpha 0.5 stays 0x80 in linear space too, as only red, green and blue are converted.
        EXPECT_EQ(colourOf(20), 0x80000000u);
    }

    // A sprite's texture reaches its draw through the renderer's block; a batch is given its first
    // item's block.
    TEST_F(SpriteRendererTest, EveryDrawIsGivenThePropertyBlock)
    {
        SpriteRenderer& single = NewRenderer();
        single.SetSprite(NewSprite(6));
        // Added after SetSprite has written the texture properties, so _Order is the last property
        // in the recorded text and _MainTex the first.
        single.GetOrCreatePropertyBlock().SetFloat(FastPropertyName("_Order"), 1);
        device.Reset();
        single.Render(0, SpriteChannels());
        const std::vector<std::string> draws = device.PropertiesPerDraw();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_TRUE(draws[0].starts_with("_MainTex=(")) << draws[0];
        EXPECT_TRUE(draws[0].ends_with("_Order=(1)")) << draws[0];

        std::vector<BatchInstanceData> entries;
        const float orders[] = {2, 3, 4};
        // The same split as in the batching test: the first two renderers share a batch and the
        // third gets its own.
        const uint32_t indexCounts[] = {1002, 1002, 102};
        for (size_t i = 0; i < 3; ++i)
        {
            SpriteRenderer& renderer = NewRenderer();
            renderer.SetSprite(NewSprite(indexCounts[i]));
            renderer.GetOrCreatePropertyBlock().SetFloat(FastPropertyName("_Order"), orders[i]);
            entries.push_back(Entry(renderer));
        }
        device.Reset();
        SpriteRenderer::RenderBatch(entries.data(), entries.size(), SpriteChannels());
        const std::vector<std::string> batches = device.PropertiesPerDraw();
        ASSERT_EQ(batches.size(), 2u);
        // The first batch shows the value 2 of its first item; the 3 of its second item reaches no
        // draw. The second batch starts with the third renderer and so shows 4.
        EXPECT_TRUE(batches[0].ends_with("_Order=(2)")) << batches[0];
        EXPECT_TRUE(batches[1].ends_with("_Order=(4)")) << batches[1];
    }

    // The sprite's texture travels in the renderer's overrides, which the device forgets after each
    // draw: every draw, alone or batched, hands them over again right before it.
    TEST_F(SpriteRendererTest, EveryDrawHandsTheSpriteTextureToTheDevice)
    {
        struct Case
        {
            const char* name;
            std::vector<uint32_t> indexCounts; // one renderer each; a single one is drawn alone
            int draws;
        };
        const Case cases[] = {
            {"alone", {6}, 1},
            {"one batch", {6, 6, 6}, 1},
            {"two batches", {1002, 1002, 102}, 2},
        };
        // Two properties over five floats: the texture ID at index 0 and the four texel size
        // values from index 1. All are zero because these sprites have no texture. The name IDs
        // are looked up when the test runs instead of being written as numbers.
        const std::string overrides = "SetMaterialProperties(2, 5, " +
                                      std::to_string(FastPropertyName("_MainTex").GetId()) + ":0 " +
                                      std::to_string(FastPropertyName("_MainTex_TexelSize").GetId()) + ":1 | 0 0 0 0 0)";
        for (const Case& c : cases)
        {
            std::vector<BatchInstanceData> entries;
            for (uint32_t indices : c.indexCounts)
            {
                SpriteRenderer& renderer = NewRenderer();
                renderer.SetSprite(NewSprite(indices));
                entries.push_back(Entry(renderer));
            }
            device.ClearCalls();
            // A single entry takes the Render path and several take RenderBatch, so both orders of
            // calls are covered by one loop.
            if (entries.size() == 1)
                entries.front().renderer->Render(0, SpriteChannels());
            else
                SpriteRenderer::RenderBatch(entries.data(), entries.size(), SpriteChannels());
            const DrawsWithOverrides counted = CountDrawsWithOverrides(overrides);
            EXPECT_EQ(counted.draws, c.draws) << c.name;
            EXPECT_EQ(counted.handedOver, c.draws) << c.name;
            // A batch hands the overrides over before it begins; a renderer alone after its chunk is written.
            bool handedOver = false;
            for (const RecordingGfxDevice::Call& call : device.GetCalls())
            {
                // Set by the overrides call and cleared by each draw, so at BeginChunk it tells
                // whether the overrides came since the previous draw. In the case of two batches
                // the second has to hand them over again, or the flag would be false there.
                handedOver = handedOver || call.Text() == overrides;
                if (call.name == "DynamicVBO.BeginChunk")
                    EXPECT_EQ(handedOver, entries.size() > 1) << c.name;
                if (PropertyNotingGfxDevice::IsDraw(call.name))
                    handedOver = false;
            }
        }
    }

    TEST_F(SpriteRendererTest, SerializedFormEndsWithSpriteAndColour)
    {
        SpriteRenderer& renderer = NewRenderer();
        Sprite* sprite = NewSprite(6);
        renderer.SetSprite(sprite);
        renderer.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        const std::vector<uint8_t> bytes = WriteObjectToBytes(renderer);
        // The tail is 24 bytes: the sprite reference takes eight, its instance ID followed by a
        // zero word, and the four colour floats take sixteen.
        ByteStream tail;
        tail.U32(static_cast<uint32_t>(sprite->GetInstanceID())).U32(0).F32(0.25f).F32(0.5f).F32(0.75f).F32(1.0f);
        // Without at least 24 bytes, stepping back from the end would leave the vector.
        ASSERT_GE(bytes.size(), tail.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 24, bytes.end()), tail.bytes);

        // Reads into a fresh renderer, so the sprite and colour found there can only come from the
        // bytes.
        SpriteRenderer& read = NewRenderer();
        ReadObjectFromBytes(read, bytes);
        EXPECT_EQ(read.GetSprite().GetInstanceID(), sprite->GetInstanceID());
        // The four components were written with different values, so a swapped order would not
        // pass.
        EXPECT_EQ(read.GetColor().b, 0.75f);
    }

    // Animation clips swap the sprite through the binding registered for the class.
    TEST_F(SpriteRendererTest, AnimationBindingSwapsTheSprite)
    {
        IAnimationBinding* binding = AnimationBindings::GetBinding(SpriteRendererAnimationBinding::kBindingIndex);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(AnimationBindings::GetBindingClassID(SpriteRendererAnimationBinding::kBindingIndex),
                  SpriteRenderer::kClassID);
        GenericBinding record;
        // A marker that differs from the 0 an accepted text writes, so an untouched record can be
        // told from a filled one.
        record.attribute = 9;
        // Both the text and the flag must match: the sprite's name with false is refused, and so
        // is another name with true.
        EXPECT_FALSE(binding->GenerateBinding("m_Sprite", false, record));
        EXPECT_FALSE(binding->GenerateBinding("m_Color", true, record));
        EXPECT_EQ(record.attribute, 9u) << "a refused text leaves the record";
        EXPECT_TRUE(binding->GenerateBinding("m_Sprite", true, record));
        EXPECT_EQ(record.attribute, 0u);

        SpriteRenderer& renderer = NewRenderer();
        BoundTarget bound;
        // Fills the target that the set and get calls below work on, which is why a failed bind
        // ends the test here.
        ASSERT_EQ(AnimationBindings::BindCustomValue(SpriteRendererAnimationBinding::kBindingIndex, renderer, record,
                                                     bound),
                  213);
        EXPECT_EQ(bound.targetObject, &renderer);
        Sprite* sprite = NewSprite(6);
        // The sprite is passed by instance ID, and reading the value back through the binding
        // gives the same ID.
        binding->SetPPtrValue(bound, sprite->GetInstanceID());
        EXPECT_EQ(renderer.GetSprite().GetInstanceID(), sprite->GetInstanceID());
        EXPECT_EQ(binding->GetPPtrValue(bound), sprite->GetInstanceID());
        // The block exists after the swap, so the binding refreshed the renderer's overrides and
        // did not merely store the reference.
        ASSERT_NE(renderer.GetPropertyBlock(), nullptr);
        // A float read through this binding yields 0, even with a sprite set.
        EXPECT_FLOAT_EQ(binding->GetFloatValue(bound), 0.0f);
    }
}
