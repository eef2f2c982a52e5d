/*
 * Drives an immediate-mode GUI pass and hands its controls to the engine through internal calls.
 * BeginGUI stores the skin mode and instance, installs the default skin and, when layout is in
 * use, opens the instance's layout cache; the script's controls follow, and EndGUI computes the
 * layout in layout events and leaves the pass. The current skin is static, so the text overloads
 * of the controls take their style from whichever skin was set last. CallWindowDelegate nests a
 * window's contents in this flow with a cache and skin of their own.
 */
#include "Scripts/Engine/IMGUI/GUI.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/IMGUI/GUILayoutUtility.h"
#include "Scripts/Engine/IMGUI/GUISkin.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
using dorvan::InternalCall;

float GUI::s_ScrollStepSize = 0.0f;
int32_t GUI::s_HotTextField = 0;
GUISkin* GUI::s_Skin = nullptr;
int32_t GUI::s_Hints[7] = {};
dorvan::Stack* GUI::s_ScrollViewStates = nullptr;
int32_t GUIUtility::s_SkinMode = 0;
// Kept from BeginGUI to EndGUI: window functions may select other layout caches in between, and
// EndGUI has to return to this instance's one.
int32_t GUIUtility::s_OriginalID = 0;

namespace
{
// Focus type of controls that never take the keyboard focus.
constexpr int32_t kPassiveFocus = 2;

// The control kinds whose names' hashes are the control-ID hints; the first is the box's.
constexpr const char* kGUIControlKinds[7] = {"box control",    "button control", "repeat button control",
                                             "toggle control", "button grid",    "slider control",
                                             "group control"};
}  // namespace

DORVAN_DEFINE_CLASS(ExitGUIException, "VornaEngine", "ExitGUIException", kEngineAssemblyName, dorvan::Exception)
{
    c.Constructor<&dorvan::Exception::Ctor>();
}

// Fills the statics on first use. The scroll stack doubles as the "done" flag and is made last, so
// a raise halfway leaves it null and the next call starts over.
void GUI::MakeStatics()
{
    if (s_ScrollViewStates != nullptr)
        return;
    s_ScrollStepSize = 10.0f;
    s_HotTextField = -1;
    // The hints keep the order of kGUIControlKinds; GetBoxHint relies on index 0 being the box's.
    for (int32_t i = 0; i < 7; ++i)
        s_Hints[i] = dorvan::StringHash(dorvan::NewStringUtf8(kGUIControlKinds[i]));
    s_ScrollViewStates = dorvan::Stack::New();
}

int32_t GUI::GetBoxHint()
{
    MakeStatics();
    return s_Hints[0];
}

GUISkin* GUI::GetSkin()
{
    GUIUtility::CheckInsideGUI();
    return s_Skin;
}

void GUI::SetSkin(GUISkin* skin)
{
    GUIUtility::CheckInsideGUI();
    DoSetSkin(skin);
}

// Installs a skin without the pass check that SetSkin adds; BeginGUI calls it with null to get the
// default skin. A destroyed skin can still be a non-null pointer, so IsAlive decides here instead
// of a null test.
void GUI::DoSetSkin(GUISkin* skin)
{
    MakeStatics();
    if (!VornaEngine::Object::IsAlive(skin))
        skin = GUIUtility::GetDefaultSkin();
    s_Skin = skin;
    dorvan::NullCheck(skin)->MakeCurrent();
}

void GUI::SetBackgroundColor(Color color)
{
    static InternalCall<void(Color*)> s_Call("VornaEngine.GUI::INTERNAL_set_backgroundColor(VornaEngine.Color&)");
    s_Call(&color);
}

void GUI::SetChanged(bool changed)
{
    static InternalCall<void(bool)> s_Call("VornaEngine.GUI::set_changed(System.Boolean)");
    s_Call(changed);
}

void GUI::Label(Rect position, dorvan::String* text)
{
    Label(position, GUIContent::Temp(text), dorvan::NullCheck(GetSkin())->GetLabel());
}

void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
{
    static InternalCall<void(Rect*, GUIContent*, void*)> s_Call(
        "VornaEngine.GUI::INTERNAL_CALL_DoLabel(VornaEngine.Rect&,VornaEngine.GUIContent,System.IntPtr)");
    // The address is that of the by-value parameter, so the engine call cannot alter the caller's
    // rectangle.
    s_Call(&position, content, dorvan::NullCheck(style)->m_Ptr);
}

