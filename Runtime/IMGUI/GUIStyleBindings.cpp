#include "Runtime/IMGUI/GUIStyleBindings.h"

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace
{
template<class Record>
Record& StyleRecordOrRaise(ScriptingObjectPtr self)
{
    Record* record = self != nullptr ? ScriptingNativeRecord<Record>(self) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *record;
}

template<class Record>
void InitStyleRecord(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    ScriptingNativeRecord<Record>(self) = new Record();
}

template<class Record>
void CleanupStyleRecord(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    Record*& record = ScriptingNativeRecord<Record>(self);
    delete record;
    record = nullptr;
}
}  // namespace

void GUIStyleState_CUSTOM_Init(ScriptingObjectPtr self)
{
    InitStyleRecord<GUIStyleState>(self);
}

void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    CleanupStyleRecord<GUIStyleState>(self);
}

void GUIStyleState_CUSTOM_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    StyleRecordOrRaise<GUIStyleState>(self).m_Background = PPtr<Texture2D>(ScriptingObjectToInstanceID(texture));
}

ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectPtr self)
{
    Texture2D* texture = StyleRecordOrRaise<GUIStyleState>(self).m_Background;
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    StyleRecordOrRaise<GUIStyleState>(self).m_TextColor = *color;
}

void RectOffset_CUSTOM_Init(ScriptingObjectPtr self)
{
    InitStyleRecord<RectOffset>(self);
}

void RectOffset_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    CleanupStyleRecord<RectOffset>(self);
}

#define VORNA_RECT_OFFSET_SIDE(Name, field) \
    int32_t RectOffset_Get_Custom_Prop##Name(ScriptingObjectPtr self) \
    { \
        return StyleRecordOrRaise<RectOffset>(self).field; \
    } \
    void RectOffset_Set_Custom_Prop##Name(ScriptingObjectPtr self, int32_t value) \
    { \
        StyleRecordOrRaise<RectOffset>(self).field = value; \
    }
VORNA_RECT_OFFSET_SIDE(Left, left)
VORNA_RECT_OFFSET_SIDE(Right, right)
VORNA_RECT_OFFSET_SIDE(Top, top)
VORNA_RECT_OFFSET_SIDE(Bottom, bottom)
#undef VORNA_RECT_OFFSET_SIDE

int32_t RectOffset_Get_Custom_PropHorizontal(ScriptingObjectPtr self)
{
    return StyleRecordOrRaise<RectOffset>(self).GetHorizontal();
}

int32_t RectOffset_Get_Custom_PropVertical(ScriptingObjectPtr self)
{
    return StyleRecordOrRaise<RectOffset>(self).GetVertical();
}

Rectf RectOffset_CUSTOM_INTERNAL_CALL_Remove(ScriptingObjectPtr self, const Rectf* rect)
{
    return StyleRecordOrRaise<RectOffset>(self).Remove(*rect);
}

namespace
{
#define VORNA_STYLE_CALL(Name, Function) {Name, reinterpret_cast<const void*>(&Function)}
const InternalCallBinding kGUIStyleCalls[] = {
    VORNA_STYLE_CALL("VornaEngine.GUIStyleState::Init", GUIStyleState_CUSTOM_Init),
    VORNA_STYLE_CALL("VornaEngine.GUIStyleState::Cleanup", GUIStyleState_CUSTOM_Cleanup),
    VORNA_STYLE_CALL("VornaEngine.GUIStyleState::SetBackgroundInternal", GUIStyleState_CUSTOM_SetBackgroundInternal),
    VORNA_STYLE_CALL("VornaEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_CUSTOM_GetBackgroundInternal),
    VORNA_STYLE_CALL("VornaEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_CUSTOM_INTERNAL_set_textColor),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::Init", RectOffset_CUSTOM_Init),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::Cleanup", RectOffset_CUSTOM_Cleanup),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::get_left", RectOffset_Get_Custom_PropLeft),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::set_left", RectOffset_Set_Custom_PropLeft),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::get_right", RectOffset_Get_Custom_PropRight),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::set_right", RectOffset_Set_Custom_PropRight),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::get_top", RectOffset_Get_Custom_PropTop),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::set_top", RectOffset_Set_Custom_PropTop),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::get_bottom", RectOffset_Get_Custom_PropBottom),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::set_bottom", RectOffset_Set_Custom_PropBottom),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::get_horizontal", RectOffset_Get_Custom_PropHorizontal),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::get_vertical", RectOffset_Get_Custom_PropVertical),
    VORNA_STYLE_CALL("VornaEngine.RectOffset::INTERNAL_CALL_Remove", RectOffset_CUSTOM_INTERNAL_CALL_Remove),
};
#undef VORNA_STYLE_CALL
}  // namespace

constinit const InternalCallBindings kGUIStyleInternalCalls = kGUIStyleCalls;
