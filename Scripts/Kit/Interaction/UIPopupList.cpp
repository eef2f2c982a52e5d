/*
 * Builds a drop-down on demand, tracks the highlighted row and reports the choice. Show creates
 * the child objects and binds a relay on each row to OnItemHover, OnItemPress and OnItemClick;
 * these and OnKey lead to Highlight or SelectLabel, and a selection goes on to NotifyChange. A
 * live m_DropDown is what counts as open, m_Labels holds the rows that the keys can reach, and
 * Close empties both. OnEnable, Start and OnValidate bring older or conflicting font, size and
 * listener settings into the form that Show and NotifyChange read. The class definitions at the
 * end register the members with the runtime.
 */
#include "Scripts/Kit/Interaction/UIPopupList.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIKeyBinding.h"
#include "Scripts/Kit/Interaction/UIPlaySound.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Text/Localization.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tween/TweenColor.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/Tween/TweenSize.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kiru
{
namespace
{
using PopupObject = VornaEngine::Object;

// Compared directly with the number passed to OnKey, so these must stay equal to the key codes the
// event camera sends.
constexpr int32_t kPopupKeyEscape = 27;
constexpr int32_t kPopupKeyUp = 273;
constexpr int32_t kPopupKeyDown = 274;
constexpr float kPopupHighlightMove = 0.1f;

// Under the default rounding mode nearbyint sends halves to the even neighbour: 2.5 becomes 2 and
// 3.5 becomes 4.
int32_t PopupRound(float value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}

// Gives null for a destroyed or null object as well as for one without a label, so callers need a
// single check.
UILabel* PopupLabelOf(VornaEngine::GameObject* go)
{
    return PopupObject::IsAlive(go) ? go->GetComponent<UILabel>() : nullptr;
}
}  // namespace

// m_Step is 0 before the first call, 1 while following and -1 once finished or disposed. The tween
// is looked up once, on the first call, so Highlight has to begin it before starting this
// coroutine.
bool UIPopupListFollow::MoveNext()
{
    if (m_Step == 0)
    {
        m_Step = 1;
        if (!PopupObject::IsAlive(m_List->m_Highlight) || !PopupObject::IsAlive(m_List->m_HighlightedLabel))
            return false;
        m_Tween = m_List->m_Highlight->GetGameObject()->GetComponent<TweenPosition>();
    }
    if (m_Step != 1)
        return false;
    if (PopupObject::IsAlive(m_Tween) && m_Tween->GetEnabled())
    {
        // The target is recomputed at each step because the label may itself still be sliding into
        // place; a target fixed at the start would leave the highlight beside its row.
        m_Tween->to = m_List->GetHighlightPosition();
        m_Current = nullptr;
        return true;
    }
    // Clearing the flag lets the next animated Highlight start a new coroutine.
    m_List->m_Tweening = false;
    m_Step = -1;
    return false;
}

UIPopupList* UIPopupList::s_Current = nullptr;

// The lists made here are used elsewhere without null checks, so they must exist before any other
// method runs.
void UIPopupList::Ctor()
{
    UIWidgetContainer::Ctor();
    fontSize = 16;
    alignment = 1;
    items = dorvan::List<dorvan::String*>::New();
    itemData = dorvan::List<dorvan::Object*>::New();
    itemPadding = Vector2(4.0f, 4.0f);
    textColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    backgroundColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    highlightColor = Color(225.0f / 255.0f, 200.0f / 255.0f, 150.0f / 255.0f, 1.0f);
    isAnimated = true;
    onChange = dorvan::New<EventDelegate::EntryList>();
    m_Labels = dorvan::List<UILabel*>::New();
    functionName = dorvan::NewStringUtf8(kDefaultFunctionName);
}

// Null clears the selection silently. Any other value notifies, even when it equals the current
// one, and it is not checked against items; Show later drops a selection that is not in the list.
void UIPopupList::SetValue(dorvan::String* value)
{
    m_SelectedItem = value;
    if (value != nullptr)
        NotifyChange();
}

// Pairs items and itemData by index. With duplicate texts the first match decides, so the data of
// a later duplicate is not reachable here. A selection that is not in items, or an itemData
// shorter than items, gives null.
dorvan::Object* UIPopupList::GetData()
{
    const int32_t index = items->IndexOf(m_SelectedItem);
    return index >= 0 && index < itemData->Count() ? (*itemData)[index] : nullptr;
}

bool UIPopupList::GetIsValid()
{
    return PopupObject::IsAlive(bitmapFont) || PopupObject::IsAlive(trueTypeFont);
}

// A bitmap font is laid out at its own default size and then scaled, so its default size is
// returned here and GetActiveFontScale supplies the rest. With fontSize 24 and a default size of
// 16 the pair is 16 and 1.5, which multiply back to 24. A dynamic font gives fontSize and 1.
int32_t UIPopupList::GetActiveFontSize()
{
    if (PopupObject::IsAlive(trueTypeFont) || !PopupObject::IsAlive(bitmapFont))
        return fontSize;
    return bitmapFont->get_defaultSize();
}

float UIPopupList::GetActiveFontScale()
{
    if (PopupObject::IsAlive(trueTypeFont) || !PopupObject::IsAlive(bitmapFont))
        return 1.0f;
    return static_cast<float>(fontSize) / static_cast<float>(bitmapFont->get_defaultSize());
}

// The list takes keys when there is no enabled UIKeyNavigation on the same object, so the two do
// not both react to one key press.
bool UIPopupList::GetHandlesKeys()
{
    UIKeyNavigation* keys = GetComponent<UIKeyNavigation>();
    return !PopupObject::IsAlive(keys) || !keys->GetEnabled();
}

// Works by switching the UIKeyNavigation component the opposite way; without that component there
// is nothing to switch and GetHandlesKeys stays true.
void UIPopupList::SetHandlesKeys(bool value)
{
    UIKeyNavigation* keys = GetComponent<UIKeyNavigation>();
    if (PopupObject::IsAlive(keys))
        keys->SetEnabled(!value);
}

dorvan::Object* UIPopupList::GetAssignedFont()
{
    if (PopupObject::IsAlive(trueTypeFont))
        return trueTypeFont;
    if (PopupObject::IsAlive(bitmapFont))
        return bitmapFont;
    return font;
}

// Setting one kind of font clears the other and the older font field, so one source remains. A
// value of neither type, null included, changes nothing.
void UIPopupList::SetAssignedFont(dorvan::Object* value)
{
    if (VornaEngine::Font* dynamicFont = dorvan::As<VornaEngine::Font>(value))
    {
        trueTypeFont = dynamicFont;
        bitmapFont = nullptr;
        font = nullptr;
    }
    else if (UIFont* kitFont = dorvan::As<UIFont>(value))
    {
        bitmapFont = kitFont;
        trueTypeFont = nullptr;
        font = nullptr;
    }
}

// Both fields are emptied first and one is then filled again. When both fonts are set,
// m_UseDynamicFont tells which kind was in use before, and the other one, the newcomer, wins: with
// the flag false the dynamic font is taken, with it true the bitmap font.
void UIPopupList::OnValidate()
{
    VornaEngine::Font* dynamicFont = trueTypeFont;
    UIFont* kitFont = bitmapFont;
    bitmapFont = nullptr;
    trueTypeFont = nullptr;
    if (PopupObject::IsAlive(dynamicFont) && (!PopupObject::IsAlive(kitFont) || !m_UseDynamicFont))
    {
        trueTypeFont = dynamicFont;
        m_UseDynamicFont = true;
    }
    else if (PopupObject::IsAlive(kitFont))
    {
        // A UIFont that wraps a dynamic font is replaced by the wrapped font, and its style and
        // size are copied because the wrapper is no longer consulted afterwards.
        if (kitFont->get_isDynamic())
        {
            trueTypeFont = kitFont->get_dynamicFont();
            fontStyle = static_cast<int32_t>(kitFont->get_dynamicFontStyle());
            fontSize = kitFont->get_defaultSize();
            m_UseDynamicFont = true;
        }
        else
        {
            bitmapFont = kitFont;
            m_UseDynamicFont = false;
        }
    }
    else
    {
        trueTypeFont = dynamicFont;
        m_UseDynamicFont = true;
    }
}

// Empties both lists together to keep their indices paired. The selection and an open drop-down
// are left as they are.
void UIPopupList::Clear()
{
    items->Clear();
    itemData->Clear();
}

// The null entry keeps itemData as long as items, so GetData finds the right object for items
// added later with data.
void UIPopupList::AddItem(dorvan::String* text)
{
    items->Add(text);
    itemData->Add(nullptr);
}

void UIPopupList::AddItem(dorvan::String* text, dorvan::Object* data)
{
    items->Add(text);
    itemData->Add(data);
}

// Listeners read the new value from m_SelectedItem, so callers set it before calling this.
void UIPopupList::NotifyChange()
{
    // A listener that changes this same list while being notified updates the value but does not
    // start a second round, which could otherwise recurse without end.
    if (s_Current == this)
        return;
    UIPopupList* remembered = s_Current;
    s_Current = this;
    // The destructor puts the previous list back on any way out, including an exception from a
    // listener. If a listener of list A changes list B, s_Current is B during the inner call and A
    // again after it.
    struct Restore
    {
        UIPopupList* value;
        ~Restore() { UIPopupList::s_Current = value; }
    } restore{remembered};
    if (m_LegacyEvent != nullptr)
        m_LegacyEvent->Invoke(m_SelectedItem);
    // onChange takes precedence over the receiver and message name, which serve only when onChange
    // has no valid entry. The legacy callback above runs in either case.
    if (EventDelegate::IsValid(onChange))
        EventDelegate::Execute(onChange);
    else if (PopupObject::IsAlive(eventReceiver) && !dorvan::IsNullOrEmpty(functionName))
        eventReceiver->SendMessage(functionName, m_SelectedItem, VornaEngine::SendMessageOptions::DontRequireReceiver);
}

dorvan::String* UIPopupList::LocalizeItem(dorvan::String* item)
{
    return Localization::Get(item);
}

// Offsets the label's top-left corner by the sprite's border so that the border lies outside the
// text. With a label at (7, -4, -1), borders of 2 and a pixel size of 1 the result is (5, -2, 0).
// Without a live label, highlight or sprite the result is the origin.
UIPopupList::Vector3 UIPopupList::GetHighlightPosition()
{
    if (!PopupObject::IsAlive(m_HighlightedLabel) || !PopupObject::IsAlive(m_Highlight))
        return Vector3(0.0f, 0.0f, 0.0f);
    UISpriteInfo* sprite = m_Highlight->ResolveSprite();
    if (sprite == nullptr)
        return Vector3(0.0f, 0.0f, 0.0f);
    const float k = atlas->GetPixelSize();
    const Vector3 p = m_HighlightedLabel->GetTransform()->GetLocalPosition();
    return Vector3(p.x - static_cast<float>(sprite->borderLeft) * k, p.y + static_cast<float>(sprite->borderTop) * k, p.z + 1.0f);
}

void UIPopupList::Highlight(UILabel* label, bool instant)
{
    if (!PopupObject::IsAlive(m_Highlight))
        return;
    // Stored before the position is computed, since GetHighlightPosition reads it; OnKey also uses
    // it as the starting row.
    m_HighlightedLabel = label;
    if (m_Highlight->ResolveSprite() == nullptr)
        return;
    const Vector3 p = GetHighlightPosition();
    if (instant || !isAnimated)
    {
        m_Highlight->GetTransform()->SetLocalPosition(p);
        return;
    }
    // Begun before the coroutine starts, because the coroutine's first step looks for this tween
    // on the highlight object.
    TweenPosition::Begin(m_Highlight->GetGameObject(), kPopupHighlightMove, p)->easing = UITween::EaseOut;
    // One coroutine at a time is enough: a running one picks up a newly highlighted label through
    // GetHighlightPosition.
    if (!m_Tweening)
    {
        m_Tweening = true;
        auto* follow = dorvan::New<UIPopupListFollow>();
        follow->m_List = this;
        StartCoroutine(follow);
    }
}

// Needs a live label. The value comes from the relay's parameter, where Show stored the raw item,
// and not from the label text, which may be translated. If no string is found there, the selection
// becomes null and no notification is sent. The drop-down stays open, so arrow keys can move on.
void UIPopupList::SelectLabel(UILabel* label, bool instant)
{
    Highlight(label, instant);
    UIEventRelay* relay = label->GetGameObject()->GetComponent<UIEventRelay>();
    dorvan::String* chosen = relay != nullptr ? dorvan::As<dorvan::String>(relay->parameter) : nullptr;
    m_SelectedItem = chosen;
    if (chosen != nullptr)
        NotifyChange();
    if (dorvan::Array<UIPlaySound*>* sounds = GetGameObject()->GetComponents<UIPlaySound>())
        for (size_t i = 0; i < sounds->Length(); ++i)
            if ((*sounds)[i]->trigger == UIPlaySound::Click)
                KiruTools::PlaySound((*sounds)[i]->audioClip, (*sounds)[i]->volume, 1.0f);
}

void UIPopupList::OnItemHover(GameObject* go, bool isOver)
{
    if (isOver)
        Highlight(PopupLabelOf(go), false);
}

// The choice is made on press and the list is closed by the click that follows in OnItemClick, so
// listeners hear of the new value before the drop-down goes away.
void UIPopupList::OnItemPress(GameObject* go, bool isPressed)
{
    if (isPressed)
        if (UILabel* label = PopupLabelOf(go))
            SelectLabel(label, true);
}

void UIPopupList::OnItemClick(GameObject*)
{
    Close();
}

// Does nothing useful while closed: m_Labels is then empty, so the index is -1 and neither arrow
// finds a row to move to.
void UIPopupList::OnKey(int32_t key)
{
    if (!GetEnabled() || !KiruTools::GetActive(GetGameObject()) || !GetHandlesKeys())
        return;
    const int32_t i = m_Labels->IndexOf(m_HighlightedLabel);
    if (key == kPopupKeyEscape)
    {
        Close();
    }
    else if (key == kPopupKeyDown)
    {
        // With no known row the first one counts as current, so Down goes to index 1 and Up stays
        // put. There is no wrap-around: in a list of three, Down on index 2 gives 3, which fails
        // the count check.
        const int32_t next = i == -1 ? 1 : i + 1;
        if (next < m_Labels->Count())
            SelectLabel((*m_Labels)[next], false);
    }
    else if (key == kPopupKeyUp)
    {
        const int32_t c = i == -1 ? 0 : i;
        if (c >= 1)
            SelectLabel((*m_Labels)[c - 1], false);
    }
}

// A click on an already open list reaches Show as well, which then closes it, so the click acts as
// a toggle.
void UIPopupList::OnClick()
{
    if (openOn == DoubleClick || openOn == Manual)
        return;
    if (openOn == RightClick && UICamera::currentSourceId != -2)
        return;
    Show();
}

void UIPopupList::OnDoubleClick()
{
    if (openOn == DoubleClick)
        Show();
}

void UIPopupList::OnSelect(bool isSelected)
{
    if (!isSelected)
        Close();
}

// The selected item has not changed, but listeners that display a translation of it need the
// notification to refresh.
void UIPopupList::OnLocalize()
{
    if (isLocalized)
        NotifyChange();
}

// Moves settings from older fields into the current ones and empties the old fields, so a later
// enable does not convert them again.
void UIPopupList::OnEnable()
{
    if (EventDelegate::IsValid(onChange))
    {
        eventReceiver = nullptr;
        functionName = nullptr;
    }
    if (PopupObject::IsAlive(font))
    {
        // A dynamic font replaces trueTypeFont, while a bitmap one is taken only if bitmapFont is
        // still unset. The old field is dropped in both cases.
        if (font->get_isDynamic())
        {
            trueTypeFont = font->get_dynamicFont();
            fontStyle = static_cast<int32_t>(font->get_dynamicFontStyle());
            m_UseDynamicFont = true;
        }
        else if (!PopupObject::IsAlive(bitmapFont))
        {
            bitmapFont = font;
            m_UseDynamicFont = false;
        }
        font = nullptr;
    }
    // Turns a relative scale into a size: a default size of 20 at scale 0.8 gives 16. This has to
    // come before the next step, which may drop the bitmap font whose default size is needed here.
    if (textScale != 0.0f)
    {
        fontSize = PopupObject::IsAlive(bitmapFont) ? PopupRound(static_cast<float>(bitmapFont->get_defaultSize()) * textScale) : 16;
        textScale = 0.0f;
    }
    if (!PopupObject::IsAlive(trueTypeFont) && PopupObject::IsAlive(bitmapFont) && bitmapFont->get_isDynamic())
    {
        trueTypeFont = bitmapFont->get_dynamicFont();
        bitmapFont = nullptr;
    }
}

void UIPopupList::Start()
{
    // The label is subscribed before the first notification below, so it shows the initial
    // selection too.
    if (PopupObject::IsAlive(textLabel))
    {
        EventDelegate::Add(onChange, EventDelegate::Callback::Bind<&UILabel::ShowPopupSelection>(textLabel));
        textLabel = nullptr;
    }
    if (!VornaEngine::Application::GetIsPlaying())
        return;
    // Either branch reports the starting value: an unset selection takes the first item through
    // SetValue, an existing one is announced as it is.
    if (dorvan::IsNullOrEmpty(m_SelectedItem))
    {
        if (items->Count() > 0)
            SetValue((*items)[0]);
    }
    else
    {
        NotifyChange();
    }
}

void UIPopupList::OnDisable()
{
    Close();
}

// The widget's present colour is the end state, so its final colour must be set before this call;
// only alpha is animated, from 0.
void UIPopupList::AnimateColor(UIElement* widget)
{
    const Color c = widget->GetColor();
    widget->SetColor(Color(c.r, c.g, c.b, 0.0f));
    TweenColor::Begin(widget->GetGameObject(), kAnimationDuration, c)->easing = UITween::EaseOut;
}

// The present position is taken as the target, so layout must be finished first. The widget starts
// at the side of the list nearest the popup: local y 0 when opening below, bottom when opening
// above.
void UIPopupList::AnimatePosition(UIElement* widget, bool placeAbove, float bottom)
{
    const Vector3 target = widget->GetTransform()->GetLocalPosition();
    widget->GetTransform()->SetLocalPosition(Vector3(target.x, placeAbove ? bottom : 0.0f, target.z));
    TweenPosition::Begin(widget->GetGameObject(), kAnimationDuration, target)->easing = UITween::EaseOut;
}

void UIPopupList::Animate(UIElement* widget, bool placeAbove, float bottom)
{
    AnimateColor(widget);
    AnimatePosition(widget, placeAbove, bottom);
}

// Grows the background from the height of one text line plus its borders. With a 16 line, borders
// of 3 and a height of 70 the starting y scale is 22 / 70, about 0.31. The height must already be
// set and must not be zero, since it is the divisor.
void UIPopupList::AnimateScale(UIElement* widget, bool placeAbove, float)
{
    VornaEngine::Transform* t = widget->GetTransform();
    const float minSize = static_cast<float>(GetActiveFontSize()) * GetActiveFontScale() + m_BackgroundBorder * 2.0f;
    t->SetLocalScale(Vector3(1.0f, minSize / static_cast<float>(widget->GetHeight()), 1.0f));
    TweenScale::Begin(widget->GetGameObject(), kAnimationDuration, Vector3(1.0f, 1.0f, 1.0f))->easing = UITween::EaseOut;
    // The pivot is the top left, so scaling alone would hold the top edge still. Opening above
    // needs the bottom edge held: with the top at 3 and height 70, starting at 3 - 70 + 22 = -45
    // puts the bottom at -67, the same as at the end.
    if (placeAbove)
    {
        const Vector3 p = t->GetLocalPosition();
        t->SetLocalPosition(Vector3(p.x, p.y - static_cast<float>(widget->GetHeight()) + minSize, p.z));
        TweenPosition::Begin(widget->GetGameObject(), kAnimationDuration, p)->easing = UITween::EaseOut;
    }
}

// Rows are laid out downwards from the top left with falling y, then the common width is applied,
// and the animations come last because they read the finished positions, colours and sizes as
// their targets.
void UIPopupList::Show()
{
    // An already open drop-down is among the refusals, so calling Show on an open list closes it.
    if (!GetEnabled() || !KiruTools::GetActive(GetGameObject()) || PopupObject::IsAlive(m_DropDown) ||
        !PopupObject::IsAlive(atlas) || !GetIsValid() || items->Count() == 0)
    {
        Close();
        return;
    }
    m_Labels->Clear();
    if (!PopupObject::IsAlive(m_Panel))
    {
        m_Panel = UIPanel::Find(GetTransform());
        if (!PopupObject::IsAlive(m_Panel))
            return;
    }
    // The drop-down opens beside the popup, under the popup's parent: a popup at the top of its hierarchy
    // raises the runtime's null-reference error before anything changes.
    VornaEngine::Transform* own = GetTransform();
    VornaEngine::Transform* parent = dorvan::NullCheck(own->GetParent());
    // Takes the arrow keys away from UIKeyNavigation while the list is open; Close hands them
    // back.
    SetHandlesKeys(true);

    // Measured in the parent's space because the drop-down becomes a sibling of the popup; bmin
    // and bmax can then be used directly as its local position.
    const VornaEngine::Bounds bounds = KiruMathUtil::CalculateRelativeWidgetBounds(parent, own, false);
    const Vector3 bmin = bounds.min();
    const Vector3 bmax = bounds.max();

    m_DropDown = KiruTools::AddChild(parent->GetGameObject(), false);
    m_DropDown->SetName(dorvan::NewStringUtf8(kDropDownName));
    m_DropDown->SetLayer(GetGameObject()->GetLayer());
    VornaEngine::Transform* dropDown = m_DropDown->GetTransform();
    dropDown->SetParent(parent);
    dropDown->SetLocalPosition(bmin);
    dropDown->SetLocalRotation(VornaEngine::Quaternion::identity());
    dropDown->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));

    m_Background = KiruTools::AddSprite(m_DropDown, atlas, backgroundSprite);
    m_Background->SetPivot(Pivot::TopLeft);
    m_Background->SetDepth(KiruTools::CalculateNextDepth(m_Panel->GetGameObject()));
    m_Background->SetColor(backgroundColor);
    const VornaEngine::Vector4 border = m_Background->GetBorder();
    const float bl = border.x;
    const float bb = border.y;
    m_BackgroundBorder = bb;
    // Raising the background by its border puts local y 0 just inside the frame, where the rows
    // begin.
    m_Background->GetTransform()->SetLocalPosition(Vector3(0.0f, bb, 0.0f));

    m_Highlight = KiruTools::AddSprite(m_DropDown, atlas, highlightSprite);
    m_Highlight->SetPivot(Pivot::TopLeft);
    m_Highlight->SetColor(highlightColor);
    UISpriteInfo* hs = m_Highlight->ResolveSprite();
    // Without its highlight sprite the drop-down is shown as far as it is built, until Close.
    if (hs == nullptr)
        return;

    const float h = static_cast<float>(GetActiveFontSize());
    const float s = GetActiveFontScale();
    const float lh = h * s;
    float x = 0.0f;
    float y = -itemPadding.y;
    const int32_t size = PopupObject::IsAlive(bitmapFont) ? bitmapFont->get_defaultSize() : fontSize;
    dorvan::List<UILabel*>* created = dorvan::List<UILabel*>::New();
    // A selection no longer among the items is forgotten without a notification, and the first row
    // is highlighted in its place below.
    if (!items->Contains(m_SelectedItem))
        m_SelectedItem = nullptr;

    for (int32_t i = 0; i < items->Count(); ++i)
    {
        dorvan::String* item = (*items)[i];
        UILabel* label = KiruTools::AddWidget<UILabel>(m_DropDown);
        label->GetGameObject()->SetName(dorvan::NewStringUtf8(std::to_string(i)));
        label->SetPivot(Pivot::TopLeft);
        label->set_bitmapFont(bitmapFont);
        label->set_dynamicFont(trueTypeFont);
        label->set_fontSize(size);
        label->set_fontStyle(static_cast<UILabel::FontStyle>(fontStyle));
        label->set_text(isLocalized ? LocalizeItem(item) : item);
        label->SetColor(textColor);
        label->GetTransform()->SetLocalPosition(Vector3(bl + itemPadding.x, y, -1.0f));
        // ResizeToFit lets each label take its natural width so that the widest can be measured;
        // the width is fixed only after the loop.
        label->set_overflowMethod(UILabel::Overflow::ResizeToFit);
        label->set_alignment(static_cast<UILabel::Alignment>(alignment));
        label->MakePixelPerfect();
        if (s != 1.0f)
            label->GetTransform()->SetLocalScale(Vector3(s, s, s));
        created->Add(label);
        x = std::max(x, label->get_measuredSize().x);

        UIEventRelay* relay = UIEventRelay::Get(label->GetGameObject());
        relay->onHover = UIEventRelay::BoolHandler::Bind<&UIPopupList::OnItemHover>(this);
        relay->onPress = UIEventRelay::BoolHandler::Bind<&UIPopupList::OnItemPress>(this);
        relay->onClick = UIEventRelay::GameObjectHandler::Bind<&UIPopupList::OnItemClick>(this);
        // The untranslated item travels with the row, and SelectLabel reads it back from here.
        relay->parameter = item;

        // Exactly equal texts all match, so with duplicates the last of them ends up highlighted.
        // The highlight jumps there at once, as the opening animation needs its final position.
        if (dorvan::StringEquals(m_SelectedItem, item) || (i == 0 && dorvan::IsNullOrEmpty(m_SelectedItem)))
            Highlight(label, true);
        y -= lh + itemPadding.y;
        // The same labels go into both lists: m_Labels outlives this call for OnKey, while created
        // serves the passes below.
        m_Labels->Add(label);
    }

    // Makes the list at least as wide as the popup. At scale 1, a popup of 200 with border 3 and
    // padding 4 gives 200 - 14 = 186, and adding the 14 back later restores 200.
    x = std::max(x, (bmax.x - bmin.x) * s - (bl + itemPadding.x) * 2.0f);
    const float cx = x / s;
    const Vector3 colliderCentre(cx * 0.5f, -h * 0.5f, 0.0f);
    // Divided by s because the collider sits on a label that is itself scaled by s. The height
    // equals the distance between rows, 16 + 4 = 20 in the default case, so the colliders meet
    // without gaps.
    const Vector3 colliderSize(cx, (lh + itemPadding.y) / s, 1.0f);
    for (int32_t i = 0; i < created->Count(); ++i)
    {
        UILabel* label = (*created)[i];
        GameObject* go = label->GetGameObject();
        KiruTools::AddWidgetCollider(go);
        // Keeps the label from replacing the size set here when its own width changes further
        // down.
        label->autoResizeCollider = false;
        if (VornaEngine::BoxCollider* box = go->GetComponent<VornaEngine::BoxCollider>())
        {
            box->SetCenter(Vector3(colliderCentre.x, colliderCentre.y, box->GetCenter().z));
            box->SetSize(colliderSize);
        }
        else if (VornaEngine::BoxCollider2D* box2D = go->GetComponent<VornaEngine::BoxCollider2D>())
        {
            box2D->SetCenter(Vector2(colliderCentre.x, colliderCentre.y));
            box2D->SetSize(Vector2(colliderSize.x, colliderSize.y));
        }
    }

    // Taken before border and padding are added, since it is the width of the text area alone.
    const int32_t lw = PopupRound(x);
    x += (bl + itemPadding.x) * 2.0f;
    y -= bb;
    m_Background->SetWidth(PopupRound(x));
    // With three rows of 16, padding 4 and border 3, y runs from -4 to -64 and then to -67. The
    // height is 67 + 3 = 70, which covers local y 3 down to -67.
    m_Background->SetHeight(PopupRound(-y + bb));
    for (int32_t i = 0; i < created->Count(); ++i)
    {
        (*created)[i]->set_overflowMethod(UILabel::Overflow::ShrinkContent);
        (*created)[i]->SetWidth(lw);
    }
    // Doubled because the border is added on both sides, matching the one-sided offset in
    // GetHighlightPosition.
    const float f = 2.0f * atlas->GetPixelSize();
    m_Highlight->SetWidth(PopupRound(x - (bl + itemPadding.x) * 2.0f + static_cast<float>(hs->borderLeft) * f));
    m_Highlight->SetHeight(PopupRound(lh + static_cast<float>(hs->borderTop) * f));

    bool placeAbove = position == Above;
    // In Auto mode a popup in the lower half of the view opens upwards: a viewport y of 0.3 gives
    // above, 0.7 below. Without a camera for the layer it opens below.
    if (position == Auto)
        if (UICamera* eventCamera = UICamera::FindCameraForLayer(GetGameObject()->GetLayer()))
            placeAbove = eventCamera->GetCachedCamera()->WorldToViewportPoint(own->GetPosition()).y < 0.5f;

    if (isAnimated)
    {
        const float bottom = y + lh;
        Animate(m_Highlight, placeAbove, bottom);
        for (int32_t i = 0; i < created->Count(); ++i)
            Animate((*created)[i], placeAbove, bottom);
        AnimateColor(m_Background);
        AnimateScale(m_Background, placeAbove, bottom);
    }
    // Moves the container only, so the children's local animations are not disturbed. With y at
    // -67 and border 3 the container sits at bmax.y + 64, which puts the background's bottom edge
    // at bmax.y - 3, overlapping the popup by one border just as it does when opening below.
    if (placeAbove)
        dropDown->SetLocalPosition(Vector3(bmin.x, bmax.y - y - bb, bmin.z));
}

