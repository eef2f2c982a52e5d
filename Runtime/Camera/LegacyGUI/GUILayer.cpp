/*
 * Draws and hit-tests the screen-space GUI elements seen by a layer's camera. Elements post their
 * coming and going to a shared registry by instance ID; rendering applies those changes, sorts the
 * elements by local z and draws those in the camera's culling mask. Hit tests walk the same
 * members and return the one with the greatest z. A text answers both through one layout step,
 * which finds font and material, generates the mesh and reads the transform, so its rectangle and
 * its drawing start from the same values.
 */
#include "Runtime/Camera/LegacyGUI/GUILayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace
{
// Owned by the GUILayer class callbacks and null outside their lifetime, so each user checks it
// first.
GUIElementRegistry* gGUIElementRegistry = nullptr;

constexpr uint32_t kGUITextMetaFlag = 0x800;
// The bit of layer 2, value 4. HitTest strips it from the culling mask but Render does not, so
// elements on that layer are drawn and never hit.
constexpr uint32_t kHitTestIgnoredLayerBit = 1u << 2;

// The built-in default font of GUI texts, fetched once; both lookups are reported only then.
struct GUITextDefaultFont
{
    // Set before the lookup starts, so a failed lookup is neither repeated nor reported again.
    bool fetched = false;
    PPtr<Font> font;
};
GUITextDefaultFont gGUITextDefaultFont;

Camera* CameraOfLayer(const GUILayer& layer)
{
    GameObject* gameObject = layer.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentOfExactClass(Camera::kClassID))
                                 : nullptr;
}

Transform* TransformOfElement(const GUIElement& element)
{
    GameObject* gameObject = element.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Uses the local z and not the world one, so a parent's position has no effect on the order. An
// element without a transform has depth 0.
float ElementDepth(const GUIElement& element)
{
    Transform* transform = TransformOfElement(element);
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

bool ElementInMask(const GUIElement& element, uint32_t mask)
{
    GameObject* gameObject = element.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return layer < 32 && (mask & (1u << layer)) != 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Elements and their registry

namespace
{
// Room for one node of the member set (three links, a colour and the ID) on every library this builds with;
// a larger node would fall back to the heap.
constexpr int kMemberNodeBlockSize = 48;
// One chunk has room for at most 32768 / 48 = 682 nodes.
constexpr int kMemberNodeChunkSize = 32 * 1024;
}

// The member set takes its nodes from the pool, so the pool has to be constructed before the set
// and outlive it.
GUIElementRegistry::GUIElementRegistry()
    : m_NodePool(true, "mempoolalloc", kMemberNodeBlockSize, kMemberNodeChunkSize, kMemDefault),
      m_Members(std::less<int>(), PoolNodeAllocator<int>(&m_NodePool))
{
}

GUIElementRegistry* GetGUIElementRegistry()
{
    return gGUIElementRegistry;
}

// Replays the requests in the order they were made, so the last one for an ID decides: add then
// remove leaves it out, remove then add leaves it in. Repeated adds are harmless, as the set holds
// an ID once.
void GUIElementRegistry::ApplyPendingChanges()
{
    for (const auto& [add, id] : m_Pending)
    {
        if (add)
            m_Members.insert(id);
        else
            m_Members.erase(id);
    }
    m_Pending.clear();
}

void GUIElement::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GUIElement::RegisterClass, nullptr, nullptr, nullptr);
}

void GUIElement::RegisterClass()
{
    // No producer is passed, unlike for GUILayer and GUIText, because this class serves as a base
    // for concrete elements.
    RegisterClassAfterBase<GUIElement, Behaviour>(nullptr, true);
}

// Posts the instance ID rather than a pointer, so an element destroyed later cannot leave a
// dangling one behind. Without a registry the request is dropped.
void GUIElement::AddToManager()
{
    if (gGUIElementRegistry != nullptr)
        gGUIElementRegistry->RequestAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (gGUIElementRegistry != nullptr)
        gGUIElementRegistry->RequestRemove(GetInstanceID());
}

// Left and bottom edges belong to the rectangle, right and top edges do not: x 10 and width 20 hit
// from 10 up to but not including 30. Neighbours that share an edge are never both hit, and an
// empty rectangle is never hit.
bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

// ---------------------------------------------------------------------------------------------------
// The layer

void GUILayer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GUILayer::RegisterClass, &GUILayer::InitializeClass, nullptr,
                           &GUILayer::CleanupClass);
}

