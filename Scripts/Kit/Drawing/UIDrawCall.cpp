/*
 * Turns a panel's vertex lists into a mesh, keeps a generated material in step with it, and
 * recycles the draw calls through two static lists. UpdateGeometry uploads the lists, makes sure a
 * filter and renderer exist, and then calls UpdateMaterials, which rebuilds the material when
 * something has made it stale. OnWillRenderObject repeats that check and writes the clip regions
 * into the same material. The statics are made on first use through EnsureStatics. Create sets
 * manager, while clipping reads the separate panel field, so without a panel the draw call counts
 * as unclipped.
 */
#include "Scripts/Kit/Drawing/UIDrawCall.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/KitShaders.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <cmath>
#include <string>

namespace Kiru
{
namespace
{
constexpr const char* kDrawCallNamePrefix = "[Kiru] ";
constexpr const char* kDrawCallDefaultMeshName = "[Kiru] Mesh";
// The position in this table and the next is the region number. StaticCtor turns both into
// property ids once, and SetClipping picks an id by that number, so the two tables must keep the
// same order.
constexpr const char* kClipRangeNames[UIDrawCall::kClipRegions] = {"_ClipRange0", "_ClipRange1", "_ClipRange2",
                                                                   "_ClipRange3"};
constexpr const char* kClipArgsNames[UIDrawCall::kClipRegions] = {"_ClipArgs0", "_ClipArgs1", "_ClipArgs2",
                                                                  "_ClipArgs3"};
constexpr int32_t kDrawCallMeshHideFlags = 4;
constexpr int32_t kDrawCallMaterialHideFlags = 12;
// The widget shaders: a base name, and for 1-4 clipping panels the hidden variants named with the prefix,
// the base name, the separator and the count ("Hidden/Kiru/Unlit/Transparent Colored 2").
constexpr const char* kDrawCallDefaultShader = kKitDefaultShaderName;
// NormalizeShaderName rewrites the old name to the new one, so a material that still carries
// "Kiru/Unlit/Dynamic Font" is looked up as "Kiru/Unlit/Text".
constexpr const char* kDrawCallRenamedShaderOld = "Kiru/Unlit/Dynamic Font";
constexpr const char* kDrawCallRenamedShaderNew = "Kiru/Unlit/Text";
constexpr const char* kDrawCallHiddenPrefix = "Hidden/";
constexpr const char* kDrawCallClipSeparator = " ";
// Used in both directions: NormalizeShaderName strips it, and CreateMaterial appends it as the
// last lookup for a single clip region.
constexpr const char* kDrawCallLegacySuffix = " (SoftClip)";
constexpr const char* kDrawCallLegacySharpness = "_ClipSharpness";

void DrawCallReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Callers take a null result to mean that no shader has this name and go on to the next candidate.
VornaEngine::Shader* DrawCallFindShader(const std::string& name)
{
    return VornaEngine::Shader::Find(dorvan::NewStringUtf8(name));
}

// An angle brought into -180..180.
float DrawCallWrapAngle(float degrees)
{
    // For example 350 - 10 = 340 becomes -20, the short way round. Exactly 180 and -180 both stay
    // as they are.
    while (degrees > 180.0f)
        degrees -= 360.0f;
    while (degrees < -180.0f)
        degrees += 360.0f;
    return degrees;
}

void DrawCallError(const std::string& message, VornaEngine::Object* context)
{
    VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(message), context);
}

// The list's items replaced by an exact-size array; an empty list gives none.
template<class T>
dorvan::Array<T>* DrawCallTrimmed(BufferList<T>* list)
{
    return list->ToArray();
}
}  // namespace

BufferList<UIDrawCall*>* UIDrawCall::s_ActiveList = nullptr;
BufferList<UIDrawCall*>* UIDrawCall::s_InactiveList = nullptr;
dorvan::List<dorvan::Array<int32_t>*>* UIDrawCall::s_IndexCache = nullptr;
dorvan::Array<int32_t>* UIDrawCall::s_ClipRangeIds = nullptr;
dorvan::Array<int32_t>* UIDrawCall::s_ClipArgsIds = nullptr;

// The five lists are made once and survive OnDisable, so a pooled draw call comes back with them
// already in place.
void UIDrawCall::Ctor()
{
    verts = BufferList<Vector3>::New();
    norms = BufferList<Vector3>::New();
    tans = BufferList<Vector4>::New();
    uvs = BufferList<Vector2>::New();
    cols = BufferList<Color32>::New();
    // Start above end marks an empty depth range; OnDisable restores the same pair. The lowest int
    // is written as a subtraction because 2147483648 without its sign does not fit an int.
    depthStart = 2147483647;
    depthEnd = -2147483647 - 1;
    m_MaterialDirty = true;
    m_RenderQueue = 3000;
}

void UIDrawCall::StaticCtor()
{
    // The ids first: when the engine cannot give them, nothing is half set up.
    dorvan::Array<int32_t>* rangeIds = dorvan::NewArrayOf<int32_t>(kClipRegions);
    dorvan::Array<int32_t>* argsIds = dorvan::NewArrayOf<int32_t>(kClipRegions);
    for (int32_t k = 0; k < kClipRegions; ++k)
    {
        rangeIds->Data()[k] = VornaEngine::Shader::PropertyToID(dorvan::NewStringUtf8(kClipRangeNames[k]));
        argsIds->Data()[k] = VornaEngine::Shader::PropertyToID(dorvan::NewStringUtf8(kClipArgsNames[k]));
    }
    s_ClipRangeIds = rangeIds;
    s_ClipArgsIds = argsIds;
    s_IndexCache = dorvan::List<dorvan::Array<int32_t>*>::New(kIndexCacheLimit);
    s_InactiveList = BufferList<UIDrawCall*>::New();
    // Assigned last because EnsureStatics tests this pointer: if anything above raises, the
    // pointer is still null and the next call runs the whole setup again.
    s_ActiveList = BufferList<UIDrawCall*>::New();
}