void GUI::Box(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckInsideGUI();
    // The ID is taken before the event type is tested. If only repaint took one, the controls
    // after this box would get different IDs in layout, input and repaint events.
    const int32_t id = GUIUtility::GetControlID(GetBoxHint(), kPassiveFocus);
    if (dorvan::NullCheck(Event::GetCurrent())->GetType() == EventType::Repaint)
        dorvan::NullCheck(style)->Draw(position, content, id);
}

bool GUI::Button(Rect position, dorvan::String* text)
{
    return Button(position, GUIContent::Temp(text), dorvan::NullCheck(GetSkin())->GetButton());
}

bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
{
    static InternalCall<bool(Rect*, GUIContent*, void*)> s_Call(
        "VornaEngine.GUI::INTERNAL_CALL_DoButton(VornaEngine.Rect&,VornaEngine.GUIContent,System.IntPtr)");
    return s_Call(&position, content, dorvan::NullCheck(style)->m_Ptr);
}

Rect GUI::Window(int32_t id, Rect clientRect, WindowFunction* function, dorvan::String* text)
{
    GUISkin* skin = dorvan::NullCheck(GetSkin());
    return DoWindow(id, clientRect, function, GUIContent::Temp(text), skin->GetWindow(), skin, true);
}

Rect GUI::DoWindow(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style,
                   GUISkin* skin, bool forceRectOnLayout)
{
    static InternalCall<Rect(int32_t, Rect*, WindowFunction*, GUIContent*, GUIStyle*, GUISkin*, bool)> s_Call(
        "VornaEngine.GUI::INTERNAL_CALL_DoWindow(System.Int32,VornaEngine.Rect&,VornaEngine.GUI/WindowFunction,"
        "VornaEngine.GUIContent,VornaEngine.GUIStyle,VornaEngine.GUISkin,System.Boolean)");
    return s_Call(id, &clientRect, function, title, style, skin, forceRectOnLayout);
}

void GUI::CallWindowDelegate(WindowFunction* function, int32_t id, GUISkin* skin, int32_t forceRect, float width,
                             float height, GUIStyle* style)
{
    // Selected before anything else, so that the layout calls below and the controls in the window
    // function work on this window's cache.
    GUILayoutUtility::SelectCache(id, true);
    GUISkin* outerSkin = GetSkin();
    if (dorvan::NullCheck(Event::GetCurrent())->GetType() == EventType::Layout)
    {
        // A forced rectangle becomes width and height options, so a window of 200 by 100 is laid
        // out at that size; otherwise null options put no such limit on it.
        if (forceRect != 0)
            GUILayoutUtility::BeginWindowLayout(id, style,
                                                GUILayout::Options({GUILayout::Width(width), GUILayout::Height(height)}));
        else
            GUILayoutUtility::BeginWindowLayout(id, style, nullptr);
    }
    SetSkin(skin);
    dorvan::NullCheck(function)->Invoke(id);
    // The type is read again because the window function may have changed it: after Event.Use it
    // is 12, and no layout is run.
    if (Event::GetCurrent()->GetType() == EventType::Layout)
        GUILayoutUtility::RunLayout();
    // Without this, controls drawn later in the pass would use the window's skin.
    SetSkin(outerSkin);
}

DORVAN_DEFINE_CLASS(GUI, "VornaEngine", "GUI", kEngineAssemblyName, dorvan::Object)
{
    c.StaticField("s_Skin", &GUI::s_Skin, dorvan::kFieldPrivate);
    c.StaticField("s_ScrollViewStates", &GUI::s_ScrollViewStates, dorvan::kFieldPrivate);
    // The strings are the names the engine finds these entry points by, so they must stay the same
    // even when a C++ name changes.
    c.Method<&GUI::CallWindowDelegate>("CallWindowDelegate");
    c.Method<&GUI::GetSkin>("get_skin");
    c.Method<&GUI::SetSkin>("set_skin");
}

int32_t GUIUtility::GetControlID(int32_t hint, int32_t focusType)
{
    static InternalCall<int32_t(int32_t, int32_t)> s_Call(
        "VornaEngine.GUIUtility::GetControlID(System.Int32,VornaEngine.FocusType)");
    return s_Call(hint, focusType);
}

dorvan::String* GUIUtility::GetSystemCopyBuffer()
{
    static InternalCall<dorvan::String*()> s_Call("VornaEngine.GUIUtility::get_systemCopyBuffer()");
    return s_Call();
}