void GUILayer::RegisterClass()
{
    RegisterClassAfterBase<GUILayer, Behaviour>(&ProduceObjectOfClass<GUILayer>, false);
}

void GUILayer::InitializeClass()
{
    if (gGUIElementRegistry == nullptr)
        gGUIElementRegistry = new GUIElementRegistry();
}

void GUILayer::CleanupClass()
{
    delete gGUIElementRegistry;
    gGUIElementRegistry = nullptr;
    // Forgets the cached font together with its fetched flag, so a later initialization looks it
    // up afresh.
    gGUITextDefaultFont = GUITextDefaultFont();
}

void GUILayer::Render()
{
    GUIElementRegistry* registry = gGUIElementRegistry;
    if (registry == nullptr)
        return;
    // Must come before the members are read, or elements enabled since the last frame would be
    // missing and removed ones would still be walked.
    registry->ApplyPendingChanges();
    if (registry->GetMembers().empty())
        return;
    std::vector<GUIElement*> elements;
    elements.reserve(registry->GetMembers().size());
    // An ID whose object no longer exists resolves to null and is left out.
    for (int id : registry->GetMembers())
        if (GUIElement* element = PPtr<GUIElement>::Resolve(id))
            elements.push_back(element);
    // Smaller z is drawn first, so greater z ends up on top. The stable sort keeps elements of
    // equal depth in the registry's ID order from frame to frame.
    std::stable_sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) {
        return ElementDepth(*a) < ElementDepth(*b);
    });
    Camera* camera = CameraOfLayer(*this);
    if (camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetPixelRect(true);
    // An element may disable or destroy others while drawing: each is found again by its ID.
    std::vector<int> ids;
    ids.reserve(elements.size());
    for (GUIElement* element : elements)
        ids.push_back(element->GetInstanceID());
    // The mask is tested right before each draw, so a layer changed by an earlier element's
    // drawing already counts.
    for (int id : ids)
        if (GUIElement* element = PPtr<GUIElement>::Resolve(id); element != nullptr && ElementInMask(*element, mask))
            element->RenderGUIElement(cameraRect);
}

// Does not apply pending changes: an element whose add is still waiting for the next Render cannot
// be hit.
GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = CameraOfLayer(*this);
    GUIElementRegistry* registry = gGUIElementRegistry;
    if (camera == nullptr || registry == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // Written as a negated range test so that NaN coordinates are rejected as well.
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetPixelRect(true);
    const Rectf window = GetRenderManager().GetWindowRect();
    // The position within the camera's view is stretched over the whole window: viewport (0.5,
    // 0.25) in an 800 by 600 window becomes (400, 150). Text rectangles are computed in the same
    // window space.
    const Vector2f point(window.width * v.x, window.height * v.y);
    const uint32_t mask = camera->GetCullingMask() & ~kHitTestIgnoredLayerBit;
    GUIElement* best = nullptr;
    // Starts below every finite depth, so an element with negative z can win too.
    float bestDepth = -std::numeric_limits<float>::infinity();
    // The walk is by a copy: a script's element may change the registry while it answers.
    const std::vector<int> ids(registry->GetMembers().begin(), registry->GetMembers().end());
    for (int id : ids)
    {
        GUIElement* element = PPtr<GUIElement>::Resolve(id);
        if (element == nullptr || !ElementInMask(*element, mask) || !element->HitTest(point, cameraRect))
            continue;
        const float depth = ElementDepth(*element);
        // The strict comparison keeps the first element found when depths are equal, which is the
        // one with the lower ID.
        if (depth > bestDepth)
        {
            bestDepth = depth;
            best = element;
        }
    }
    return best;
}

// Script entry point for the hit test. It throws when self has no usable layer, ignores the z of
// the position and returns null when nothing is hit.
ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* position)
{
    GUILayer& layer = ScriptingObjectToObjectOrThrow<GUILayer>(self);
    GUIElement* element = layer.HitTest(Vector2f(position->x, position->y));
    return element != nullptr ? GetOrCreateScriptingWrapper(element) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Texts

void GUIText::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GUIText::RegisterClass, nullptr, nullptr, nullptr);
}

