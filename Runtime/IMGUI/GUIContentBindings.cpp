/*
 * Carries managed GUI calls over to the native styles, controls and windows. The style, label and
 * button calls turn their style pointer into a GUIStyle through StyleOrRaise, copy the managed
 * content with GetTempGUIContent and forward both; the window call instead takes a managed style
 * object that may be null. The default skin comes from the built-in resources and is remembered by
 * instance ID rather than by pointer. A binding table filled from an included list exposes the
 * calls to scripting.
 */
#include "Runtime/IMGUI/GUIContentBindings.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindowFunction.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <string>

namespace
{
// The fields of a managed VornaEngine.GUIContent after the 16-byte object header.
struct ManagedGUIContentFields
{
    // With 8-byte pointers the fields lie at 0, 8 and 16 here and so at 16, 24 and 32 of the
    // object. They are read in place, so reordering them would make GetTempGUIContent pick up the
    // wrong field.
    DorvanString* text;
    ScriptingObjectPtr image;
    DorvanString* tooltip;
};

constexpr const char* kDefaultSkinName = "GameSkin/GameSkin.guiskin";

// Copies the characters by the string's stored length, so embedded zeros survive and the result
// does not depend on the managed string afterwards.
std::u16string ManagedContentText(DorvanString* text)
{
    if (text == nullptr)
        return std::u16string();
    return std::u16string(dorvan_string_chars(text), size_t(dorvan_string_length(text)));
}

// The dereference relies on the raise not returning. The result refers to the caller's record, not
// to a copy.
const GUIStyle& StyleOrRaise(void* style)
{
    if (style == nullptr)
        RaiseNullReferenceException(nullptr);
    return *static_cast<const GUIStyle*>(style);
}

}  // namespace

GUIContent GetTempGUIContent(ScriptingObjectPtr content)
{
    GUIContent result;
    if (content == nullptr)
    {
        ReportWarning("GUIContent is null. Use GUIContent.none.", __LINE__);
        return result;
    }
    const auto* fields =
        reinterpret_cast<const ManagedGUIContentFields*>(static_cast<const unsigned char*>(content) + 16);
    result.text = ManagedContentText(fields->text);
    result.tooltip = ManagedContentText(fields->tooltip);
    result.image = ScriptingObjectToInstanceID(fields->image);
    return result;
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* position, ScriptingObjectPtr content,
                                                  int32_t controlID, bool on)
{
    StyleOrRaise(style).Draw(*position, GetTempGUIContent(content), controlID, on);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf* position,
                                                                   ScriptingObjectPtr content, int32_t cursorIndex,
                                                                   Vector2f* result)
{
    *result = StyleOrRaise(style).GetCursorPixelPosition(*position, GetTempGUIContent(content), cursorIndex);
}

void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectPtr content, Vector2f* result)
{
    *result = StyleOrRaise(style).CalcSize(GetTempGUIContent(content));
}

float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectPtr content, float width)
{
    return StyleOrRaise(style).CalcHeight(GetTempGUIContent(content), width);
}

void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectPtr content, float* minWidth,
                                              float* maxWidth)
{
    StyleOrRaise(style).CalcMinMaxWidth(GetTempGUIContent(content), *minWidth, *maxWidth);
}

void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectPtr content, void* style)
{
    // Resolved in a statement of its own because the order in which function arguments are
    // evaluated is unspecified; this way a null style raises before null content can log its
    // warning.
    const GUIStyle& record = StyleOrRaise(style);
    GUI::DoLabel(*position, GetTempGUIContent(content), record);
}

bool GUI_CUSTOM_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectPtr content, void* style)
{
    const GUIStyle& record = StyleOrRaise(style);
    return GUI::DoButton(*position, GetTempGUIContent(content), record);
}

Rectf GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, const Rectf* clientRect, ScriptingObjectPtr function,
                                        ScriptingObjectPtr title, ScriptingObjectPtr style, ScriptingObjectPtr skin,
                                        bool forceRectOnLayout)
{
    // The managed style owns the record; the window function holds the style until the window lets go.
    const GUIStyle* record = style != nullptr ? ScriptingNativeRecord<GUIStyle>(style) : nullptr;
    // A null style is passed on as a null record instead of raising, while a null title becomes
    // empty content with a warning.
    return GUIWindows::DoWindow(GetGUIState(), id, *clientRect, MakeManagedWindowFunction(function, skin, style),
                                GetTempGUIContent(title), record, forceRectOnLayout);
}

Object* GetDefaultGUISkin()
{
    // Loaded on the first call; the instance ID is kept, so a skin destroyed since is looked up again.
    static int s_SkinInstanceID = 0;
    if (s_SkinInstanceID != 0)
        if (Object* skin = FindObjectInRegistry(s_SkinInstanceID))
            return skin;
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    Object* skin = resources != nullptr ? resources->GetResource(kClassIDScriptBehaviour, kDefaultSkinName) : nullptr;
    // Zero stands for no skin, so after a failed load the next call asks the resources again.
    s_SkinInstanceID = skin != nullptr ? skin->GetInstanceID() : 0;
    return skin;
}

ScriptingObjectPtr GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t)
{
    Object* skin = GetDefaultGUISkin();
    return skin != nullptr ? GetOrCreateScriptingWrapper(skin) : nullptr;
}

namespace
{
const InternalCallBinding kGUIContentCalls[] = {
#include "Runtime/IMGUI/GUIContentBindings.calls.inc"
};
}  // namespace

// Being constinit, the table reference is set before any dynamic initialisation runs, so start-up
// code elsewhere can read it whatever the order of the files.
constinit const InternalCallBindings kGUIContentInternalCalls = kGUIContentCalls;
