/*
 * Builds the automatic layout for controls and replays it to later events. A begin call selects
 * the cache of one owner or window, and a layout event gives it a fresh root group. While that
 * event runs, groups and controls add entries to the innermost open group; a run call then
 * measures and places the whole tree. In later events the same calls walk the stored entries by
 * cursor and get their rectangles back, so they must come in the same order and nesting. The
 * GUILayout functions sit on top: they pick a style and options, ask for a rectangle and pass it
 * to GUI.
 */
#include "Scripts/Engine/IMGUI/GUILayoutUtility.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/IMGUI/GUI.h"
#include "Scripts/Engine/IMGUI/GUISkin.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Rendering/Drawables.h"

#include <algorithm>
#include <string>

namespace VornaEngine
{
using dorvan::InternalCall;

dorvan::Dictionary<int32_t, LayoutCache*>* GUILayoutUtility::s_StoredLayouts = nullptr;
// Kept apart from the layouts keyed by instance, so a window ID and an instance ID with the same
// number do not share a tree.
dorvan::Dictionary<int32_t, LayoutCache*>* GUILayoutUtility::s_StoredWindows = nullptr;
// A working view, not an entry of either dictionary: SelectCache copies the chosen cache's
// references into it. Its m_TopLevel moves to the innermost open group, while the stored cache
// keeps pointing at the root.
LayoutCache* GUILayoutUtility::s_Current = nullptr;
GUIStyle* GUILayoutUtility::s_SpaceStyle = nullptr;

namespace
{
// The minimum is tested first, and crossed limits are tolerated, where std::clamp would be
// undefined: with minimum 200 and maximum 100, a value of 150 gives 200 and a value of 250 gives
// 100.
float ClampLayoutSize(float value, float minimum, float maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

// Walks the parent chain from the class itself, so LayoutGroup passes too; a null class gives
// false.
bool DerivesFromLayoutGroup(const dorvan::Class* klass)
{
    for (; klass != nullptr; klass = klass->parent)
        if (klass == LayoutGroup::StaticClass())
            return true;
    return false;
}

int32_t CurrentEventType()
{
    return dorvan::NullCheck(Event::GetCurrent())->GetType();
}

// Creates the shared state on first use. The first dictionary doubles as the "already made" flag,
// so the three must be created together; every entry point that touches them calls this first.
void MakeLayoutStatics()
{
    if (GUILayoutUtility::s_StoredLayouts != nullptr)
        return;
    GUILayoutUtility::s_StoredLayouts = dorvan::Dictionary<int32_t, LayoutCache*>::New();
    GUILayoutUtility::s_StoredWindows = dorvan::Dictionary<int32_t, LayoutCache*>::New();
    GUILayoutUtility::s_Current = LayoutCache::New();
}
}  // namespace

void LayoutCache::Ctor()
{
    m_TopLevel = LayoutGroup::New();
    m_LayoutGroups = dorvan::Stack::New();
    // The root lies at the bottom of the stack, so closing the outermost nested group finds it
    // again with Peek.
    m_LayoutGroups->Push(m_TopLevel);
    m_Windows = LayoutGroup::New();
}

LayoutCache* LayoutCache::New()
{
    LayoutCache* cache = dorvan::New<LayoutCache>();
    cache->Ctor();
    return cache;
}

DORVAN_DEFINE_CLASS(LayoutCache, "VornaEngine", "LayoutCache", kEngineAssemblyName, dorvan::Object)
{
    c.Field("topLevel", &LayoutCache::m_TopLevel);
    c.Field("layoutGroups", &LayoutCache::m_LayoutGroups);
    c.Field("windows", &LayoutCache::m_Windows);
    c.Constructor<&LayoutCache::Ctor>();
}

LayoutCache* GUILayoutUtility::GetCurrent()
{
    MakeLayoutStatics();
    return s_Current;
}

// Finds or creates the cache for this ID and points s_Current at its contents. The stack object is
// then shared by both, so pushes and pops through s_Current also change the stored cache;
// m_TopLevel is a separate reference in each.
LayoutCache* GUILayoutUtility::SelectCache(int32_t instanceID, bool isWindow)
{
    MakeLayoutStatics();
    dorvan::Dictionary<int32_t, LayoutCache*>* stored = isWindow ? s_StoredWindows : s_StoredLayouts;
    LayoutCache* cache = nullptr;
    if (!stored->TryGetValue(instanceID, cache))
    {
        cache = LayoutCache::New();
        stored->Set(instanceID, cache);
    }
    s_Current->m_TopLevel = cache->m_TopLevel;
    s_Current->m_LayoutGroups = cache->m_LayoutGroups;
    s_Current->m_Windows = cache->m_Windows;
    return cache;
}

// Drops the instance's stored tree only; window layouts stay. If that cache is the selected one,
// s_Current still holds its groups until another is selected.
void GUILayoutUtility::RemoveLayoutCache(int32_t instanceID)
{
    MakeLayoutStatics();
    s_StoredLayouts->Remove(instanceID);
}

void GUILayoutUtility::BeginLayout(int32_t instanceID)
{
    LayoutCache* cache = SelectCache(instanceID, false);
    if (CurrentEventType() == EventType::Layout)
    {
        LayoutGroup* top = LayoutGroup::New();
        // Both references must change: s_Current for the calls of this event, the stored cache so
        // that later events find the new tree.
        cache->m_TopLevel = s_Current->m_TopLevel = top;
        // Removes whatever the previous pass left, so the new root is the only open group.
        s_Current->m_LayoutGroups->Clear();
        s_Current->m_LayoutGroups->Push(top);
        LayoutGroup* windows = LayoutGroup::New();
        cache->m_Windows = s_Current->m_Windows = windows;
    }
    else
    {
        s_Current->m_TopLevel = cache->m_TopLevel;
        s_Current->m_LayoutGroups = cache->m_LayoutGroups;
        s_Current->m_Windows = cache->m_Windows;
    }
}

void GUILayoutUtility::BeginWindowLayout(int32_t windowID, GUIStyle* style, GUILayoutOptions* options)
{
    LayoutCache* cache = SelectCache(windowID, true);
    if (CurrentEventType() == EventType::Layout)
    {
        LayoutGroup* top = LayoutGroup::New();
        // Style before options, so that the caller's options have the last word on the sizes.
        top->SetStyle(style);
        top->m_WindowID = windowID;
        if (options != nullptr)
            top->ApplyOptions(options);
        cache->m_TopLevel = s_Current->m_TopLevel = top;
        s_Current->m_LayoutGroups->Clear();
        s_Current->m_LayoutGroups->Push(top);
        LayoutGroup* windows = LayoutGroup::New();
        cache->m_Windows = s_Current->m_Windows = windows;
    }
    else
    {
        s_Current->m_TopLevel = cache->m_TopLevel;
        s_Current->m_LayoutGroups = cache->m_LayoutGroups;
        s_Current->m_Windows = cache->m_Windows;
    }
}

// Called at the end of the layout event, with all groups closed: m_TopLevel is the innermost open
// group, so an unclosed one would be laid out in place of the root.
void GUILayoutUtility::RunLayout()
{
    MakeLayoutStatics();
    LayoutGroup* top = s_Current->m_TopLevel;
    if (top->m_WindowID == -1)
    {
        top->CalcWidth();
        // The tree gets no more than its own maximum: on a screen 1920 wide, a maximum of 300
        // gives 300 and one of 2500 gives 1920. Widths are settled before CalcHeight because
        // word-wrapped entries need their width to know their height.
        top->SetHorizontal(0.0f, std::min(float(Screen::GetWidth()), top->m_MaxWidth));
        top->CalcHeight();
        top->SetVertical(0.0f, std::min(float(Screen::GetHeight()), top->m_MaxHeight));
    }
    else
        LayoutSingleGroup(top);
    LayoutFreeGroup(s_Current->m_Windows);
}

void GUILayoutUtility::RunScreenLayout()
{
    MakeLayoutStatics();
    LayoutGroup* top = s_Current->m_TopLevel;
    top->CalcWidth();
    // Unlike RunLayout, the full screen size is handed over even when the root's maximum is
    // smaller.
    top->SetHorizontal(0.0f, float(Screen::GetWidth()));
    top->CalcHeight();
    top->SetVertical(0.0f, float(Screen::GetHeight()));
    LayoutFreeGroup(s_Current->m_Windows);
}

// Lays out each free-standing group on its own; the entries must all be LayoutGroups. The cursor
// is rewound so that the next event reads from the first one.
void GUILayoutUtility::LayoutFreeGroup(LayoutGroup* windows)
{
    for (int32_t i = 0; i < windows->m_Entries->Count(); ++i)
        LayoutSingleGroup(dorvan::Cast<LayoutGroup>(windows->m_Entries->Get(i)));
    windows->ResetCursor();
}

void GUILayoutUtility::LayoutSingleGroup(LayoutGroup* group)
{
    if (!group->m_IsWindow)
    {
        // The limits are saved first because CalcWidth leaves its result in the same fields. With
        // limits 100 to 400, a measured maximum of 600 becomes 400 and one of 50 becomes 100.
        // Height repeats this once the width is set.
        float minimum = group->m_MinWidth;
        float maximum = group->m_MaxWidth;
        group->CalcWidth();
        group->SetHorizontal(group->m_Rect.x, ClampLayoutSize(group->m_MaxWidth, minimum, maximum));
        minimum = group->m_MinHeight;
        maximum = group->m_MaxHeight;
        group->CalcHeight();
        group->SetVertical(group->m_Rect.y, ClampLayoutSize(group->m_MaxHeight, minimum, maximum));
        return;
    }
    group->CalcWidth();
    // A window keeps its present position and size as far as the content permits: a width of 300
    // against a measured minimum of 350 becomes 350. The resulting rectangle is sent back by the
    // move call below.
    const Rect windowRect = Internal_GetWindowRect(group->m_WindowID);
    group->SetHorizontal(windowRect.x, ClampLayoutSize(windowRect.width, group->m_MinWidth, group->m_MaxWidth));
    group->CalcHeight();
    group->SetVertical(windowRect.y, ClampLayoutSize(windowRect.height, group->m_MinHeight, group->m_MaxHeight));
    Internal_MoveWindow(group->m_WindowID, group->m_Rect);
}

// Opens a group and makes it the parent of what follows. Layout and Used events create one of the
// requested kind; other events take the next stored entry, which must be a group. Each call needs
// a matching EndGroup.
LayoutGroup* GUILayoutUtility::BeginGroup(GUIStyle* style, GUILayoutOptions* options, dorvan::Class* groupKind)
{
    MakeLayoutStatics();
    const int32_t type = CurrentEventType();
    LayoutGroup* group = nullptr;
    if (type == EventType::Layout || type == EventType::Used)
    {
        if (!DerivesFromLayoutGroup(groupKind))
            dorvan::Raise<dorvan::ArgumentException>("A layout group's kind must be LayoutGroup or derive from it");
        group = static_cast<LayoutGroup*>(dorvan::NewObject(groupKind));
        // Virtual, so a ScrollLayoutGroup runs its own setup. It has to come before the style and
        // options, which adjust the defaults it sets.
        group->InitGroup();
        group->SetStyle(style);
        if (options != nullptr)
            group->ApplyOptions(options);
        s_Current->m_TopLevel->Add(group);
    }
    else
    {
        LayoutEntry* next = s_Current->m_TopLevel->GetNext();
        // A null result means the stored entry is a plain control, so the calls differ from those
        // made in the layout event.
        group = dorvan::As<LayoutGroup>(next);
        if (group == nullptr)
        {
            const std::string message = "GUI Error: You are pushing more GUIClips than you are popping, or a layout "
                                        "group does not match its layout event. Event type: " +
                                        EventTypeName(type);
            dorvan::Raise<dorvan::ArgumentException>(message.c_str());
        }
        // Children are read from the first one again in every event.
        group->ResetCursor();
    }
    s_Current->m_LayoutGroups->Push(group);
    s_Current->m_TopLevel = group;
    return group;
}

// Pops the open group and returns to its parent. The root must stay on the stack, so a call
// without a matching BeginGroup breaks the layout.
void GUILayoutUtility::EndGroup()
{
    MakeLayoutStatics();
    s_Current->m_LayoutGroups->Pop();
    s_Current->m_TopLevel = dorvan::Cast<LayoutGroup>(s_Current->m_LayoutGroups->Peek());
}

Rect GUILayoutUtility::GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    GUIUtility::CheckInsideGUI();
    MakeLayoutStatics();
    const int32_t type = CurrentEventType();
    if (type == EventType::Layout)
    {
        // The height of such a style is unknown until the width is assigned, so the entry keeps
        // the content and measures later. Otherwise the size is final now, and minimum equals
        // maximum unless the options change it.
        if (style->GetHeightDependsOnWidth())
            s_Current->m_TopLevel->Add(WordWrapEntry::New(style, content, options));
        else
        {
            const Vector2 size = style->CalcSize(content);
            s_Current->m_TopLevel->Add(LayoutEntry::New(size.x, size.x, size.y, size.y, style, options));
        }
        return LayoutEntry::kDummyRect;
    }
    // A used event gets the placeholder and leaves the cursor alone.
    if (type == EventType::Used)
        return LayoutEntry::kDummyRect;
    return s_Current->m_TopLevel->GetNext()->m_Rect;
}

// Same protocol for a size known in advance. There is no check for being inside GUI code here;
// Space and FlexibleSpace make it before calling.
Rect GUILayoutUtility::GetRect(float width, float height, GUIStyle* style, GUILayoutOptions* options)
{
    MakeLayoutStatics();
    const int32_t type = CurrentEventType();
    if (type == EventType::Layout)
    {
        s_Current->m_TopLevel->Add(LayoutEntry::New(width, width, height, height, style, options));
        return LayoutEntry::kDummyRect;
    }
    if (type == EventType::Used)
        return LayoutEntry::kDummyRect;
    return s_Current->m_TopLevel->GetNext()->m_Rect;
}

GUIStyle* GUILayoutUtility::GetSpaceStyle()
{
    if (s_SpaceStyle == nullptr)
    {
        GUIStyle* style = GUIStyle::New();
        // Stretching is turned off so that a fixed space claims no spare width; FlexibleSpace
        // turns it on through its option.
        style->SetStretchWidth(false);
        s_SpaceStyle = style;
    }
    return s_SpaceStyle;
}

Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
{
    static InternalCall<Rect(int32_t)> s_Call("VornaEngine.GUILayoutUtility::Internal_GetWindowRect(System.Int32)");
    return s_Call(windowID);
}

void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect rect)
{
    static InternalCall<void(int32_t, Rect*)> s_Call(
        "VornaEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,VornaEngine.Rect&)");
    s_Call(windowID, &rect);
}

