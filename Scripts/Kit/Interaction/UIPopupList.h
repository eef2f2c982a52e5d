#pragma once

// A drop-down list on a clickable widget. While open it is a child object built from a background
// sprite, a highlight sprite and one label per item; an item is picked by touch, mouse or arrow keys
// and the choice is reported through onChange. Nothing of the drop-down survives its closing. Main
// thread only, inside engine callbacks, the event camera's notifications and one coroutine.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Interaction/UIButton.h"

namespace VornaEngine
{
class Font;
}

namespace Kiru
{
class UIFont;
class UILabel;
class UIPanel;
class UISpriteAtlas;
class UISpriteWidget;
class UIElement;
class UIPopupList;
class TweenPosition;

// The highlight chasing its label: one step per frame while the highlight's position tween runs.
class UIPopupListFollow : public dorvan::Object
{
    DORVAN_CLASS(UIPopupListFollow)
public:
    UIPopupList* m_List;
    TweenPosition* m_Tween;
    int32_t m_Step;
    dorvan::Object* m_Current;

    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}
    void Dispose() { m_Step = -1; }
};

class UIPopupList : public UIWidgetContainer
{
    DORVAN_CLASS(UIPopupList)
public:
    using Color = VornaEngine::Color;
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using GameObject = VornaEngine::GameObject;
    using LegacyCallback = dorvan::DelegateOf<void(dorvan::String*)>;

    enum Position : int32_t
    {
        Auto = 0,
        Above = 1,
        Below = 2,
    };
    enum OpenOn : int32_t
    {
        ClickOrTap = 0,
        RightClick = 1,
        DoubleClick = 2,
        Manual = 3,
    };

    static constexpr const char* kDropDownName = "Drop-down List";
    static constexpr const char* kDefaultFunctionName = "OnSelectionChange";
    static constexpr float kAnimationDuration = 0.15f;

    UISpriteAtlas* atlas;
    UIFont* bitmapFont;
    VornaEngine::Font* trueTypeFont;
    int32_t fontSize;
    int32_t fontStyle;
    dorvan::String* backgroundSprite;
    dorvan::String* highlightSprite;
    int32_t position;
    int32_t alignment;
    dorvan::List<dorvan::String*>* items;
    dorvan::List<dorvan::Object*>* itemData;
    Vector2 itemPadding;
    Color textColor;
    Color backgroundColor;
    Color highlightColor;
    bool isAnimated;
    bool isLocalized;
    int32_t openOn;
    EventDelegate::EntryList* onChange;

    dorvan::String* m_SelectedItem;
    UIPanel* m_Panel;
    GameObject* m_DropDown;
    UISpriteWidget* m_Background;
    UISpriteWidget* m_Highlight;
    UILabel* m_HighlightedLabel;
    dorvan::List<UILabel*>* m_Labels;
    float m_BackgroundBorder;
    GameObject* eventReceiver;
    dorvan::String* functionName;
    float textScale;
    UIFont* font;
    UILabel* textLabel;
    LegacyCallback* m_LegacyEvent;
    bool m_UseDynamicFont;
    bool m_Tweening;

    // The list whose change notification is running.
    static UIPopupList* s_Current;

    void Ctor();

    dorvan::String* GetValue() { return m_SelectedItem; }
    void SetValue(dorvan::String* value);
    dorvan::Object* GetData();
    bool GetIsOpen() { return VornaEngine::Object::IsAlive(m_DropDown); }
    bool GetIsValid();
    int32_t GetActiveFontSize();
    float GetActiveFontScale();
    bool GetHandlesKeys();
    void SetHandlesKeys(bool value);
    // The label font in use: the dynamic font, else the bitmap font, else the older font field.
    dorvan::Object* GetAssignedFont();
    void SetAssignedFont(dorvan::Object* value);
    [[deprecated("Use 'value' instead")]] dorvan::String* GetLegacyValue() { return GetValue(); }
    [[deprecated("Use 'value' instead")]] void SetLegacyValue(dorvan::String* value) { SetValue(value); }
    [[deprecated("Use EventDelegate.Add(popup.onChange, YourCallback) instead, and UIPopupList.current.value to "
                 "determine the state")]] LegacyCallback* GetLegacyChangeCallback() { return m_LegacyEvent; }
    [[deprecated("Use EventDelegate.Add(popup.onChange, YourCallback) instead, and UIPopupList.current.value to "
                 "determine the state")]] void SetLegacyChangeCallback(LegacyCallback* value) { m_LegacyEvent = value; }

    void Clear();
    void AddItem(dorvan::String* text);
    void AddItem(dorvan::String* text, dorvan::Object* data);
    void Show();
    void Close();
    void NotifyChange();

    // The text an item shows in a localized list.
    static dorvan::String* LocalizeItem(dorvan::String* item);

    void Highlight(UILabel* label, bool instant);
    void SelectLabel(UILabel* label, bool instant);
    Vector3 GetHighlightPosition();

    void OnItemHover(GameObject* go, bool isOver);
    void OnItemPress(GameObject* go, bool isPressed);
    void OnItemClick(GameObject* go);

    void OnClick();
    void OnDoubleClick();
    void OnSelect(bool isSelected);
    void OnKey(int32_t key);
    void OnLocalize();
    void OnEnable();
    void Start();
    void OnDisable();
    // After an edit one font stays: the dynamic font unless a bitmap font was the earlier choice.
    void OnValidate();

    static void AnimateColor(UIElement* widget);
    static void AnimatePosition(UIElement* widget, bool placeAbove, float bottom);
    static void Animate(UIElement* widget, bool placeAbove, float bottom);
    void AnimateScale(UIElement* widget, bool placeAbove, float bottom);

private:
    // The highlight follows its label while the label still moves in; one frame per step.
};
}  // namespace Kiru
