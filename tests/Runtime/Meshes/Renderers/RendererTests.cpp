/*
 * Checks what a renderer does apart from drawing: joining and leaving the scene, visibility
 * events, bounds, material and subset lists, lightmap and sorting values, stored bytes, material
 * instances and property blocks. A test makes a game object, which queues its renderer, and
 * Renderer::UpdateAllSceneBounds then turns the queue into nodes of the recording scene.
 * Expectations are read from the renderer itself and from the scene's nodes, pending marks and
 * call texts. Events and messages are written to one file-wide list, which has to be emptied
 * before each test that compares it.
 */
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // What reaches the game object and the renderer's event list, in order.
    std::vector<std::string> gHappenings;

    // Event callbacks and message callbacks write to the same list, so a test can compare the
    // order between the two kinds and not just within one. The kind is kept as a number: 0 arrives
    // on becoming visible, 1 on becoming invisible.
    void RecordEvent(void*, Object*, int kind) { gHappenings.push_back("event " + std::to_string(kind)); }
    void RecordVisible(Object*, int, MessageData&) { gHappenings.push_back("OnBecameVisible"); }
    void RecordInvisible(Object*, int, MessageData&) { gHappenings.push_back("OnBecameInvisible"); }

    class RendererBaseTest : public RendererTest
    {
    protected:
        void SetUp() override
        {
            // The list outlives the fixture, so entries of an earlier test would otherwise stand
            // in front of this one's.
            gHappenings.clear();
            RendererTest::SetUp();
        }
        // RendererTest::SetUp calls this before BuildMessageHandlerTables, so both callbacks are
        // already registered when the tables are built.
        void AddTestMessageHandlers() override
        {
            // The filter stands for any component of the game object that listens.
            RegisterMessageCallback(MeshFilter::kClassID, kBecameVisible, &RecordVisible, kMessageParameterNone);
            RegisterMessageCallback(MeshFilter::kClassID, kBecameInvisible, &RecordInvisible, kMessageParameterNone);
        }

        // A renderer in the scene, culled visible, with its events recorded.
        MeshRenderer& VisibleRenderer()
        {
            GameObject& gameObject = MakeGameObject();
            MeshRenderer& renderer = RendererOf(gameObject);
            Renderer::UpdateAllSceneBounds();
            // Added before BecameVisible so that the first event is caught. On return the list
            // therefore already holds two entries, which callers clear when they want to look at
            // later ones alone.
            renderer.AddEvent(&RecordEvent, nullptr);
            renderer.BecameVisible();
            return renderer;
        }
    };

    TEST_F(RendererBaseTest, JoinsTheSceneOnlyWhenEnabledVisibleAndActive)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        // Activation by itself just queues the renderer. The handle stays -1 until the update adds
        // the node and then fills it in, which is the order of the two recorded calls.
        EXPECT_TRUE(renderer.IsQueuedForUpdate());
        EXPECT_EQ(renderer.GetSceneHandle(), -1);
        Renderer::UpdateAllSceneBounds();
        EXPECT_EQ(renderer.GetSceneHandle(), 0);
        EXPECT_FALSE(renderer.IsQueuedForUpdate());
        EXPECT_EQ(scene.calls, (std::vector<std::string>{"AddRenderer 0", "UpdateNode 0"}));

        struct Case
        {
            const char* name;
            std::function<void(GameObject&, MeshRenderer&)> change;
        };
        const Case cases[] = {
            {"inactive", [](GameObject& g, MeshRenderer&) { g.Deactivate(0); }},
            {"disabled", [](GameObject&, MeshRenderer& r) { r.SetEnabled(false); }},
            {"hidden", [](GameObject&, MeshRenderer& r) { r.SetVisible(false); }},
        };
        for (const Case& c : cases)
        {
            GameObject& gameObject = MakeGameObject();
            MeshRenderer& other = RendererOf(gameObject);
            // The change comes after activation has queued the renderer and before the update
            // runs, so it is the update that has to notice that the renderer no longer qualifies.
            c.change(gameObject, other);
            Renderer::UpdateAllSceneBounds();
            EXPECT_EQ(other.GetSceneHandle(), -1) << c.name;
        }
        // The scene stayed at the first renderer.
        EXPECT_EQ(scene.nodes.size(), 1u);
    }

    TEST_F(RendererBaseTest, ALockedSceneRefusesAndTheRendererJoinsWhenQueuedAgain)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        // A locked recording scene returns -1 from AddRenderer, and that is the handle the
        // renderer is left with.
        scene.locked = true;
        Renderer::UpdateAllSceneBounds();
        EXPECT_EQ(renderer.GetSceneHandle(), -1);
        scene.locked = false;
        // Queued by hand, so the test does not depend on whether the refused attempt left the
        // renderer in the queue.
        renderer.SetQueuedForUpdate(true);
        Renderer::UpdateAllSceneBounds();
        EXPECT_EQ(renderer.GetSceneHandle(), 0);
    }

    TEST_F(RendererBaseTest, VisibilityEventsAndMessagesComeInTheirOrder)
    {
        MeshRenderer& renderer = VisibleRenderer();
        // On the way in the event precedes the message; on the way out, below, the message
        // precedes the event.
        EXPECT_EQ(gHappenings, (std::vector<std::string>{"event 0", "OnBecameVisible"}));
        EXPECT_TRUE(renderer.IsVisible());

        // Leaving through SetVisible while visible: invisible (message, then event), then the event again.
        gHappenings.clear();
        renderer.SetVisible(false);
        EXPECT_EQ(gHappenings, (std::vector<std::string>{"OnBecameInvisible", "event 1", "event 1"}));
        // No update runs between SetVisible and this check: the node is given up at once and not
        // at the next refresh.
        EXPECT_EQ(renderer.GetSceneHandle(), -1);
        EXPECT_FALSE(renderer.IsQueuedForUpdate());
    }

    TEST_F(RendererBaseTest, DeactivatingTheGameObjectRemovesTheNode)
    {
        MeshRenderer& renderer = VisibleRenderer();
        gHappenings.clear();
        GameObject& gameObject = *renderer.GetGameObjectPtr();
        gameObject.Deactivate(0);
        EXPECT_EQ(renderer.GetSceneHandle(), -1);
        EXPECT_EQ(scene.calls.back(), "RemoveRenderer 0");
        // One event here, against two when SetVisible(false) is what takes a visible renderer out.
        EXPECT_EQ(gHappenings, (std::vector<std::string>{"OnBecameInvisible", "event 1"}));

        // Activation queues it again.
        gameObject.Activate();
        Renderer::UpdateAllSceneBounds();
        EXPECT_NE(renderer.GetSceneHandle(), -1);
    }

    TEST_F(RendererBaseTest, ChangesMarkBoundsPendingOnceAndTheRefreshClearsTheMark)
    {
        GameObject& gameObject = MakeGameObject();
        MeshRenderer& renderer = RendererOf(gameObject);
        Renderer::UpdateAllSceneBounds();
        gameObject.GetTransform()->SetPosition(Vector3f(1, 2, 3));
        renderer.BoundsChanged();
        // The scene ignores a mark for a node that is already marked, so the handle appears once
        // however many changes came before the refresh.
        EXPECT_EQ(scene.pendingBounds, (std::vector<int>{0}));
        EXPECT_TRUE(renderer.IsTransformDirty());

        // The recording scene does not work through its pending list. Queueing the renderer brings
        // it to UpdateNode, which clears the node's mark.
        renderer.SetQueuedForUpdate(true);
        Renderer::UpdateAllSceneBounds();
        EXPECT_FALSE(scene.nodes[0].boundsPending);
        EXPECT_FALSE(renderer.IsTransformDirty());
        // A renderer without a mesh has a zero box, at its position.
        EXPECT_EQ(scene.nodes[0].bounds.m_Center, Vector3f(1, 2, 3));
    }

    TEST_F(RendererBaseTest, RemovalFromTheMiddleMovesTheLastNode)
    {
        MeshRenderer& first = RendererOf(MakeGameObject());
        MeshRenderer& second = RendererOf(MakeGameObject());
        Renderer::UpdateAllSceneBounds();
        ASSERT_EQ(second.GetSceneHandle(), 1);
        // Taking out node 0 copies node 1 into its place and calls SetSceneHandle(0) on the second
        // renderer. Without that call its handle 1 would point past the end of the array.
        first.SetVisible(false);
        EXPECT_EQ(second.GetSceneHandle(), 0);
    }

    TEST_F(RendererBaseTest, MaterialCountAndSubsetIndices)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        Renderer::UpdateAllSceneBounds();
        renderer.SetMaterialCount(3);
        scene.pendingBounds.clear();
        // The flag has to be reset together with the list. Were it still set, MarkBoundsPending
        // would return early and a mark made by the repeated SetMaterialCount(3) would go unseen.
        scene.nodes[0].boundsPending = false;
        renderer.SetMaterialCount(3);
        EXPECT_TRUE(scene.pendingBounds.empty());

        // An index outside the list still makes the list and changes nothing else.
        renderer.SetSubsetIndex(5, 9);
        EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(scene.pendingBounds, (std::vector<int>{0}));
        renderer.SetSubsetIndex(1, 7);
        EXPECT_EQ(renderer.GetSubsetIndex(1), 7);
        // Growing fills the new entries with their own index; shrinking cuts.
        renderer.SetMaterialCount(5);
        EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 7, 2, 3, 4}));
        renderer.SetMaterialCount(2);
        EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 7}));
        renderer.ClearSubsetIndices();
        // With the list gone, a subset index is the material's own position again: 7 becomes 1.
        EXPECT_EQ(renderer.GetSubsetIndex(1), 1);
    }

    TEST_F(RendererBaseTest, LoadingEvensOutSubsetIndicesAndMaterials)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        renderer.SetMaterialCount(3);
        renderer.SetSubsetIndex(0, 2);
        std::vector<uint8_t> bytes = WriteObjectToBytes(renderer);
        // The subset list (after the three material references) claims one entry: 0 1 2 becomes 2.
        ByteStream subsets;
        // SetSubsetIndex(0, 2) has made the list 2, 1, 2, so the pattern searched for is the count
        // 3 followed by those entries, four bytes each.
        subsets.U32(3).U32(2).U32(1).U32(2);
        const auto found = std::search(bytes.begin(), bytes.end(), subsets.bytes.begin(), subsets.bytes.end());
        ASSERT_NE(found, bytes.end());
        ByteStream shorter;
        shorter.U32(1).U32(2);
        std::vector<uint8_t> changed(bytes.begin(), found);
        changed.insert(changed.end(), shorter.bytes.begin(), shorter.bytes.end());
        // The 16 bytes skipped are the old count and its three entries. In their place stand 8
        // bytes, the count 1 and the entry 2.
        changed.insert(changed.end(), found + 16, bytes.end());

        MeshRenderer& read = RendererOf(MakeGameObject());
        ReadObjectFromBytes(read, changed);
        read.PostLoad(0);
        // The one stored entry is kept and the two missing ones get their own positions, 1 and 2,
        // so that the list matches the three materials again.
        EXPECT_EQ(read.GetSubsetIndices(), (std::vector<uint32_t>{2, 1, 2}));
        EXPECT_EQ(read.GetSubsetIndex(2), 2);
    }

    TEST_F(RendererBaseTest, LightmapIndexRange)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        struct Case
        {
            int index;
            uint8_t stored;
            bool reported;
        };
        // The index is held in one byte in which 255 means none. 256 and -2 do not fit and are
        // stored as 255 with a report; -1 is the regular way to ask for none and is stored as 255
        // silently.
        for (const Case& c : {Case{255, 255, false}, Case{256, 255, true}, Case{-2, 255, true}, Case{-1, 255, false},
                              Case{254, 254, false}, Case{3, 3, false}})
        {
            // Without this the report of the case 256 would still be found when -1 is checked.
            reports.Clear();
            renderer.SetLightmapIndex(c.index);
            EXPECT_EQ(renderer.GetLightmapIndex(), c.stored) << c.index;
            EXPECT_EQ(reports.HasReport("Lightmap index must be less than 256"), c.reported) << c.index;
        }
        renderer.SetLightmapIndex(254);
        EXPECT_TRUE(renderer.HasLightmapIndex());
        // 254 counts as an index but not as being lightmapped, so the two queries are not
        // interchangeable.
        EXPECT_FALSE(renderer.IsLightmapped());
        renderer.SetLightmapIndex(-1);
        EXPECT_EQ(renderer.GetLightmapIndexInt(), -1);
    }

    TEST_F(RendererBaseTest, SortingKeyPacksOrderOverLayer)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        renderer.SetSortingOrder(-1);
        // The order fills the upper 16 bits and the layer value, 0 here, the lower ones: -1 is
        // 0xFFFF, shifted up 0xFFFF0000. The cast lets the signed key be compared with that
        // pattern.
        EXPECT_EQ(static_cast<uint32_t>(renderer.GetSortingKey()), 0xFFFF0000u);
        renderer.SetSortingOrder(3);
        EXPECT_EQ(renderer.GetSortingKey(), 3 << 16);
    }

    TEST_F(RendererBaseTest, BinaryFormWithoutMaterials)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        // A new component starts with one empty material slot.
        EXPECT_EQ(renderer.GetMaterialCount(), 1);
        // Dropping the one slot leaves both lists empty, so each is written as a bare count of 0.
        renderer.SetMaterialCount(0);
        const std::vector<uint8_t> bytes = WriteObjectToBytes(renderer);
        ByteStream expected;
        expected.U32(static_cast<uint32_t>(renderer.GetGameObjectInstanceID())).U32(0); // the component's game object
        expected.U8(1).U8(1).U8(1).U8(255);                                              // enabled, shadows, lightmap
        expected.F32(1).F32(1).F32(0).F32(0);                                            // tiling and offset
        expected.U32(0).U32(0);                                                          // materials, subset indices
        expected.U32(0).U32(0);                                                          // static batch root
        expected.U8(0).Align();                                                          // light probes
        expected.U32(0).U32(0);                                                          // anchor
        expected.U32(0);                                                                 // sorting layer ID
        expected.U8(0).U8(0).Align();                                                    // sorting order
        EXPECT_EQ(bytes, expected.bytes);

        // Read back: an unknown sorting layer gives value 0 and layer ID 0.
        std::vector<uint8_t> changed = bytes;
        // The stream ends with the four-byte layer ID and the sorting order padded to four bytes,
        // so eight from the end is the first byte of the layer ID.
        changed[changed.size() - 8] = 77;
        ReadObjectFromBytes(renderer, changed);
        EXPECT_EQ(renderer.GetSortingLayerValue(), 0);
        EXPECT_EQ(renderer.GetSortingLayerID(), 0u);
    }

    TEST_F(RendererBaseTest, WorldBoundsFollowTheTransformAndNonUniformScaleMovesIntoTheLocalBox)
    {
        GameObject& gameObject = MakeGameObject();
        MeshRenderer& renderer = RendererOf(gameObject);
        FilterOf(gameObject).SetMesh(NewQuad());
        Transform& transform = *gameObject.GetTransform();
        transform.SetPosition(Vector3f(10, 0, 0));
        transform.SetLocalScale(Vector3f(2, 4, 1));

        const TransformInfo& info = renderer.GetTransformInfo();
        // The quad spans 0 to 1. Scaled by (2, 4) and moved by 10 it spans x 10 to 12 and y 0 to
        // 4, hence centre (11, 2) and extents (1, 2).
        EXPECT_EQ(info.worldAABB.m_Center, Vector3f(11, 2, 0));
        EXPECT_EQ(info.worldAABB.m_Extents, Vector3f(1, 2, 0));
        // The matrix has its scale split off; the local box carries it instead.
        EXPECT_EQ(info.localAABB.m_Extents, Vector3f(1, 2, 0));
        // With the scale still in the matrix this point would land on (12, 4, 0).
        EXPECT_EQ(info.worldMatrix.MultiplyPoint3(Vector3f(1, 1, 0)), Vector3f(11, 1, 0));
        EXPECT_NE(info.transformType & kNonUniformScaleTransform, 0);

        // A bounds-only change keeps the scale in the world box.
        renderer.BoundsChanged();
        // Taking the mesh's plain box through the matrix, which has no scale, would give extents
        // of 0.5 here.
        EXPECT_EQ(renderer.GetTransformInfo().worldAABB.m_Extents, Vector3f(1, 2, 0));
    }
}

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderClasses.h"

