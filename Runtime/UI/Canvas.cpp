/*
 * Keeps the tree of UI canvases, sizes and places a root canvas for its render mode, and draws the
 * batches built for each canvas. An active root canvas, or one that overrides sorting, sits in the
 * CanvasManager's list; other active canvases sit in their parent's m_NestedCanvases. Transform
 * and hierarchy messages lead to ResolveParentCanvas, which moves a canvas between the two. The
 * root's scale, render mode and camera hold for the canvases below it. Drawing starts with
 * UpdateCanvas and then walks m_BatchSets, where placeholder batches mark the points at which
 * nested canvases draw.
 */
#include "Runtime/UI/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIDefaultShaders.h"
#include "Runtime/UI/UIModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI
{
namespace
{
constexpr float kMinimumScaleFactor = 0.0001f;
constexpr int kDefaultMaterialHideFlags = 13;

void OnCanvasTransformChanged(Object* receiver, int, MessageData& data)
{
    // The integer is the mask of transform changes; InitializeClass registers this callback with
    // an int parameter to match.
    static_cast<Canvas*>(receiver)->TransformChanged(data.GetInt());
}

void OnCanvasHierarchyChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<Canvas*>(receiver)->HierarchyChanged();
}

// Null when the component is not attached to a game object, so callers have to check the result.
Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void BroadcastToHierarchy(Canvas& canvas, const MessageIdentifier& message)
{
    if (Transform* transform = TransformOf(canvas))
    {
        MessageData data;
        transform->BroadcastMessageToHierarchy(message, data);
    }
}

// The default materials live for the process; held by instance ID so that a destroyed one is made again.
int gDefaultCanvasMaterialID = 0;
int gDefaultTextMaterialID = 0;

// Resolves the material by the cached ID and builds it on a miss. The ID is written through the
// reference after creation has succeeded, so a failed attempt leaves it alone and the next call
// tries again. shaderText is called just when the mapper has no such shader.
Material* DefaultMaterial(int& id, const char* shaderName, const char* (*shaderText)(), const char* materialName)
{
    if (Material* existing = PPtr<Material>::Resolve(id))
        return existing;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(shaderName);
    if (shader == nullptr)
    {
        // A bundle that does not include the shader still draws its canvases.
        shader = static_cast<Shader*>(ProduceObject(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (shader == nullptr)
            return nullptr;
        shader->SetHideFlags(kDefaultMaterialHideFlags);
        shader->SetScriptText(shaderText());
        shader->PostLoad(0);
    }
    Material* material = Material::CreateMaterial(shader, kDefaultMaterialHideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName(materialName);
    id = material->GetInstanceID();
    return material;
}
}  // namespace

// Starts at the given transform itself and passes over canvases that are not added to the manager,
// so an inactive canvas does not hide an active one above it.
Canvas* FindCanvasInParents(Transform* transform)
{
    for (Transform* current = transform; current != nullptr; current = current->GetParent())
    {
        GameObject* gameObject = current->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        auto* canvas = static_cast<Canvas*>(gameObject->FindComponentOfExactClass(Canvas::kClassID));
        if (canvas != nullptr && canvas->IsAddedToManager())
            return canvas;
    }
    return nullptr;
}

Canvas::Canvas(MemoryLabel label) : Behaviour(label)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Negative infinite extents mean "no bounds": the minimum comes out above the maximum, which
    // GetRootBounds tests for when it merges nested canvases.
    m_CachedBounds = AABB(Vector3f(0, 0, 0), Vector3f(-inf, -inf, -inf));
}

Canvas::~Canvas()
{
    // Normally the canvas left its tree when it became inactive; a canvas destroyed without that leaves
    // no pointer to itself behind.
    m_Elements.Clear();
    if (m_ParentCanvas != nullptr)
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_NestedCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Nested canvases outlive this one, so their back pointers are cut here.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_ParentCanvas = nullptr;
    if (CanvasManager* manager = GetCanvasManagerPtr())
    {
        // A canvas that overrides sorting has a parent but is not in its m_NestedCanvases, so such
        // children have to be looked up in the manager's list. RemoveCanvas comes after the loop
        // because it changes the list being walked.
        for (Canvas* listed : manager->GetCanvases())
        {
            if (listed->m_ParentCanvas == this)
                listed->m_ParentCanvas = nullptr;
        }
        manager->RemoveCanvas(this);
    }
}

// Resets the same fields that TransferFields saves; the scale factor and reference pixels per unit
// are runtime state and keep their values.
void Canvas::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_RenderMode = kRenderModeWorld;
    m_Camera = PPtr<Camera>();
    m_PlaneDistance = 100.0f;
    m_PixelPerfect = false;
    m_OverridePixelPerfect = false;
    m_ReceivesEvents = true;
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_OverrideSorting = false;
}

void Canvas::SetCamera(Camera* camera)
{
    m_Camera = PPtr<Camera>(camera);
}

Camera* Canvas::GetCamera() const
{
    return m_Camera;
}

void Canvas::SetSortingLayerID(uint32_t id)
{
    m_SortingLayerID = id;
    // The drawing code reads this cached value, not the ID, so the two have to be set together.
    m_CachedSortingLayerValue = static_cast<int16_t>(GetSortingLayerValueFromUniqueID(id));
}

Canvas& Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

// The root decides for its whole tree. Camera mode without a live camera falls back to overlay, so
// code that sees kRenderModeCamera here may use the root's camera without a null check, as
// LayoutCanvas does.
int Canvas::GetEffectiveRenderMode()
{
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kRenderModeCamera && root.GetCamera() == nullptr)
        return kRenderModeOverlay;
    return root.m_RenderMode;
}