void GUIText::RegisterClass()
{
    RegisterClassAfterBase<GUIText, GUIElement>(&ProduceObjectOfClass<GUIText>, false);
}

void GUIText::ResetToDefaults()
{
    GUIElement::ResetToDefaults();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

IMPLEMENT_OBJECT_TRANSFER(GUIText)

template<class TransferFunction>
void GUIText::TransferFields(TransferFunction& transfer)
{
    GUIElement::TransferFields(transfer);
    // The version is set before the fields, as it describes the layout that follows.
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kGUITextMetaFlag);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", kGUITextMetaFlag);
    transfer.Transfer(m_Alignment, "m_Alignment", kGUITextMetaFlag);
    SerializedVector<Vector2f> offset{m_PixelOffset};
    transfer.Transfer(offset, "m_PixelOffset", kVectorValueNodeFlag);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}

// Prefers the text's own font and material, then the font's material, then the built-in default
// font for whatever is still absent. Either result can be null, so callers check what they need.
std::pair<Font*, Material*> GUIText::GetFontAndMaterial()
{
    Font* font = m_Font;
    Material* material = m_Material;
    if (font != nullptr && material == nullptr)
        material = font->GetMaterial();
    if (font != nullptr && material != nullptr)
        return {font, material};
    if (!gGUITextDefaultFont.fetched)
    {
        gGUITextDefaultFont.fetched = true;
        const BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
        Object* found = builtins != nullptr ? builtins->GetResource(Font::kClassID, "Arial.ttf") : nullptr;
        // The class ID is compared before the cast, so a resource of another type counts as not
        // found.
        Font* fetched = found != nullptr && found->GetClassID() == Font::kClassID ? static_cast<Font*>(found) : nullptr;
        gGUITextDefaultFont.font = PPtr<Font>(fetched);
        if (fetched == nullptr)
        {
            LogDiagnostic("Couldn't load default font!", 0, __FILE__, __LINE__, kLogModeLog, 0, 0);
            return {nullptr, nullptr};
        }
        if (static_cast<Material*>(fetched->GetMaterial()) == nullptr)
        {
            LogDiagnostic("Couldn't load default font material!", 0, __FILE__, __LINE__, kLogModeLog, 0, 0);
            return {nullptr, nullptr};
        }
    }
    // Later calls resolve the cached reference again, which yields null if the font has since
    // gone.
    Font* fallback = gGUITextDefaultFont.font;
    if (font == nullptr)
        font = fallback;
    if (material == nullptr && fallback != nullptr)
        material = fallback->GetMaterial();
    return {font, material};
}

// Values shared by GetScreenRect and RenderGUIElement, filled by PrepareLayout for one call and
// not kept.
struct GUIText::Layout
{
    TextMeshGenerator* generator = nullptr;
    Font* font = nullptr;
    Material* material = nullptr;
    float width = 0.0f, height = 0.0f;
    Vector2f offset{0.0f, 0.0f};
    Vector3f position{0.0f, 0.0f, 0.0f};
    // Factors from text units to fractions of the screen. They are set only for texts that are not
    // pixel-correct and stay 0 otherwise.
    float kx = 0.0f, ky = 0.0f;
};

// Fails for an empty text, or when the font, the generator or the transform is missing. A missing
// material is no failure, since the rectangle can be computed without one; the drawing tests for
// it separately.
bool GUIText::PrepareLayout(Layout& layout)
{
    if (m_Text.empty())
        return false;
    std::tie(layout.font, layout.material) = GetFontAndMaterial();
    if (layout.font == nullptr)
        return false;
    layout.generator = TextMeshGenerator::Get(UTF16String(m_Text.c_str()), layout.font, m_Anchor, m_Alignment,
                                              m_RichText, m_PixelCorrect, m_Color.GetUInt32(), m_FontSize, 0.0f,
                                              m_TabSize, m_LineSpacing, m_FontStyle);
    if (layout.generator == nullptr)
        return false;
    layout.width = layout.generator->GetRect().width;
    layout.height = layout.generator->GetRect().height;
    layout.offset = layout.generator->GetTextOffset(Rectf(0.0f, 0.0f, -layout.width, 2.0f * layout.height));
    Transform* transform = TransformOfElement(*this);
    if (transform == nullptr)
        return false;
    layout.position = transform->GetPosition();
    if (!m_PixelCorrect)
    {
        const float k = layout.font->GetPixelScale() * 0.05f;
        const Vector3f scale = transform->GetWorldScaleLossy();
        layout.kx = scale.x * k;
        // The sign flips the text's y axis, as the -1 in the pixel-correct matrix does when
        // drawing.
        layout.ky = -(scale.y * k);
    }
    return true;
}