void UIDrawCall::EnsureStatics()
{
    if (s_ActiveList == nullptr)
        StaticCtor();
}

BufferList<UIDrawCall*>* UIDrawCall::GetActiveList()
{
    EnsureStatics();
    return s_ActiveList;
}

BufferList<UIDrawCall*>* UIDrawCall::GetInactiveList()
{
    EnsureStatics();
    return s_InactiveList;
}

// Takes the most recently parked draw call, or builds a new game object when none is parked.
// Either way the result is in the active list on return, which Destroy relies on to find it.
UIDrawCall* UIDrawCall::Create(dorvan::String* name)
{
    EnsureStatics();
    if (s_InactiveList->count > 0)
    {
        UIDrawCall* reused = s_InactiveList->Pop();
        s_ActiveList->Add(reused);
        // Without a name a reused object keeps the one from its earlier use.
        if (name != nullptr)
            reused->GetGameObject()->SetName(name);
        reused->GetGameObject()->SetActive(true);
        return reused;
    }
    auto* gameObject = dorvan::New<VornaEngine::GameObject>();
    gameObject->CtorWithName(name);
    // The object has to outlive a scene change, since the static lists go on pointing at it.
    VornaEngine::Object::DontDestroyOnLoad(gameObject);
    UIDrawCall* created = gameObject->AddComponent<UIDrawCall>();
    s_ActiveList->Add(created);
    return created;
}

UIDrawCall* UIDrawCall::Create(UIPanel* panel, VornaEngine::Material* material, VornaEngine::Texture* texture,
                               VornaEngine::Shader* shader)
{
    return Create(nullptr, panel, material, texture, shader);
}

// Everything a pooled draw call may still carry from its last panel is overwritten here. The
// material itself is not built yet: the setters mark it dirty and UpdateMaterials does the work
// later.
UIDrawCall* UIDrawCall::Create(dorvan::String* name, UIPanel* panel, VornaEngine::Material* material,
                               VornaEngine::Texture* texture, VornaEngine::Shader* shader)
{
    dorvan::NullCheck(panel);
    UIDrawCall* dc = Create(name);
    dc->GetGameObject()->SetLayer(panel->GetCachedGameObject()->GetLayer());
    dc->SetBaseMaterial(material);
    dc->SetMainTexture(texture);
    dc->SetShader(shader);
    dc->SetRenderQueue(panel->baseRenderQueue);
    dc->SetSortingOrder(panel->GetSortingOrder());
    dc->manager = panel;
    return dc;
}

// Counts by manager, the panel given to Create, and not by the panel field that clipping uses.
int32_t UIDrawCall::Count(UIPanel* panel)
{
    EnsureStatics();
    int32_t count = 0;
    for (int32_t i = 0; i < s_ActiveList->count; ++i)
        if ((*s_ActiveList)[i] != nullptr && (*s_ActiveList)[i]->manager == panel)
            ++count;
    return count;
}

void UIDrawCall::Destroy(UIDrawCall* dc)
{
    if (!VornaEngine::Object::IsAlive(dc))
        return;
    EnsureStatics();
    // Dropped first, so that a parked draw call neither calls back into its former owner nor keeps
    // it referenced.
    dc->onRender = nullptr;
    if (VornaEngine::Application::GetIsPlaying())
    {
        // Only a draw call that was still active is parked. A second Destroy finds nothing to
        // remove, so the same object cannot enter the pool twice and be handed out to two owners.
        if (s_ActiveList->Remove(dc))
        {
            dc->GetGameObject()->SetActive(false);
            s_InactiveList->Add(dc);
        }
        return;
    }
    // Outside play nothing is pooled; the game object itself goes.
    s_ActiveList->Remove(dc);
    KiruTools::Destroy(dc->GetGameObject());
}

void UIDrawCall::ClearActive()
{
    EnsureStatics();
    const bool playing = VornaEngine::Application::GetIsPlaying();
    for (int32_t i = s_ActiveList->count; i > 0;)
    {
        // The index is lowered before use, so the walk runs from the last entry to the first and
        // an empty list is skipped entirely.
        UIDrawCall* dc = (*s_ActiveList)[--i];
        if (!VornaEngine::Object::IsAlive(dc))
            continue;
        if (playing)
            dc->GetGameObject()->SetActive(false);
        else
            KiruTools::Destroy(dc->GetGameObject());
    }
    s_ActiveList->Clear();
}

void UIDrawCall::DestroyInactive()
{
    EnsureStatics();
    for (int32_t i = s_InactiveList->count; i > 0;)
    {
        UIDrawCall* dc = (*s_InactiveList)[--i];
        if (VornaEngine::Object::IsAlive(dc))
            KiruTools::Destroy(dc->GetGameObject());
    }
    s_InactiveList->Clear();
}

void UIDrawCall::ClearAll()
{
    ClearActive();
    DestroyInactive();
}

