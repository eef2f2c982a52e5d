/*
 * Decides what a style shows and where, leaving the drawing itself to other code: which state's
 * background and text colour win, how image and text share the content rectangle, at what width
 * text wraps and which font applies. The state and placement rules work from the style's fields
 * and the sizes passed in. The font lookup also uses two process-wide references, a default that
 * can be set and a built-in font cached on first use, which last until they are replaced or
 * forgotten.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"

#include <algorithm>

namespace
{
// The share of the spare room before the content by the anchor's column (x) or row (y); anchors outside
// 0-8 place at the start.
float AnchorShareX(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? float(anchor % 3) * 0.5f : 0.0f;
}

float AnchorShareY(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? float(anchor / 3) * 0.5f : 0.0f;
}

PPtr<Font> gGUIStyleDefaultFont;
PPtr<Font> gGUIStyleBuiltinFont;

float ClampUnit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}
}  // namespace

bool GUIStyleState::HasBackground() const
{
    return static_cast<Texture2D*>(m_Background) != nullptr;
}

const GUIStyleState& GUIStyle::ChooseState(bool hover, bool active, bool on, bool focused, bool enabled) const
{
    const GUIStyleState& hoverState = on ? m_OnHover : m_Hover;
    const GUIStyleState& activeState = on ? m_OnActive : m_Active;
    const GUIStyleState& focusedState = on ? m_OnFocused : m_Focused;
    const GUIStyleState* candidate = nullptr;
    // A state without a background never becomes the candidate, so setting only its text colour
    // has no effect; m_Normal alone is returned without that test.
    if (hover && hoverState.HasBackground())
        candidate = &hoverState;
    // Focus overrides hover, and without a focus background it borrows the hover look even when
    // the mouse is elsewhere.
    if (focused)
    {
        if (focusedState.HasBackground())
            candidate = &focusedState;
        else if (hoverState.HasBackground())
            candidate = &hoverState;
    }
    // Tested last so that a press wins over focus; it needs hover too.
    if (active && hover && activeState.HasBackground())
        candidate = &activeState;
    if (!on)
    {
        const GUIStyleState* chosen = enabled ? candidate : &m_Normal;
        return chosen != nullptr && chosen->HasBackground() ? *chosen : m_Normal;
    }
    const GUIStyleState& chosen = enabled && candidate != nullptr && candidate->HasBackground() ? *candidate : m_OnNormal;
    return chosen.HasBackground() ? chosen : m_Normal;
}

float GUIStyle::GetWrapWidth(const Rectf& c, Vector2f imageSize, bool hasImage) const
{
    if (!m_WordWrap)
        return 0.0f;
    if (m_ImagePosition != kImageLeft || !hasImage || imageSize.x <= 0.0f)
        return c.width;
    // The image only ever shrinks: 40 x 40 in a 200 x 20 rectangle is scaled by min(5, 0.5) = 0.5,
    // which leaves 200 - 20 = 180 for the text.
    const float scale = ClampUnit(std::min(c.width / imageSize.x, c.height / imageSize.y));
    return c.width - GUIRound(imageSize.x * scale);
}

GUIContentPlacement GUIStyle::PlaceContent(const Rectf& c, Vector2f imageSize, Vector2f textSize) const
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    GUIContentPlacement placement;
    auto scaleImage = [&](float scale) {
        iw = GUIRound(iw * scale);
        ih = GUIRound(ih * scale);
    };
    switch (m_ImagePosition)
    {
    case kImageLeft:
        // Text keeps its size and the image takes what is left. With c 100 x 20, image 40 x 40 and
        // text 50 x 16 the scale is min(1.25, 0.5) = 0.5, so the total is 70 x 20. Text wider than
        // c clamps the scale to 0 and the image vanishes.
        if (iw > 0.0f)
            scaleImage(ClampUnit(std::min((c.width - tw) / iw, c.height / ih)));
        placement.total = Vector2f(iw + tw, std::max(th, ih));
        break;
    case kImageAbove:
        if (iw > 0.0f)
            scaleImage(ClampUnit(std::min((c.height - th) / ih, c.width / iw)));
        placement.total = Vector2f(std::max(tw, iw), ih + th);
        break;
    case kImageOnly:
        if (iw > 0.0f)
            scaleImage(std::min({c.width / iw, c.height / ih, 1.0f}));
        placement.total = Vector2f(iw, ih);
        break;
    default:
        placement.total = Vector2f(tw, th);
        break;
    }
    // In that example anchor 4 gives x = c.x + 0.5 * 30 = c.x + 15. Content larger than c makes
    // the spare room negative, so a centred anchor overflows on both sides.
    const float x = GUIRound(c.x + AnchorShareX(m_Alignment) * (c.width - placement.total.x) + m_ContentOffset.x);
    const float y = GUIRound(c.y + AnchorShareY(m_Alignment) * (c.height - placement.total.y) + m_ContentOffset.y);
    Rectf image(0.0f, 0.0f, 0.0f, 0.0f), text(0.0f, 0.0f, 0.0f, 0.0f);
    switch (m_ImagePosition)
    {
    case kImageLeft:
        image = Rectf(x, y + (placement.total.y - ih) / 2.0f, iw, ih);
        // The one-pixel gap after the image is not counted in placement.total.
        text = Rectf(iw > 0.0f ? x + iw + 1.0f : x, y + (placement.total.y - th) / 2.0f, tw, th);
        break;
    case kImageAbove:
        image = Rectf(GUIRound(x + (placement.total.x - iw) / 2.0f), y, iw, ih);
        text = Rectf(GUIRound(x + (placement.total.x - tw) / 2.0f), y + ih, tw, th);
        break;
    case kImageOnly:
        image = Rectf(GUIRound(x + (placement.total.x - iw) / 2.0f), y, iw, ih);
        break;
    default:
        text = Rectf(x, y, tw, th);
        break;
    }
    // A zero width clears the whole rectangle, so callers need to test only the width.
    placement.image = image.width != 0.0f ? image : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    placement.text = text.width != 0.0f ? text : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return placement;
}

void GUIStyle::SetDefaultFont(Font* font)
{
    gGUIStyleDefaultFont = PPtr<Font>(font);
}

Font* GUIStyle::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    if (Font* font = gGUIStyleDefaultFont)
        return font;
    if (Font* font = gGUIStyleBuiltinFont)
        return font;
    const BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
    Object* found = builtins != nullptr ? builtins->GetResource(Font::kClassID, "Arial.ttf") : nullptr;
    if (found == nullptr || found->GetClassID() != Font::kClassID)
    {
        ReportError("Couldn't load default font or font material!", __LINE__);
        return nullptr;
    }
    // Cached only on success, so a failed lookup is repeated, and reported again, at the next
    // call.
    gGUIStyleBuiltinFont = PPtr<Font>(static_cast<Font*>(found));
    return static_cast<Font*>(found);
}

float GUIStyle::GetLineHeight() const
{
    const Font* font = GetFont();
    return font != nullptr ? font->GetLineSpacing(m_FontSize) : 0.0f;
}

void ForgetGUIStyleFonts()
{
    gGUIStyleDefaultFont = PPtr<Font>();
    gGUIStyleBuiltinFont = PPtr<Font>();
}
