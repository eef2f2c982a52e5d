#pragma once

// The static state and controls of the immediate-mode GUI that scripts call from OnGUI, and the entry
// points the engine calls by name around every GUI pass (GUIUtility.BeginGUI, EndGUI,
// EndGUIFromException) and for every window (GUI.CallWindowDelegate).

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Stack.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Rect.h"

namespace VornaEngine
{
class GUIContent;
class GUISkin;
class GUIStyle;

// Raised by script code to leave the current GUI pass at once; recognised by exact class.
class ExitGUIException : public dorvan::Exception
{
    DORVAN_CLASS(ExitGUIException)
};

class GUI : public dorvan::Object
{
    DORVAN_CLASS(GUI)
public:
    // A window's contents: called with the window's identifier.
    using WindowFunction = dorvan::DelegateOf<void(int32_t)>;

    // Both raise ArgumentException outside a GUI pass. Setting null or a destroyed skin installs the
    // default skin of the pass's skin mode.
    static GUISkin* GetSkin();
    static void SetSkin(GUISkin* skin);
    static void SetBackgroundColor(Color color);
    static void SetChanged(bool changed);

    static void Label(Rect position, dorvan::String* text);
    static void Label(Rect position, GUIContent* content, GUIStyle* style);
    // Takes a control ID in every event, draws only in repaint.
    static void Box(Rect position, GUIContent* content, GUIStyle* style);
    static bool Button(Rect position, dorvan::String* text);
    static bool Button(Rect position, GUIContent* content, GUIStyle* style);
    static Rect Window(int32_t id, Rect clientRect, WindowFunction* function, dorvan::String* text);
    static Rect DoWindow(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style,
                         GUISkin* skin, bool forceRectOnLayout);
    // The engine's entry for one window in one event.
    static void CallWindowDelegate(WindowFunction* function, int32_t id, GUISkin* skin, int32_t forceRect,
                                   float width, float height, GUIStyle* style);

    static void DoSetSkin(GUISkin* skin);
    static int32_t GetBoxHint();

    static float s_ScrollStepSize;
    static int32_t s_HotTextField;
    static GUISkin* s_Skin;
    static int32_t s_Hints[7];
    static dorvan::Stack* s_ScrollViewStates;

private:
    static void MakeStatics();
};

class GUIUtility : public dorvan::Object
{
    DORVAN_CLASS(GUIUtility)
public:
    static int32_t GetControlID(int32_t hint, int32_t focusType);
    static dorvan::String* GetSystemCopyBuffer();
    static void SetSystemCopyBuffer(dorvan::String* text);
    static GUISkin* GetDefaultSkin();
    // Raises ArgumentException when no GUI pass is running.
    static void CheckInsideGUI();

    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useLayout);
    static void EndGUI(int32_t layoutType);
    static bool EndGUIFromException(dorvan::Exception* exception);

    static void Internal_ExitGUI();
    static int32_t Internal_GetGUIDepth();

    static int32_t s_SkinMode;
    static int32_t s_OriginalID;
};

void RegisterGUIClasses();
}  // namespace VornaEngine
