/*
 * Bridges managed script calls to meshes, mesh filters, renderers and sprite renderers. Apart from
 * the call that creates a mesh, a binding first turns the managed self into its engine object,
 * then forwards to one of that object's methods and converts arrays, colours or wrappers on the
 * way. The mesh's array setters and the bounds recalculation share helpers that refuse an
 * unreadable mesh before anything is changed. The bindings keep no state of their own. At the end,
 * the call tables and the class hook are handed to the module system, which reaches these
 * functions through them.
 */
#include "Runtime/Meshes/MeshBindings.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/Fonts/FontBindings.h"
#include "Runtime/Meshes/Text/TextGeneratorBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ObjectFromCode.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The readable mesh behind self; null, with the report naming what may not be changed, for an
// unreadable one.
Mesh* WritableMesh(ScriptingObjectPtr self, const char* format)
{
    // The lookup raises the script exception when no engine object stands behind self, so the
    // reference below is valid and a null result from this helper only ever means an unreadable
    // mesh.
    Mesh& mesh = ScriptingObjectToObjectOrThrow<Mesh>(self);
    if (mesh.IsReadable())
        return &mesh;
    // The format must hold exactly one %s, which receives the mesh name.
    ReportError(FormatToString(format, mesh.GetName()).c_str(), __LINE__, mesh.GetInstanceID());
    return nullptr;
}

// Views a managed array as count elements of type Element without copying it. Element must have
// the size of the managed element, because it is the stride. A null array and an empty one both
// give count 0 and a null pointer, so element 0 is never asked for when it does not exist.
template<class Element>
const Element* Elements(ScriptingArrayPtr array, uint32_t& count)
{
    count = array != nullptr ? static_cast<uint32_t>(ScriptingArrayLength(array)) : 0;
    return count != 0 ? static_cast<const Element*>(ScriptingArrayElementAddress(array, 0, sizeof(Element))) : nullptr;
}

// A script setter of one vertex channel: what names the channel in the refusal for an unreadable mesh.
template<class Element, class Setter>
void SetChannelFromArray(ScriptingObjectPtr self, ScriptingArrayPtr values, const char* what, Setter set)
{
    Mesh& mesh = ScriptingObjectToObjectOrThrow<Mesh>(self);
    // The check comes before the array is looked at, so a refused call leaves the mesh as it was.
    if (!mesh.IsReadable())
    {
        ReportError(FormatToString("Not allowed to access %s on mesh '%s'", what, mesh.GetName()).c_str(), __LINE__,
                    mesh.GetInstanceID());
        return;
    }
    uint32_t count;
    // A null or empty array does not end the call: the setter still runs, with a null pointer and
    // count 0.
    const Element* data = Elements<Element>(values, count);
    set(mesh, data, count);
}
}

void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr self)
{
    // The managed object has no engine mesh yet, so this cannot start with the throwing lookup
    // that the other calls use.
    CreateObjectFromCode<Mesh>(static_cast<DorvanObject*>(self));
}

void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, bool keepVertexLayout)
{
    ScriptingObjectToObjectOrThrow<Mesh>(self).Clear(keepVertexLayout);
}

void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannelFromArray<Vector3f>(self, values, "vertices",
                                  [](Mesh& mesh, const Vector3f* data, uint32_t count) { mesh.SetVertices(data, count); });
}

void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannelFromArray<Vector3f>(self, values, "normals",
                                  [](Mesh& mesh, const Vector3f* data, uint32_t count) { mesh.SetNormals(data, count); });
}

void Mesh_Set_Custom_PropTangents(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannelFromArray<Vector4f>(self, values, "tangents",
                                  [](Mesh& mesh, const Vector4f* data, uint32_t count) { mesh.SetTangents(data, count); });
}

void Mesh_Set_Custom_PropUv(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannelFromArray<Vector2f>(self, values, "uv", [](Mesh& mesh, const Vector2f* data, uint32_t count) {
        // SetUV takes plain floats, so the address of the first x is passed, while count stays in
        // vertices: three Vector2 values are six floats but count 3. The null test is needed
        // because data is null for an empty array and must not be dereferenced. The 0 picks the
        // first texture-coordinate set.
        mesh.SetUV(0, data != nullptr ? &data->x : nullptr, count);
    });
}

void Mesh_Set_Custom_PropColors32(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    // Each four-byte Color32 is read as one uint32_t, so the channel bytes keep their order in
    // memory.
    SetChannelFromArray<uint32_t>(self, values, "colors",
                                  [](Mesh& mesh, const uint32_t* data, uint32_t count) { mesh.SetColors32(data, count); });
}

void Mesh_Set_Custom_PropTriangles(ScriptingObjectPtr self, ScriptingArrayPtr indices)
{
    if (Mesh* mesh = WritableMesh(self, "Not allowed to access triangles on mesh '%s'"))
    {
        // Submesh 0 must exist before indices are written to it, and any further submeshes are
        // dropped. Bounds are asked for here only when the mesh had no submesh before: going from
        // 3 submeshes to 1 passes false, from 0 to 1 passes true.
        mesh->SetSubMeshCount(1, mesh->GetSubMeshCount() == 0);
        uint32_t count;
        const int32_t* data = Elements<int32_t>(indices, count);
        // The script's indices are 32-bit, hence this entry point and not SetTriangles; the 0 is
        // the submesh kept above.
        mesh->SetTrianglesFromScript(data, count, 0, kPrimitiveTriangles);
    }
}