// Climbs until a canvas overrides the setting or the root is reached; at the root the override
// flag plays no part.
bool Canvas::GetEffectivePixelPerfect()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

Camera* Canvas::GetRootCamera()
{
    return GetRootCanvas().GetCamera();
}

float Canvas::GetScaleFactor()
{
    return GetRootCanvas().m_ScaleFactor;
}

float Canvas::GetReferencePixelsPerUnit()
{
    return GetRootCanvas().m_ReferencePixelsPerUnit;
}

// The nearest canvas, starting with this one, that overrides sorting, or else the root. Its layer
// and order apply to the batches of this canvas.
Canvas& Canvas::GetSortingCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

void Canvas::SetScaleFactor(float factor)
{
    // The scale belongs to the root, so a nested canvas hands the call upwards until it gets
    // there.
    if (m_ParentCanvas != nullptr)
    {
        m_ParentCanvas->SetScaleFactor(factor);
        return;
    }
    // NaN is the one value that differs from itself. std::max would let it through, and
    // LayoutCanvas would then divide the size by it.
    if (factor != factor)
        return;
    // Clamping comes before the comparison, so repeated calls with zero or a negative factor cause
    // one layout and not one per call. The lower limit also keeps the divisions in LayoutCanvas
    // finite.
    factor = std::max(factor, kMinimumScaleFactor);
    if (factor == m_ScaleFactor)
        return;
    m_ScaleFactor = factor;
    // The new size has to be in place before the rect transforms below are told that dimensions
    // changed.
    LayoutCanvas(true);
    BroadcastToHierarchy(*this, kRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float pixelsPerUnit)
{
    if (m_ParentCanvas != nullptr)
    {
        m_ParentCanvas->SetReferencePixelsPerUnit(pixelsPerUnit);
        return;
    }
    // A NaN is ignored like a NaN scale factor.
    if (pixelsPerUnit != pixelsPerUnit)
        return;
    pixelsPerUnit = std::max(pixelsPerUnit, kMinimumScaleFactor);
    if (pixelsPerUnit == m_ReferencePixelsPerUnit)
        return;
    m_ReferencePixelsPerUnit = pixelsPerUnit;
    BroadcastToHierarchy(*this, kRectTransformDimensionsChange);
}

// Null when the object has a plain Transform; LayoutCanvas then leaves the canvas itself alone.
RectTransform* Canvas::GetRectTransform() const
{
    Transform* transform = TransformOf(*this);
    return transform != nullptr && transform->GetCachedClassID() == RectTransform::kClassID
               ? static_cast<RectTransform*>(transform)
               : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Layout

int Canvas::PlaceInFrontOfCamera()
{
    Camera* camera = GetCamera();
    Transform* transform = TransformOf(*this);
    Transform* cameraTransform = camera != nullptr ? TransformOf(*camera) : nullptr;
    // A camera that is a child of the canvas would be carried along by each move, so the canvas
    // would run away from it with every layout.
    if (transform == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(transform))
        return 0;
    Vector3f cameraPosition;
    Quaternionf cameraRotation;
    cameraTransform->GetPositionAndRotation(cameraPosition, cameraRotation);
    const Vector3f forward = RotateVectorByQuat(cameraRotation, Vector3f(0, 0, 1));
    const Vector3f target(cameraPosition.x + m_PlaneDistance * forward.x, cameraPosition.y + m_PlaneDistance * forward.y,
                          cameraPosition.z + m_PlaneDistance * forward.z);
    int flags = 0;
    const Vector3f position = transform->GetPosition();
    if (position.x != target.x || position.y != target.y || position.z != target.z)
    {
        transform->SetPositionWithoutNotification(target);
        flags |= kPositionChanged;
    }
    const Quaternionf rotation = transform->GetRotation();
    if (!(rotation == cameraRotation))
    {
        transform->SetRotationWithoutNotification(cameraRotation);
        flags |= kRotationChanged;
    }
    return flags;
}

// Fits a root canvas that is not in world mode to its target, then visits the nested canvases. For
// those the parent test skips the whole block, so the walk does no more than pass through them.
// place affects camera mode alone: with false the canvas is resized and rescaled but not moved.
void Canvas::LayoutCanvas(bool place)
{
    RectTransform* rect = GetRectTransform();
    if (m_ParentCanvas == nullptr && m_RenderMode != kRenderModeWorld && rect != nullptr)
    {
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0.5f, 0.5f});
        const int mode = GetEffectiveRenderMode();
        float width = 0.0f, height = 0.0f, scale = m_ScaleFactor;
        if (mode == kRenderModeCamera)
        {
            Camera* camera = GetCamera();
            const Rectf target = camera->GetCameraTargetRect(true);
            width = target.width;
            height = target.height;
            float unitsPerPixel = 1.0f;
            // A zero or NaN height keeps one unit per pixel, which avoids dividing by it.
            if (height != 0.0f && height == height)
            {
                if (camera->GetOrthographic())
                    unitsPerPixel = 2.0f * camera->GetOrthographicSize() / height;
                else
                    unitsPerPixel = static_cast<float>(2.0 * m_PlaneDistance *
                                                       std::tan(double(camera->GetFieldOfView() * 0.5f / 360.0f * 2.0f * 3.1415927f)) /
                                                       height);
            }
            scale = unitsPerPixel * m_ScaleFactor;
        }
        else if (ScreenManager* screen = GetScreenManager())
        {
            width = static_cast<float>(screen->GetWidth());
            height = static_cast<float>(screen->GetHeight());
        }
        // Size times scale gives back the full target. With a width of 1600, a scale factor of 2
        // and 0.01 units per pixel, the canvas is 800 wide at scale 0.02, which is 16 units or
        // 1600 pixels.
        rect->SetSizeDelta({width / m_ScaleFactor, height / m_ScaleFactor});

        int flags = 0;
        const Vector3f& localScale = rect->GetLocalScale();
        // Comparing first keeps an unchanged layout from raising flags, and so from sending a
        // transform message back to this canvas.
        if (localScale.x != scale || localScale.y != scale || localScale.z != scale)
        {
            rect->SetLocalScaleInternal(Vector3f(scale, scale, scale));
            rect->UpdateScaleKind();
            flags |= kScaleChanged;
        }
        if (mode == kRenderModeOverlay)
        {
            // Overlay canvases live in pixel space: with the anchors at zero and the pivot in the
            // middle, half the screen size centres the rect on the screen.
            rect->SetAnchoredPosition({width * 0.5f, height * 0.5f});
            const Quaternionf rotation = rect->GetRotation();
            if (!(rotation == Quaternionf::Identity()))
            {
                rect->SetRotationWithoutNotification(Quaternionf::Identity());
                flags |= kRotationChanged;
            }
        }
        else if (place)
            flags |= PlaceInFrontOfCamera();
        // One message carries all the changes gathered by the silent setters above.
        if (flags != 0)
            rect->SendTransformChanged(flags);
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->LayoutCanvas(true);
}

// ---------------------------------------------------------------------------------------------------
// The canvas tree

void Canvas::ResolveParentCanvas()
{
    Canvas* parent = nullptr;
    Transform* transform = TransformOf(*this);
    for (Transform* start = transform != nullptr ? transform->GetParent() : nullptr; start != nullptr;)
    {
        Canvas* found = nullptr;
        Transform* at = nullptr;
        for (Transform* current = start; current != nullptr; current = current->GetParent())
        {
            GameObject* gameObject = current->GetGameObjectPtr();
            found = gameObject != nullptr ? static_cast<Canvas*>(gameObject->FindComponentOfExactClass(kClassID)) : nullptr;
            if (found != nullptr)
            {
                at = current;
                break;
            }
        }
        if (found == nullptr)
            break;
        if (found->IsAddedToManager())
        {
            parent = found;
            break;
        }
        // The canvas found is not active, so the search goes on above it.
        start = at->GetParent();
    }
    if (parent == m_ParentCanvas)
        return;

    // Both chains go dirty: the old ancestors may still have this canvas in their cached bounds,
    // and the new ones do not have it yet.
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
    for (Canvas* canvas = parent; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;

    CanvasManager& manager = GetCanvasManager();
    // The old parent tells which list the canvas is in now, so this step has to run before
    // m_ParentCanvas is replaced. An overriding canvas stays with the manager under any parent and
    // is removed and added again.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
        manager.RemoveCanvas(this);
    else
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_NestedCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_ParentCanvas->m_Elements.hierarchyDirty = true;
    }
    if (parent == nullptr || m_OverrideSorting)
        manager.AddCanvas(this);
    else
    {
        parent->m_NestedCanvases.push_back(this);
        parent->m_Elements.hierarchyDirty = true;
    }
    m_ParentCanvas = parent;
}

void Canvas::HierarchyChanged()
{
    if (IsAddedToManager())
        ResolveParentCanvas();
}

void Canvas::RecomputeWorldToLocal()
{
    if (Transform* transform = TransformOf(*this))
        m_Elements.worldToLocal = transform->GetWorldToLocalMatrix();
}

// Walks the subtree with an explicit stack and flags the renderers that belong to this canvas. A
// missing game object ends the walk on that branch.
void Canvas::FlagRenderersMoved()
{
    Transform* root = TransformOf(*this);
    if (root == nullptr)
        return;
    std::vector<Transform*> stack{root};
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        if (transform != root)
        {
            auto* other = static_cast<Canvas*>(gameObject->FindComponentOfExactClass(kClassID));
            // Another canvas owns its own object and all below it, so that branch is left out.
            if (other != nullptr && other != this)
                continue;
        }
        if (auto* renderer = static_cast<CanvasRenderer*>(gameObject->FindComponentOfExactClass(CanvasRenderer::kClassID)))
            renderer->SetCanvasMoved();
        // Pushed last to first so that children are popped in sibling order.
        for (int i = transform->GetChildCount() - 1; i >= 0; --i)
        {
            if (Transform* child = transform->GetChild(i))
                stack.push_back(child);
        }
    }
}

