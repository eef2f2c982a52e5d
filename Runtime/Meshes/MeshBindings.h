#pragma once

// The managed calls of "VornaEngine.Mesh", "VornaEngine.MeshFilter", "VornaEngine.Renderer" and
// "VornaEngine.SpriteRenderer". Each finds the engine object
// behind the managed one and raises a NullReferenceException in the calling script when there is none.
// The setters of an unreadable mesh report that scripts may not change it and change nothing.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// Makes an empty mesh bound to the new managed mesh.
void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr self);
void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, bool keepVertexLayout);
// Arrays of Vector3, Vector3, Vector4, Vector2, Color32 and Int32; a null array counts as empty.
void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropTangents(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropUv(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropColors32(ScriptingObjectPtr self, ScriptingArrayPtr values);
// One submesh of triangles from the indices.
void Mesh_Set_Custom_PropTriangles(ScriptingObjectPtr self, ScriptingArrayPtr indices);
void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self);
int32_t Mesh_Get_Custom_PropVertexCount(ScriptingObjectPtr self);
void Mesh_CUSTOM_MarkDynamic(ScriptingObjectPtr self);
// The filter's own copy of its mesh, made on first use; and the filter's mesh reference.
ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self);
void MeshFilter_Set_Custom_PropMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);

// The renderer's own copy of its first material, made on first use;
ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self);
// The first material (null without one); the whole material list (null elements and a null array
// count as no material and no materials); the sorting layer's unique ID and the order within it.
ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self);
void Renderer_Set_Custom_PropSharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr materials);
int32_t Renderer_Get_Custom_PropSortingLayerID(ScriptingObjectPtr self);
int32_t Renderer_Get_Custom_PropSortingOrder(ScriptingObjectPtr self);
void Renderer_Set_Custom_PropSortingOrder(ScriptingObjectPtr self, int32_t order);

// The drawn sprite (null clears it), and the tint read into and written from a managed Color.
void SpriteRenderer_CUSTOM_SetSprite_INTERNAL(ScriptingObjectPtr self, ScriptingObjectPtr sprite);
void SpriteRenderer_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, float* color);
void SpriteRenderer_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const float* color);

// The calls above under their managed names.
extern const InternalCallBindings kMeshInternalCalls;

// The module at start-up: the mesh classes (RegisterMeshClasses) and the managed calls above.
void InstallMeshModule();