DORVAN_DEFINE_CLASS(GUILayoutUtility, "VornaEngine", "GUILayoutUtility", kEngineAssemblyName, dorvan::Object)
{
    c.StaticField("s_StoredLayouts", &GUILayoutUtility::s_StoredLayouts, dorvan::kFieldPrivate);
    c.StaticField("s_StoredWindows", &GUILayoutUtility::s_StoredWindows, dorvan::kFieldPrivate);
    c.StaticField("current", &GUILayoutUtility::s_Current, dorvan::kFieldPrivate);
    c.StaticField("s_SpaceStyle", &GUILayoutUtility::s_SpaceStyle, dorvan::kFieldPrivate);
    c.Method<&GUILayoutUtility::RemoveLayoutCache>("RemoveLayoutCache");
}

// GetRect has to run in every event, even when its result is the placeholder, because it adds or
// consumes the entry that keeps the cursor in step.
void GUILayout::Label(dorvan::String* text, GUILayoutOptions* options)
{
    GUIContent* content = GUIContent::Temp(text);
    GUIStyle* style = dorvan::NullCheck(GUI::GetSkin())->GetLabel();
    GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
}

void GUILayout::Label(Texture* image, GUILayoutOptions* options)
{
    GUIContent* content = GUIContent::Temp(image);
    GUIStyle* style = dorvan::NullCheck(GUI::GetSkin())->GetLabel();
    GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
}

