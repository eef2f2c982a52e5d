#pragma once

// The automatic layout per pass owner (a behaviour's instance ID) and per window: each keeps a layout
// tree, built in the layout event and read back by the controls in every later event. GUILayout holds
// the automatically placed controls and the group commands built on it.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Stack.h"
#include "Scripts/Engine/IMGUI/GUILayoutEntries.h"
#include "Scripts/Engine/Math/Rect.h"

#include <initializer_list>

namespace VornaEngine
{
class GUIContent;
class GUIStyle;
class Texture;

class LayoutCache : public dorvan::Object
{
    DORVAN_CLASS(LayoutCache)
public:
    LayoutGroup* m_TopLevel;  // the group that receives new entries
    dorvan::Stack* m_LayoutGroups;  // the open groups, the outermost at the bottom
    LayoutGroup* m_Windows;  // window groups laid out on their own

    void Ctor();
    static LayoutCache* New();
};

class GUILayoutUtility : public dorvan::Object
{
    DORVAN_CLASS(GUILayoutUtility)
public:
    // Finds or makes the cache of the identifier and points the current cache at it.
    static LayoutCache* SelectCache(int32_t instanceID, bool isWindow);
    static void BeginLayout(int32_t instanceID);
    static void BeginWindowLayout(int32_t windowID, GUIStyle* style, GUILayoutOptions* options);
    static void RunLayout();
    static void RunScreenLayout();
    // groupKind must be LayoutGroup or derive from it.
    static LayoutGroup* BeginGroup(GUIStyle* style, GUILayoutOptions* options, dorvan::Class* groupKind);
    static void EndGroup();
    static Rect GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static Rect GetRect(float width, float height, GUIStyle* style, GUILayoutOptions* options);
    static GUIStyle* GetSpaceStyle();
    static LayoutCache* GetCurrent();
    // Forgets a pass owner's cache (its behaviour is gone); windows keep theirs.
    static void RemoveLayoutCache(int32_t instanceID);

    static Rect Internal_GetWindowRect(int32_t windowID);
    static void Internal_MoveWindow(int32_t windowID, Rect rect);

    static dorvan::Dictionary<int32_t, LayoutCache*>* s_StoredLayouts;
    static dorvan::Dictionary<int32_t, LayoutCache*>* s_StoredWindows;
    static LayoutCache* s_Current;
    static GUIStyle* s_SpaceStyle;

private:
    static void LayoutFreeGroup(LayoutGroup* windows);
    static void LayoutSingleGroup(LayoutGroup* group);
};

class GUILayout : public dorvan::Object
{
    DORVAN_CLASS(GUILayout)
public:
    static void Label(dorvan::String* text, GUILayoutOptions* options);
    static void Label(Texture* image, GUILayoutOptions* options);
    static bool Button(dorvan::String* text, GUILayoutOptions* options);
    static void Space(float pixels);
    static void FlexibleSpace();
    static void BeginHorizontal(GUILayoutOptions* options);
    static void BeginHorizontal(GUIStyle* style, GUILayoutOptions* options);
    static void BeginHorizontal(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static void EndHorizontal();
    static void BeginVertical(GUILayoutOptions* options);
    static void BeginVertical(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static void EndVertical();
    static GUILayoutOption* Width(float width);
    static GUILayoutOption* Height(float height);
    static GUILayoutOption* ExpandWidth(bool expand);
    static GUILayoutOption* ExpandHeight(bool expand);

    // An option array from a list: GUILayout.Label("x", Options({Width(20)})).
    static GUILayoutOptions* Options(std::initializer_list<GUILayoutOption*> options);
};

}  // namespace VornaEngine
