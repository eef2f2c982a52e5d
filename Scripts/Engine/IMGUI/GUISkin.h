#pragma once

// A GUI skin: a font, twenty built-in styles, any number of custom styles and a settings record, with
// look-ups by style name in any letter case. One skin is current at a time.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Math/Color.h"

namespace VornaEngine
{
class Font;
class GUIStyle;

// Made with every skin; nothing reads it.
class GUISettings : public dorvan::Object
{
    DORVAN_CLASS(GUISettings)
public:
    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    float m_CursorFlashSpeed;
    Color m_SelectionColor;

    void Ctor();
};

class GUISkin : public ScriptableObject
{
    DORVAN_CLASS(GUISkin)
public:
    static constexpr int32_t kBuiltinStyleCount = 20;
    // The slots' keys, which are also the styles' names, by slot (1-based slot n at index n - 1).
    static const char* const kBuiltinStyleNames[kBuiltinStyleCount];

    Font* m_Font;
    // Slot 2 is the button style, 4 the label style, 7 the window style.
    GUIStyle* m_Box;
    GUIStyle* m_Button;
    GUIStyle* m_Toggle;
    GUIStyle* m_Label;
    GUIStyle* m_TextField;
    GUIStyle* m_TextArea;
    GUIStyle* m_Window;
    GUIStyle* m_HorizontalSlider;
    GUIStyle* m_HorizontalSliderThumb;
    GUIStyle* m_VerticalSlider;
    GUIStyle* m_VerticalSliderThumb;
    GUIStyle* m_HorizontalScrollbar;
    GUIStyle* m_HorizontalScrollbarThumb;
    GUIStyle* m_HorizontalScrollbarLeftButton;
    GUIStyle* m_HorizontalScrollbarRightButton;
    GUIStyle* m_VerticalScrollbar;
    GUIStyle* m_VerticalScrollbarThumb;
    GUIStyle* m_VerticalScrollbarUpButton;
    GUIStyle* m_VerticalScrollbarDownButton;
    GUIStyle* m_ScrollView;
    dorvan::Array<GUIStyle*>* m_CustomStyles;
    GUISettings* m_Settings;
    // Keyed by the upper-cased name (ordinal, ignoring case).
    dorvan::Dictionary<dorvan::String*, GUIStyle*>* m_Styles;

    using SkinChangedDelegate = dorvan::DelegateOf<void()>;

    // The engine's constructor: a custom-style array of one null element and a new settings record.
    void Ctor();

    Font* GetFont() { return m_Font; }
    void SetFont(Font* font);
    // Slot 1 to 20.
    GUIStyle* GetSlot(int32_t slot);
    void SetSlot(int32_t slot, GUIStyle* style);
    GUIStyle* GetBox() { return m_Box; }
    GUIStyle* GetButton() { return m_Button; }
    GUIStyle* GetLabel() { return m_Label; }
    GUIStyle* GetWindow() { return m_Window; }
    dorvan::Array<GUIStyle*>* GetCustomStyles() { return m_CustomStyles; }
    void SetCustomStyles(dorvan::Array<GUIStyle*>* styles);
    GUISettings* GetSettings() { return m_Settings; }

    void Apply();
    void BuildStyleCache();
    // Null when missing; a dead skin logs an error and answers null.
    GUIStyle* FindStyle(dorvan::String* name);
    // Never null: a missing name logs a warning and answers the error style.
    GUIStyle* GetStyle(dorvan::String* name);
    // Every style of the map (built first when missing), in no particular order.
    dorvan::List<GUIStyle*>* GetStyles();
    void MakeCurrent();
    // The engine's enable message.
    void OnEnable();

    static GUIStyle* GetErrorStyle();

    static GUIStyle* s_Error;
    static SkinChangedDelegate* m_SkinChanged;
    static GUISkin* s_Current;

private:
    GUIStyle** SlotField(int32_t slot);
};

}  // namespace VornaEngine