// The stored value outlives the material: RebuildMaterial applies it to each new one, so setting
// it before a material exists is not lost.
void UIDrawCall::SetRenderQueue(int32_t queue)
{
    if (m_RenderQueue == queue)
        return;
    m_RenderQueue = queue;
    if (VornaEngine::Object::IsAlive(m_DynamicMaterial))
        m_DynamicMaterial->SetRenderQueue(queue);
}

// Asks the live material first, so a queue set directly on the material shows here; the stored
// value answers only when there is no material.
int32_t UIDrawCall::GetFinalRenderQueue()
{
    return VornaEngine::Object::IsAlive(m_DynamicMaterial) ? m_DynamicMaterial->GetRenderQueue() : m_RenderQueue;
}

VornaEngine::Transform* UIDrawCall::GetCachedTransform()
{
    if (m_Transform == nullptr)
        m_Transform = GetTransform();
    return m_Transform;
}

// Compares the reference only. Changing properties inside the same material does not mark anything
// dirty, and the generated copy keeps the old values until the next rebuild.
void UIDrawCall::SetBaseMaterial(VornaEngine::Material* material)
{
    if (m_BaseMaterial == material)
        return;
    m_BaseMaterial = material;
    m_MaterialDirty = true;
}

// A texture goes straight into the live material and needs no rebuild, unlike a change of shader
// or base material.
void UIDrawCall::SetMainTexture(VornaEngine::Texture* texture)
{
    m_MainTexture = texture;
    if (VornaEngine::Object::IsAlive(m_DynamicMaterial))
        m_DynamicMaterial->SetMainTexture(texture);
}

// The shader given here is a request: CreateMaterial replaces m_Shader with the variant it finds
// for the current clip count, or with null, so GetShader may later return a different shader.
void UIDrawCall::SetShader(VornaEngine::Shader* shader)
{
    if (m_Shader == shader)
        return;
    m_Shader = shader;
    m_MaterialDirty = true;
}

int32_t UIDrawCall::GetSortingOrder()
{
    return VornaEngine::Object::IsAlive(m_Renderer) ? m_Renderer->get_sortingOrder() : 0;
}

// The order is held by the renderer alone. Before a renderer exists this call has no effect and
// GetSortingOrder gives 0.
void UIDrawCall::SetSortingOrder(int32_t order)
{
    if (VornaEngine::Object::IsAlive(m_Renderer) && m_Renderer->get_sortingOrder() != order)
        m_Renderer->set_sortingOrder(order);
}

int32_t UIDrawCall::PanelClipCount()
{
    return panel != nullptr ? panel->GetClipCount() : 0;
}

// CreateMaterial passes in the name of m_Shader, which may already be a variant from an earlier
// build, so the name must be reduced before a new suffix is added. "Hidden/Kiru/Unlit/Transparent
// Colored 2" loses " 2", then "Hidden/", and gives "Kiru/Unlit/Transparent Colored". A null name
// gives an empty one.
dorvan::String* UIDrawCall::NormalizeShaderName(dorvan::String* name)
{
    std::string s = name != nullptr ? dorvan::ToUtf8(name) : std::string();
    DrawCallReplaceAll(s, kDrawCallRenamedShaderOld, kDrawCallRenamedShaderNew);
    // Strips exactly one digit from 1 to 9 behind a space; a name ending in "10" or in "2" without
    // the space is left whole.
    if (s.size() > 2 && s[s.size() - 2] == ' ' && s.back() >= '1' && s.back() <= '9')
        s.resize(s.size() - 2);
    const std::string hidden = kDrawCallHiddenPrefix;
    if (s.compare(0, hidden.size(), hidden) == 0)
        s.erase(0, hidden.size());
    DrawCallReplaceAll(s, kDrawCallLegacySuffix, "");
    return dorvan::NewStringUtf8(s);
}

// A changed shader leaves the dirty flag set, and CreateMaterial reads that flag further down to
// decide whether a missing shader is reported.
void UIDrawCall::AssignShader(VornaEngine::Shader* shader)
{
    if (m_Shader != shader)
        m_MaterialDirty = true;
    m_Shader = shader;
}

