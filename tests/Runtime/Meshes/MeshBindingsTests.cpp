/*
 * Calls the script-facing functions for meshes, mesh filters and renderers as managed code would,
 * and compares the outcome with the engine objects behind them. A managed wrapper refers to its
 * engine object by instance ID: CreateMesh has the binding make a mesh for an empty wrapper, and
 * WrapperOf points a new wrapper at an existing object. Tests then write through a binding and
 * read the engine object, or read the value back through the matching getter. Refused writes, null
 * arrays and destroyed objects are covered too.
 */
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace meshbindingstest
{
// One wrapper class serves for meshes, filters and renderers alike, since a wrapper is tied to its
// object by the instance ID and not by its managed class.
class MeshWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(MeshWrapper)
};
DORVAN_DEFINE_CLASS(MeshWrapper, "Test", "MeshWrapper", "Test.Meshes", dorvan::Object) {}

namespace
{
class MeshBindingsTest : public RendererTest
{
protected:
    void SetUp() override
    {
        // The runtime has to be up before a test allocates wrappers or arrays. SetUp runs for
        // every test, so the call is repeated within one process.
        dorvan_start_runtime("DORVAN Root Domain");
        RendererTest::SetUp();
    }
    ScriptingObjectPtr NewWrapper() { return dorvan::New<MeshWrapper>(); }
    // Each call makes a separate wrapper, and only the wrapper learns of the link; nothing is
    // stored in the object here.
    ScriptingObjectPtr WrapperOf(Object& object)
    {
        auto* wrapper = dorvan::New<MeshWrapper>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    template<class T>
    ScriptingArrayPtr Array(std::initializer_list<T> values)
    {
        ScriptingArrayPtr array = ScriptingArrayNew(dorvan::ClassOf<int32_t>(), sizeof(T), values.size());
        size_t i = 0;
        for (const T& value : values)
            std::memcpy(ScriptingArrayElementAddress(array, i++, sizeof(T)), &value, sizeof(T));
        return array;
    }
    // The engine mesh made for a new managed mesh.
    Mesh& CreateMesh(ScriptingObjectPtr self)
    {
        // Creation stores the new mesh's instance ID in the wrapper, which is how the mesh is
        // found again in the registry.
        Mesh_CUSTOM_Internal_Create(self);
        Object* object = FindObjectInRegistry(ScriptingWrapperGetInstanceID(self));
        EXPECT_NE(object, nullptr);
        return *static_cast<Mesh*>(object);
    }
};

TEST_F(MeshBindingsTest, ScriptsBuildAMesh)
{
    ScriptingObjectPtr self = NewWrapper();
    Mesh& mesh = CreateMesh(self);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    // Vertices go first: the uv and colour arrays hold one entry per vertex, and the triangle's
    // indices refer to them.
    Mesh_Set_Custom_PropVertices(self, Array<Vector3f>({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0)}));
    struct UV { float u, v; };
    Mesh_Set_Custom_PropUv(self, Array<UV>({{0, 0}, {1, 0}, {0, 1}}));
    Mesh_Set_Custom_PropColors32(self, Array<uint32_t>({0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}));
    Mesh_Set_Custom_PropTriangles(self, Array<int32_t>({0, 1, 2}));
    EXPECT_EQ(Mesh_Get_Custom_PropVertexCount(self), 3);
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(kChannelTexCoord0));
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(kChannelColor));
    std::vector<int32_t> triangles;
    mesh.GetTriangles(triangles, 0);
    EXPECT_EQ(triangles, (std::vector<int32_t>{0, 1, 2}));
    // The vertices span (0, 0, 0) to (2, 4, 0), and extents are half of that. The test never asks
    // for the bounds, so the setters must have updated them.
    EXPECT_EQ(mesh.GetBounds().m_Extents, Vector3f(1, 2, 0));

    Mesh_CUSTOM_MarkDynamic(self);
    EXPECT_TRUE(mesh.IsDynamic());
    // A null array empties the channel's data without failing.
    Mesh_CUSTOM_Clear(self, false);
    Mesh_Set_Custom_PropVertices(self, nullptr);
    EXPECT_EQ(Mesh_Get_Custom_PropVertexCount(self), 0);
}

TEST_F(MeshBindingsTest, ScriptsMayNotChangeAnUnreadableMesh)
{
    Mesh* mesh = Produce<Mesh>();
    // The quad is a throwaway, because its bind poses are overwritten to locate the flag. An empty
    // result means the flag was not found, and the rest of the test would prove nothing.
    const std::vector<uint8_t> bytes = UnreadableMeshBytes(*NewQuad("Locked"));
    ASSERT_FALSE(bytes.empty());
    ReadObjectFromBytes(*mesh, bytes);
    ScriptingObjectPtr self = WrapperOf(*mesh);
    struct Case
    {
        std::function<void()> call;
        const char* report;
    };
    // The lambdas run only in the loop below. Most pass a null array, which on a readable mesh
    // would empty the data, so the counts checked afterwards show that nothing was written.
    const Case cases[] = {
        {[&] { Mesh_Set_Custom_PropVertices(self, Array<Vector3f>({Vector3f(0, 0, 0)})); },
         "Not allowed to access vertices on mesh 'Locked'"},
        {[&] { Mesh_Set_Custom_PropNormals(self, nullptr); }, "Not allowed to access normals on mesh 'Locked'"},
        {[&] { Mesh_Set_Custom_PropTangents(self, nullptr); }, "Not allowed to access tangents on mesh 'Locked'"},
        {[&] { Mesh_Set_Custom_PropUv(self, nullptr); }, "Not allowed to access uv on mesh 'Locked'"},
        {[&] { Mesh_Set_Custom_PropColors32(self, nullptr); }, "Not allowed to access colors on mesh 'Locked'"},
        {[&] { Mesh_Set_Custom_PropTriangles(self, nullptr); }, "Not allowed to access triangles on mesh 'Locked'"},
        {[&] { Mesh_CUSTOM_RecalculateBounds(self); }, "Not allowed to call RecalculateBounds() on mesh 'Locked'"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so a report left by an earlier call cannot satisfy the check.
        reports.Clear();
        c.call();
        EXPECT_TRUE(reports.HasReport(c.report)) << c.report;
    }
    // The quad's four vertices and two triangles of three indices are still there.
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 6u);
    Mesh_CUSTOM_MarkDynamic(self);
    EXPECT_FALSE(mesh->IsDynamic());
}

