/*
 * Lays out a text inside a widget rectangle and turns it into glyph, shadow, outline, caret and
 * selection geometry. Setters mark the layout stale; getters and OnFill run Reflow when needed,
 * which wraps the text and shrinks it or resizes the label as the overflow method says. The text
 * engine KiruText works on global settings, so a query first makes the layout current, then calls
 * ApplyTextSettings, then asks KiruText, and finally clears the fonts. This order matters because
 * a Reflow in between would clear those fonts. Active labels and the users of each engine font are
 * held in static tables.
 */
#include "Scripts/Kit/Text/UILabel.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Interaction/UIPopupList.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace Kiru
{
using VornaEngine::Color;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// The static tables stay null until EnsureLabelStatics runs, so code that touches them calls it
// first.
BufferList<UILabel*>* UILabel::s_ActiveLabels = nullptr;
// Counts the labels tracking each engine font; SetTrackedFont keeps the counts and a font leaves
// the table at zero.
dorvan::Dictionary<VornaEngine::Font*, int32_t>* UILabel::s_FontUsers = nullptr;
// Scratch buffers shared by all labels for position queries. Each query empties them before it
// returns, so the next one starts with no leftovers.
BufferList<Vector3>* UILabel::s_TempVerts = nullptr;
BufferList<int32_t>* UILabel::s_TempIndices = nullptr;

namespace
{
// Stands for no limit in a layout direction.
constexpr int32_t kUnbounded = 1000000;
// A word ends at any of these.
constexpr std::u16string_view kWordEnds = u" \n,.";

int32_t LabelRound(float value)
{
    return KiruMathUtil::RoundEvenToInt(value);
}

bool LabelAlive(VornaEngine::Object* object)
{
    return VornaEngine::Object::IsAlive(object);
}

// Keeps null and the empty text apart even where their views compare equal.
bool SameText(dorvan::String* a, dorvan::String* b)
{
    return dorvan::View(a) == dorvan::View(b) && (a == nullptr) == (b == nullptr);
}

float LabelLerp(float from, float to, float t)
{
    return VornaEngine::Mathf::Lerp(from, to, t);
}
}  // namespace

// Creates whichever tables are missing and leaves existing ones alone, so it can be called any
// number of times. A font can need the label list before the first label is constructed.
void UILabel::EnsureLabelStatics()
{
    if (s_ActiveLabels == nullptr)
        s_ActiveLabels = BufferList<UILabel*>::New();
    if (s_FontUsers == nullptr)
        s_FontUsers = dorvan::Dictionary<Font*, int32_t>::New();
    if (s_TempVerts == nullptr)
        s_TempVerts = BufferList<Vector3>::New();
    if (s_TempIndices == nullptr)
        s_TempIndices = BufferList<int32_t>::New();
}

void UILabel::Ctor()
{
    UIElement::Ctor();
    EnsureLabelStatics();
    m_CrispMode = CrispMode::DesktopOnly;
    m_Text = dorvan::NewString(u"");
    m_FontSize = 16;
    m_FontStyle = FontStyle::Normal;
    m_Alignment = Alignment::Automatic;
    m_EncodingEnabled = true;
    m_Effect = Effect::None;
    m_EffectColor = Color(0, 0, 0, 1);
    m_SymbolMode = SymbolMode::Normal;
    m_EffectOffset = Vector2(1, 1);
    m_OverflowMethod = Overflow::ShrinkContent;
    m_GradientTop = Color(1, 1, 1, 1);
    m_GradientBottom = Color(0.7f, 0.7f, 0.7f, 1);
    m_StoredMultiLine = true;
    m_PixelDensity = 1.0f;
    // A new label starts stale, so the first getter that needs a layout produces one.
    m_NeedsReflow = true;
    m_Scale = 1.0f;
}

// ---- settings ------------------------------------------------------------------------------------------

void UILabel::NeedsReflow()
{
    m_Changed = true;
    m_NeedsReflow = true;
}

// Without a living font there is nothing to lay out, and the stale flag stays set for the time
// when one is assigned.
void UILabel::ReflowIfFont()
{
    if (get_anyFont() != nullptr)
        Reflow(false, true);
}

// Adds the stale flag to the base notification, so the next read of the text or its size lays it
// out again.
void UILabel::MarkAsChanged()
{
    m_NeedsReflow = true;
    UIElement::MarkAsChanged();
}

// Null is stored as an empty text, so m_Text is not null after a change made here.
void UILabel::set_text(dorvan::String* value)
{
    if (SameText(m_Text, value))
        return;
    if (value == nullptr || value->Length() == 0)
    {
        // Going from empty to null changes nothing visible, so no layout is made for it.
        if (m_Text != nullptr && m_Text->Length() != 0)
        {
            m_Text = dorvan::NewString(u"");
            MarkAsChanged();
            ReflowIfFont();
        }
    }
    else
    {
        m_Text = value;
        MarkAsChanged();
        ReflowIfFont();
    }
    // Comes after the layout, because the layout can change the label's size.
    if (autoResizeCollider)
        ResizeCollider();
}

void UILabel::set_fontSize(int32_t value)
{
    // Sizes are held between 0 and 256: 300 becomes 256 and -5 becomes 0.
    value = std::clamp(value, 0, 256);
    if (m_FontSize == value)
        return;
    m_FontSize = value;
    NeedsReflow();
    ReflowIfFont();
}

void UILabel::set_fontStyle(FontStyle value)
{
    if (m_FontStyle == value)
        return;
    m_FontStyle = value;
    NeedsReflow();
    ReflowIfFont();
}

void UILabel::set_alignment(Alignment value)
{
    if (m_Alignment == value)
        return;
    m_Alignment = value;
    NeedsReflow();
    ReflowIfFont();
}

// Changes only the flags, unlike the font and alignment setters, which lay the text out at once.
void UILabel::set_encodingEnabled(bool value)
{
    if (m_EncodingEnabled == value)
        return;
    m_EncodingEnabled = value;
    NeedsReflow();
}

void UILabel::set_symbolMode(SymbolMode value)
{
    if (m_SymbolMode == value)
        return;
    m_SymbolMode = value;
    NeedsReflow();
}

void UILabel::set_overflowMethod(Overflow value)
{
    if (m_OverflowMethod == value)
        return;
    m_OverflowMethod = value;
    NeedsReflow();
}

void UILabel::set_effect(Effect value)
{
    if (m_Effect == value)
        return;
    m_Effect = value;
    NeedsReflow();
}

void UILabel::set_effectOffset(Vector2 value)
{
    if (m_EffectOffset == value)
        return;
    m_EffectOffset = value;
    NeedsReflow();
}

void UILabel::set_effectColor(Color value)
{
    if (!(m_EffectColor != value))
        return;
    m_EffectColor = value;
    // The colour shows only through an effect, so without one the value is stored and nothing is
    // marked.
    if (m_Effect != Effect::None)
        NeedsReflow();
}

void UILabel::set_maxLines(int32_t value)
{
    // Negative counts become 0, the value set_isMultiLine also uses for a label of many lines.
    value = std::max(value, 0);
    if (m_MaxLines == value)
        return;
    m_MaxLines = value;
    NeedsReflow();
    // Under ShrinkContent the label is measured again at once, and it may grow to hold the lines
    // now allowed.
    if (m_OverflowMethod == Overflow::ShrinkContent)
        MakePixelPerfect();
}

void UILabel::set_isMultiLine(bool value)
{
    if (get_isMultiLine() == value)
        return;
    // Multi-line is not a field of its own: true is written as a line limit of 0, false as a limit
    // of 1.
    m_MaxLines = value ? 0 : 1;
    NeedsReflow();
}

void UILabel::set_gradientEnabled(bool value)
{
    if (m_GradientEnabled == value)
        return;
    m_GradientEnabled = value;
    MarkAsChanged();
}

void UILabel::set_gradientTop(Color value)
{
    if (!(m_GradientTop != value))
        return;
    m_GradientTop = value;
    // The end colours matter only while the gradient is on; the same test guards the bottom
    // colour.
    if (m_GradientEnabled)
        MarkAsChanged();
}

void UILabel::set_gradientBottom(Color value)
{
    if (!(m_GradientBottom != value))
        return;
    m_GradientBottom = value;
    if (m_GradientEnabled)
        MarkAsChanged();
}

void UILabel::set_spacingX(int32_t value)
{
    if (m_SpacingX == value)
        return;
    m_SpacingX = value;
    MarkAsChanged();
}

void UILabel::set_spacingY(int32_t value)
{
    if (m_SpacingY == value)
        return;
    m_SpacingY = value;
    MarkAsChanged();
}

// The label's own material wins over that of the kit font, and that one over the engine font's.
VornaEngine::Material* UILabel::GetMaterial()
{
    if (LabelAlive(m_Material))
        return m_Material;
    if (LabelAlive(m_BitmapFont))
        return m_BitmapFont->get_material();
    if (LabelAlive(m_DynamicFont))
        return m_DynamicFont->get_material();
    return nullptr;
}

void UILabel::SetMaterial(Material* value)
{
    if (m_Material == value)
        return;
    // The label leaves its panel while the old material is still set; the mark afterwards
    // announces the new one.
    RemoveFromPanel();
    m_Material = value;
    MarkAsChanged();
}

// A label holds either a kit font or an engine font, so setting one clears the other.
// UIFont::MarkAsChanged relies on the early return being skipped when the font goes to null and
// back.
void UILabel::set_bitmapFont(UIFont* value)
{
    if (m_BitmapFont == value)
        return;
    RemoveFromPanel();
    m_DynamicFont = nullptr;
    m_BitmapFont = value;
    MarkAsChanged();
}

// Also answers for a kit font that wraps an engine font, so such a label is treated as dynamic
// throughout this class.
VornaEngine::Font* UILabel::get_dynamicFont()
{
    if (LabelAlive(m_DynamicFont))
        return m_DynamicFont;
    if (LabelAlive(m_BitmapFont))
        return m_BitmapFont->get_dynamicFont();
    return nullptr;
}

void UILabel::set_dynamicFont(Font* value)
{
    if (m_DynamicFont == value)
        return;
    // The old font is released before the field changes, and the new one is tracked once both font
    // fields agree with it.
    SetTrackedFont(nullptr);
    RemoveFromPanel();
    m_DynamicFont = value;
    m_BitmapFont = nullptr;
    NeedsReflow();
    SetTrackedFont(value);
    ReflowIfFont();
    // The base version is called on purpose: the label's own MarkAsChanged would set the stale
    // flag again and throw away the layout just made.
    if (m_TrackedFont != nullptr)
        UIElement::MarkAsChanged();
}

VornaEngine::Object* UILabel::get_anyFont()
{
    if (LabelAlive(m_BitmapFont))
        return m_BitmapFont;
    if (LabelAlive(m_DynamicFont))
        return m_DynamicFont;
    return nullptr;
}

// Sorts by runtime class: a kit font goes to one setter, an object whose class is exactly the
// engine Font to the other.
void UILabel::set_anyFont(VornaEngine::Object* value)
{
    if (UIFont* kitFont = dorvan::As<UIFont>(value))
        set_bitmapFont(kitFont);
    else if (value != nullptr && value->GetClass() == dorvan::ClassOf<Font>())
        set_dynamicFont(static_cast<Font*>(value));
    else
        set_dynamicFont(nullptr);
}

bool UILabel::GetHasDynamicFont()
{
    return get_dynamicFont() != nullptr;
}

bool UILabel::GetHasFont()
{
    return LabelAlive(m_BitmapFont) || LabelAlive(m_DynamicFont);
}

// With a dynamic font the label's own size counts. With a bitmap font it is the size of the font's
// glyphs, and the label's size enters later as a scale. Without any font the answer is 16.
int32_t UILabel::GetBaseFontSize()
{
    if (GetHasDynamicFont())
        return m_FontSize;
    if (LabelAlive(m_BitmapFont))
        return m_BitmapFont->get_defaultSize();
    return 16;
}

// Only a dynamic font in Always mode is kept crisp; DesktopOnly, the constructor's choice, counts
// as no here.
bool UILabel::GetKeepCrisp()
{
    return GetHasDynamicFont() && m_CrispMode == CrispMode::Always;
}

// Returns the text with its line breaks in place. The rectangle can change without the stale flag
// being set, so the size of the previous call is compared as well.
dorvan::String* UILabel::get_wrappedText()
{
    if (m_Width != m_LastWidth || m_Height != m_LastHeight)
    {
        m_LastWidth = m_Width;
        m_LastHeight = m_Height;
        m_NeedsReflow = true;
    }
    if (m_NeedsReflow)
        Reflow(false, true);
    return m_WrappedText;
}

Vector2 UILabel::get_measuredSize()
{
    if (m_NeedsReflow)
        Reflow(false, true);
    return m_MeasuredSize;
}

// Reflow can change the width and height under the resizing overflow methods, so it has to run
// before the base class computes from them. The corner, centre and side queries below do the same.
Vector4 UILabel::GetDrawingDimensions()
{
    if (m_NeedsReflow)
        Reflow(false, true);
    return UIElement::GetDrawingDimensions();
}

dorvan::Array<Vector3>* UILabel::GetLocalCorners()
{
    if (m_NeedsReflow)
        Reflow(false, true);
    return UIElement::GetLocalCorners();
}

dorvan::Array<Vector3>* UILabel::GetWorldCorners()
{
    if (m_NeedsReflow)
        Reflow(false, true);
    return UIElement::GetWorldCorners();
}

Vector3 UILabel::GetLocalCenter()
{
    if (m_NeedsReflow)
        Reflow(false, true);
    return UIElement::GetLocalCenter();
}

dorvan::Array<Vector3>* UILabel::GetSides(Transform* relativeTo)
{
    if (m_NeedsReflow)
        Reflow(false, true);
    return UIElement::GetSides(relativeTo);
}

// ---- layout --------------------------------------------------------------------------------------------

void UILabel::ClearTextFonts()
{
    KiruText::bitmapFont = nullptr;
    KiruText::dynamicFont = nullptr;
}

// Wraps the text for the current rectangle and finds the scale or size at which it fits. With
// legacy set, the font size comes from the transform's scale. With full unset, the global settings
// are taken as already applied and are left in place for the caller, which is how
// ApplyTextSettings calls it.
void UILabel::Reflow(bool legacy, bool full)
{
    if (!GetHasFont())
        return;
    m_Changed = true;
    // Cleared before the work begins, so getters reached during the layout do not start another
    // one.
    m_NeedsReflow = false;
    const float regionX = m_DrawRegion.z - m_DrawRegion.x;
    const float regionY = m_DrawRegion.w - m_DrawRegion.y;

    int32_t rectW = m_Width, rectH = m_Height;
    if (legacy)
    {
        rectW = m_StoredMaxWidth != 0 ? m_StoredMaxWidth : kUnbounded;
        rectH = m_StoredMaxHeight != 0 ? m_StoredMaxHeight : kUnbounded;
    }
    KiruText::rectWidth = rectW;
    KiruText::rectHeight = rectH;
    // The draw region is a fraction of the rectangle: a width of 200 with a region from 0.25 to
    // 0.75 leaves 100 for the text.
    KiruText::regionWidth = regionX == 1.0f ? rectW : LabelRound(static_cast<float>(rectW) * regionX);
    KiruText::regionHeight = regionY == 1.0f ? rectH : LabelRound(static_cast<float>(rectH) * regionY);

    // In legacy mode the horizontal scale is the font size, so a scale of 24 means size 24. The
    // absolute value covers mirrored labels.
    m_AppliedFontSize = legacy ? std::abs(LabelRound(GetCachedTransform()->GetLocalScale().x)) : std::abs(GetBaseFontSize());
    m_Scale = 1.0f;
    // No room for text gives an empty result. This return comes before any fonts are put into
    // KiruText, so there are none to clear.
    if (KiruText::regionWidth < 1 || KiruText::regionHeight < 0)
    {
        m_WrappedText = dorvan::NewString(u"");
        return;
    }
    // Set before ApplyTextSettings, which compares it with the root's factor and would start a
    // nested Reflow if the two differed.
    if (GetKeepCrisp())
    {
        if (UIRootScaler* root = GetRoot())
            m_PixelDensity = root->GetPixelSizeFactor();
    }
    else
    {
        m_PixelDensity = 1.0f;
    }
    if (full)
        ApplyTextSettings();

    // The limits are lifted only after ApplyTextSettings, which writes the label's real size into
    // the same fields. ResizeToFit frees both directions, ResizeHeightOnly just the height.
    if (m_OverflowMethod == Overflow::ResizeToFit)
    {
        KiruText::rectWidth = kUnbounded;
        KiruText::regionWidth = kUnbounded;
    }
    if (m_OverflowMethod == Overflow::ResizeToFit || m_OverflowMethod == Overflow::ResizeHeightOnly)
    {
        KiruText::rectHeight = kUnbounded;
        KiruText::regionHeight = kUnbounded;
    }

    if (m_AppliedFontSize > 0)
    {
        const bool keepCrisp = GetKeepCrisp();
        const int32_t start = m_AppliedFontSize;
        // Tries sizes in steps of 2, starting from the full one. From 16 the attempts are 16, 14,
        // 12 and so on; only ShrinkContent goes past the first.
        for (int32_t n = start;; n -= 2)
        {
            if (keepCrisp)
            {
                // Crisp labels shrink by asking for smaller glyphs, so the scale stays at 1.
                m_AppliedFontSize = n;
                KiruText::fontSize = n;
            }
            else
            {
                // Other labels keep the glyph size and shrink by scale: at n = 14 from a start of
                // 16 the scale is 0.875.
                m_Scale = static_cast<float>(n) / static_cast<float>(start);
                if (GetHasDynamicFont())
                    KiruText::fontScale = m_Scale;
                else
                    KiruText::fontScale =
                        m_Scale * (static_cast<float>(m_FontSize) / static_cast<float>(m_BitmapFont->get_defaultSize()));
            }
            KiruText::Update(false);
            dorvan::String* wrapped = nullptr;
            const bool fits = KiruText::WrapText(m_Text, wrapped, true);
            // Stored on every attempt, so when even the smallest size fails the label still shows
            // the text of the last one.
            m_WrappedText = wrapped;
            if (!fits && m_OverflowMethod == Overflow::ShrinkContent)
            {
                // Ends the search at 2 for an even start and at 1 for an odd one, so the size does
                // not reach zero. The measured size is then left as it was.
                if (n < 3)
                    break;
                continue;
            }
            if (m_OverflowMethod == Overflow::ResizeToFit)
            {
                m_MeasuredSize = KiruText::CalculatePrintedSize(m_WrappedText);
                // The text size is raised to the widget's minimum and divided by the region's
                // share to get the whole label. A text 101 wide in half the width needs 202; over
                // the full width 101 is raised to 102, because odd sizes go up to the next even
                // one.
                int32_t w = std::max(GetMinWidth(), LabelRound(m_MeasuredSize.x));
                if (regionX != 1.0f)
                    w = LabelRound(static_cast<float>(w) / regionX);
                int32_t h = std::max(GetMinHeight(), LabelRound(m_MeasuredSize.y));
                if (regionY != 1.0f)
                    h = LabelRound(static_cast<float>(h) / regionY);
                m_Width = (w & 1) ? w + 1 : w;
                m_Height = (h & 1) ? h + 1 : h;
            }
            else if (m_OverflowMethod == Overflow::ResizeHeightOnly)
            {
                // Only the height follows the text; the width stays as set and decides where the
                // lines break.
                m_MeasuredSize = KiruText::CalculatePrintedSize(m_WrappedText);
                int32_t h = std::max(GetMinHeight(), LabelRound(m_MeasuredSize.y));
                if (regionY != 1.0f)
                    h = LabelRound(static_cast<float>(h) / regionY);
                m_Height = (h & 1) ? h + 1 : h;
            }
            else
            {
                m_MeasuredSize = KiruText::CalculatePrintedSize(m_WrappedText);
            }
            // The size that was held in the scale moves into width and height, so the scale can
            // return to 1.
            if (legacy)
            {
                SetWidth(LabelRound(m_MeasuredSize.x));
                SetHeight(LabelRound(m_MeasuredSize.y));
                GetCachedTransform()->SetLocalScale(Vector3(1, 1, 1));
            }
            break;
        }
    }
    else
    {
        // A font size of 0 shows nothing, and the scale is reset so that no earlier shrink
        // remains.
        GetCachedTransform()->SetLocalScale(Vector3(1, 1, 1));
        m_WrappedText = dorvan::NewString(u"");
        m_Scale = 1.0f;
    }
    // A nested call leaves the fonts in place, because ApplyTextSettings goes on using them.
    if (full)
        ClearTextFonts();
}

// Copies the label's settings into the global KiruText state. It leaves the fonts set, so each
// caller clears them with ClearTextFonts once it is done.
void UILabel::ApplyTextSettings()
{
    const float regionX = m_DrawRegion.z - m_DrawRegion.x;
    const float regionY = m_DrawRegion.w - m_DrawRegion.y;
    // Kept as a helper because it is needed twice: a nested Reflow may lift the limits or change
    // the label's size.
    auto applyRect = [&]() {
        KiruText::rectWidth = m_Width;
        KiruText::rectHeight = m_Height;
        KiruText::regionWidth = LabelRound(static_cast<float>(m_Width) * regionX);
        KiruText::regionHeight = LabelRound(static_cast<float>(m_Height) * regionY);
    };
    KiruText::fontSize = m_AppliedFontSize;
    KiruText::fontStyle = m_FontStyle;
    applyRect();
    // A font with a packed shader is drawn without the gradient.
    KiruText::gradient = m_GradientEnabled && (!LabelAlive(m_BitmapFont) || !m_BitmapFont->get_packedFontShader());
    KiruText::gradientTop = m_GradientTop;
    KiruText::gradientBottom = m_GradientBottom;
    KiruText::encoding = m_EncodingEnabled;
    KiruText::premultiply = m_Premultiplied;
    KiruText::symbolStyle = static_cast<int32_t>(m_SymbolMode);
    KiruText::maxLines = m_MaxLines;
    KiruText::spacingX = static_cast<float>(m_SpacingX);
    KiruText::spacingY = static_cast<float>(m_SpacingY);
    // Without any font (a query on a label that has none) the scale stays as chosen.
    KiruText::fontScale = GetHasDynamicFont() || !LabelAlive(m_BitmapFont)
                              ? m_Scale
                              : m_Scale * (static_cast<float>(m_FontSize) / static_cast<float>(m_BitmapFont->get_defaultSize()));
    if (LabelAlive(m_BitmapFont))
    {
        // KiruText receives the last font of the replacement chain, and either a bitmap or a
        // dynamic font, not both.
        UIFont* last = m_BitmapFont->Resolve();
        KiruText::bitmapFont = last;
        if (last->get_isDynamic())
        {
            KiruText::dynamicFont = last->get_dynamicFont();
            KiruText::bitmapFont = nullptr;
        }
        else
        {
            KiruText::dynamicFont = nullptr;
        }
    }
    else
    {
        KiruText::dynamicFont = get_dynamicFont();
        KiruText::bitmapFont = nullptr;
    }
    if (GetKeepCrisp())
    {
        if (UIRootScaler* root = GetRoot())
            KiruText::pixelDensity = root->GetPixelSizeFactor();
    }
    else
    {
        KiruText::pixelDensity = 1.0f;
    }
    // The root's factor has changed since the last layout, so sizes measured with the old one no
    // longer hold. The nested Reflow does not call this method again, which ends the recursion
    // after one level.
    if (m_PixelDensity != KiruText::pixelDensity)
    {
        Reflow(false, false);
        applyRect();
    }
    if (m_Alignment == Alignment::Automatic)
    {
        // Automatic alignment follows the pivot's side: left pivots align left, right pivots align
        // right, and the middle column is centred.
        switch (m_Pivot)
        {
        case Pivot::TopLeft:
        case Pivot::Left:
        case Pivot::BottomLeft: KiruText::alignment = Alignment::Left; break;
        case Pivot::TopRight:
        case Pivot::Right:
        case Pivot::BottomRight: KiruText::alignment = Alignment::Right; break;
        default: KiruText::alignment = Alignment::Center; break;
        }
    }
    else
    {
        KiruText::alignment = m_Alignment;
    }
    // Comes last, when all the settings it works from are in place.
    KiruText::Update();
}

// Moves this label's count from its old engine font to the new one, and null just releases. The
// first label of a font installs the rebuild callback and the last one removes it: with two labels
// the count goes 1, 2, then 1 with the callback kept, then 0 with it removed.
void UILabel::SetTrackedFont(Font* font)
{
    EnsureLabelStatics();
    if (font == m_TrackedFont)
        return;
    if (m_TrackedFont != nullptr)
    {
        int32_t count = 0;
        if (s_FontUsers->TryGetValue(m_TrackedFont, count))
        {
            count = std::max(0, count - 1);
            if (count == 0)
            {
                m_TrackedFont->set_textureRebuildCallback(nullptr);
                s_FontUsers->Remove(m_TrackedFont);
            }
            else
            {
                s_FontUsers->Set(m_TrackedFont, count);
            }
        }
        else
        {
            // A font without an entry has no counted users, so its callback is taken away as well.
            m_TrackedFont->set_textureRebuildCallback(nullptr);
        }
    }
    m_TrackedFont = font;
    if (font != nullptr)
    {
        int32_t count = 0;
        // The callback is bound only when the font has no entry yet; count is still 0 then, so the
        // line below stores 1.
        if (!s_FontUsers->TryGetValue(font, count))
            font->set_textureRebuildCallback(Font::TextureRebuildCallback::Bind<&UILabel::OnFontAtlasRebuilt>());
        s_FontUsers->Set(font, count + 1);
    }
}

// Runs when an engine font rebuilds its glyph texture, which moves glyphs and makes old texture
// coordinates useless. It is not told which font it was, so all active labels with a dynamic font
// are handled.
void UILabel::OnFontAtlasRebuilt()
{
    EnsureLabelStatics();
    // Requests may rebuild the texture again; every label is asked first, then every label redraws.
    for (int32_t i = 0; i < s_ActiveLabels->count; ++i)
    {
        UILabel* label = s_ActiveLabels->Get(i);
        if (!LabelAlive(label))
            continue;
        Font* font = label->get_dynamicFont();
        // Asks for the size chosen by the last layout, which for a crisp label can be smaller than
        // the set font size.
        if (font != nullptr)
            font->RequestCharactersInTexture(label->m_Text, label->m_AppliedFontSize, label->m_FontStyle);
    }
    for (int32_t i = 0; i < s_ActiveLabels->count; ++i)
    {
        UILabel* label = s_ActiveLabels->Get(i);
        if (LabelAlive(label) && label->get_dynamicFont() != nullptr)
        {
            // Leaving and entering the panel again makes the label supply its geometry with the
            // new coordinates.
            label->RemoveFromPanel();
            label->CreatePanel();
        }
    }
}

// Puts the label on whole coordinates at scale 1 and enlarges it where the text needs more room.
// Unlike FitToContent it does not make the label smaller than it was.
void UILabel::MakePixelPerfect()
{
    if (get_anyFont() == nullptr)
    {
        UIElement::MakePixelPerfect();
        return;
    }
    Transform* t = GetCachedTransform();
    Vector3 pos = t->GetLocalPosition();
    pos = Vector3(static_cast<float>(LabelRound(pos.x)), static_cast<float>(LabelRound(pos.y)),
                  static_cast<float>(LabelRound(pos.z)));
    t->SetLocalPosition(pos);
    t->SetLocalScale(Vector3(1, 1, 1));
    if (m_OverflowMethod == Overflow::ResizeToFit)
    {
        FitToContent();
        return;
    }
    const int32_t w = m_Width, h = m_Height;
    const Overflow method = m_OverflowMethod;
    // The text is measured in a nearly endless rectangle. Under ResizeHeightOnly the real width is
    // kept, because it decides the line breaks and so the height.
    if (method != Overflow::ResizeHeightOnly)
        m_Width = 100000;
    m_Height = 100000;
    // ShrinkContent is borrowed for the measurement, since with it Reflow does not write the
    // label's size; the real method is put back right after.
    m_OverflowMethod = Overflow::ShrinkContent;
    Reflow(false, true);
    m_OverflowMethod = method;
    // The larger of old size and text size wins, with 2 as the least: a width of 80 stays 80 for a
    // text of 50 and becomes 120 for a text of 120.
    m_Width = std::max(w, std::max(LabelRound(m_MeasuredSize.x), 2));
    m_Height = std::max(h, std::max(LabelRound(m_MeasuredSize.y), 2));
    MarkAsChanged();
}

// Takes the size of the unbroken text, growing or shrinking the label, and raises odd sizes to the
// next even number. Lines break only where the text itself has breaks, up to the huge width.
void UILabel::FitToContent()
{
    if (get_anyFont() == nullptr)
        return;
    m_Width = 100000;
    m_Height = 100000;
    Reflow(false, true);
    const int32_t w = LabelRound(m_MeasuredSize.x);
    const int32_t h = LabelRound(m_MeasuredSize.y);
    m_Width = (w & 1) ? w + 1 : w;
    m_Height = (h & 1) ? h + 1 : h;
    MarkAsChanged();
}

// Carries a label over from the older form, where the scale held the font size and separate fields
// held the limits. The legacy layout has to run first, because it reads the scale before resetting
// it.
void UILabel::UpgradeFromScale()
{
    Reflow(true, true);
    if (m_StoredShrink)
    {
        set_overflowMethod(Overflow::ShrinkContent);
        // Cleared before the test of m_MaxLines below, so a label with the shrink flag and a
        // stored width ends as ShrinkContent, not ResizeHeightOnly.
        m_MaxLines = 0;
    }
    if (m_StoredMaxWidth != 0)
    {
        SetWidth(m_StoredMaxWidth);
        set_overflowMethod(m_MaxLines > 0 ? Overflow::ResizeHeightOnly : Overflow::ShrinkContent);
    }
    else
    {
        // Without a stored width the label follows its text, even if the shrink flag chose another
        // method just above.
        set_overflowMethod(Overflow::ResizeToFit);
    }
    if (m_StoredMaxHeight != 0)
        SetHeight(m_StoredMaxHeight);
    if (LabelAlive(m_BitmapFont))
    {
        const int32_t size = m_BitmapFont->get_defaultSize();
        if (m_Height < size)
            SetHeight(size);
        // With the label's size equal to the font's default size the ratio used in Reflow is 1, so
        // glyphs keep their own size, within the setter's limit of 256.
        set_fontSize(size);
    }
    m_StoredMaxWidth = 0;
    m_StoredMaxHeight = 0;
    m_StoredShrink = false;
    KiruTools::UpdateWidgetCollider(GetGameObject(), true);
}

// A label that sets its own width reports that direction as anchored, as if something else already
// decided it.
bool UILabel::GetIsAnchoredHorizontally()
{
    return UIRectBase::GetIsAnchoredHorizontally() || m_OverflowMethod == Overflow::ResizeToFit;
}

bool UILabel::GetIsAnchoredVertically()
{
    // The height is also decided by the label itself under ResizeHeightOnly.
    return UIRectBase::GetIsAnchoredVertically() || m_OverflowMethod == Overflow::ResizeToFit ||
           m_OverflowMethod == Overflow::ResizeHeightOnly;
}

// Anchors and self-resizing cannot both decide the size. When anchors hold the edges concerned,
// the method changes to ShrinkContent and stays so after this call.
void UILabel::OnAnchor()
{
    if (m_OverflowMethod == Overflow::ResizeToFit)
    {
        if (GetIsFullyAnchored())
            m_OverflowMethod = Overflow::ShrinkContent;
    }
    else if (m_OverflowMethod == Overflow::ResizeHeightOnly)
    {
        if (LabelAlive(topAnchor->target) && LabelAlive(bottomAnchor->target))
            m_OverflowMethod = Overflow::ShrinkContent;
    }
    UIElement::OnAnchor();
}

// Enters the label in the shared list, which font changes and texture rebuilds walk, and starts
// tracking its engine font. OnDisable undoes both.
void UILabel::OnInit()
{
    UIElement::OnInit();
    EnsureLabelStatics();
    s_ActiveLabels->Add(this);
    SetTrackedFont(get_dynamicFont());
}

void UILabel::OnStart()
{
    UIElement::OnStart();
    if (m_StoredLineWidth > 0.0f)
    {
        // The older line width is moved into the stored maximum width, which UpgradeFromScale
        // reads. Zeroing the source keeps a later start from applying it again.
        m_StoredMaxWidth = LabelRound(m_StoredLineWidth);
        m_StoredLineWidth = 0.0f;
    }
    if (!m_StoredMultiLine)
    {
        // The older single-line flag becomes a limit of one line; setting it back to true makes
        // this happen just once.
        m_MaxLines = 1;
        m_StoredMultiLine = true;
    }
    Material* material = GetMaterial();
    // Found from the shader's name and handed to KiruText by ApplyTextSettings, so it has to be
    // known before the layout below.
    m_Premultiplied = false;
    if (LabelAlive(material))
    {
        VornaEngine::Shader* shader = material->GetShader();
        m_Premultiplied = LabelAlive(shader) &&
                          dorvan::View(shader->GetName()).find(UIFont::kPremultipliedMarker) != std::u16string_view::npos;
    }
    ReflowIfFont();
}

void UILabel::OnDisable()
{
    // Gives up this label's share of the font, which removes the callback when no other label uses
    // it.
    SetTrackedFont(nullptr);
    EnsureLabelStatics();
    s_ActiveLabels->Remove(this);
    UIElement::OnDisable();
}

// ---- geometry ------------------------------------------------------------------------------------------

bool UILabel::BitmapFontPremultiplied()
{
    return LabelAlive(m_BitmapFont) && m_BitmapFont->get_premultipliedAlphaShader();
}

// Appends the label's geometry to the buffers, which may already hold vertices of others; only
// those added here are moved.
void UILabel::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    if (!GetHasFont())
        return;
    int32_t offset = verts->count;
    Color color = m_Color;
    color.a = finalAlpha;
    if (BitmapFontPremultiplied())
        color = KiruTools::ApplyPremultipliedAlpha(color);
    if (VornaEngine::QualitySettings::GetActiveColorSpace() == 1)
    {
        // In colour space 1 the tint is raised to the power 2.2, so 0.5 becomes about 0.218. Alpha
        // is left as it is.
        color.r = std::pow(color.r, 2.2f);
        color.g = std::pow(color.g, 2.2f);
        color.b = std::pow(color.b, 2.2f);
    }
    // Fetched before ApplyTextSettings, because a layout started here would clear the fonts that
    // Print needs.
    dorvan::String* text = get_wrappedText();
    const int32_t start = verts->count;
    ApplyTextSettings();
    KiruText::tint = color;
    KiruText::Print(text, verts, uvs, cols);
    ClearTextFonts();
    AlignToRect(verts, start);
    // For packed fonts the method ends here, with no effect copies and no onPostFill call.
    if (LabelAlive(m_BitmapFont) && m_BitmapFont->get_packedFontShader())
        return;
    if (m_Effect != Effect::None)
    {
        int32_t end = verts->count;
        const float x = m_EffectOffset.x, y = m_EffectOffset.y;
        // Each call shifts the existing vertices into an effect and appends an unshifted copy
        // after them, so the plain text ends up last in the buffer. For 4 vertices a shadow gives
        // 8: 0 to 3 the shadow, 4 to 7 the text.
        AddEffectCopy(verts, uvs, cols, offset, end, x, -y);
        if (m_Effect == Effect::Outline)
        {
            // The range moves on to the copy just appended, so each of the four corners is made
            // from unshifted text. With 4 vertices the outline fills 0 to 15 and the text 16 to
            // 19.
            offset = end;
            end = verts->count;
            AddEffectCopy(verts, uvs, cols, offset, end, -x, y);
            offset = end;
            end = verts->count;
            AddEffectCopy(verts, uvs, cols, offset, end, x, y);
            offset = end;
            end = verts->count;
            AddEffectCopy(verts, uvs, cols, offset, end, -x, -y);
        }
    }
    if (onPostFill != nullptr)
        onPostFill->Invoke(this, offset, verts, uvs, cols);
}

