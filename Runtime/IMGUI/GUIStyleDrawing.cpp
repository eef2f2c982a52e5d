/*
 * Draws and measures styled controls with the GUI state of the current event, and builds the label
 * and button controls on top. Draw turns mouse, hot control and keyboard control into state flags,
 * and DrawWithStates picks the state, paints the background, fetches a text mesh, places image and
 * text and draws them under the clip. The Calc methods ask for text meshes in much the same way
 * but draw nothing. Text goes through one shared material, whose colour and texture are set anew
 * for each piece of text.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/TextGeneratorBindings.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr int kStyleHideFlags = 13;
// The same for every button, so the hint alone does not tell two buttons apart.
constexpr int kButtonHint = 2001146706;

// Filled by GetGUITextMaterial on first use and emptied by ForgetGUIStyleResources.
PPtr<Material> gGUITextMaterial;

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Left and top edges count, right and bottom do not: x = 10 with width 20 covers 10 up to but not
// including 30, so a point on the border of two adjoining controls belongs to one of them.
bool RectContains(const Rectf& r, float x, float y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The clip text material of "Internal-GUITextureClipText.shader", made once; null while it is missing.
Material* GetGUITextMaterial()
{
    if (Material* material = gGUITextMaterial)
        return material;
    const BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
    Object* found =
        builtins != nullptr ? builtins->GetResource(Shader::kClassID, "Internal-GUITextureClipText.shader") : nullptr;
    // Nothing is cached on this path, so the lookup is tried again at the next text.
    if (found == nullptr || found->GetClassID() != Shader::kClassID)
        return nullptr;
    Material* material = Material::CreateMaterial(static_cast<Shader*>(found), kStyleHideFlags);
    if (material == nullptr)
        return nullptr;
    InitGUIClipMaterial(*material);
    gGUITextMaterial = PPtr<Material>(material);
    return material;
}

InputEvent* CurrentEvent()
{
    return GetGUIState().GetCurrentEvent();
}

// Draws a text mesh by moving the view instead of the mesh, so one cached mesh can serve different
// positions. Without the material nothing is drawn.
void DrawStyleText(TextMeshGenerator& generator, Font& font, const Rectf& where, const ColorRGBAf& color)
{
    Material* material = GetGUITextMaterial();
    if (material == nullptr)
        return;
    static const KeptPropertyName colorName("_Color");
    static const KeptPropertyName mainTexture("_MainTex");
    material->SetColor(colorName, Vector4f(color.r, color.g, color.b, color.a));
    Texture* texture = font.GetTexture();
    // A font without a texture of its own uses the one set on its material.
    if (texture == nullptr)
        if (Material* fontMaterial = font.GetMaterial())
            texture = fontMaterial->GetTexture(mainTexture);
    material->SetTexture(mainTexture, texture);
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Vector2f offset = generator.GetTextOffset(where);
    Matrix4x4f view;
    view.SetIdentity();
    // Column 3 holds the translation, so the mesh shifts by the offset computed for this
    // rectangle.
    view.Get(0, 3) = offset.x;
    view.Get(1, 3) = offset.y;
    device.SetViewMatrix(view);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int passCount = material->GetPassCount();
    // Colour and texture have to be set before this loop, as SetPass applies the material. A pass
    // that returns no channels is skipped.
    for (int pass = 0; pass < passCount; ++pass)
        if (const ChannelAssignments* channels = material->SetPass(pass, subShader))
            generator.DrawMesh(*channels);
    // Both matrices go back to their saved values so that later drawing is not shifted by this
    // text's offset.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
}  // namespace

void ForgetGUIStyleResources()
{
    gGUITextMaterial = PPtr<Material>();
    ForgetGUIClipResources();
    ForgetGUIStyleFonts();
}

// Takes the control's whole rectangle and removes the padding itself, so callers must not do so
// first. The rectangle affects only the wrap width; position is left to the drawing code.
TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& r, const GUIContent& content, ColorRGBA32 color) const
{
    if (m_ImagePosition == kImageOnly)
        return nullptr;
    Font* font = GetFont();
    if (font == nullptr)
        return nullptr;
    Texture* image = content.image != 0 ? PPtr<Texture>::Resolve(content.image) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()))
                                                : Vector2f(0.0f, 0.0f);
    // The image goes in at its full size, as GetWrapWidth does the scaling.
    const float wrapWidth = GetWrapWidth(m_Padding.Remove(r), imageSize, image != nullptr);
    const UTF16String text(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()));
    // Colour, font size and wrap width are all part of the request, so measuring and drawing can
    // share a mesh only when these agree.
    return TextMeshGenerator::Get(text, font, m_Alignment, 3, m_RichText, true, color.GetUInt32(), m_FontSize, wrapWidth,
                                  16.0f, 1.0f, m_FontStyle);
}

void GUIStyle::DrawWithStates(const Rectf& r, const GUIContent& content, bool hover, bool active, bool on,
                              bool focused) const
{
    GUIState& state = GetGUIState();
    const GUIClipState& clips = GetGUIClipState();
    // A fixed size replaces the size of r, and 0 means not fixed.
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : r.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : r.height;
    const float x0 = GUIRound(r.x), y0 = GUIRound(r.y);
    // The far edges are rounded and the width is their difference, so neighbours meet without gap
    // or overlap: x = 10.4 with width 20.3 spans 10 to 31, and a control starting at 30.7 also
    // starts at 31.
    const Rectf rounded(x0, y0, GUIRound(r.x + width) - x0, GUIRound(r.y + height) - y0);
    const Rectf visible = clips.GetVisibleRect();
    if (rounded.y + rounded.height < visible.y || rounded.y > visible.y + visible.height)
        return;
    const GUIStyleState& chosen = ChooseState(hover, active, on, focused, state.IsEnabled());
    // Set before anything is drawn; the narrower clip further down applies to image and text only,
    // never to the background.
    SetGUIClipRect(visible);
    if (Texture2D* background = chosen.m_Background)
    {
        ColorRGBAf color = Multiply(state.GetColor(), state.GetBackgroundColor());
        if (!state.IsEnabled())
            color.a *= 0.5f;
        // Overflow enlarges only the painted background; content is still placed from the rounded
        // rectangle.
        DrawGUITextureFullRect(m_Overflow.Add(rounded), background, m_Border.left, m_Border.right, m_Border.top,
                               m_Border.bottom, color.ToColorRGBA32(), GetGUIClipMaterial());
    }

    ColorRGBAf tint = Multiply(state.GetColor(), state.GetContentColor());
    // Text takes the state's colour times the tint, the image the tint alone. This has to be known
    // before GetGenerator, because the colour is part of the mesh request.
    ColorRGBAf textColor = Multiply(chosen.m_TextColor, tint);
    if (!state.IsEnabled())
    {
        tint.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    TextMeshGenerator* generator =
        !content.text.empty() ? GetGenerator(rounded, content, textColor.ToColorRGBA32()) : nullptr;
    const Vector2f textSize =
        generator != nullptr ? Vector2f(generator->GetRect().width, generator->GetRect().height) : Vector2f(0.0f, 0.0f);
    Texture* image = content.image != 0 && m_ImagePosition != kTextOnly ? PPtr<Texture>::Resolve(content.image) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()))
                                                : Vector2f(0.0f, 0.0f);
    const Rectf c = m_Padding.Remove(rounded);
    const GUIContentPlacement placement = PlaceContent(c, imageSize, textSize);
    bool narrowed = false;
    // The clip is narrowed only when the content is larger than c in some direction; content that
    // fits keeps the wider clip.
    if (m_TextClipping != 0 && (placement.total.x > c.width || placement.total.y > c.height))
    {
        // The clip moves along with the content offset, then is cut to the visible area so that it
        // can never reveal more than the enclosing clip does.
        Rectf clip(c.x + m_ContentOffset.x + m_ClipOffset.x, c.y + m_ContentOffset.y + m_ClipOffset.y, c.width, c.height);
        IntersectRects(clip, visible);
        if (clip.width <= 0.0f || clip.height <= 0.0f)
            return;
        SetGUIClipRect(clip);
        narrowed = true;
    }
    // Text is drawn before the image, so the image covers it where they overlap.
    if (generator != nullptr && placement.text.width != 0.0f)
        if (Font* font = GetFont())
            DrawStyleText(*generator, *font, placement.text, textColor);
    if (image != nullptr && placement.image.width != 0.0f)
        DrawGUITexture(placement.image, image, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, tint.ToColorRGBA32(),
                       GetGUIClipMaterial());
    // Puts back the clip that was set before the background.
    if (narrowed)
        SetGUIClipRect(visible);
}

void GUIStyle::Draw(const Rectf& r, const GUIContent& content, int controlID, bool on) const
{
    GUIState& state = GetGUIState();
    const InputEvent* event = CurrentEvent();
    // The hit test uses r as passed, not the rounded or fixed-size rectangle that is drawn.
    // Without an event nothing counts as inside.
    const bool inside = event != nullptr && RectContains(r, event->mousePositionX, event->mousePositionY);
    const int hot = state.GetHotControl();
    const bool mouseInClip = GetGUIClipState().IsMouseInClip();
    bool hover = false;
    if (inside && mouseInClip)
    {
        state.SetMouseUsed(true);
        // While another control is hot this one does not light up, though the mouse is still
        // marked as used.
        hover = hot == controlID || hot == 0;
    }
    // Dragging off a held control ends its active look without giving up the hot control, so it
    // returns when the mouse does.
    const bool active = hot == controlID && inside && state.IsEnabled();
    const bool focused = controlID == state.GetKeyboardControl() && state.IsEnabled() && state.IsKeyboardFocusAllowed();
    DrawWithStates(r, content, hover && state.IsHoverAllowed(), active, on, focused);
    if (!content.tooltip.empty())
    {
        // A hot control keeps its tooltip even after the mouse has left it.
        if (active || (inside && mouseInClip) || hot == controlID)
            state.SetMouseTooltip(content.tooltip);
        if (focused)
            state.SetKeyboardTooltip(content.tooltip);
    }
}

namespace
{
// Follows the text colour rule of DrawWithStates for the normal state, disabled halving included,
// so that measuring can ask for the same mesh that drawing uses later.
ColorRGBA32 MeasuringColor(const GUIStyle& style)
{
    const GUIState& state = GetGUIState();
    ColorRGBAf color = Multiply(Multiply(state.GetColor(), state.GetContentColor()), style.m_Normal.m_TextColor);
    if (!state.IsEnabled())
        color.a *= 0.5f;
    return color.ToColorRGBA32();
}

Vector2f ImageSizeOf(const GUIContent& content)
{
    Texture* image = content.image != 0 ? PPtr<Texture>::Resolve(content.image) : nullptr;
    return image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0.0f, 0.0f);
}
}  // namespace

Vector2f GUIStyle::CalcSize(const GUIContent& content) const
{
    // With both sizes fixed no text has to be measured.
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0.0f, 0.0f), image(0.0f, 0.0f);
    const bool hasText = !content.text.empty() && m_ImagePosition != kImageOnly;
    if (hasText)
        if (TextMeshGenerator* generator = GetGenerator(Rectf(0.0f, 0.0f, 0.0f, 0.0f), content, MeasuringColor(*this)))
            text = Vector2f(generator->GetRect().width, generator->GetRect().height);
    const bool hasImage = content.image != 0 && m_ImagePosition != kTextOnly;
    if (hasImage)
        image = ImageSizeOf(content);
    Vector2f size;
    switch (m_ImagePosition)
    {
    case kImageLeft:
        size = Vector2f(text.x + image.x, std::max(text.y, image.y));
        break;
    case kImageAbove:
        size = Vector2f(std::max(text.x, image.x), text.y + image.y);
        break;
    case kImageOnly:
        size = image;
        break;
    default:
        size = text;
        break;
    }
    // Empty content still takes one line: a line height of 16 with 3 of padding above and below
    // gives 22. Image-only content stays at 0.
    if (!hasText && !hasImage && m_ImagePosition != kImageOnly)
        size.y = GetLineHeight();
    // Each axis is decided separately, and a fixed size already includes the padding, so none is
    // added to it.
    return Vector2f(m_FixedWidth != 0.0f ? m_FixedWidth : size.x + float(m_Padding.GetHorizontal()),
                    m_FixedHeight != 0.0f ? m_FixedHeight : size.y + float(m_Padding.GetVertical()));
}

float GUIStyle::CalcHeight(const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    float text = 0.0f;
    // The height of 1000 is only room for GetWrapWidth's image scale, so that normally the width
    // alone limits the image; the text's own height is read from the mesh.
    if (!content.text.empty() && m_ImagePosition != kImageOnly)
        if (TextMeshGenerator* generator = GetGenerator(Rectf(0.0f, 0.0f, width, 1000.0f), content, MeasuringColor(*this)))
            text = generator->GetRect().height;
    const float image = m_ImagePosition != kTextOnly ? ImageSizeOf(content).y : 0.0f;
    float height = text;
    switch (m_ImagePosition)
    {
    case kImageLeft:
        height = std::max(text, image);
        break;
    case kImageAbove:
        height = text + image;
        break;
    case kImageOnly:
        height = image;
        break;
    default:
        break;
    }
    return height + float(m_Padding.GetVertical());
}

// Gives layout the narrowest and the widest useful width. A fixed width sets both and is returned
// without padding added.
void GUIStyle::CalcMinMaxWidth(const GUIContent& content, float& minimum, float& maximum) const
{
    if (m_FixedWidth != 0.0f)
    {
        minimum = maximum = m_FixedWidth;
        return;
    }
    float width = 0.0f;
    if (!content.text.empty())
        if (Font* font = GetFont())
        {
            const bool ownFont = static_cast<Font*>(m_Font) != nullptr;
            const UTF16String text(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()));
            // The wrap width is 0 because the unbroken width is wanted. Size and style count only
            // with the style's own font; a fallback font is measured with 0 for both.
            if (TextMeshGenerator* generator =
                    TextMeshGenerator::Get(text, font, m_Alignment, 3, m_RichText, true, 0xFFFFFFFFu,
                                           ownFont ? m_FontSize : 0, 0.0f, 16.0f, 1.0f, ownFont ? m_FontStyle : 0))
                width = generator->GetRect().width;
        }
    maximum = width;
    // Wrapping text may shrink to 32 but is never widened to it: a width of 120 gives 32 to 120, a
    // width of 20 gives 20 to 20.
    minimum = m_WordWrap && width >= 32.0f ? 32.0f : width;
    if (content.image != 0)
    {
        const float image = ImageSizeOf(content).x;
        if (m_ImagePosition == kImageOnly)
            minimum = maximum = image;
        else if (m_ImagePosition == kImageAbove)
        {
            minimum = std::max(image, minimum);
            maximum = std::max(image, maximum);
        }
        else if (m_ImagePosition == kImageLeft)
        {
            // Side by side the widths add up: text of 32 to 120 with an image of 16 gives 48 to
            // 136, and padding of 4 on each side makes it 56 to 144.
            minimum += image;
            maximum += image;
        }
    }
    minimum += float(m_Padding.GetHorizontal());
    maximum += float(m_Padding.GetHorizontal());
}

Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& r, const GUIContent& content, int index) const
{
    TextMeshGenerator* generator = GetGenerator(r, content, MeasuringColor(*this));
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f cursor = generator->GetCursorPosition(m_Padding.Remove(r), index);
    // Both offsets are added here because the generator gets only the padded rectangle and knows
    // nothing of them.
    return Vector2f(cursor.x + m_ContentOffset.x + m_ClipOffset.x, cursor.y + m_ContentOffset.y + m_ClipOffset.y);
}

void GUI::DoLabel(const Rectf& r, const GUIContent& content, const GUIStyle& style)
{
    InputEvent* event = CurrentEvent();
    if (event == nullptr || event->type != InputEvent::kRepaint)
        return;
    // A label takes no control ID and so has no hover, press or focus look.
    style.DrawWithStates(r, content, false, false, false, false);
    if (!content.tooltip.empty() && RectContains(r, event->mousePositionX, event->mousePositionY) &&
        RectContains(GetGUIClipState().GetVisibleRect(), event->mousePositionX, event->mousePositionY))
        GetGUIState().SetMouseTooltip(content.tooltip);
}

bool GUI::DoButton(const Rectf& r, const GUIContent& content, const GUIStyle& style)
{
    GUIState& state = GetGUIState();
    InputEvent* event = CurrentEvent();
    // Asked for before the event is examined, so each call requests exactly one ID whatever the
    // event is.
    const int id = state.GetControlID(kButtonHint, 0, &r);
    if (event == nullptr)
        return false;
    const bool inside = RectContains(r, event->mousePositionX, event->mousePositionY);
    bool result = false;
    switch (state.GetEventTypeForControl(*event, id))
    {
    case InputEvent::kMouseDown:
        if (inside)
        {
            // Pressing only claims the hot control; the click is decided on release.
            state.SetHotControl(id);
            event->type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseUp:
        // Only the button that took the press reacts. The hot control is cleared even when the
        // mouse is released outside, but only a release inside counts as a click.
        if (state.GetHotControl() == id)
        {
            state.SetHotControl(0);
            event->type = InputEvent::kUsed;
            result = inside;
        }
        break;
    case InputEvent::kMouseDrag:
        if (state.GetHotControl() == id)
            event->type = InputEvent::kUsed;
        break;
    case 4:
        // Keyboard control is enough here: no hot control is involved and the button fires at
        // once.
        if (event->character == 32 && state.GetKeyboardControl() == id)
        {
            event->type = InputEvent::kUsed;
            result = true;
        }
        break;
    case InputEvent::kRepaint:
        style.Draw(r, content, id, false);
        break;
    default:
        break;
    }
    if (result)
        state.SetChanged(true);
    return result;
}