TEST_F(MeshBindingsTest, MeshFilterPropertyHandsOutTheFiltersOwnMesh)
{
    GameObject& gameObject = MakeGameObject();
    MeshFilter& filter = FilterOf(gameObject);
    ScriptingObjectPtr filterWrapper = WrapperOf(filter);
    ScriptingObjectPtr meshWrapper = NewWrapper();
    Mesh& mesh = CreateMesh(meshWrapper);

    MeshFilter_Set_Custom_PropMesh(filterWrapper, meshWrapper);
    // Setting the filter's mesh also reaches the renderer on the same game object; clearing it
    // below does so too.
    EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), &mesh);
    // An empty mesh becomes the filter's own and keeps its managed object.
    EXPECT_EQ(MeshFilter_Get_Custom_PropMesh(filterWrapper), meshWrapper);
    // The filter's instance ID recorded as the owner is what marks the mesh as its own.
    EXPECT_EQ(mesh.GetOwnerInstanceID(), static_cast<uint32_t>(filter.GetInstanceID()));

    MeshFilter_Set_Custom_PropMesh(filterWrapper, nullptr);
    EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), nullptr);
}

TEST_F(MeshBindingsTest, RendererMaterialsAndSortingFromScripts)
{
    GameObject& gameObject = MakeGameObject();
    MeshRenderer& renderer = RendererOf(gameObject);
    ScriptingObjectPtr self = WrapperOf(renderer);
    // Any bound engine object stands for a material here: the list holds instance IDs.
    ScriptingObjectPtr material = NewWrapper();
    Mesh& stand = CreateMesh(material);
    // The array has two slots and only the first is filled. The empty one still counts as a
    // material, with instance ID 0.
    ScriptingArrayPtr materials = ScriptingArrayNew(MeshWrapper::StaticClass(), sizeof(void*), 2);
    ScriptingArraySetObjectElement(materials, 0, material);
    Renderer_Set_Custom_PropSharedMaterials(self, materials);
    ASSERT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), stand.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), 0);
    EXPECT_EQ(Renderer_Get_Custom_PropSharedMaterial(self), material);
    // The wrapper of a destroyed object fills its slot with 0, not its dead ID.
    ScriptingObjectPtr gone = NewWrapper();
    // The mesh is destroyed as soon as it is made, which leaves a wrapper that is not null but has
    // no live object.
    DestroySingleObject(&CreateMesh(gone));
    ScriptingArraySetObjectElement(materials, 1, gone);
    Renderer_Set_Custom_PropSharedMaterials(self, materials);
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), stand.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), 0);
    // A null array is accepted and leaves no shared material to return.
    Renderer_Set_Custom_PropSharedMaterials(self, nullptr);
    EXPECT_EQ(Renderer_Get_Custom_PropSharedMaterial(self), nullptr);

    Renderer_Set_Custom_PropSortingOrder(self, -3);
    EXPECT_EQ(Renderer_Get_Custom_PropSortingOrder(self), -3);
    // The order sits in the upper 16 bits of the key: -3 is 65536 - 3 = 65533, or 0xFFFD. The cast
    // to unsigned keeps the shift from spreading the sign bit.
    EXPECT_EQ(static_cast<uint32_t>(renderer.GetSortingKey()) >> 16, 0xFFFDu);
    EXPECT_EQ(Renderer_Get_Custom_PropSortingLayerID(self), 0);
}

TEST_F(MeshBindingsTest, SpriteRendererColourRoundTrips)
{
    GameObject& gameObject = MakeGameObject({SpriteRenderer::kClassID});
    ScriptingObjectPtr self = WrapperOf(*gameObject.FindComponentOfExactClass(SpriteRenderer::kClassID));
    const float written[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    SpriteRenderer_CUSTOM_INTERNAL_set_color(self, written);
    float read[4] = {};
    SpriteRenderer_CUSTOM_INTERNAL_get_color(self, read);
    // The comparison is exact, so the colour must be kept as floats. In 8 bits per channel 0.1
    // would become 26 and come back as about 0.102.
    EXPECT_EQ(std::vector<float>(read, read + 4), std::vector<float>(written, written + 4));
    // Nothing is checked afterwards; a null sprite just has to be accepted.
    SpriteRenderer_CUSTOM_SetSprite_INTERNAL(self, nullptr);
}

TEST_F(MeshBindingsTest, CallsOnADestroyedMeshRaise)
{
    Mesh* mesh = NewQuad();
    ScriptingObjectPtr self = WrapperOf(*mesh);
    // The wrapper keeps the instance ID after the mesh is gone, so the binding finds no object and
    // must raise an error instead of returning a count.
    DestroySingleObject(mesh);
    EXPECT_ANY_THROW(Mesh_Get_Custom_PropVertexCount(self));
}
}
}