// Moves vertices from the text engine's origin into the label's local space and returns the shift.
// Drawing, caret and position queries all use it, which is what makes a point hit the glyph seen
// there.
Vector2 UILabel::AlignToRect(BufferList<Vector3>* verts, int32_t first)
{
    const Vector2 po = GetPivotOffset();
    // A width of 100 with the pivot in the middle shifts by -50, and with the pivot at the left
    // edge by 0.
    float fx = LabelLerp(0.0f, static_cast<float>(-m_Width), po.x);
    // The two terms add up to the measured height times (1 - po.y). With height 40, text 20 and
    // po.y 0.5 they are 20 and -10, so the shift is 10.
    float fy = LabelLerp(static_cast<float>(m_Height), 0.0f, po.y) +
               LabelLerp(m_MeasuredSize.y - static_cast<float>(m_Height), 0.0f, po.y);
    fx = KiruMathUtil::RoundEven(fx);
    fy = KiruMathUtil::RoundEven(fy);
    for (int32_t i = first; i < verts->count; ++i)
    {
        Vector3& v = (*verts)[i];
        v.x += fx;
        v.y += fy;
    }
    return Vector2(fx, fy);
}

// Turns the vertices from start to end into one effect layer and appends their originals. The
// three buffers grow together, so an index means the same vertex in each.
void UILabel::AddEffectCopy(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols,
                            int32_t start, int32_t end, float x, float y)
{
    const bool premultiplied = BitmapFontPremultiplied();
    Color c = m_EffectColor;
    c.a *= finalAlpha;
    const Color32 c32 = premultiplied ? Color32(KiruTools::ApplyPremultipliedAlpha(c)) : Color32(c);
    for (int32_t i = start; i < end; ++i)
    {
        verts->Add(verts->Get(i));
        uvs->Add(uvs->Get(i));
        cols->Add(cols->Get(i));
        // The references are taken after the Add calls, because growing a buffer could move its
        // elements.
        Vector3& v = (*verts)[i];
        v.x += x;
        v.y += y;
        Color32& col = (*cols)[i];
        // Opaque vertices take the ready-made effect colour. Others fade it by their own alpha:
        // 128 with an effect alpha of 0.5 gives about 0.25.
        if (col.a == 255)
        {
            col = c32;
        }
        else
        {
            Color faded(c.r, c.g, c.b, static_cast<float>(col.a) / 255.0f * c.a);
            if (premultiplied)
                faded = KiruTools::ApplyPremultipliedAlpha(faded);
            col = Color32(faded);
        }
    }
}