namespace
{
    class RendererMaterialTest : public RendererTest
    {
    protected:
        // Called before InitializeEngineClasses, so Material is a known class by the time a test
        // produces one.
        void AddTestClasses() override { RegisterShaderClasses(); }
    };

    TEST_F(RendererMaterialTest, MaterialInstanceReplacesTheSharedMaterialOnce)
    {
        MeshRenderer& renderer = RendererOf(MakeGameObject());
        Material* shared = Produce<Material>();
        shared->SetName("shared");
        renderer.SetMaterialAt(0, shared);
        Material* instance = renderer.GetMaterialInstance(0, true);
        ASSERT_NE(instance, nullptr);
        EXPECT_NE(instance, shared);
        EXPECT_STREQ(instance->GetName(), "shared (Instance)");
        EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), instance->GetInstanceID());
        // The second request finds the instance in the slot and returns it, instead of making a
        // copy of the copy.
        EXPECT_EQ(renderer.GetMaterialInstance(0, true), instance);
    }

    TEST_F(RendererMaterialTest, PropertyBlockHashFollowsTheValues)
    {
        MeshRenderer& first = RendererOf(MakeGameObject());
        MeshRenderer& second = RendererOf(MakeGameObject());
        EXPECT_EQ(first.GetCustomProperties(), nullptr);
        const float value[4] = {1, 2, 3, 4};
        for (MeshRenderer* renderer : {&first, &second})
        {
            renderer->GetOrCreatePropertyBlock().SetVector(FastPropertyName("_Tint"), value);
            // The hash is brought up to date in a step of its own after the values are set.
            renderer->UpdatePropertyBlockHash();
        }
        EXPECT_EQ(first.GetCustomProperties(), first.GetPropertyBlock());
        EXPECT_NE(first.GetCustomPropertiesHash(), 0u);
        // Two separate blocks with equal values hash alike, so the hash depends on the contents
        // and not on the block's address.
        EXPECT_EQ(first.GetCustomPropertiesHash(), second.GetCustomPropertiesHash());

        // One component differs, 5 in place of 4, and that has to be enough to change the hash.
        const float other[4] = {1, 2, 3, 5};
        second.GetOrCreatePropertyBlock().SetVector(FastPropertyName("_Tint"), other);
        second.UpdatePropertyBlockHash();
        EXPECT_NE(first.GetCustomPropertiesHash(), second.GetCustomPropertiesHash());

        first.ClearPropertyBlock();
        EXPECT_EQ(first.GetCustomProperties(), nullptr);
        EXPECT_EQ(first.GetCustomPropertiesHash(), 0u);
    }
}