void Canvas::TransformChanged(int mask)
{
    if (!IsAddedToManager())
        return;
    // The parent is resolved first, so a sibling order change in the same mask marks the new
    // parent and not the old one.
    if ((mask & kParentChanged) != 0)
        ResolveParentCanvas();
    if ((mask & kSiblingOrderChanged) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->m_Elements.hierarchyDirty = true;
    FlagRenderersMoved();
    RecomputeWorldToLocal();
}

void Canvas::AddToManager()
{
    // Enters the manager's list as if it were a root; when the hierarchy message leads to a
    // parent, ResolveParentCanvas moves it on to that parent's list.
    GetCanvasManager().AddCanvas(this);
    BroadcastToHierarchy(*this, kCanvasHierarchyChanged);
    RecomputeWorldToLocal();
    m_Elements.SetDirty();
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_Elements.SetDirty();
}

void Canvas::RemoveFromManager()
{
    // Mirrors the list rule of ResolveParentCanvas. The parent pointer is needed to find the list,
    // so it is cleared afterwards.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_NestedCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_ParentCanvas->m_Elements.hierarchyDirty = true;
    }
    else if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveCanvas(this);
    BroadcastToHierarchy(*this, kCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    DestroyBatches();
    m_Elements.Clear();
}

void Canvas::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    m_Elements.SetDirty();
    if (IsAddedToManager() && awakeMode == 0)
    {
        LayoutCanvas(true);
        BroadcastToHierarchy(*this, kRectTransformDimensionsChange);
    }
    // Loading writes the layer ID directly and bypasses SetSortingLayerID, so for modes with one
    // of these bits the cached value is looked up again here.
    if ((awakeMode & (0x1 | 0x4 | 0x8)) != 0)
        m_CachedSortingLayerValue = static_cast<int16_t>(GetSortingLayerValueFromUniqueID(m_SortingLayerID));
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_ScaleFactor < 0.001f)
        m_ScaleFactor = 0.001f;
    if (m_ParentCanvas != nullptr)
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_NestedCanvases;
        // m_OverrideSorting may have been changed without a change of parent. Comparing the flag
        // with actual membership moves the canvas to the right list, and does nothing when the two
        // already agree.
        const bool listed = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
        CanvasManager& manager = GetCanvasManager();
        if (!listed && !m_OverrideSorting)
        {
            siblings.push_back(this);
            m_ParentCanvas->m_Elements.hierarchyDirty = true;
            manager.RemoveCanvas(this);
        }
        else if (listed && m_OverrideSorting)
        {
            siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
            m_ParentCanvas->m_Elements.hierarchyDirty = true;
            manager.AddCanvas(this);
        }
    }
    if (GetEffectiveRenderMode() == kRenderModeOverlay)
        GetCanvasManager().SortCanvases();
}