// Fills the meshes for a caret and a selection. Both are cleared first, so a label without a font
// shows no old marks. The caret mesh is required; without a highlight mesh only the caret is made.
void UILabel::BuildCaretAndSelection(int32_t start, int32_t end, UIMeshGeometry* caret, UIMeshGeometry* highlight,
                                     Color caretColor, Color highlightColor)
{
    if (caret != nullptr)
        caret->Clear();
    if (highlight != nullptr)
        highlight->Clear();
    if (!GetHasFont() || caret == nullptr)
        return;
    dorvan::String* text = get_wrappedText();
    ApplyTextSettings();
    const int32_t caretFirst = caret->verts->count;
    // All these vertices sample the middle of the texture, so each shape shows a single texel
    // coloured by its vertices.
    const Vector2 center(0.5f, 0.5f);
    const float alpha = finalAlpha;
    if (highlight != nullptr && start != end)
    {
        // Remembers where the new vertices begin; nothing is aligned or coloured when the
        // selection produced none.
        const int32_t selFirst = highlight->verts->count;
        KiruText::PrintCaretAndSelection(text, start, end, caret->verts, highlight->verts);
        if (highlight->verts->count > selFirst)
        {
            AlignToRect(highlight->verts, selFirst);
            const Color32 c(Color(highlightColor.r, highlightColor.g, highlightColor.b, highlightColor.a * alpha));
            for (int32_t i = selFirst; i < highlight->verts->count; ++i)
            {
                highlight->uvs->Add(center);
                highlight->cols->Add(c);
            }
        }
    }
    else
    {
        KiruText::PrintCaretAndSelection(text, start, end, caret->verts, nullptr);
    }
    AlignToRect(caret->verts, caretFirst);
    const Color32 c(Color(caretColor.r, caretColor.g, caretColor.b, caretColor.a * alpha));
    for (int32_t i = caretFirst; i < caret->verts->count; ++i)
    {
        caret->uvs->Add(center);
        caret->cols->Add(c);
    }
    ClearTextFonts();
}