// Resolves the shader for the current clip count and makes m_DynamicMaterial from it. The caller
// must have released the previous material, because the field is overwritten, and it stays null
// when there is neither a base material nor a shader.
void UIDrawCall::CreateMaterial()
{
    m_LegacyClip = false;
    m_ClipCount = PanelClipCount();
    dorvan::String* name = nullptr;
    // An explicitly set shader wins over the base material's own, and the default name is the last
    // resort.
    if (VornaEngine::Object::IsAlive(m_Shader))
        name = m_Shader->GetName();
    else if (VornaEngine::Object::IsAlive(m_BaseMaterial) && VornaEngine::Object::IsAlive(m_BaseMaterial->GetShader()))
        name = m_BaseMaterial->GetShader()->GetName();
    else
        name = dorvan::NewStringUtf8(kDrawCallDefaultShader);
    const std::string s = dorvan::ToUtf8(NormalizeShaderName(name));
    if (m_ClipCount == 0)
        AssignShader(DrawCallFindShader(s));
    else
    {
        // With two regions the names tried are "Hidden/Kiru/Unlit/Transparent Colored 2" and then
        // "Kiru/Unlit/Transparent Colored 2".
        const std::string suffix = kDrawCallClipSeparator + std::to_string(m_ClipCount);
        VornaEngine::Shader* found = DrawCallFindShader(kDrawCallHiddenPrefix + s + suffix);
        if (found == nullptr)
            found = DrawCallFindShader(s + suffix);
        // The legacy variant exists for one region only. The flag makes OnWillRenderObject write
        // the texture offset, scale and sharpness in place of the numbered clip properties.
        if (found == nullptr && m_ClipCount == 1)
        {
            m_LegacyClip = true;
            found = DrawCallFindShader(s + kDrawCallLegacySuffix);
        }
        // May assign null. With a base material the copy below then keeps that material's shader.
        AssignShader(found);
    }
    const dorvan::String* prefix = dorvan::NewStringUtf8(kDrawCallNamePrefix);
    if (VornaEngine::Object::IsAlive(m_BaseMaterial))
    {
        // Works on a copy, so queue, texture and clip values written later do not reach the base
        // material, which other draw calls may share.
        m_DynamicMaterial = dorvan::New<VornaEngine::Material>();
        m_DynamicMaterial->CtorWithMaterial(m_BaseMaterial);
        m_DynamicMaterial->SetName(dorvan::Concat(const_cast<dorvan::String*>(prefix), m_BaseMaterial->GetName()));
        m_DynamicMaterial->SetHideFlags(kDrawCallMaterialHideFlags);
        m_DynamicMaterial->CopyPropertiesFromMaterial(m_BaseMaterial);
        if (dorvan::Array<dorvan::String*>* keywords = m_BaseMaterial->GetShaderKeywords())
            for (size_t i = 0; i < keywords->Length(); ++i)
                m_DynamicMaterial->EnableKeyword(keywords->Data()[i]);
        // With no clip region, a shader that was not found is passed over silently; with regions
        // it is an error, as the copied shader has no variant for that count.
        if (VornaEngine::Object::IsAlive(m_Shader))
            m_DynamicMaterial->SetShader(m_Shader);
        else if (m_ClipCount != 0)
            DrawCallError(s + " shader doesn't have a clipped shader version for " + std::to_string(m_ClipCount) +
                              " clip regions",
                          this);
    }
    else if (!VornaEngine::Object::IsAlive(m_Shader))
    {
        // Nothing to draw with: the draw call stays without material (reported once per change).
        if (m_MaterialDirty)
            DrawCallError("No shader named '" + s + "' for the widgets' draw call", this);
    }
    else
    {
        m_DynamicMaterial = dorvan::New<VornaEngine::Material>();
        m_DynamicMaterial->CtorWithShader(m_Shader);
        m_DynamicMaterial->SetName(dorvan::Concat(const_cast<dorvan::String*>(prefix),
                                                  VornaEngine::Object::IsAlive(m_Shader) ? m_Shader->GetName() : nullptr));
        m_DynamicMaterial->SetHideFlags(kDrawCallMaterialHideFlags);
    }
}

// Replaces the generated material and hands the new one to the renderer. Returns null when no
// material could be made, and in that case the renderer is not touched.
VornaEngine::Material* UIDrawCall::RebuildMaterial()
{
    if (m_DynamicMaterial != nullptr)
        KiruTools::Destroy(m_DynamicMaterial);
    m_DynamicMaterial = nullptr;
    CreateMaterial();
    if (m_DynamicMaterial == nullptr)
        return nullptr;
    // A new material knows nothing of the values set on its predecessor, so the stored queue and
    // texture are applied again.
    m_DynamicMaterial->SetRenderQueue(m_RenderQueue);
    // With no texture set, a copy keeps the texture it took over from the base material.
    if (m_MainTexture != nullptr)
        m_DynamicMaterial->SetMainTexture(m_MainTexture);
    if (VornaEngine::Object::IsAlive(m_Renderer))
    {
        dorvan::Array<VornaEngine::Material*>* list = dorvan::NewArrayOf<VornaEngine::Material*>(1);
        list->Data()[0] = m_DynamicMaterial;
        m_Renderer->set_sharedMaterials(list);
    }
    return m_DynamicMaterial;
}

void UIDrawCall::UpdateMaterials()
{
    // The clip count is compared on each call because the panel can gain or lose clipping without
    // telling the draw call, and a different count needs a different shader variant.
    if (m_MaterialDirty || !VornaEngine::Object::IsAlive(m_DynamicMaterial) || m_ClipCount != PanelClipCount())
    {
        RebuildMaterial();
        // Cleared after the rebuild, since AssignShader may set the flag during it; cleared
        // before, the next call would rebuild once more for nothing.
        m_MaterialDirty = false;
    }
    else if (VornaEngine::Object::IsAlive(m_Renderer) && m_Renderer->get_sharedMaterial() != m_DynamicMaterial)
    {
        // The material is current but the renderer shows another one, for instance because the
        // renderer was created after the material; only the assignment is repeated.
        dorvan::Array<VornaEngine::Material*>* list = dorvan::NewArrayOf<VornaEngine::Material*>(1);
        list->Data()[0] = m_DynamicMaterial;
        m_Renderer->set_sharedMaterials(list);
    }
}