// Works from the window's size and ignores the camera rectangle passed in. A text that cannot be
// laid out yields an empty rectangle, which HitTest never hits.
Rectf GUIText::GetScreenRect(const Rectf&)
{
    Layout layout;
    if (!PrepareLayout(layout))
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf window = GetRenderManager().GetWindowRect();
    const float ww = window.width, wh = window.height;
    const float w = layout.width, h = layout.height, ox = layout.offset.x, oy = layout.offset.y;
    const Vector3f& p = layout.position;
    Rectf r;
    if (m_PixelCorrect)
    {
        // Adding 0.5 before the floor rounds to the nearest pixel: 801 * 0.5 = 400.5 becomes 401.
        // The text offset is added afterwards and is not rounded here.
        const float x = ox + std::floor(ww * p.x + m_PixelOffset.x + 0.5f);
        const float y = oy + std::floor(wh * p.y + m_PixelOffset.y + 0.5f);
        r = Rectf(x, y, w, -h);
    }
    else
        r = Rectf(ww * (p.x + ox * layout.kx), wh * (p.y - oy * layout.ky), ww * w * layout.kx, wh * h * layout.ky);
    // The flipped y axis gives a negative height, which HitTest could never match. The same area
    // is expressed upwards instead: y 100 with height -20 becomes y 80 with height 20.
    if (r.height < 0.0f)
    {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

void GUIText::RenderGUIElement(const Rectf& c)
{
    Layout layout;
    if (!PrepareLayout(layout) || layout.material == nullptr)
        return;
    Mesh* mesh = layout.generator->GetMesh();
    // Text without visible glyphs can leave a mesh with no indices; returning here spares the
    // matrix and pass setup.
    if (mesh == nullptr || mesh->GetIndexBuffer().empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // Puts the device's matrices back when the function ends, so the next element or camera does
    // not inherit the ones set below.
    DeviceMatrixScope savedMatrices(device);
    float ox = layout.offset.x;
    const float oy = layout.offset.y;
    // Centred text moves right by half its width and right-aligned text by all of it. In
    // pixel-correct mode the half is rounded, so a width of 101 shifts by 51 and glyphs stay on
    // whole pixels.
    if (m_Alignment == 1)
        ox += m_PixelCorrect ? std::floor(layout.width * 0.5f + 0.5f) : layout.width * 0.5f;
    else if (m_Alignment == 2)
        ox += layout.width;
    const Vector3f& p = layout.position;
    Matrix4x4f modelView;
    modelView.SetIdentity();
    if (m_PixelCorrect)
    {
        // One unit equals one pixel of the camera rectangle here, so the mesh is drawn unscaled
        // and only its translation needs rounding.
        LoadPixelMatrix(Rectf(0.0f, 0.0f, c.width, c.height), device, true, true);
        const float tx = std::floor(p.x * c.width + m_PixelOffset.x + 0.5f);
        const float ty = std::floor(p.y * c.height + m_PixelOffset.y + 0.5f);
        modelView.Get(1, 1) = -1.0f;
        modelView.Get(0, 3) = tx + ox;
        modelView.Get(1, 3) = ty + oy;
    }
    else
    {
        Matrix4x4f projection;
        // The view spans 0 to 1 on both axes, so the transform's position acts as a fraction of
        // the screen and kx and ky supply the size.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        modelView.Get(0, 0) = layout.kx;
        modelView.Get(1, 1) = layout.ky;
        modelView.Get(0, 3) = p.x + ox * layout.kx;
        modelView.Get(1, 3) = p.y - oy * layout.ky;
    }
    // Model and view are combined in this one matrix, since the mesh has no separate world
    // transform.
    device.SetViewMatrix(modelView);
    Material* material = layout.material;
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        const ChannelAssignments* channels = material->SetPass(pass, subShader);
        // Drawn once for each pass that could be set up; a pass that returns no channels is
        // skipped and the rest still run.
        if (channels != nullptr)
            layout.generator->DrawMesh(*channels);
    }
}