void GUIUtility::SetSystemCopyBuffer(dorvan::String* text)
{
    static InternalCall<void(dorvan::String*)> s_Call("VornaEngine.GUIUtility::set_systemCopyBuffer(System.String)");
    s_Call(text);
}

GUISkin* GUIUtility::GetDefaultSkin()
{
    static InternalCall<GUISkin*(int32_t)> s_Call("VornaEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)");
    // Uses the mode stored at this moment, which is why BeginGUI sets s_SkinMode before it asks
    // for the default skin.
    return s_Call(s_SkinMode);
}

int32_t GUIUtility::Internal_GetGUIDepth()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.GUIUtility::Internal_GetGUIDepth()");
    return s_Call();
}

void GUIUtility::Internal_ExitGUI()
{
    static InternalCall<void()> s_Call("VornaEngine.GUIUtility::Internal_ExitGUI()");
    s_Call();
}

void GUIUtility::CheckInsideGUI()
{
    if (Internal_GetGUIDepth() <= 0)
        dorvan::Raise<dorvan::ArgumentException>("You can only call GUI functions from inside OnGUI.");
}

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useLayout)
{
    s_SkinMode = skinMode;
    s_OriginalID = instanceID;
    GUI::DoSetSkin(nullptr);
    if (useLayout != 0)
    {
        GUILayoutUtility::SelectCache(instanceID, false);
        GUILayoutUtility::BeginLayout(instanceID);
    }
    // Each pass starts with the flag cleared, so a set flag speaks of a change made since this
    // point.
    GUI::SetChanged(false);
}

// Finishes the pass: the layout is computed only in layout events, by type 1 or 2, and any other
// type computes nothing. Internal_ExitGUI runs on both the normal and the raising path.
void GUIUtility::EndGUI(int32_t layoutType)
{
    try
    {
        if (dorvan::NullCheck(Event::GetCurrent())->GetType() == EventType::Layout)
        {
            if (layoutType == 1)
                GUILayoutUtility::RunLayout();
            else if (layoutType == 2)
                GUILayoutUtility::RunScreenLayout();
        }
        // A window may have left its own cache selected, so the instance's is selected again
        // before the pass ends.
        GUILayoutUtility::SelectCache(s_OriginalID, false);
        GUIContent::ClearTemps();
    }
    catch (...)
    {
        // Leaves the pass before the exception travels on; otherwise the native side would still
        // count this pass as running.
        Internal_ExitGUI();
        throw;
    }
    Internal_ExitGUI();
}

// Tells whether an exception is a deliberate exit, and if so ends the pass without running any
// layout. For null and for real errors it returns false and leaves the pass state alone.
bool GUIUtility::EndGUIFromException(dorvan::Exception* exception)
{
    if (exception == nullptr)
        return false;
    dorvan::Class* exitClass = ExitGUIException::StaticClass();
    dorvan::Exception* inner = exception->GetInnerException();
    // Only one level of wrapping is looked through: an exit inside one other exception counts, an
    // exit wrapped twice does not.
    if (exception->GetClass() == exitClass || (inner != nullptr && inner->GetClass() == exitClass))
    {
        Internal_ExitGUI();
        return true;
    }
    return false;
}

DORVAN_DEFINE_CLASS(GUIUtility, "VornaEngine", "GUIUtility", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&GUIUtility::BeginGUI>("BeginGUI");
    c.Method<&GUIUtility::EndGUI>("EndGUI");
    c.Method<&GUIUtility::EndGUIFromException>("EndGUIFromException");
    c.Method<&GUIUtility::GetControlID>("GetControlID");
}

void RegisterGUIClasses()
{
    dorvan::RegisterClasses({&Event::StaticClass, &GUIContent::StaticClass, &GUINativeRecord::StaticClass, &GUIStyleState::StaticClass,
                             &RectOffset::StaticClass, &GUIStyle::StaticClass, &GUISettings::StaticClass,
                             &GUISkin::StaticClass, &GUILayoutOption::StaticClass, &LayoutEntry::StaticClass,
                             &LayoutGroup::StaticClass, &ScrollLayoutGroup::StaticClass, &WordWrapEntry::StaticClass,
                             &LayoutCache::StaticClass, &GUILayoutUtility::StaticClass, &GUILayout::StaticClass,
                             &ExitGUIException::StaticClass, &GUI::StaticClass, &GUIUtility::StaticClass});
}
}  // namespace VornaEngine