// ---------------------------------------------------------------------------------------------------
// Batches and bounds

float Canvas::ComputeAlpha()
{
    Transform* parentTransform = m_ParentCanvas != nullptr ? TransformOf(*m_ParentCanvas) : nullptr;
    const float outer = m_ParentCanvas != nullptr ? m_ParentCanvas->ComputeAlpha() : 1.0f;
    return GetGroupAlpha(TransformOf(*this), parentTransform, outer);
}

// Includes the placeholder batches that stand for nested canvases.
int Canvas::GetBatchCount() const
{
    int count = 0;
    for (const auto& entry : m_BatchSets)
        count += entry.second.GetBatchCount();
    return count;
}

void Canvas::DestroyBatches()
{
    for (auto& entry : m_BatchSets)
        entry.second.Reset();
    m_BatchSets.clear();
}

// Ancestors merge the boxes of nested canvases into their own caches, so a change here makes
// theirs stale too.
void Canvas::SetBoundsDirtyUpwards()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

AABB Canvas::GetRootBounds()
{
    if (!m_BoundsDirty)
        return m_CachedBounds;
    const float inf = std::numeric_limits<float>::infinity();
    // An inverted box, so the first merge takes over its values whole and no merge at all leaves
    // low above high.
    Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
    auto merge = [&](const AABB& box) {
        const Vector3f a = box.GetMin(), b = box.GetMax();
        low = Vector3f(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
        high = Vector3f(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
    };
    for (auto& entry : m_BatchSets)
    {
        Mesh* mesh = entry.second.GetMesh();
        merge(mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    }
    for (Canvas* nested : m_NestedCanvases)
    {
        const AABB box = nested->GetRootBounds();
        // An empty nested canvas reports a minimum of plus infinity and a maximum of minus
        // infinity, and is left out.
        if (box.GetMin().x <= box.GetMax().x)
            merge(box);
    }
    // Turns the corners into centre and half size: boxes spanning 0 to 2 and 4 to 10 on x merge to
    // 0 to 10, stored as centre 5 and extent 5.
    if (low.x <= high.x)
        m_CachedBounds = AABB(Vector3f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f),
                              Vector3f((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f));
    else
        m_CachedBounds = AABB(Vector3f(0, 0, 0), Vector3f(-inf, -inf, -inf));
    m_BoundsDirty = false;
    return m_CachedBounds;
}

// ---------------------------------------------------------------------------------------------------
// Drawing

void Canvas::RenderOverlay()
{
    // Has to run first, since it brings the batch sets walked below up to date.
    const bool hasBatches = UpdateCanvas(*this);
    if (!hasBatches && m_NestedCanvases.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // Overlays draw straight into the back buffer: encoded to sRGB when the player renders in linear space.
    const bool linear = IsLinearColorSpace();
    device.SetRenderFlag(linear);
    if (!hasBatches)
    {
        // No need to set the flag again between these calls, as each nested canvas that draws sets
        // it for itself.
        for (Canvas* nested : m_NestedCanvases)
            nested->RenderOverlay();
        device.SetRenderFlag(false);
        return;
    }
    Transform* transform = TransformOf(*this);
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    if (transform != nullptr)
        localToWorld = transform->GetLocalToWorldMatrix();
    size_t nextNested = 0;
    for (auto& entry : m_BatchSets)
    {
        CanvasBatchSet& set = entry.second;
        for (int b = 0; b < set.GetBatchCount(); ++b)
        {
            // The nth placeholder across all sets stands for the nth nested canvas, so
            // m_NestedCanvases has to be in the same order as the placeholders. Drawing it here
            // puts it between the batches before and after.
            if (set.isPlaceholder[static_cast<size_t>(b)])
            {
                if (nextNested < m_NestedCanvases.size())
                {
                    m_NestedCanvases[nextNested++]->RenderOverlay();
                    // The nested canvas switched sRGB writes off as it finished.
                    device.SetRenderFlag(linear);
                }
                continue;
            }
            ScreenManager* screen = GetScreenManager();
            const float width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
            const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
            Matrix4x4f ortho, projection, identity;
            ortho.SetOrtho(0.0f, width, 0.0f, height, -1000.0f, 1000.0f);
            // The canvas matrix is folded into the projection, which is why view and world are
            // identity. On a 1920 by 1080 screen at scale 2, an unparented canvas is 960 by 540
            // and centred at (960, 540); its local corner (-480, -270) lands on pixel (0, 0).
            MultiplyMatrices4x4(ortho, localToWorld, projection);
            identity.SetIdentity();
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(identity);
            device.SetWorldMatrix(identity);
            DrawCanvasBatch(set, b);
        }
    }
    device.SetRenderFlag(false);
}

void Canvas::RenderOverlayCanvases()
{
    CanvasManager* manager = GetCanvasManagerPtr();
    if (manager == nullptr || manager->GetCanvases().empty())
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMatrixScope matrices(device);
    const Rectf window = FlipRectVertically(device, RoundRectToPixels(GetRenderManager().GetWindowRect()));
    device.SetViewport(static_cast<int>(window.x), static_cast<int>(window.y), static_cast<int>(window.width),
                       static_cast<int>(window.height));
    const FastPropertyName kGUIZTestMode("vorna_GUIZTestMode");
    Prismel::GetGlobalProperties().SetFloat(kGUIZTestMode, 8.0f);
    // By index: a canvas's update may change the list.
    const std::vector<Canvas*>& canvases = manager->GetCanvases();
    for (size_t i = 0; i < canvases.size(); ++i)
    {
        // Nested canvases are drawn by their parent and are not in this list. Those that override
        // sorting are, and take their mode from the root.
        if (canvases[i]->GetEffectiveRenderMode() == kRenderModeOverlay)
            canvases[i]->RenderOverlay();
    }
}

// counter is shared by reference through the whole recursion, so batches get rising numbers in
// drawing order, nested canvases included. A null camera is accepted and passed on.
void Canvas::QueueForCameras(Camera* camera, uint16_t& counter)
{
    if (camera != nullptr && !camera->IsAddedToManager())
        return;
    const bool hasBatches = UpdateCanvas(*this);
    if (!hasBatches && m_NestedCanvases.empty())
        return;
    if (!hasBatches)
    {
        for (Canvas* nested : m_NestedCanvases)
            nested->QueueForCameras(camera, counter);
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    const int layer = gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
    Transform* transform = TransformOf(*this);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (transform != nullptr)
        matrix = transform->GetLocalToWorldMatrix();
    // Each batch gets the box of the whole tree and not its own, so its place within the canvas
    // does not change its bounds.
    const AABB bounds = GetRootCanvas().GetRootBounds();
    Canvas& sorting = GetSortingCanvas();
    // The order fills the upper 16 bits and the layer value the lower 16: order 2 with layer value
    // 3 gives 0x00020003. Going through uint16_t stops a negative layer value from spreading its
    // sign into the order, so order 2 with layer -1 gives 0x0002FFFF.
    const int32_t sortingKey = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(sorting.m_SortingOrder)) << 16) |
                                                    static_cast<uint16_t>(sorting.m_CachedSortingLayerValue));
    size_t nextNested = 0;
    for (auto& entry : m_BatchSets)
    {
        CanvasBatchSet& set = entry.second;
        Mesh* mesh = set.GetMesh();
        for (int b = 0; b < set.GetBatchCount(); ++b)
        {
            if (set.isPlaceholder[static_cast<size_t>(b)])
            {
                if (nextNested < m_NestedCanvases.size())
                    m_NestedCanvases[nextNested++]->QueueForCameras(camera, counter);
                continue;
            }
            // Counted up before use, so the first batch after a counter of 0 is queued with 1.
            // Placeholders take no number of their own.
            ++counter;
            MeshIntermediateRendererWithDistanceSortingOrder* renderer = DrawMeshIntermediateWithSortingOrder(
                matrix, mesh, static_cast<int16_t>(counter), bounds, PPtr<Material>(set.materialIDs[static_cast<size_t>(b)]),
                layer, false, false, b, camera);
            if (renderer == nullptr)
                continue;
            if (MaterialPropertyBlock* block = set.propertyBlocks[static_cast<size_t>(b)])
                renderer->SetPropertyBlock(*block);
            renderer->SetSortingKey(sortingKey);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Defaults and registration

Material* Canvas::GetDefaultCanvasMaterial()
{
    return DefaultMaterial(gDefaultCanvasMaterialID, "UI/Default", &GetDefaultUIShaderText, "Default UI Material");
}

Material* Canvas::GetDefaultCanvasTextMaterial()
{
    return DefaultMaterial(gDefaultTextMaterialID, "UI/Default Font", &GetDefaultUIFontShaderText, "Default Text Material");
}

void Canvas::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Canvas::RegisterClass, &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass);
}

void Canvas::RegisterClass()
{
    RegisterClassAfterBase<Canvas, Behaviour>(&ProduceObjectOfClass<Canvas>, false);
}

void Canvas::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &OnCanvasTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kCanvasHierarchyChanged, &OnCanvasHierarchyChangedMessage, kMessageParameterNone);
    CreateCanvasManager();
    InstallRectTransformServices(true);
}

void Canvas::CleanupClass()
{
    // Undoes InitializeClass in reverse order: the rect transform services go before the manager.
    InstallRectTransformServices(false);
    DestroyCanvasManager();
    // Cleared so that a later start builds new materials and does not look up IDs from the
    // previous run.
    gDefaultCanvasMaterialID = 0;
    gDefaultTextMaterialID = 0;
}

IMPLEMENT_OBJECT_TRANSFER(Canvas)

template<class TransferFunction>
void Canvas::TransferFields(TransferFunction& transfer)
{
    // The names and the order of these calls define the saved form, so moving or renaming one
    // changes the format. m_CachedSortingLayerValue is not saved; it is derived from the layer ID
    // in PostLoad.
    Behaviour::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", 0x800);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    // Pads the stream after the run of booleans so that the layer ID starts on an aligned
    // position.
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
}
}  // namespace UI