void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self)
{
    if (Mesh* mesh = WritableMesh(self, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh->RecalculateBounds();
}

int32_t Mesh_Get_Custom_PropVertexCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingObjectToObjectOrThrow<Mesh>(self).GetVertexCount());
}

void Mesh_CUSTOM_MarkDynamic(ScriptingObjectPtr self)
{
    Mesh& mesh = ScriptingObjectToObjectOrThrow<Mesh>(self);
    // An unreadable mesh is left unchanged without a report, unlike in the array setters.
    if (mesh.IsReadable())
        mesh.MarkDynamic();
}

ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self)
{
    Mesh* mesh = ScriptingObjectToObjectOrThrow<MeshFilter>(self).GetInstantiatedMesh();
    return mesh != nullptr ? GetOrCreateScriptingWrapper(mesh) : nullptr;
}

void MeshFilter_Set_Custom_PropMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // Only self goes through the throwing lookup; the mesh argument uses the plain conversion, so
    // an absent mesh raises no exception here.
    ScriptingObjectToObjectOrThrow<MeshFilter>(self).SetMesh(ScriptingObjectToObject<Mesh>(mesh));
}

ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    Material* material = ScriptingObjectToObjectOrThrow<Renderer>(self).GetMaterialInstance(0, false);
    return material != nullptr ? GetOrCreateScriptingWrapper(material) : nullptr;
}

ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = ScriptingObjectToObjectOrThrow<Renderer>(self);
    // Slot 0 is read only when the renderer has a slot. The wrapper is found through the stored
    // instance ID, and no material copy is made, unlike in the material getter above.
    return renderer.GetMaterialCount() > 0 ? InstanceIDToScriptingWrapper(renderer.GetMaterial(0).GetInstanceID()) : nullptr;
}

void Renderer_Set_Custom_PropSharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr materials)
{
    Renderer& renderer = ScriptingObjectToObjectOrThrow<Renderer>(self);
    const size_t count = materials != nullptr ? ScriptingArrayLength(materials) : 0;
    // The list is resized first so that each index written in the loop has a slot. A null array
    // gives count 0, which empties the list and skips the loop.
    renderer.SetMaterialCount(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i)
    {
        // A wrapper whose object is gone leaves its slot empty, not holding a dead ID.
        ScriptingObjectPtr element = ScriptingArrayGetObjectElement(materials, i);
        // A null element becomes ID 0. For an array of material, null, material, slots 0 and 2 get
        // their objects' IDs and slot 1 gets 0, so positions in the list are kept.
        const Object* object = PPtr<Object>::Resolve(element != nullptr ? ScriptingWrapperGetInstanceID(element) : 0);
        renderer.SetMaterialAt(static_cast<int>(i), PPtr<Material>(object != nullptr ? object->GetInstanceID() : 0));
    }
}

int32_t Renderer_Get_Custom_PropSortingLayerID(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingObjectToObjectOrThrow<Renderer>(self).GetSortingLayerID());
}

int32_t Renderer_Get_Custom_PropSortingOrder(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Renderer>(self).GetSortingOrder();
}

void Renderer_Set_Custom_PropSortingOrder(ScriptingObjectPtr self, int32_t order)
{
    // The order is narrowed to 16 bits, so values from -32768 to 32767 arrive unchanged.
    ScriptingObjectToObjectOrThrow<Renderer>(self).SetSortingOrder(static_cast<int16_t>(order));
}

void SpriteRenderer_CUSTOM_SetSprite_INTERNAL(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    ScriptingObjectToObjectOrThrow<SpriteRenderer>(self).SetSprite(PPtr<Sprite>(ScriptingObjectToObject<Sprite>(sprite)));
}

void SpriteRenderer_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, float* color)
{
    // The caller's buffer must have room for four floats, filled in the order r, g, b, a that the
    // setter below reads back.
    const ColorRGBAf& value = ScriptingObjectToObjectOrThrow<SpriteRenderer>(self).GetColor();
    color[0] = value.r;
    color[1] = value.g;
    color[2] = value.b;
    color[3] = value.a;
}

void SpriteRenderer_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const float* color)
{
    ScriptingObjectToObjectOrThrow<SpriteRenderer>(self).SetColor(ColorRGBAf(color[0], color[1], color[2], color[3]));
}

namespace
{
// The included file supplies the initializers of this table, so its contents must be valid array
// elements and nothing else.
const InternalCallBinding kMeshCalls[] = {
#include "Runtime/Meshes/MeshBindings.calls.inc"
};
}  // namespace

// constinit makes the compiler reject any initializer that needs run-time code, so the table is
// ready before dynamic initialization begins.
constinit const InternalCallBindings kMeshInternalCalls = kMeshCalls;

namespace
{
// The font and text generator tables are added here too, so their managed calls depend on this
// module being installed.
void RegisterMeshManagedCalls()
{
    AddModuleInternalCalls(kMeshInternalCalls);
    AddModuleInternalCalls(kFontInternalCalls);
    AddModuleInternalCalls(kTextGeneratorInternalCalls);
}
}  // namespace

void InstallMeshModule()
{
    // Passes the two hooks as function pointers, classes first and managed calls second; the
    // module system does the calling.
    RegisterModule({&RegisterMeshClasses, &RegisterMeshManagedCalls});
}