// Finds the character index at a point in the label's local space. The precise form needs the
// point inside a character's box; the other lets KiruText choose from approximate positions. A
// label without font or text, or one that yields no positions, gives 0.
int32_t UILabel::GetCharacterAtPosition(Vector2 localPos, bool precise)
{
    if (!GetHasFont())
        return 0;
    dorvan::String* text = get_wrappedText();
    if (text == nullptr || text->Length() == 0)
        return 0;
    EnsureLabelStatics();
    ApplyTextSettings();
    if (precise)
        KiruText::PrintExactCharacterPositions(text, s_TempVerts, s_TempIndices);
    else
        KiruText::PrintApproximateCharacterPositions(text, s_TempVerts, s_TempIndices);
    int32_t result = 0;
    if (s_TempVerts->count > 0)
    {
        AlignToRect(s_TempVerts, 0);
        if (precise)
        {
            // The label's form answers -1 when no character box holds the point.
            result = -1;
            // Precise positions come as two corners per character, so entry 2 uses vertices 4 and
            // 5. The smaller count is used so that neither buffer is read past its end.
            const int32_t entries = std::min(s_TempIndices->count, s_TempVerts->count / 2);
            for (int32_t k = 0; k < entries; ++k)
            {
                const Vector3 p0 = s_TempVerts->Get(2 * k), p1 = s_TempVerts->Get(2 * k + 1);
                if (p0.x <= localPos.x && localPos.x <= p1.x && p0.y <= localPos.y && localPos.y <= p1.y)
                {
                    result = s_TempIndices->Get(k);
                    break;
                }
            }
        }
        else
        {
            result = KiruText::GetApproximateCharacterIndex(s_TempVerts, s_TempIndices, localPos.x, localPos.y);
        }
    }
    s_TempVerts->Clear();
    s_TempIndices->Clear();
    ClearTextFonts();
    return result;
}

