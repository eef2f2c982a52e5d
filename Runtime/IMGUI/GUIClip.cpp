/*
 * Keeps a stack of nested clip areas for one GUI event and translates mouse and drawing into the
 * top area's local space. BeginEvent stores the absolute mouse and pushes the root clip; Push, Pop
 * and SetMatrix change the top clip or the matrix and end in Apply, which derives the event's
 * mouse anew and, on repaint, loads the device's projection and clip matrix. EndEvent puts the
 * absolute mouse back, so these two calls have to enclose the others. The clip texture and
 * material are made on demand and then shared.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int kGUIClipHideFlags = 13;
constexpr uint32_t kAlpha8Format = 1;
// CalculateGUIClipMatrix has this side built into its constants, 1/16 and 14/16, so another side
// needs other constants there.
constexpr int kClipTextureSide = 16;

Rectf gGUIClipRect;
PPtr<Texture2D> gGUIClipTexture;
PPtr<Material> gGUIClipMaterial;

// The position and the scroll offset cancel out, so the root's local space equals unclipped GUI
// space: ToLocal takes x = 50 to 50 + 10000 - 10000 = 50. Changing one without the other would
// shift both mouse and drawing.
GUIClip RootClip()
{
    GUIClip root;
    root.position = Vector2f(-10000.0f, -10000.0f);
    root.size = Vector2f(40000.0f, 40000.0f);
    root.rect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    return root;
}

float RoundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}

Vector2f TransformPoint2(const Matrix4x4f& matrix, const Vector2f& point)
{
    const Vector3f p = matrix.MultiplyPoint3(Vector3f(point.x, point.y, 0.0f));
    return Vector2f(p.x, p.y);
}

void FillClipTexel(int x, int y, int width, int height, uint8_t* pixel)
{
    *pixel = x == 0 || y == 0 || x == width - 1 || y == height - 1 ? 0 : 255;
}
}  // namespace

GUIClipState::GUIClipState()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

GUIClipState& GetGUIClipState()
{
    static GUIClipState state;
    return state;
}

Vector2f GUIClipState::ToLocal(const Vector2f& point) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const float* m = m_InverseMatrix.GetPtr();
    // Column-major: element (row, column) at column * 4 + row.
    const float x = m[0] * point.x + m[4] * point.y + m[12];
    const float y = m[1] * point.x + m[5] * point.y + m[13];
    const float w = m[3] * point.x + m[7] * point.y + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    const GUIClip& top = m_Stack.back();
    return Vector2f(x / w - top.position.x - top.scrollOffset.x, y / w - top.position.y - top.scrollOffset.y);
}

void GUIClipState::BeginEvent(InputEvent& event)
{
    m_AbsoluteMouse = Vector2f(event.mousePositionX, event.mousePositionY);
    m_AbsolutePreviousMouse = Vector2f(m_AbsoluteMouse.x - event.deltaX, m_AbsoluteMouse.y - event.deltaY);
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Stack.clear();
    m_Stack.push_back(RootClip());
    Apply(event);
}

void GUIClipState::EndEvent(InputEvent& event)
{
    // Used and ignored events skip the balance check, so with them an empty stack can get as far
    // as the guarded pop below.
    if (m_Stack.size() != 1 && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (m_Stack.empty())
        {
            ReportError("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)",
                        __LINE__);
            return;
        }
        ReportError("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)",
                    __LINE__);
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    event.mousePositionX = m_AbsoluteMouse.x;
    event.mousePositionY = m_AbsoluteMouse.y;
    event.deltaX = m_AbsoluteMouse.x - m_AbsolutePreviousMouse.x;
    event.deltaY = m_AbsoluteMouse.y - m_AbsolutePreviousMouse.y;
}

// Leaves no root behind: until the next BeginEvent, Push and Pop report an error and ToLocal
// answers (0, 0).
void GUIClipState::ResetToRoot()
{
    m_Stack.clear();
}

// Places r in the parent's scrolled space, cuts it to the parent's visible area and keeps the part
// cut off at the left or top as scroll. With no scroll and a parent at x = 100, 200 wide, r.x =
// -10 and width 50 span 90 to 140; position.x becomes 100, size.x 40 and scrollOffset.x -10, so
// absolute x = 100 is local x = 10.
void GUIClipState::Push(InputEvent& event, const Rectf& r, const Vector2f& scroll, const Vector2f& renderOffset,
                        bool resetOffset)
{
    if (m_Stack.empty())
    {
        ReportError("GUIClip pushing empty stack not allowed.", __LINE__);
        return;
    }
    const GUIClip parent = m_Stack.back();
    const float left = r.x + parent.position.x + parent.scrollOffset.x;
    const float top = r.y + parent.position.y + parent.scrollOffset.y;
    const float right = left + r.width, bottom = top + r.height;
    GUIClip clip;
    clip.rect = r;
    clip.position.x = std::max(left, parent.position.x);
    clip.position.y = std::max(top, parent.position.y);
    // The outer max keeps a rectangle beyond the parent at size 0: spanning 350 to 400 in a parent
    // ending at 300, it gives max(300, 350) - 350 = 0.
    clip.size.x = std::max(std::min(right, parent.position.x + parent.size.x), clip.position.x) - clip.position.x;
    clip.size.y = std::max(std::min(bottom, parent.position.y + parent.size.y), clip.position.y) - clip.position.y;
    clip.scrollOffset.x = (left < parent.position.x ? left - parent.position.x : 0.0f) + scroll.x;
    clip.scrollOffset.y = (top < parent.position.y ? top - parent.position.y : 0.0f) + scroll.y;
    clip.totalScrollOffset = Vector2f(clip.scrollOffset.x + parent.totalScrollOffset.x,
                                      clip.scrollOffset.y + parent.totalScrollOffset.y);
    // A reset ties the render offset to this clip's own origin, so its position drops out of the
    // difference taken in Apply; otherwise the parent's offset is carried on and added to.
    if (resetOffset)
        clip.renderOffset = Vector2f(clip.scrollOffset.x + clip.position.x + renderOffset.x,
                                     clip.scrollOffset.y + clip.position.y + renderOffset.y);
    else
        clip.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    m_Stack.push_back(clip);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    if (m_Stack.size() < 2)
    {
        ReportError("Invalid GUIClip stack popping", __LINE__);
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // Inverted into a local first, so a failing matrix leaves the two members as the matching pair
    // they were.
    Matrix4x4f inverse;
    if (!Matrix4x4f::Invert(matrix, inverse))
    {
        ReportError("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                    "by 0 on Z-axis?",
                    __LINE__);
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Stack.empty())
        Apply(event);
}

void GUIClipState::Apply(InputEvent& event)
{
    if (m_Stack.empty())
        return;
    const GUIClip& top = m_Stack.back();
    // Starts from the stored absolute mouse, not from the event's position, which an earlier Apply
    // has already made local; repeated calls therefore do not pile up offsets.
    const Vector2f local = ToLocal(m_AbsoluteMouse);
    event.mousePositionX = local.x;
    event.mousePositionY = local.y;
    const Vector2f q = TransformPoint2(m_InverseMatrix, m_AbsoluteMouse);
    // The ranges are half-open: a point on the right or bottom edge is outside, so touching clips
    // never both claim it.
    m_MouseInClip = q.x >= top.position.x && q.x < top.position.x + top.size.x && q.y >= top.position.y &&
                    q.y < top.position.y + top.size.y;
    // Type 6 keeps the delta it has. For the others it is the difference of two local points, so
    // the clip offsets cancel and the matrix counts: under a scale of 2 a move of 10 becomes 5.
    if (event.type != 6)
    {
        const Vector2f previous = ToLocal(m_AbsolutePreviousMouse);
        event.deltaX = local.x - previous.x;
        event.deltaY = local.y - previous.y;
    }
    m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.size.x, top.size.y);
    if (this == &GetGUIClipState())
        GetGUIState().SetMouseInClip(m_MouseInClip);
    if (event.type != InputEvent::kRepaint || !IsGfxDevicePresent())
        return;

    GfxDevice& device = GetGfxDevice();
    const float px = RoundHalfUp(top.position.x - top.renderOffset.x);
    const float py = RoundHalfUp(top.position.y - top.renderOffset.y);
    const float pw = std::max(RoundHalfUp(top.size.x), 0.0f), ph = std::max(RoundHalfUp(top.size.y), 0.0f);
    float targetWidth = 0.0f, targetHeight = 0.0f;
    if (RenderTexture* active = RenderTexture::GetActiveRenderTexture())
    {
        targetWidth = float(active->GetDataWidth());
        targetHeight = float(active->GetDataHeight());
    }
    else if (ScreenManager* screen = GetScreenManager())
    {
        targetWidth = float(screen->GetWidth());
        targetHeight = float(screen->GetHeight());
    }
    // This scale and the width of the ortho window below cancel out. A clip 200 wide at x = 100 on
    // a target 800 wide has scale 0.25; with an identity matrix and no offsets, local x = 0 moves
    // to 25, and 25 / 200 of the viewport is pixel 100. A target size of 0 gives scale 0 instead
    // of a division by zero.
    const Vector3f scale(targetWidth > 0.0f ? pw / targetWidth : 0.0f, targetHeight > 0.0f ? ph / targetHeight : 0.0f,
                         1.0f);
    const Vector2f corner = TransformPoint2(m_Matrix, Vector2f(px, py));
    Matrix4x4f placement;
    placement.SetScale(scale);
    placement.Get(0, 3) = corner.x * scale.x;
    placement.Get(1, 3) = corner.y * scale.y;
    SetDeviceViewportFromRect(Rectf(0.0f, 0.0f, targetWidth, targetHeight));
    // Starting the ortho window at the visible area's top left makes that point land on the clip's
    // corner.
    const Vector2f scrolled = TransformPoint2(m_Matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const Vector2f o(scrolled.x * scale.x, scrolled.y * scale.y);
    Matrix4x4f ortho;
    ortho.SetOrtho(o.x, o.x + pw, o.y + ph, o.y, -1.0f, 100.0f);
    Matrix4x4f placed, projection;
    // A point passes through the GUI matrix first, then the placement, then the ortho window; the
    // view matrix can stay identity.
    MultiplyMatrices4x4(placement, m_Matrix, placed);
    MultiplyMatrices4x4(ortho, placed, projection);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    SetGUIClipRect(m_VisibleRect);
}

// Maps the rectangle's edges onto the inner edges of the clip texture's zero border. For x = 100
// and width 200, sx is 0.004375 and the offset -0.375, so 100 gives 0.0625 and 300 gives 0.9375.
Matrix4x4f CalculateGUIClipMatrix(const Rectf& rect)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : infinity;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : infinity;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = sx;
    matrix.Get(1, 1) = sy;
    matrix.Get(0, 3) = 0.0625f - rect.x * sx;
    matrix.Get(1, 3) = 0.0625f - rect.y * sy;
    return matrix;
}

void SetGUIClipRect(const Rectf& rect)
{
    gGUIClipRect = rect;
    if (!IsGfxDevicePresent())
        return;
    int index = -1;
    if (GetBuiltinMatrixParamIndexByName("_GUIClipTextureMatrix", index))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, CalculateGUIClipMatrix(rect));
}

const Rectf& GetGUIClipRect()
{
    return gGUIClipRect;
}

Texture2D* CreateBuiltinTexture(int width, int height, uint32_t format, BuiltinTextureFill fill)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kGUIClipHideFlags);
    if (!texture->InitTexture(width, height, format, 0, 1) || texture->GetImageData() == nullptr)
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    const size_t rowBytes = CalculateImageRowBytes(width, format);
    // Derived from the row size, so the format needs whole bytes per pixel, and fill may write no
    // more than this many.
    const size_t pixelBytes = width > 0 ? rowBytes / size_t(width) : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill(x, y, width, height, texture->GetImageData() + size_t(y) * rowBytes + size_t(x) * pixelBytes);
    texture->UpdateImageData();
    return texture;
}

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* texture = gGUIClipTexture)
        return texture;
    Texture2D* texture = CreateBuiltinTexture(kClipTextureSide, kClipTextureSide, kAlpha8Format, &FillClipTexel);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    gGUIClipTexture = PPtr<Texture2D>(texture);
    return texture;
}

// Both go together: GetGUIClipMaterial binds the texture only when it makes the material, so a
// material kept alone would stay bound to the old texture.
void ForgetGUIClipResources()
{
    gGUIClipTexture = PPtr<Texture2D>();
    gGUIClipMaterial = PPtr<Material>();
}

void InitGUIClipMaterial(Material& material)
{
    static const KeptPropertyName clipTexture("_GUIClipTexture");
    material.SetTexture(clipTexture, GetGUIClipTexture());
}

Material* GetGUIClipMaterial()
{
    if (Material* material = gGUIClipMaterial)
        return material;
    const BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
    Object* found =
        builtins != nullptr ? builtins->GetResource(Shader::kClassID, "Internal-GUITextureClip.shader") : nullptr;
    if (found == nullptr || found->GetClassID() != Shader::kClassID)
        return nullptr;
    Material* material = Material::CreateMaterial(static_cast<Shader*>(found), kGUIClipHideFlags);
    if (material == nullptr)
        return nullptr;
    InitGUIClipMaterial(*material);
    gGUIClipMaterial = PPtr<Material>(material);
    return material;
}

// For disjoint rectangles the corner still moves: x from 0 to 10 against 20 to 25 gives x = 20 and
// width max(10 - 20, 0) = 0.
void IntersectRects(Rectf& a, const Rectf& b)
{
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    a = Rectf(x, y, std::max(right - x, 0.0f), std::max(bottom - y, 0.0f));
}