// Brings the material up to date, lets the callback see it, and then writes the clip regions.
// These are written on each call because panels can move or turn without any rebuild.
void UIDrawCall::OnWillRenderObject()
{
    UpdateMaterials();
    if (onRender != nullptr)
        onRender->Invoke(m_DynamicMaterial != nullptr ? m_DynamicMaterial : m_BaseMaterial);
    if (!VornaEngine::Object::IsAlive(m_DynamicMaterial) || m_ClipCount == 0 || panel == nullptr)
        return;
    if (!m_LegacyClip)
    {
        VornaEngine::Transform* own = panel->GetCachedTransform();
        int32_t k = 0;
        // Regions are numbered from the draw call's own panel outwards through its parents, and
        // panels without clipping take no number. With clipping on the own panel and its
        // grandparent only, those two get regions 0 and 1.
        for (UIPanel* q = panel; q != nullptr; q = q->GetParentPanel())
        {
            if (!q->GetHasClipping())
                continue;
            Vector4 cr = q->shaderClipRange;
            float angle = 0.0f;
            if (q != panel)
            {
                VornaEngine::Transform* qt = q->GetCachedTransform();
                // Moves the parent's clip centre into coordinates relative to the own panel. A
                // centre at (100, 0) with the own panel at (30, 10) in the parent's space becomes
                // (70, -10).
                const Vector3 p = qt->InverseTransformPoint(own->GetPosition());
                cr.x -= p.x;
                cr.y -= p.y;
                const Vector3 qe = qt->GetRotation().eulerAngles();
                const Vector3 pe = own->GetRotation().eulerAngles();
                const Vector3 d(DrawCallWrapAngle(qe.x - pe.x), DrawCallWrapAngle(qe.y - pe.y),
                                DrawCallWrapAngle(qe.z - pe.z));
                // Only the z difference is passed on as the clip angle. A tilt about x or y cannot
                // be expressed by it, so it is logged and otherwise ignored.
                if (std::fabs(d.x) > 0.001f || std::fabs(d.y) > 0.001f)
                    VornaEngine::Debug::LogLevel1(
                        dorvan::NewStringUtf8("Panels clip only when turned about their z axis"), panel);
                angle = d.z;
            }
            SetClipping(k++, cr, q->GetClipSoftness(), angle);
            // A panel that is its own parent ends the walk, which the null test in the loop would
            // not catch.
            if (q->GetParentPanel() == q)
                break;
        }
        return;
    }
    const Vector4 cr = panel->shaderClipRange;
    const Vector2 soft = panel->GetClipSoftness();
    // The legacy shader takes the region through the main texture's offset and scale, with the
    // same arithmetic as ClipUniforms but no angle.
    m_DynamicMaterial->SetMainTextureOffset(Vector2(-cr.x / cr.z, -cr.y / cr.w));
    m_DynamicMaterial->SetMainTextureScale(Vector2(1.0f / cr.z, 1.0f / cr.w));
    Vector2 sharpness(1000.0f, 1000.0f);
    if (soft.x > 0.0f)
        sharpness.x = cr.z / soft.x;
    if (soft.y > 0.0f)
        sharpness.y = cr.w / soft.y;
    m_DynamicMaterial->SetVector(dorvan::NewStringUtf8(kDrawCallLegacySharpness),
                                 Vector4(sharpness.x, sharpness.y, 0.0f, 0.0f));
}

int32_t UIDrawCall::GetTriangles()
{
    return m_Mesh != nullptr ? m_TriangleCount : 0;
}