int32_t UILabel::GetCharacterAtPosition(Vector3 worldPos, bool precise)
{
    // Brings the world point into the label's space, where the plane's depth no longer matters and
    // is dropped.
    const Vector3 local = GetCachedTransform()->InverseTransformPoint(worldPos);
    return GetCharacterAtPosition(Vector2(local.x, local.y), precise);
}

// Moves a text cursor for an arrow, Home or End key by shifting its point and asking which
// character lies there. Other keys leave the index unchanged.
int32_t UILabel::GetCharacterIndexForKey(int32_t currentIndex, int32_t key)
{
    if (!GetHasFont())
        return currentIndex;
    dorvan::String* text = get_wrappedText();
    if (text == nullptr || text->Length() == 0)
        return 0;
    EnsureLabelStatics();
    // The distance between lines: a font size of 16 with a spacing of 2 gives 18.
    const float lineStep = static_cast<float>(GetBaseFontSize() + m_SpacingY);
    ApplyTextSettings();
    KiruText::PrintApproximateCharacterPositions(text, s_TempVerts, s_TempIndices);
    if (s_TempVerts->count > 0)
    {
        AlignToRect(s_TempVerts, 0);
        for (int32_t k = 0; k < s_TempIndices->count; ++k)
        {
            if (s_TempIndices->Get(k) != currentIndex)
                continue;
            Vector3 p = s_TempVerts->Get(k);
            if (key == kKeyUp)
                p.y += lineStep;
            else if (key == kKeyDown)
                p.y -= lineStep;
            else if (key == kKeyHome)
                p.x -= 1000;
            else if (key == kKeyEnd)
                p.x += 1000;
            const int32_t r = KiruText::GetApproximateCharacterIndex(s_TempVerts, s_TempIndices, p.x, p.y);
            // The buffers and fonts have to be released here too, since this return skips the
            // clean-up below.
            if (r != currentIndex)
            {
                s_TempVerts->Clear();
                s_TempIndices->Clear();
                ClearTextFonts();
                return r;
            }
            break;
        }
        s_TempVerts->Clear();
        s_TempIndices->Clear();
    }
    ClearTextFonts();
    // Reached when the shift found no other character or the index was not in the list. Up on the
    // first line then goes to the start of the text, and Down on the last line to its end.
    if (key == kKeyUp || key == kKeyHome)
        return 0;
    if (key == kKeyDown || key == kKeyEnd)
        return text->Length();
    return currentIndex;
}

