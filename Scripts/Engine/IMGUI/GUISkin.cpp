/*
 * Keeps a skin's styles and finds them by name. The twenty slots and the custom array are the
 * source; a map keyed by upper-cased name is derived from them, and the setters for styles and
 * font go through Apply to rebuild it. FindStyle and GetStyles build the map on demand, while
 * OnEnable builds it and then has each mapped style fetch its font and backgrounds. A failed
 * look-up ends in one error style shared by all skins. MakeCurrent publishes the skin in a static,
 * which GUIStyle::FromName reads.
 */
#include "Scripts/Engine/IMGUI/GUISkin.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Drawables.h"

#include <string>

namespace VornaEngine
{
GUIStyle* GUISkin::s_Error = nullptr;
GUISkin::SkinChangedDelegate* GUISkin::m_SkinChanged = nullptr;
GUISkin* GUISkin::s_Current = nullptr;

// The order must match the field table in SlotField, since a slot number indexes both: slot 7 is
// "window" here and m_Window there.
const char* const GUISkin::kBuiltinStyleNames[kBuiltinStyleCount] = {
    "box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider",
    "horizontalsliderthumb", "verticalslider", "verticalsliderthumb", "horizontalscrollbar",
    "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
    "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton", "verticalscrollbardownbutton",
    "scrollview"};

namespace
{
// The order in which the built-in slots enter the style map.
constexpr int32_t kSkinMapOrder[GUISkin::kBuiltinStyleCount] = {1,  2,  3,  4,  7,  5,  6,  8,  9,  10,
                                                                11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// Builds and look-ups must both go through this key, or letter case would matter: "Button" and
// "button" both become "BUTTON". A null name shares the key of the empty string.
dorvan::String* SkinMapKey(dorvan::String* name)
{
    return dorvan::ToUpperInvariant(name != nullptr ? name : dorvan::NewString(u""));
}
}  // namespace

// The cursor starts opaque white and the selection opaque light blue.
void GUISettings::Ctor()
{
    m_DoubleClickSelectsWord = true;
    m_TripleClickSelectsLine = true;
    m_CursorColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    m_CursorFlashSpeed = -1.0f;
    m_SelectionColor = Color(0.5f, 0.5f, 1.0f, 1.0f);
}

DORVAN_DEFINE_CLASS(GUISettings, "VornaEngine", "GUISettings", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_DoubleClickSelectsWord", &GUISettings::m_DoubleClickSelectsWord, dorvan::kFieldPrivate);
    c.Field("m_TripleClickSelectsLine", &GUISettings::m_TripleClickSelectsLine, dorvan::kFieldPrivate);
    c.Field("m_CursorColor", &GUISettings::m_CursorColor, dorvan::kFieldPrivate);
    c.Field("m_CursorFlashSpeed", &GUISettings::m_CursorFlashSpeed, dorvan::kFieldPrivate);
    c.Field("m_SelectionColor", &GUISettings::m_SelectionColor, dorvan::kFieldPrivate);
    c.Constructor<&GUISettings::Ctor>();
}

// The single custom element is null, so code that walks the array has to skip nulls, as
// BuildStyleCache does.
void GUISkin::Ctor()
{
    ScriptableObject::Ctor();
    m_CustomStyles = dorvan::NewArrayOf<GUIStyle*>(1);
    GUISettings* settings = dorvan::New<GUISettings>();
    settings->Ctor();
    m_Settings = settings;
}

// Turns a 1-based slot into the address of its field, so one loop can read and fill all the slots.
// Slot 0 or 21 raises instead of indexing outside the table.
GUIStyle** GUISkin::SlotField(int32_t slot)
{
    if (slot < 1 || slot > kBuiltinStyleCount)
        dorvan::RaiseArgumentOutOfRange("slot");
    GUIStyle** fields[kBuiltinStyleCount] = {
        &m_Box, &m_Button, &m_Toggle, &m_Label, &m_TextField, &m_TextArea, &m_Window,
        &m_HorizontalSlider, &m_HorizontalSliderThumb, &m_VerticalSlider, &m_VerticalSliderThumb,
        &m_HorizontalScrollbar, &m_HorizontalScrollbarThumb, &m_HorizontalScrollbarLeftButton,
        &m_HorizontalScrollbarRightButton, &m_VerticalScrollbar, &m_VerticalScrollbarThumb,
        &m_VerticalScrollbarUpButton, &m_VerticalScrollbarDownButton, &m_ScrollView};
    // The table is local, but the returned address is that of the member itself, so it stays valid
    // as long as the skin does.
    return fields[slot - 1];
}

GUIStyle* GUISkin::GetSlot(int32_t slot)
{
    return *SlotField(slot);
}

// A null style does not leave the slot empty: the rebuild in Apply puts a new style there. The
// rebuild also renames the given style to the slot's name.
void GUISkin::SetSlot(int32_t slot, GUIStyle* style)
{
    *SlotField(slot) = style;
    Apply();
}

void GUISkin::SetFont(Font* font)
{
    m_Font = font;
    // The default font is global, so only the current skin may change it here. Another skin's font
    // is handed over when MakeCurrent runs.
    if (s_Current == this)
        GUIStyle::SetDefaultFont(font);
    Apply();
}

// The array is kept, not copied. Elements changed later reach the map only at the next rebuild.
void GUISkin::SetCustomStyles(dorvan::Array<GUIStyle*>* styles)
{
    m_CustomStyles = styles;
    Apply();
}

void GUISkin::Apply()
{
    // A null array is logged but does not stop the build, which then maps the built-in styles
    // alone.
    if (m_CustomStyles == nullptr)
        Debug::Log(dorvan::NewStringUtf8("The GUI skin's custom styles are null"));
    BuildStyleCache();
}

// Rebuilds the map from the slots and the custom array. Look-ups see a style under the name it had
// at this moment; renaming it afterwards does not move its key.
void GUISkin::BuildStyleCache()
{
    // Empty slots are filled first, because the loop below calls SetName on every slot's style.
    for (int32_t slot = 1; slot <= kBuiltinStyleCount; ++slot)
        if (*SlotField(slot) == nullptr)
            *SlotField(slot) = GUIStyle::New();
    auto* styles = dorvan::Dictionary<dorvan::String*, GUIStyle*>::New();
    // A new map replaces the old one, so styles that have left the skin leave the look-up too.
    m_Styles = styles;
    for (int32_t slot : kSkinMapOrder)
    {
        dorvan::String* key = dorvan::NewStringUtf8(kBuiltinStyleNames[slot - 1]);
        GUIStyle* style = *SlotField(slot);
        styles->Set(SkinMapKey(key), style);
        // The slot decides the name, whatever the style was called before. One style object placed
        // in two slots ends with the name of the slot that comes later in kSkinMapOrder.
        style->SetName(key);
    }
    if (m_CustomStyles != nullptr)
    {
        // Custom styles keep their own names and come after the built-in ones. One named "Button"
        // is set under the same key as slot 2, while the m_Button field itself stays as it was.
        for (size_t i = 0; i < m_CustomStyles->Length(); ++i)
        {
            GUIStyle* style = m_CustomStyles->Data()[i];
            if (style != nullptr)
                styles->Set(SkinMapKey(style->GetName()), style);
        }
    }
    // The error style is shared, so each rebuild of any skin sets its red text and height
    // stretching again.
    GUIStyle* error = GetErrorStyle();
    error->SetStretchHeight(true);
    error->GetNormal()->SetTextColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
}

GUIStyle* GUISkin::FindStyle(dorvan::String* name)
{
    if (!VornaEngine::Object::IsAlive(this))
    {
        Debug::LogLevel2(dorvan::NewStringUtf8("A GUI skin that has been destroyed was asked for a style"));
        return nullptr;
    }
    // Covers a look-up that comes before OnEnable or any setter has built the map.
    if (m_Styles == nullptr)
        BuildStyleCache();
    GUIStyle* style = nullptr;
    m_Styles->TryGetValue(SkinMapKey(name), style);
    return style;
}

// The warning names the style, the skin and the event type, the last as a plain number.
GUIStyle* GUISkin::GetStyle(dorvan::String* name)
{
    GUIStyle* style = FindStyle(name);
    if (style != nullptr)
        return style;
    // Outside a GUI event there is no event type to name.
    Event* current = Event::GetCurrent();
    const std::string eventText = current != nullptr ? std::to_string(current->GetType()) : "none";
    Debug::LogLevel1(dorvan::NewStringUtf8("Unable to find the style '" + dorvan::ToUtf8(name) + "' in the skin '" +
                                           dorvan::ToUtf8(GetName()) + "' (event type " + eventText + ")"));
    return GetErrorStyle();
}

// The list is new on each call, so the caller may change it without touching the map. A style
// mapped under two keys appears twice.
dorvan::List<GUIStyle*>* GUISkin::GetStyles()
{
    if (m_Styles == nullptr)
        BuildStyleCache();
    auto* list = dorvan::List<GUIStyle*>::New();
    m_Styles->ForEach([list](dorvan::String*, GUIStyle* style) { list->Add(style); });
    return list;
}

void GUISkin::MakeCurrent()
{
    // Set before the delegate runs, so that listeners already see the new skin and its font. They
    // are called even when this skin was current before.
    s_Current = this;
    GUIStyle::SetDefaultFont(m_Font);
    if (m_SkinChanged != nullptr)
        m_SkinChanged->Invoke();
}

void GUISkin::OnEnable()
{
    // Must come first: it makes m_Styles, which the next line uses without a null check.
    Apply();
    m_Styles->ForEach([](dorvan::String*, GUIStyle* style) { style->CreateObjectReferences(); });
}

// Until some skin has built its map this is a plain new style, without the red text.
GUIStyle* GUISkin::GetErrorStyle()
{
    if (s_Error == nullptr)
        s_Error = GUIStyle::New();
    return s_Error;
}

// The registered names differ from the members in places, such as m_box for m_Box and ms_Error for
// s_Error. m_Styles carries no SerializeField attribute, unlike the slots it is rebuilt from.
DORVAN_DEFINE_CLASS(GUISkin, "VornaEngine", "GUISkin", kEngineAssemblyName, ScriptableObject)
{
    c.Field("m_Font", &GUISkin::m_Font).Attribute<SerializeField>();
    c.Field("m_box", &GUISkin::m_Box).Attribute<SerializeField>();
    c.Field("m_button", &GUISkin::m_Button).Attribute<SerializeField>();
    c.Field("m_toggle", &GUISkin::m_Toggle).Attribute<SerializeField>();
    c.Field("m_label", &GUISkin::m_Label).Attribute<SerializeField>();
    c.Field("m_textField", &GUISkin::m_TextField).Attribute<SerializeField>();
    c.Field("m_textArea", &GUISkin::m_TextArea).Attribute<SerializeField>();
    c.Field("m_window", &GUISkin::m_Window).Attribute<SerializeField>();
    c.Field("m_horizontalSlider", &GUISkin::m_HorizontalSlider).Attribute<SerializeField>();
    c.Field("m_horizontalSliderThumb", &GUISkin::m_HorizontalSliderThumb).Attribute<SerializeField>();
    c.Field("m_verticalSlider", &GUISkin::m_VerticalSlider).Attribute<SerializeField>();
    c.Field("m_verticalSliderThumb", &GUISkin::m_VerticalSliderThumb).Attribute<SerializeField>();
    c.Field("m_horizontalScrollbar", &GUISkin::m_HorizontalScrollbar).Attribute<SerializeField>();
    c.Field("m_horizontalScrollbarThumb", &GUISkin::m_HorizontalScrollbarThumb).Attribute<SerializeField>();
    c.Field("m_horizontalScrollbarLeftButton", &GUISkin::m_HorizontalScrollbarLeftButton).Attribute<SerializeField>();
    c.Field("m_horizontalScrollbarRightButton", &GUISkin::m_HorizontalScrollbarRightButton)
        .Attribute<SerializeField>();
    c.Field("m_verticalScrollbar", &GUISkin::m_VerticalScrollbar).Attribute<SerializeField>();
    c.Field("m_verticalScrollbarThumb", &GUISkin::m_VerticalScrollbarThumb).Attribute<SerializeField>();
    c.Field("m_verticalScrollbarUpButton", &GUISkin::m_VerticalScrollbarUpButton).Attribute<SerializeField>();
    c.Field("m_verticalScrollbarDownButton", &GUISkin::m_VerticalScrollbarDownButton).Attribute<SerializeField>();
    c.Field("m_ScrollView", &GUISkin::m_ScrollView).Attribute<SerializeField>();
    c.Field("m_CustomStyles", &GUISkin::m_CustomStyles).Attribute<SerializeField>().FormerName("customStyles");
    c.Field("m_Settings", &GUISkin::m_Settings).Attribute<SerializeField>();
    c.Field("m_Styles", &GUISkin::m_Styles, dorvan::kFieldPrivate);
    c.StaticField("ms_Error", &GUISkin::s_Error, dorvan::kFieldPrivate);
    c.StaticField("m_SkinChanged", &GUISkin::m_SkinChanged, dorvan::kFieldPrivate);
    c.StaticField("current", &GUISkin::s_Current, dorvan::kFieldPrivate);
    c.Constructor<&GUISkin::Ctor>();
    c.Method<&GUISkin::OnEnable>("OnEnable");
    c.Method<&GUISkin::Apply>("Apply");
    c.Method<&GUISkin::MakeCurrent>("MakeCurrent");
}
}  // namespace VornaEngine