// Takes the filled lists into the mesh, or reports why it cannot, and clears the lists in either
// case. The index array and the mesh's vertex storage are reused while the sizes allow it.
void UIDrawCall::UpdateGeometry(int32_t count)
{
    widgetCount = count;
    const int32_t n = verts->count;
    // Only a panel's own fill (it marks the draw call with -1 first) can later be rewritten in place.
    const bool panelFill = m_FilledVertices == -1;
    m_FilledVertices = 0;
    // Positions, coordinates and colours must match one to one and form whole quads. Normals and
    // tangents are optional and not checked here.
    if (n > 0 && n == uvs->count && n == cols->count && n % 4 == 0)
    {
        if (m_Filter == nullptr)
            m_Filter = GetGameObject()->GetComponent<VornaEngine::MeshFilter>();
        if (m_Filter == nullptr)
            m_Filter = GetGameObject()->AddComponent<VornaEngine::MeshFilter>();

        // A batch of exactly 65000 vertices is refused too. The mesh is emptied so that the
        // previous fill does not stay on screen.
        if (n >= kMaxVertices)
        {
            m_TriangleCount = 0;
            ClearOwnMesh();
            DrawCallError("Too many vertices on one panel: " + std::to_string(n), this);
        }
        else
        {
            // Four vertices make two triangles, so 8 vertices give (8 >> 1) * 3 = 12 indices.
            const int32_t indexCount = (n >> 1) * 3;
            bool setIndices = m_Indices == nullptr || static_cast<int32_t>(m_Indices->Length()) != indexCount;
            if (m_Mesh == nullptr)
            {
                m_Mesh = dorvan::New<VornaEngine::Mesh>();
                m_Mesh->Ctor();
                m_Mesh->SetHideFlags(kDrawCallMeshHideFlags);
                m_Mesh->SetName(m_BaseMaterial != nullptr
                                    ? dorvan::Concat(dorvan::NewStringUtf8(kDrawCallNamePrefix), m_BaseMaterial->GetName())
                                    : dorvan::NewStringUtf8(kDrawCallDefaultMeshName));
                m_Mesh->MarkDynamic();
                setIndices = true;
            }
            const int32_t capacity = verts->Capacity();
            // Exact-size copies when the arrays differ in length or more than half of them is unused.
            const bool trim = uvs->Capacity() != capacity || cols->Capacity() != capacity ||
                              (norms->items != nullptr && norms->Capacity() != capacity) ||
                              (tans->items != nullptr && tans->Capacity() != capacity) ||
                              (manager != nullptr && manager->queueMode != UIPanel::Automatic &&
                               m_Mesh->get_vertexCount() != capacity) ||
                              n * 2 < capacity;
            m_TriangleCount = n >> 1;
            if (trim || capacity > kMaxVertices)
            {
                // Clearing the mesh drops its triangles as well, so the indices must be sent again
                // even if their number is unchanged.
                if (trim || m_Mesh->get_vertexCount() != n)
                {
                    m_Mesh->Clear();
                    setIndices = true;
                }
                m_Mesh->set_vertices(DrawCallTrimmed(verts));
                m_Mesh->set_uv(DrawCallTrimmed(uvs));
                m_Mesh->set_colors32(DrawCallTrimmed(cols));
                m_Mesh->set_normals(DrawCallTrimmed(norms));
                m_Mesh->set_tangents(DrawCallTrimmed(tans));
            }
            else
            {
                // Here the mesh has as many vertices as the backing arrays, not n. The slots from
                // n on are extra, and no index refers to them.
                if (m_Mesh->get_vertexCount() != capacity)
                {
                    m_Mesh->Clear();
                    setIndices = true;
                }
                m_Mesh->set_vertices(verts->items);
                m_Mesh->set_uv(uvs->items);
                m_Mesh->set_colors32(cols->items);
                m_Mesh->set_normals(norms->items);
                m_Mesh->set_tangents(tans->items);
            }
            if (setIndices)
            {
                m_Indices = GenerateCachedIndexBuffer(n, indexCount);
                m_Mesh->set_triangles(m_Indices);
            }
            // An untrimmed mesh that is always on screen skips this cost and keeps the bounds it
            // has.
            if (trim || !alwaysOnScreen)
                m_Mesh->RecalculateBounds();
            m_Filter->set_mesh(m_Mesh);
            // A count above 0 tells the panel that this fill may be patched in place; any other
            // fill leaves 0.
            m_FilledVertices = panelFill ? n : 0;
            // UploadPatched must send arrays of the same length as this upload, so the choice made
            // here is remembered.
            m_FilledTrimmed = trim || capacity > kMaxVertices;
        }
        if (m_Renderer == nullptr)
            m_Renderer = GetGameObject()->GetComponent<VornaEngine::MeshRenderer>();
        if (m_Renderer == nullptr)
            m_Renderer = GetGameObject()->AddComponent<VornaEngine::MeshRenderer>();
        // Runs after the renderer is ensured, because RebuildMaterial can only hand its material
        // to an existing renderer.
        UpdateMaterials();
    }
    else
    {
        if (m_Filter != nullptr)
            ClearOwnMesh();
        // An empty fill ends here too and reports 0. The number is that of the positions alone, so
        // 8 positions with 4 coordinates are reported as "Found 8".
        DrawCallError("UIWidgets must fill the buffer with 4 vertices per quad. Found " + std::to_string(n), this);
    }
    verts->Clear();
    uvs->Clear();
    cols->Clear();
    norms->Clear();
    tans->Clear();
}

// Relies on an earlier successful fill: the mesh is used without a null check, and the vertex
// count must be unchanged because the indices are not sent again. Normals and tangents are not
// sent either.
void UIDrawCall::UploadPatched(bool positions, bool coords, bool colours)
{
    if (m_FilledTrimmed)
    {
        if (positions)
            m_Mesh->set_vertices(DrawCallTrimmed(verts));
        if (coords)
            m_Mesh->set_uv(DrawCallTrimmed(uvs));
        if (colours)
            m_Mesh->set_colors32(DrawCallTrimmed(cols));
    }
    else
    {
        if (positions)
            m_Mesh->set_vertices(verts->items);
        if (coords)
            m_Mesh->set_uv(uvs->items);
        if (colours)
            m_Mesh->set_colors32(cols->items);
    }
    // Coordinates and colours do not move a vertex, so the bounds stay valid without new
    // positions.
    if (positions && (m_FilledTrimmed || !alwaysOnScreen))
        m_Mesh->RecalculateBounds();
    UpdateMaterials();
    verts->Clear();
    uvs->Clear();
    cols->Clear();
}

// The filter only ever holds this draw call's own mesh; it is cleared directly, since asking the
// filter for its mesh would give an instantiated copy of it.
void UIDrawCall::ClearOwnMesh()
{
    if (VornaEngine::Object::IsAlive(m_Mesh))
        m_Mesh->Clear();
}

// Finds or builds the index array for a number of quads. Two quads (8, 12) give 0 1 2 2 3 0 and 4
// 5 6 6 7 4. The returned array is shared through the cache with other draw calls of the same
// size, so callers must not write to it.
dorvan::Array<int32_t>* UIDrawCall::GenerateCachedIndexBuffer(int32_t vertexCount, int32_t indexCount)
{
    EnsureStatics();
    for (int32_t i = 0; i < s_IndexCache->Count(); ++i)
    {
        dorvan::Array<int32_t>* cached = (*s_IndexCache)[i];
        // The length alone is the key: UpdateGeometry derives it from the vertex count, and the
        // pattern is the same for each quad.
        if (cached != nullptr && static_cast<int32_t>(cached->Length()) == indexCount)
            return cached;
    }
    // Checked before the cast below, which would turn a negative number into a huge size.
    if (indexCount < 0)
        dorvan::Raise<dorvan::OverflowException>("An index array cannot have a negative length.");
    dorvan::Array<int32_t>* indices = dorvan::NewArrayOf<int32_t>(static_cast<size_t>(indexCount));
    int32_t* out = indices->Data();
    int32_t written = 0;
    // Past the array's end a quad is not written: the count comes from the caller and may disagree.
    for (int32_t i = 0; i < vertexCount && written + 6 <= indexCount; i += 4)
    {
        out[written++] = i;
        out[written++] = i + 1;
        out[written++] = i + 2;
        out[written++] = i + 2;
        out[written++] = i + 3;
        out[written++] = i;
    }
    // Drops the array that was added first, whether or not it was used lately. The test comes
    // before the add, so the cache settles at 11 arrays. Draw calls keep their own pointer to a
    // dropped one.
    if (s_IndexCache->Count() > kIndexCacheLimit)
        s_IndexCache->RemoveAt(0);
    s_IndexCache->Add(indices);
    return indices;
}