bool GUILayout::Button(dorvan::String* text, GUILayoutOptions* options)
{
    GUIContent* content = GUIContent::Temp(text);
    GUIStyle* style = dorvan::NullCheck(GUI::GetSkin())->GetButton();
    return GUI::Button(GUILayoutUtility::GetRect(content, style, options), content, style);
}

// The gap runs along the parent's direction: Space(10) is 10 high and 0 wide in a vertical group,
// 10 wide and 0 high in a horizontal one. The option fixes that length.
void GUILayout::Space(float pixels)
{
    GUIUtility::CheckInsideGUI();
    if (GUILayoutUtility::GetCurrent()->m_TopLevel->m_IsVertical)
        GUILayoutUtility::GetRect(0.0f, pixels, GUILayoutUtility::GetSpaceStyle(), Options({Height(pixels)}));
    else
        GUILayoutUtility::GetRect(pixels, 0.0f, GUILayoutUtility::GetSpaceStyle(), Options({Width(pixels)}));
}

void GUILayout::FlexibleSpace()
{
    GUIUtility::CheckInsideGUI();
    GUILayoutOption* option =
        GUILayoutUtility::GetCurrent()->m_TopLevel->m_IsVertical ? ExpandHeight(true) : ExpandWidth(true);
    // Replaces the weight 1 of a newly made option, so the space outweighs a control with
    // ExpandWidth(true) by 10000 to 1, while two flexible spaces weigh the same.
    option->m_Value = dorvan::BoxValue<int32_t>(10000);
    GUILayoutUtility::GetRect(0.0f, 0.0f, GUILayoutUtility::GetSpaceStyle(), Options({option}));
}