// May be called at any time; when nothing is open it returns before touching the key handling.
void UIPopupList::Close()
{
    if (!PopupObject::IsAlive(m_DropDown))
        return;
    m_Labels->Clear();
    SetHandlesKeys(false);
    if (isAnimated)
    {
        if (dorvan::Array<UIElement*>* widgets = m_DropDown->GetComponentsInChildren<UIElement>(false))
            for (size_t i = 0; i < widgets->Length(); ++i)
            {
                UIElement* w = (*widgets)[i];
                const Color c = w->GetColor();
                TweenColor::Begin(w->GetGameObject(), kAnimationDuration, Color(c.r, c.g, c.b, 0.0f))->easing = UITween::EaseOut;
            }
        // The rows stay visible during the fade, so their colliders are switched off to keep them
        // from receiving further hovers and presses.
        if (dorvan::Array<VornaEngine::Collider*>* colliders = m_DropDown->GetComponentsInChildren<VornaEngine::Collider>(false))
            for (size_t i = 0; i < colliders->Length(); ++i)
                (*colliders)[i]->SetEnabled(false);
        if (dorvan::Array<VornaEngine::Collider2D*>* colliders = m_DropDown->GetComponentsInChildren<VornaEngine::Collider2D>(false))
            for (size_t i = 0; i < colliders->Length(); ++i)
                (*colliders)[i]->SetEnabled(false);
        VornaEngine::Object::Destroy(m_DropDown, kAnimationDuration);
    }
    else
    {
        VornaEngine::Object::Destroy(m_DropDown);
    }
    // Cleared at once even though the object may live on until the fade ends. The list therefore
    // counts as closed immediately, and Show can build a new drop-down meanwhile.
    m_Background = nullptr;
    m_Highlight = nullptr;
    m_DropDown = nullptr;
}