// The range maps the clip centre to 0 and its z and w distances to 1. For (100, 50, 200, 100) it
// is (-0.5, -0.5, 0.005, 0.01), so x = 300 gives 300 * 0.005 - 0.5 = 1. Here z and w are divisors
// and must not be 0.
void UIDrawCall::ClipUniforms(Vector4 cr, Vector2 softness, float angle, Vector4* range, Vector4* args)
{
    // A softness of 0 keeps 1000, a nearly hard edge, and avoids the division; a softness of 10 on
    // a z of 200 gives 20.
    Vector2 sharpness(1000.0f, 1000.0f);
    if (softness.x > 0.0f)
        sharpness.x = cr.z / softness.x;
    if (softness.y > 0.0f)
        sharpness.y = cr.w / softness.y;
    *range = Vector4(-cr.x / cr.z, -cr.y / cr.w, 1.0f / cr.z, 1.0f / cr.w);
    // Degrees to radians with the sign turned: an angle of 90 gives a sine of -1 and a cosine of
    // about 0.
    const float radians = angle * -0.017453292f;
    *args = Vector4(sharpness.x, sharpness.y, std::sin(radians), std::cos(radians));
}

void UIDrawCall::SetClipping(int32_t index, Vector4 clipRange, Vector2 softness, float angle)
{
    // Clipping panels beyond the fourth are ignored without an error, so the walk in
    // OnWillRenderObject needs no limit of its own.
    if (index >= kClipRegions)
        return;
    if (index < 0)
        dorvan::Raise<dorvan::IndexOutOfRangeException>("A clip region index cannot be negative.");
    EnsureStatics();
    Vector4 range;
    Vector4 args;
    ClipUniforms(clipRange, softness, angle, &range, &args);
    // A material must exist by now; OnWillRenderObject makes sure of that before it calls.
    dorvan::NullCheck(m_DynamicMaterial)->SetVector(s_ClipRangeIds->Data()[index], range);
    m_DynamicMaterial->SetVector(s_ClipArgsIds->Data()[index], args);
}

// OnDisable destroyed the generated material, so the first update after reactivation has to build
// a new one.
void UIDrawCall::OnEnable()
{
    m_MaterialDirty = true;
}

// Returns the draw call to a neutral state for the pool: no panel, no material, an empty depth
// range and no fill that could still be patched. Mesh, filter and renderer stay for the next use.
void UIDrawCall::OnDisable()
{
    depthStart = 2147483647;
    depthEnd = -2147483647 - 1;
    panel = nullptr;
    manager = nullptr;
    m_FilledVertices = 0;
    m_PatchCount = 0;
    // The renderer gets an empty list before the material is destroyed below, so it does not keep
    // pointing at a dead one.
    if (VornaEngine::Object::IsAlive(m_Renderer))
        m_Renderer->set_sharedMaterials(dorvan::NewArrayOf<VornaEngine::Material*>(0));
    m_BaseMaterial = nullptr;
    m_MainTexture = nullptr;
    if (m_DynamicMaterial != nullptr)
        KiruTools::Destroy(m_DynamicMaterial);
    m_DynamicMaterial = nullptr;
}

// The mesh was created by this draw call, not loaded, so it is released here; the generated
// material is released in OnDisable.
void UIDrawCall::OnDestroy()
{
    if (m_Mesh != nullptr)
        KiruTools::Destroy(m_Mesh);
    m_Mesh = nullptr;
}

