#pragma once

// One batch of a panel: consecutive widgets sharing material, texture and shader. The panel fills the
// batch's lists (panel space) and calls UpdateGeometry, which builds the mesh of the draw call's own
// game object; quads share cached index arrays. SetClipping hands a clipping panel's region to the
// rendered material. Main thread only.

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UIPanel;

class UIDrawCall : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDrawCall)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Vector4 = VornaEngine::Vector4;
    using Color32 = VornaEngine::Color32;
    using OnRenderCallback = dorvan::DelegateOf<void(VornaEngine::Material*)>;

    // A mesh holds at most this many vertices (less one); larger batches are refused.
    static constexpr int32_t kMaxVertices = 65000;
    static constexpr int32_t kClipRegions = 4;
    static constexpr int32_t kIndexCacheLimit = 10;

    int32_t widgetCount;
    int32_t depthStart;
    int32_t depthEnd;
    UIPanel* manager;
    UIPanel* panel;
    bool alwaysOnScreen;
    BufferList<Vector3>* verts;
    BufferList<Vector3>* norms;
    BufferList<Vector4>* tans;
    BufferList<Vector2>* uvs;
    BufferList<Color32>* cols;
    VornaEngine::Material* m_BaseMaterial;
    VornaEngine::Texture* m_MainTexture;
    VornaEngine::Shader* m_Shader;
    int32_t m_ClipCount;
    VornaEngine::Transform* m_Transform;
    VornaEngine::Mesh* m_Mesh;
    VornaEngine::MeshFilter* m_Filter;
    VornaEngine::MeshRenderer* m_Renderer;
    VornaEngine::Material* m_DynamicMaterial;
    dorvan::Array<int32_t>* m_Indices;
    bool m_MaterialDirty;
    bool m_LegacyClip;
    int32_t m_RenderQueue;
    int32_t m_TriangleCount;
    bool isDirty;
    OnRenderCallback* onRender;
    // The last fill as the mesh took it: its vertex count while the lists still hold it (0 when the mesh
    // did not take it or the fill was not a panel's; -1 while a panel fills), the fill's generation (its widgets carry it), whether the mesh took trimmed copies,
    // and the widgets queued this frame to be rewritten in place (see UIPanel::PatchDrawCall).
    int32_t m_FilledVertices;
    int32_t m_FillGeneration;
    bool m_FilledTrimmed;
    int32_t m_PatchCount;

    static BufferList<UIDrawCall*>* s_ActiveList;
    static BufferList<UIDrawCall*>* s_InactiveList;
    static dorvan::List<dorvan::Array<int32_t>*>* s_IndexCache;
    static dorvan::Array<int32_t>* s_ClipRangeIds;
    static dorvan::Array<int32_t>* s_ClipArgsIds;

    void Ctor();
    static void StaticCtor();

    static BufferList<UIDrawCall*>* GetActiveList();
    static BufferList<UIDrawCall*>* GetInactiveList();
    [[deprecated("Use UIDrawCall.activeList")]] static BufferList<UIDrawCall*>* GetList() { return GetActiveList(); }

    int32_t GetRenderQueue() { return m_RenderQueue; }
    void SetRenderQueue(int32_t queue);
    int32_t GetFinalRenderQueue();
    VornaEngine::Transform* GetCachedTransform();
    VornaEngine::Material* GetBaseMaterial() { return m_BaseMaterial; }
    void SetBaseMaterial(VornaEngine::Material* material);
    VornaEngine::Material* GetDynamicMaterial() { return m_DynamicMaterial; }
    VornaEngine::Texture* GetMainTexture() { return m_MainTexture; }
    void SetMainTexture(VornaEngine::Texture* texture);
    VornaEngine::Shader* GetShader() { return m_Shader; }
    void SetShader(VornaEngine::Shader* shader);
    int32_t GetTriangles();
    int32_t GetSortingOrder();
    void SetSortingOrder(int32_t order);
    bool GetIsClipped() { return m_ClipCount != 0; }

    // The pool: in play a released draw call is deactivated and parked for reuse (last in, first out).
    static UIDrawCall* Create(dorvan::String* name);
    static UIDrawCall* Create(UIPanel* panel, VornaEngine::Material* material, VornaEngine::Texture* texture,
                              VornaEngine::Shader* shader);
    static UIDrawCall* Create(dorvan::String* name, UIPanel* panel, VornaEngine::Material* material,
                              VornaEngine::Texture* texture, VornaEngine::Shader* shader);
    static int32_t Count(UIPanel* panel);
    static void Destroy(UIDrawCall* dc);
    static void ClearActive();
    static void DestroyInactive();
    static void ClearAll();

    void UpdateGeometry(int32_t count);
    // The last fill is back in the lists with some widgets rewritten in place, vertex for vertex: gives the
    // mesh the channels that changed (bounds only when positions did), then clears the lists as a fill does.
    void UploadPatched(bool positions, bool coords, bool colours);
    static dorvan::Array<int32_t>* GenerateCachedIndexBuffer(int32_t vertexCount, int32_t indexCount);
    void SetClipping(int32_t index, Vector4 clipRange, Vector2 softness, float angle);
    // The two vectors SetClipping hands to region k: the range (offset and scale) and the arguments
    // (sharpness x, y, sine and cosine of the negated angle).
    static void ClipUniforms(Vector4 clipRange, Vector2 softness, float angle, Vector4* range, Vector4* args);

    void UpdateMaterials();
    VornaEngine::Material* RebuildMaterial();
    // The shader name a widget shader is known by, without clip-count or legacy suffix and hidden prefix.
    static dorvan::String* NormalizeShaderName(dorvan::String* name);

    void OnWillRenderObject();
    void OnEnable();
    void OnDisable();
    void OnDestroy();

private:
    static void EnsureStatics();
    void ClearOwnMesh();
    void CreateMaterial();
    void AssignShader(VornaEngine::Shader* shader);
    int32_t PanelClipCount();
};
}  // namespace Kiru
