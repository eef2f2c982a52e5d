#include "Runtime/Meshes/MeshBindings.h"
#include "tests/Runtime/Meshes/RendererTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace meshbindingstest
{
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
        dorvan_start_runtime("DORVAN Root Domain");
        RendererTest::SetUp();
    }
    ScriptingObjectPtr NewWrapper() { return dorvan::New<MeshWrapper>(); }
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
    EXPECT_EQ(mesh.GetBounds().m_Extents, Vector3f(1, 2, 0));

    Mesh_CUSTOM_MarkDynamic(self);
    EXPECT_TRUE(mesh.IsDynamic());
    // A null array empties the channel's data without failing.
    Mesh_CUSTOM_Clear(self, false);
    Mesh_Set_Custom_PropVertices(self, nullptr);
    EXPECT_EQ(Mesh_Get_Custom_PropVertexCount(self), 0);
}

TEST_F(MeshBindingsTest, MeshFilterPropertyHandsOutTheFiltersOwnMesh)
{
    GameObject& gameObject = MakeGameObject();
    MeshFilter& filter = FilterOf(gameObject);
    ScriptingObjectPtr filterWrapper = WrapperOf(filter);
    ScriptingObjectPtr meshWrapper = NewWrapper();
    Mesh& mesh = CreateMesh(meshWrapper);

    MeshFilter_Set_Custom_PropMesh(filterWrapper, meshWrapper);
    EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), &mesh);
    // An empty mesh becomes the filter's own and keeps its managed object.
    EXPECT_EQ(MeshFilter_Get_Custom_PropMesh(filterWrapper), meshWrapper);
    EXPECT_EQ(mesh.GetOwnerInstanceID(), static_cast<uint32_t>(filter.GetInstanceID()));

    MeshFilter_Set_Custom_PropMesh(filterWrapper, nullptr);
    EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), nullptr);
}

TEST_F(MeshBindingsTest, CallsOnADestroyedMeshRaise)
{
    Mesh* mesh = NewQuad();
    ScriptingObjectPtr self = WrapperOf(*mesh);
    DestroySingleObject(mesh);
    EXPECT_ANY_THROW(Mesh_Get_Custom_PropVertexCount(self));
}
}
}