// Cuts out the word around an index, or gives null outside the text. In "Hello, world" index 1 and
// the comma at 5 both give "Hello"; the space at 6 gives null, because the start, 7, lies after
// the end, 6.
dorvan::String* UILabel::GetWordAtIndex(int32_t index)
{
    const std::u16string_view text = dorvan::View(m_Text);
    if (index < 0 || index >= static_cast<int32_t>(text.size()))
        return nullptr;
    // A word begins only after a space or line break, whereas a comma or full stop can also end
    // it.
    const size_t space = text.find_last_of(u" \n", static_cast<size_t>(index));
    const int32_t first = space == std::u16string_view::npos ? 0 : static_cast<int32_t>(space) + 1;
    const size_t endAt = text.find_first_of(kWordEnds, static_cast<size_t>(index));
    const int32_t stop = endAt == std::u16string_view::npos ? static_cast<int32_t>(text.size()) : static_cast<int32_t>(endAt);
    if (stop <= first)
        return nullptr;
    return KiruText::StripSymbols(dorvan::Substring(m_Text, first, stop - first));
}

dorvan::String* UILabel::GetWordAt(Vector2 localPos)
{
    // A point outside all characters gives -1, which GetWordAtIndex answers with null.
    return GetWordAtIndex(GetCharacterAtPosition(localPos, true));
}