void GUILayout::BeginHorizontal(GUILayoutOptions* options)
{
    BeginHorizontal(GUIContent::GetNone(), GUIStyle::GetNone(), options);
}

void GUILayout::BeginHorizontal(GUIStyle* style, GUILayoutOptions* options)
{
    BeginHorizontal(GUIContent::GetNone(), style, options);
}

void GUILayout::BeginHorizontal(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    LayoutGroup* group = GUILayoutUtility::BeginGroup(style, options, LayoutGroup::StaticClass());
    // Groups start out vertical, so this must be set before any child is added; Space and
    // FlexibleSpace read it to choose their axis.
    group->m_IsVertical = false;
    if (style != GUIStyle::GetNone() || content != GUIContent::GetNone())
        GUI::Box(group->m_Rect, content, style);
}

void GUILayout::EndHorizontal()
{
    GUILayoutUtility::EndGroup();
}

void GUILayout::BeginVertical(GUILayoutOptions* options)
{
    BeginVertical(GUIContent::GetNone(), GUIStyle::GetNone(), options);
}

void GUILayout::BeginVertical(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    LayoutGroup* group = GUILayoutUtility::BeginGroup(style, options, LayoutGroup::StaticClass());
    group->m_IsVertical = true;
    // Only the style decides here: content passed with GUIStyle.none is not drawn, whereas
    // BeginHorizontal draws its box for either.
    if (style != GUIStyle::GetNone())
        GUI::Box(group->m_Rect, content, style);
}