DORVAN_DEFINE_CLASS(UIPopupListFollow, "", "UIPopupListFollow", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    // StartCoroutine drives the object through this interface, which is why the methods below are
    // registered as virtual.
    c.Implements<dorvan::IEnumerator>();
    c.Field("mList", &UIPopupListFollow::m_List, dorvan::kFieldPrivate);
    c.Field("mTween", &UIPopupListFollow::m_Tween, dorvan::kFieldPrivate);
    c.Field("mStep", &UIPopupListFollow::m_Step, dorvan::kFieldPrivate);
    c.Field("mCurrent", &UIPopupListFollow::m_Current, dorvan::kFieldPrivate);
    c.Method<&UIPopupListFollow::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&UIPopupListFollow::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&UIPopupListFollow::Reset>("Reset", dorvan::kMethodVirtual);
    c.Method<&UIPopupListFollow::Dispose>("Dispose", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(UIPopupList, "", "UIPopupList", kKitAssemblyName, UIWidgetContainer)
{
    c.Field("atlas", &UIPopupList::atlas);
    c.Field("bitmapFont", &UIPopupList::bitmapFont);
    c.Field("trueTypeFont", &UIPopupList::trueTypeFont);
    c.Field("fontSize", &UIPopupList::fontSize);
    c.Field("fontStyle", &UIPopupList::fontStyle);
    c.Field("backgroundSprite", &UIPopupList::backgroundSprite);
    c.Field("highlightSprite", &UIPopupList::highlightSprite);
    c.Field("position", &UIPopupList::position);
    c.Field("alignment", &UIPopupList::alignment);
    c.Field("items", &UIPopupList::items);
    c.Field("itemData", &UIPopupList::itemData);
    c.Field("itemPadding", &UIPopupList::itemPadding);
    c.Field("textColor", &UIPopupList::textColor);
    c.Field("backgroundColor", &UIPopupList::backgroundColor);
    c.Field("highlightColor", &UIPopupList::highlightColor);
    c.Field("isAnimated", &UIPopupList::isAnimated);
    c.Field("isLocalized", &UIPopupList::isLocalized);
    c.Field("openOn", &UIPopupList::openOn);
    c.Field("onChange", &UIPopupList::onChange);
    // Private but marked for serialization, so the selection is stored with the component and
    // Start can announce it.
    c.Field("selectedItem", &UIPopupList::m_SelectedItem, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    // The fields flagged as not serialized hold state of a running list, which Show and the event
    // handlers fill in again.
    c.Field("panel", &UIPopupList::m_Panel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("dropDown", &UIPopupList::m_DropDown, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("background", &UIPopupList::m_Background, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("highlight", &UIPopupList::m_Highlight, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("highlightedLabel", &UIPopupList::m_HighlightedLabel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("labels", &UIPopupList::m_Labels, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("backgroundBorder", &UIPopupList::m_BackgroundBorder, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    // Hidden from the inspector but still registered, so that values stored in these older fields
    // reach OnEnable, Start and NotifyChange.
    c.Field("eventReceiver", &UIPopupList::eventReceiver).Attribute<VornaEngine::HideInInspector>();
    c.Field("functionName", &UIPopupList::functionName).Attribute<VornaEngine::HideInInspector>();
    c.Field("textScale", &UIPopupList::textScale).Attribute<VornaEngine::HideInInspector>();
    c.Field("font", &UIPopupList::font).Attribute<VornaEngine::HideInInspector>();
    c.Field("textLabel", &UIPopupList::textLabel).Attribute<VornaEngine::HideInInspector>();
    c.Field("legacyChangeCallback", &UIPopupList::m_LegacyEvent, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("useDynamicFont", &UIPopupList::m_UseDynamicFont, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("tweening", &UIPopupList::m_Tweening, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &UIPopupList::s_Current);
    c.Constructor<&UIPopupList::Ctor>();
    c.Method<&UIPopupList::GetValue>("get_value");
    c.Method<&UIPopupList::SetValue>("set_value");
    c.Method<&UIPopupList::GetData>("get_data");
    c.Method<&UIPopupList::GetIsOpen>("get_isOpen");
    c.Method<&UIPopupList::GetIsValid>("get_isValid");
    c.Method<&UIPopupList::GetActiveFontSize>("get_activeFontSize");
    c.Method<&UIPopupList::GetActiveFontScale>("get_activeFontScale");
    c.Method<&UIPopupList::GetHandlesKeys>("get_handlesKeys");
    c.Method<&UIPopupList::SetHandlesKeys>("set_handlesKeys");
    c.Method<&UIPopupList::GetAssignedFont>("get_assignedFont");
    c.Method<&UIPopupList::SetAssignedFont>("set_assignedFont");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c.Method<&UIPopupList::GetLegacyValue>("get_legacyValue");
    c.Method<&UIPopupList::SetLegacyValue>("set_legacyValue");
    c.Method<&UIPopupList::GetLegacyChangeCallback>("get_legacyChangeCallback");
    c.Method<&UIPopupList::SetLegacyChangeCallback>("set_legacyChangeCallback");
#pragma GCC diagnostic pop
    c.Method<&UIPopupList::Clear>("Clear");
    // AddItem is overloaded, so the cast is needed to say which of the two functions is meant.
    c.Method<static_cast<void (UIPopupList::*)(dorvan::String*)>(&UIPopupList::AddItem)>("AddItem");
    c.Method<static_cast<void (UIPopupList::*)(dorvan::String*, dorvan::Object*)>(&UIPopupList::AddItem)>("AddItem");
    c.Method<&UIPopupList::NotifyChange>("NotifyChange");
    c.Method<&UIPopupList::Highlight>("Highlight");
    c.Method<&UIPopupList::SelectLabel>("SelectLabel");
    c.Method<&UIPopupList::GetHighlightPosition>("GetHighlightPosition");
    c.Method<&UIPopupList::OnItemHover>("OnItemHover");
    c.Method<&UIPopupList::OnItemPress>("OnItemPress");
    c.Method<&UIPopupList::OnItemClick>("OnItemClick");
    c.Method<&UIPopupList::AnimateColor>("AnimateColor");
    c.Method<&UIPopupList::AnimatePosition>("AnimatePosition");
    c.Method<&UIPopupList::Animate>("Animate");
    c.Method<&UIPopupList::AnimateScale>("AnimateScale");
    c.Method<&UIPopupList::OnValidate>("OnValidate", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::Show>("Show");
    c.Method<&UIPopupList::Close>("Close");
    // The registered name differs from the C++ name here and for some handlers below; a lookup by
    // name has to use the string.
    c.Method<&UIPopupList::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::OnDoubleClick>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::OnKey>("OnKeyPressed", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::OnLocalize>("OnLocalize", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIPopupList::OnDisable>("OnDisable", dorvan::kMethodPrivate);
}
}  // namespace Kiru