dorvan::String* UILabel::GetWordAt(Vector3 worldPos)
{
    return GetWordAtIndex(GetCharacterAtPosition(worldPos, true));
}

// Returns the target written in the link's opening tag when the index lies in that link, otherwise
// null.
dorvan::String* UILabel::GetLinkAtIndex(int32_t index)
{
    const std::u16string_view text = dorvan::View(m_Text);
    const std::u16string_view open = KiruText::kLinkOpen;
    if (index < 0 || index >= static_cast<int32_t>(text.size()) - 6)
        return nullptr;
    size_t tag = static_cast<size_t>(index);
    if (text.substr(tag, open.size()) != open)
    {
        // If no tag opens at the index itself, the nearest one before it is taken.
        tag = text.rfind(open, static_cast<size_t>(index));
        if (tag == std::u16string_view::npos)
            return nullptr;
    }
    const size_t targetStart = tag + open.size();
    // The target runs from the end of the opening mark to the next bracket; a tag that is not
    // closed gives no link.
    const size_t targetEnd = text.find(u']', targetStart);
    if (targetEnd == std::u16string_view::npos)
        return nullptr;
    // A closing tag that starts before the index means the link has already ended. Without a
    // closing tag the link reaches to the end of the text.
    const size_t close = text.find(KiruText::kLinkClose, targetEnd);
    if (close != std::u16string_view::npos && close < static_cast<size_t>(index))
        return nullptr;
    return dorvan::Substring(m_Text, static_cast<int32_t>(targetStart), static_cast<int32_t>(targetEnd - targetStart));
}

dorvan::String* UILabel::GetLinkAt(Vector2 localPos)
{
    return GetLinkAtIndex(GetCharacterAtPosition(localPos, true));
}

dorvan::String* UILabel::GetLinkAt(Vector3 worldPos)
{
    return GetLinkAtIndex(GetCharacterAtPosition(worldPos, true));
}

// Measures against the label's settings, but with markup and symbols switched off so that the text
// counts as the plain characters it holds.
int32_t UILabel::CalculateOffsetToFit(dorvan::String* text)
{
    // Called for its effect, not its result: it brings the layout up to date before the settings
    // are copied.
    get_wrappedText();
    ApplyTextSettings();
    KiruText::encoding = false;
    KiruText::symbolStyle = static_cast<int32_t>(SymbolMode::None);
    // Run again because encoding and symbol style were changed after ApplyTextSettings had
    // finished.
    KiruText::Update();
    const int32_t offset = KiruText::CalculateOffsetToFit(text);
    ClearTextFonts();
    return offset;
}