void GUILayout::EndVertical()
{
    GUILayoutUtility::EndGroup();
}

// The option's number decides how its value is unboxed, so the two must agree: sizes are boxed
// floats, the stretch options below boxed ints.
GUILayoutOption* GUILayout::Width(float width)
{
    return GUILayoutOption::New(0, dorvan::BoxValue<float>(width));
}

GUILayoutOption* GUILayout::Height(float height)
{
    return GUILayoutOption::New(1, dorvan::BoxValue<float>(height));
}

// False gives weight 0, which marks the entry as fixed.
GUILayoutOption* GUILayout::ExpandWidth(bool expand)
{
    return GUILayoutOption::New(6, dorvan::BoxValue<int32_t>(expand ? 1 : 0));
}

GUILayoutOption* GUILayout::ExpandHeight(bool expand)
{
    return GUILayoutOption::New(7, dorvan::BoxValue<int32_t>(expand ? 1 : 0));
}

GUILayoutOptions* GUILayout::Options(std::initializer_list<GUILayoutOption*> options)
{
    // Sized exactly to the list, so the raw writes below stay in bounds; an empty list gives an
    // empty array.
    GUILayoutOptions* array = dorvan::NewArrayOf<GUILayoutOption*>(options.size());
    size_t i = 0;
    for (GUILayoutOption* option : options)
        array->Data()[i++] = option;
    return array;
}

DORVAN_DEFINE_CLASS(GUILayout, "VornaEngine", "GUILayout", kEngineAssemblyName, dorvan::Object)
{
    // The casts choose the string overload among functions of the same name.
    c.Method<static_cast<void (*)(dorvan::String*, GUILayoutOptions*)>(&GUILayout::Label)>("Label");
    c.Method<static_cast<bool (*)(dorvan::String*, GUILayoutOptions*)>(&GUILayout::Button)>("Button");
    c.Method<&GUILayout::Space>("Space");
    c.Method<&GUILayout::FlexibleSpace>("FlexibleSpace");
    c.Method<&GUILayout::EndHorizontal>("EndHorizontal");
    c.Method<&GUILayout::EndVertical>("EndVertical");
}
}  // namespace VornaEngine
