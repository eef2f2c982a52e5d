/*
 * Turns filled vertex buffers into a mesh on a pooled game object, and passes queue, texture and
 * clip settings on to its dynamic material. Create takes a draw call from the inactive list or
 * builds one, and Destroy puts it back while playing or destroys it otherwise. In between, the
 * owner fills verts, uvs and cols, with norms and tans optional, and calls UpdateGeometry, which
 * uploads and then empties them. The lists, the index cache and the shader property ids are shared
 * by all draw calls and created on first use through EnsureStatics.
 */
#include "Scripts/Kit/Internal/UIDrawCall.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Internal/KiruTools.h"
#include "Scripts/Kit/KitAssembly.h"

#include <cmath>
#include <string>

namespace Kiru
{
namespace
{
constexpr const char* kDrawCallNamePrefix = "[Kiru] ";
constexpr const char* kDrawCallDefaultMeshName = "[Kiru] Mesh";
// The position in this array is the clip region index, and kClipArgsNames has to follow the same
// order. If kClipRegions grows, both need new names, or the added entries are null.
constexpr const char* kClipRangeNames[UIDrawCall::kClipRegions] = {"_ClipRange0", "_ClipRange1", "_ClipRange2",
                                                                   "_ClipRange3"};
constexpr const char* kClipArgsNames[UIDrawCall::kClipRegions] = {"_ClipArgs0", "_ClipArgs1", "_ClipArgs2",
                                                                  "_ClipArgs3"};
constexpr int32_t kDrawCallMeshHideFlags = 4;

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

// These stay null until StaticCtor runs, so code that reads them calls EnsureStatics first.
BufferList<UIDrawCall*>* UIDrawCall::s_ActiveList = nullptr;
BufferList<UIDrawCall*>* UIDrawCall::s_InactiveList = nullptr;
dorvan::List<dorvan::Array<int32_t>*>* UIDrawCall::s_IndexCache = nullptr;
dorvan::Array<int32_t>* UIDrawCall::s_ClipRangeIds = nullptr;
dorvan::Array<int32_t>* UIDrawCall::s_ClipArgsIds = nullptr;

void UIDrawCall::Ctor()
{
    verts = BufferList<Vector3>::New();
    norms = BufferList<Vector3>::New();
    tans = BufferList<Vector4>::New();
    uvs = BufferList<Vector2>::New();
    cols = BufferList<Color32>::New();
    // Start above end marks an empty depth range; OnDisable goes back to the same values.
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
    // Assigned last because EnsureStatics tests only this list: while it is null the whole setup
    // runs again.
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

// Both paths add the draw call to the active list, which Destroy relies on to recognise it.
UIDrawCall* UIDrawCall::Create(dorvan::String* name)
{
    EnsureStatics();
    if (s_InactiveList->count > 0)
    {
        UIDrawCall* reused = s_InactiveList->Pop();
        s_ActiveList->Add(reused);
        // A reused object keeps its previous name when none is given.
        if (name != nullptr)
            reused->GetGameObject()->SetName(name);
        reused->GetGameObject()->SetActive(true);
        return reused;
    }
    auto* gameObject = dorvan::New<VornaEngine::GameObject>();
    gameObject->CtorWithName(name);
    // The object outlives scene changes, so it stays until this class destroys it.
    VornaEngine::Object::DontDestroyOnLoad(gameObject);
    UIDrawCall* created = gameObject->AddComponent<UIDrawCall>();
    s_ActiveList->Add(created);
    return created;
}

void UIDrawCall::Destroy(UIDrawCall* dc)
{
    if (!VornaEngine::Object::IsAlive(dc))
        return;
    EnsureStatics();
    // Dropped before pooling, so that the next user of this object does not trigger the previous
    // owner's callback.
    dc->onRender = nullptr;
    if (VornaEngine::Application::GetIsPlaying())
    {
        // Only a draw call that was still active goes into the pool. A second Destroy of the same
        // one finds nothing to remove, so it cannot be pooled twice and handed to two owners.
        if (s_ActiveList->Remove(dc))
        {
            dc->GetGameObject()->SetActive(false);
            s_InactiveList->Add(dc);
        }
        return;
    }
    // Outside play mode nothing is pooled and the object is destroyed at once.
    s_ActiveList->Remove(dc);
    KiruTools::Destroy(dc->GetGameObject());
}

void UIDrawCall::ClearActive()
{
    EnsureStatics();
    const bool playing = VornaEngine::Application::GetIsPlaying();
    for (int32_t i = s_ActiveList->count; i > 0;)
    {
        UIDrawCall* dc = (*s_ActiveList)[--i];
        // Entries whose object is already gone are skipped here and dropped by the Clear below.
        if (!VornaEngine::Object::IsAlive(dc))
            continue;
        if (playing)
            dc->GetGameObject()->SetActive(false);
        else
            KiruTools::Destroy(dc->GetGameObject());
    }
    s_ActiveList->Clear();
}

// Empties the pool for good; the next Create has to build a new object.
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

// The queue is remembered even without a dynamic material; with one it is also applied straight
// away.
void UIDrawCall::SetRenderQueue(int32_t queue)
{
    if (m_RenderQueue == queue)
        return;
    m_RenderQueue = queue;
    if (VornaEngine::Object::IsAlive(m_DynamicMaterial))
        m_DynamicMaterial->SetRenderQueue(queue);
}

// Prefers the queue the dynamic material really has, which can differ from the stored one if the
// material was changed directly.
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

// Only marks the material for rebuilding; the existing dynamic material stays in place. Setting
// the same material again costs nothing.
void UIDrawCall::SetBaseMaterial(VornaEngine::Material* material)
{
    if (m_BaseMaterial == material)
        return;
    m_BaseMaterial = material;
    m_MaterialDirty = true;
}

// A texture can be swapped on the living dynamic material, so unlike SetBaseMaterial and SetShader
// this does not mark it dirty.
void UIDrawCall::SetMainTexture(VornaEngine::Texture* texture)
{
    m_MainTexture = texture;
    if (VornaEngine::Object::IsAlive(m_DynamicMaterial))
        m_DynamicMaterial->SetMainTexture(texture);
}

void UIDrawCall::SetShader(VornaEngine::Shader* shader)
{
    if (m_Shader == shader)
        return;
    m_Shader = shader;
    m_MaterialDirty = true;
}

int32_t UIDrawCall::GetTriangles()
{
    return m_Mesh != nullptr ? m_TriangleCount : 0;
}

// Expects verts, uvs and cols to hold the same positive count, a multiple of 4, with one quad per
// four vertices. The buffers are emptied on every normal path, so they have to be filled again
// before the next call.
void UIDrawCall::UpdateGeometry(int32_t count)
{
    widgetCount = count;
    const int32_t n = verts->count;
    if (n > 0 && n == uvs->count && n == cols->count && n % 4 == 0)
    {
        // The filter is looked up once and added if the object has none, then kept for later
        // calls.
        if (m_Filter == nullptr)
            m_Filter = GetGameObject()->GetComponent<VornaEngine::MeshFilter>();
        if (m_Filter == nullptr)
            m_Filter = GetGameObject()->AddComponent<VornaEngine::MeshFilter>();

        // The limit itself is already refused. The mesh is emptied so that the geometry of the
        // previous call does not stay on screen.
        if (n >= kMaxVertices)
        {
            m_TriangleCount = 0;
            ClearOwnMesh();
            DrawCallError("Too many vertices on one panel: " + std::to_string(n), this);
        }
        else
        {
            // Four vertices make two triangles, or six indices: 8 vertices give 4 * 3 = 12. If the
            // current index array already has that length it can stay, unless the mesh is new or
            // gets cleared below.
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
                              (tans->items != nullptr && tans->Capacity() != capacity) || n * 2 < capacity;
            // Two triangles per quad, so 8 vertices count as 4.
            m_TriangleCount = n >> 1;
            // Passing the backing arrays avoids a copy but uploads their unused slots too. With a
            // capacity of 128, 40 vertices are copied to exact size, since 80 is below 128, while
            // 100 are not. A capacity above the limit also forces copies, even when the count is
            // below it.
            if (trim || capacity > kMaxVertices)
            {
                // The old triangles may refer to vertices that the new arrays no longer have, so
                // the mesh is cleared first; that drops its indices and they have to be set again.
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
                // Compared with the capacity rather than n, because the whole backing array is
                // uploaded here. The slots after n are never drawn, as the indices cover only the
                // first n vertices.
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
            // Indices go in after the vertices they refer to.
            if (setIndices)
            {
                m_Indices = GenerateCachedIndexBuffer(n, indexCount);
                m_Mesh->set_triangles(m_Indices);
            }
            // The bounds are worked out again after a trimmed upload, or whenever the draw call is
            // not marked as always on screen; otherwise that cost is skipped.
            if (trim || !alwaysOnScreen)
                m_Mesh->RecalculateBounds();
            m_Filter->set_mesh(m_Mesh);
        }
    }
    else
    {
        // A mismatched buffer empties the mesh rather than leaving the previous geometry visible.
        // Without a filter nothing has been shown yet.
        if (m_Filter != nullptr)
            ClearOwnMesh();
        DrawCallError("UIWidgets must fill the buffer with 4 vertices per quad. Found " + std::to_string(n), this);
    }
    verts->Clear();
    uvs->Clear();
    cols->Clear();
    norms->Clear();
    tans->Clear();
}

// The filter only ever holds this draw call's own mesh; it is cleared directly, since asking the
// filter for its mesh would give an instantiated copy of it.
void UIDrawCall::ClearOwnMesh()
{
    if (VornaEngine::Object::IsAlive(m_Mesh))
        m_Mesh->Clear();
}

// Arrays are shared between draw calls by length alone, since quads are numbered in order and
// equal lengths mean equal contents when the vertex count matches. Callers must not write to the
// result.
dorvan::Array<int32_t>* UIDrawCall::GenerateCachedIndexBuffer(int32_t vertexCount, int32_t indexCount)
{
    EnsureStatics();
    for (int32_t i = 0; i < s_IndexCache->Count(); ++i)
    {
        dorvan::Array<int32_t>* cached = (*s_IndexCache)[i];
        if (cached != nullptr && static_cast<int32_t>(cached->Length()) == indexCount)
            return cached;
    }
    // Checked before the cast to size_t, which would turn a negative length into a huge one.
    if (indexCount < 0)
        dorvan::Raise<dorvan::OverflowException>("An index array cannot have a negative length.");
    dorvan::Array<int32_t>* indices = dorvan::NewArrayOf<int32_t>(static_cast<size_t>(indexCount));
    int32_t* out = indices->Data();
    int32_t written = 0;
    // Past the array's end a quad is not written: the count comes from the caller and may disagree.
    for (int32_t i = 0; i < vertexCount && written + 6 <= indexCount; i += 4)
    {
        // Two triangles share the diagonal of each quad: the first quad writes 0, 1, 2, 2, 3, 0
        // and the second 4, 5, 6, 6, 7, 4.
        out[written++] = i;
        out[written++] = i + 1;
        out[written++] = i + 2;
        out[written++] = i + 2;
        out[written++] = i + 3;
        out[written++] = i;
    }
    // The oldest array goes first. As the test runs before the add, the cache can hold one more
    // array than kIndexCacheLimit.
    if (s_IndexCache->Count() > kIndexCacheLimit)
        s_IndexCache->RemoveAt(0);
    s_IndexCache->Add(indices);
    return indices;
}

void UIDrawCall::ClipUniforms(Vector4 cr, Vector2 softness, float angle, Vector4* range, Vector4* args)
{
    // Used on an axis without softness, where the division would have no valid divisor. A softness
    // of 20 with a cr.z of 200 gives 10, so a wider soft edge means a lower value.
    Vector2 sharpness(1000.0f, 1000.0f);
    if (softness.x > 0.0f)
        sharpness.x = cr.z / softness.x;
    if (softness.y > 0.0f)
        sharpness.y = cr.w / softness.y;
    *range = Vector4(-cr.x / cr.z, -cr.y / cr.w, 1.0f / cr.z, 1.0f / cr.w);
    // Converts degrees to radians with the sign turned round: an angle of 90 gives a sine of -1
    // and a cosine of about 0.
    const float radians = angle * -0.017453292f;
    *args = Vector4(sharpness.x, sharpness.y, std::sin(radians), std::cos(radians));
}

void UIDrawCall::SetClipping(int32_t index, Vector4 clipRange, Vector2 softness, float angle)
{
    // Regions beyond the supported number are ignored silently, while a negative index raises an
    // error.
    if (index >= kClipRegions)
        return;
    if (index < 0)
        dorvan::Raise<dorvan::IndexOutOfRangeException>("A clip region index cannot be negative.");
    EnsureStatics();
    Vector4 range;
    Vector4 args;
    ClipUniforms(clipRange, softness, angle, &range, &args);
    // The dynamic material has to exist already; this check covers the second call as well.
    dorvan::NullCheck(m_DynamicMaterial)->SetVector(s_ClipRangeIds->Data()[index], range);
    m_DynamicMaterial->SetVector(s_ClipArgsIds->Data()[index], args);
}

// OnDisable throws the dynamic material away, so a draw call that is enabled again is marked for a
// new one.
void UIDrawCall::OnEnable()
{
    m_MaterialDirty = true;
}

// Drops everything tied to the previous owner's material and depth, while the mesh, filter and
// shader are kept for reuse.
void UIDrawCall::OnDisable()
{
    depthStart = 2147483647;
    depthEnd = -2147483647 - 1;
    m_BaseMaterial = nullptr;
    m_MainTexture = nullptr;
    // The dynamic material belongs to this draw call, so it is destroyed here and not merely
    // forgotten.
    if (m_DynamicMaterial != nullptr)
        KiruTools::Destroy(m_DynamicMaterial);
    m_DynamicMaterial = nullptr;
}

// The mesh was created by UpdateGeometry and does not go away with the game object, so it is
// destroyed explicitly.
void UIDrawCall::OnDestroy()
{
    if (m_Mesh != nullptr)
        KiruTools::Destroy(m_Mesh);
    m_Mesh = nullptr;
}

DORVAN_DEFINE_CLASS(UIDrawCall, "", "UIDrawCall", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("widgetCount", &UIDrawCall::widgetCount);
    c.Field("depthStart", &UIDrawCall::depthStart);
    c.Field("depthEnd", &UIDrawCall::depthEnd);
    c.Field("alwaysOnScreen", &UIDrawCall::alwaysOnScreen);
    // The vertex buffers are not serialized; they hold data only between filling and the next
    // UpdateGeometry.
    c.Field("verts", &UIDrawCall::verts, dorvan::kFieldNotSerialized);
    c.Field("norms", &UIDrawCall::norms, dorvan::kFieldNotSerialized);
    c.Field("tans", &UIDrawCall::tans, dorvan::kFieldNotSerialized);
    c.Field("uvs", &UIDrawCall::uvs, dorvan::kFieldNotSerialized);
    c.Field("cols", &UIDrawCall::cols, dorvan::kFieldNotSerialized);
    // The registered names differ from the C++ ones, as with mMaterial for m_BaseMaterial or
    // mLegacyShader for m_LegacyClip, so a lookup by name has to use the string given here.
    c.Field("mMaterial", &UIDrawCall::m_BaseMaterial, dorvan::kFieldPrivate);
    c.Field("mTexture", &UIDrawCall::m_MainTexture, dorvan::kFieldPrivate);
    c.Field("mShader", &UIDrawCall::m_Shader, dorvan::kFieldPrivate);
    c.Field("mClipCount", &UIDrawCall::m_ClipCount, dorvan::kFieldPrivate);
    c.Field("mTrans", &UIDrawCall::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mMesh", &UIDrawCall::m_Mesh, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mFilter", &UIDrawCall::m_Filter, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mDynamicMat", &UIDrawCall::m_DynamicMaterial, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mIndices", &UIDrawCall::m_Indices, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mRebuildMat", &UIDrawCall::m_MaterialDirty, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mLegacyShader", &UIDrawCall::m_LegacyClip, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mRenderQueue", &UIDrawCall::m_RenderQueue, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mTriangles", &UIDrawCall::m_TriangleCount, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("isDirty", &UIDrawCall::isDirty, dorvan::kFieldNotSerialized);
    c.Field("onRender", &UIDrawCall::onRender, dorvan::kFieldNotSerialized);
    // The statics are registered although they are null until EnsureStatics has run, so a reader
    // going through these names may find null.
    c.StaticField("mActiveList", &UIDrawCall::s_ActiveList, dorvan::kFieldPrivate);
    c.StaticField("mInactiveList", &UIDrawCall::s_InactiveList, dorvan::kFieldPrivate);
    c.StaticField("mCache", &UIDrawCall::s_IndexCache, dorvan::kFieldPrivate);
    c.StaticField("ClipRange", &UIDrawCall::s_ClipRangeIds, dorvan::kFieldPrivate);
    c.StaticField("ClipArgs", &UIDrawCall::s_ClipArgsIds, dorvan::kFieldPrivate);
    c.Constructor<&UIDrawCall::Ctor>();
    // Property accessors are registered under get_ and set_ names; the list getters also trigger
    // the static setup.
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
    c.Method<&UIDrawCall::Create>("Create");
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