// The quoted names are independent of the C++ ones, so renaming a member does not change what is
// registered. Lists, panels and generated objects are marked as not serialized, as they are
// rebuilt at run time.
DORVAN_DEFINE_CLASS(UIDrawCall, "", "UIDrawCall", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("widgetCount", &UIDrawCall::widgetCount);
    c.Field("depthStart", &UIDrawCall::depthStart);
    c.Field("depthEnd", &UIDrawCall::depthEnd);
    c.Field("manager", &UIDrawCall::manager, dorvan::kFieldNotSerialized);
    c.Field("panel", &UIDrawCall::panel, dorvan::kFieldNotSerialized);
    c.Field("alwaysOnScreen", &UIDrawCall::alwaysOnScreen);
    c.Field("verts", &UIDrawCall::verts, dorvan::kFieldNotSerialized);
    c.Field("norms", &UIDrawCall::norms, dorvan::kFieldNotSerialized);
    c.Field("tans", &UIDrawCall::tans, dorvan::kFieldNotSerialized);
    c.Field("uvs", &UIDrawCall::uvs, dorvan::kFieldNotSerialized);
    c.Field("cols", &UIDrawCall::cols, dorvan::kFieldNotSerialized);
    c.Field("baseMaterial", &UIDrawCall::m_BaseMaterial, dorvan::kFieldPrivate).FormerName("mMaterial");
    c.Field("mainTexture", &UIDrawCall::m_MainTexture, dorvan::kFieldPrivate).FormerName("mTexture");
    c.Field("shader", &UIDrawCall::m_Shader, dorvan::kFieldPrivate).FormerName("mShader");
    c.Field("clipCount", &UIDrawCall::m_ClipCount, dorvan::kFieldPrivate).FormerName("mClipCount");
    c.Field("cachedTransform", &UIDrawCall::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mesh", &UIDrawCall::m_Mesh, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("meshFilter", &UIDrawCall::m_Filter, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("meshRenderer", &UIDrawCall::m_Renderer, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("dynamicMaterial", &UIDrawCall::m_DynamicMaterial, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("indices", &UIDrawCall::m_Indices, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("materialDirty", &UIDrawCall::m_MaterialDirty, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("legacyClip", &UIDrawCall::m_LegacyClip, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("renderQueue", &UIDrawCall::m_RenderQueue, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("triangleCount", &UIDrawCall::m_TriangleCount, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("isDirty", &UIDrawCall::isDirty, dorvan::kFieldNotSerialized);
    c.Field("onRender", &UIDrawCall::onRender, dorvan::kFieldNotSerialized);
    c.Field("mFilledVertices", &UIDrawCall::m_FilledVertices, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mFillGeneration", &UIDrawCall::m_FillGeneration, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mFilledTrimmed", &UIDrawCall::m_FilledTrimmed, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mPatchCount", &UIDrawCall::m_PatchCount, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("activeList", &UIDrawCall::s_ActiveList, dorvan::kFieldPrivate);
    c.StaticField("inactiveList", &UIDrawCall::s_InactiveList, dorvan::kFieldPrivate);
    c.StaticField("indexCache", &UIDrawCall::s_IndexCache, dorvan::kFieldPrivate);
    c.StaticField("clipRangeIds", &UIDrawCall::s_ClipRangeIds, dorvan::kFieldPrivate);
    c.StaticField("clipArgsIds", &UIDrawCall::s_ClipArgsIds, dorvan::kFieldPrivate);
    c.Constructor<&UIDrawCall::Ctor>();
    c.Method<&UIDrawCall::GetActiveList>("get_activeList");
    c.Method<&UIDrawCall::GetInactiveList>("get_inactiveList");
    c.Method<&UIDrawCall::GetRenderQueue>("get_renderQueue");
    c.Method<&UIDrawCall::SetRenderQueue>("set_renderQueue");
    c.Method<&UIDrawCall::GetFinalRenderQueue>("get_finalRenderQueue");
    c.Method<&UIDrawCall::GetCachedTransform>("get_cachedTransform");
    c.Method<&UIDrawCall::GetBaseMaterial>("get_baseMaterial");
    c.Method<&UIDrawCall::SetBaseMaterial>("set_baseMaterial");
    c.Method<&UIDrawCall::GetDynamicMaterial>("get_dynamicMaterial");
    c.Method<&UIDrawCall::GetMainTexture>("get_mainTexture");
    c.Method<&UIDrawCall::SetMainTexture>("set_mainTexture");
    c.Method<&UIDrawCall::GetShader>("get_shader");
    c.Method<&UIDrawCall::SetShader>("set_shader");
    c.Method<&UIDrawCall::GetTriangles>("get_triangles");
    c.Method<&UIDrawCall::GetIsClipped>("get_isClipped");
    // Create is overloaded, so each cast picks one signature; all three are registered under the
    // same name.
    c.Method<static_cast<UIDrawCall* (*)(dorvan::String*)>(&UIDrawCall::Create)>("Create");
    c.Method<static_cast<UIDrawCall* (*)(UIPanel*, VornaEngine::Material*, VornaEngine::Texture*, VornaEngine::Shader*)>(
        &UIDrawCall::Create)>("Create");
    c.Method<static_cast<UIDrawCall* (*)(dorvan::String*, UIPanel*, VornaEngine::Material*, VornaEngine::Texture*,
                                         VornaEngine::Shader*)>(&UIDrawCall::Create)>("Create");
    c.Method<&UIDrawCall::Count>("Count");
    c.Method<&UIDrawCall::GetSortingOrder>("get_sortingOrder");
    c.Method<&UIDrawCall::SetSortingOrder>("set_sortingOrder");
    c.Method<&UIDrawCall::UpdateMaterials>("UpdateMaterials");
    c.Method<&UIDrawCall::RebuildMaterial>("RebuildMaterial");
    c.Method<&UIDrawCall::OnWillRenderObject>("OnWillRenderObject", dorvan::kMethodPrivate);
    c.Method<&UIDrawCall::Destroy>("Destroy");
    c.Method<&UIDrawCall::ClearActive>("ClearActive");
    c.Method<&UIDrawCall::DestroyInactive>("DestroyInactive");
    c.Method<&UIDrawCall::ClearAll>("ClearAll");
    c.Method<&UIDrawCall::UpdateGeometry>("UpdateGeometry");
    c.Method<&UIDrawCall::GenerateCachedIndexBuffer>("GenerateCachedIndexBuffer");
    c.Method<&UIDrawCall::SetClipping>("SetClipping");
    c.Method<&UIDrawCall::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIDrawCall::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIDrawCall::OnDestroy>("OnDestroy", dorvan::kMethodPrivate);
}
}  // namespace Kiru