// Wraps any text at this label's width and font but within the given height, and tells whether it
// fitted. The label's own text and size are not replaced by it.
bool UILabel::WrapToFit(dorvan::String* text, dorvan::String*& wrapped, int32_t height)
{
    get_wrappedText();
    ApplyTextSettings();
    KiruText::rectHeight = height;
    KiruText::regionHeight = height;
    const bool fits = KiruText::WrapText(text, wrapped);
    ClearTextFonts();
    return fits;
}

// Meant as a handler for a popup list's change: it reads the list from the static s_Current and
// does nothing when that is null.
void UILabel::ShowPopupSelection()
{
    UIPopupList* list = UIPopupList::s_Current;
    if (list == nullptr)
        return;
    set_text(list->isLocalized ? UIPopupList::LocalizeItem(list->GetValue()) : list->GetValue());
}

void UILabel::ShowProgressValue()
{
    if (UIProgress::current == nullptr)
        return;
    char text[32];
    // Two decimals, so 0.5 is shown as "0.50". The size argument keeps longer output within the 32
    // bytes.
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(UIProgress::current->GetValue()));
    set_text(dorvan::NewStringUtf8(text));
}

void UILabel::ShowProgressPercent()
{
    if (UIProgress::current == nullptr)
        return;
    // The value is taken as a fraction: 0.456 becomes 45.6 and is shown as "46%".
    const int32_t percent = KiruMathUtil::RoundEvenToInt(UIProgress::current->GetValue() * 100.0f);
    set_text(dorvan::NewStringUtf8((std::to_string(percent) + "%").c_str()));
}

// Registers the label with the runtime. The quoted names differ from the C++ members, so renaming
// a member here does not change the registered name.
DORVAN_DEFINE_CLASS(UILabel, "", "UILabel", kKitAssemblyName, UIElement)
{
    using VornaEngine::SerializeField;
    c.Field("mCrispMode", &UILabel::m_CrispMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mDynamicFont", &UILabel::m_DynamicFont, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mBitmapFont", &UILabel::m_BitmapFont, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mText", &UILabel::m_Text, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mFontSize", &UILabel::m_FontSize, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mFontStyle", &UILabel::m_FontStyle, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mAlignment", &UILabel::m_Alignment, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mEncodingEnabled", &UILabel::m_EncodingEnabled, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mMaxLines", &UILabel::m_MaxLines, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mEffect", &UILabel::m_Effect, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mEffectColor", &UILabel::m_EffectColor, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mSymbolMode", &UILabel::m_SymbolMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mEffectOffset", &UILabel::m_EffectOffset, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mOverflowMethod", &UILabel::m_OverflowMethod, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mMaterial", &UILabel::m_Material, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mGradientEnabled", &UILabel::m_GradientEnabled, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mGradientTop", &UILabel::m_GradientTop, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mGradientBottom", &UILabel::m_GradientBottom, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mSpacingX", &UILabel::m_SpacingX, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mSpacingY", &UILabel::m_SpacingY, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mStoredShrink", &UILabel::m_StoredShrink, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mStoredMaxWidth", &UILabel::m_StoredMaxWidth, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mStoredMaxHeight", &UILabel::m_StoredMaxHeight, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mStoredLineWidth", &UILabel::m_StoredLineWidth, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("mStoredMultiLine", &UILabel::m_StoredMultiLine, dorvan::kFieldPrivate).Attribute<SerializeField>();
    // From here on the instance fields are working state of the layout and font tracking, marked
    // as not serialized; OnInit, OnStart and Reflow build them up again.
    c.Field("mTrackedFont", &UILabel::m_TrackedFont, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mPixelDensity", &UILabel::m_PixelDensity, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mNeedsReflow", &UILabel::m_NeedsReflow, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mWrappedText", &UILabel::m_WrappedText, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mPremultiplied", &UILabel::m_Premultiplied, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mMeasuredSize", &UILabel::m_MeasuredSize, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mScale", &UILabel::m_Scale, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mAppliedFontSize", &UILabel::m_AppliedFontSize, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mLastWidth", &UILabel::m_LastWidth, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mLastHeight", &UILabel::m_LastHeight, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("mList", &UILabel::s_ActiveLabels, dorvan::kFieldPrivate);
    c.StaticField("mFontUsage", &UILabel::s_FontUsers, dorvan::kFieldPrivate);
    c.StaticField("mTempVerts", &UILabel::s_TempVerts, dorvan::kFieldPrivate);
    c.StaticField("mTempIndices", &UILabel::s_TempIndices, dorvan::kFieldPrivate);
    c.Constructor<&UILabel::Ctor>();
    c.Method<&UILabel::get_text>("get_text");
    c.Method<&UILabel::set_text>("set_text");
    c.Method<&UILabel::get_wrappedText>("get_wrappedText");
    c.Method<&UILabel::ShowProgressValue>("ShowProgressValue");
    c.Method<&UILabel::ShowProgressPercent>("ShowProgressPercent");
    c.Method<&UILabel::MakePixelPerfect>("MakePixelPerfect");
    c.Method<&UILabel::ShowPopupSelection>("ShowPopupSelection");
    c.Method<&UILabel::SetCurrentSelection>("SetCurrentSelection");
    c.Method<&UILabel::OnFontAtlasRebuilt>("OnFontAtlasRebuilt");
}
}  // namespace Kiru

// The numbers registered here have to agree with the C++ enum. Of the three, only Always has an
// effect in GetKeepCrisp.
DORVAN_DEFINE_ENUM(Kiru::UILabel::CrispMode, "UILabel", "CrispMode", Kiru::kKitAssemblyName)
{
    c.Constant("Never", 0, dorvan::kFieldPublic);
    c.Constant("DesktopOnly", 1, dorvan::kFieldPublic);
    c.Constant("Always", 2, dorvan::kFieldPublic);
}

// In OnFill Shadow adds one shifted layer and Outline four, so an outlined text has five times the
// vertices of a plain one.
DORVAN_DEFINE_ENUM(Kiru::UILabel::Effect, "UILabel", "Effect", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Shadow", 1, dorvan::kFieldPublic);
    c.Constant("Outline", 2, dorvan::kFieldPublic);
}

// ShrinkContent searches for a smaller size, TrimContent accepts the first wrapping even if it
// does not fit, and the other two let Reflow write the label's size.
DORVAN_DEFINE_ENUM(Kiru::UILabel::Overflow, "UILabel", "Overflow", Kiru::kKitAssemblyName)
{
    c.Constant("ShrinkContent", 0, dorvan::kFieldPublic);
    c.Constant("TrimContent", 1, dorvan::kFieldPublic);
    c.Constant("ResizeToFit", 2, dorvan::kFieldPublic);
    c.Constant("ResizeHeightOnly", 3, dorvan::kFieldPublic);
}

// ApplyTextSettings passes these on as plain integers, so the numbers must also agree with what
// KiruText expects in symbolStyle.
DORVAN_DEFINE_ENUM(Kiru::UILabel::SymbolMode, "UILabel", "SymbolMode", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Normal", 1, dorvan::kFieldPublic);
    c.Constant("Colored", 2, dorvan::kFieldPublic);
}
