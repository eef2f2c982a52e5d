/*
 * Connects managed style, style-state and offset objects to the native records they hold. Init
 * allocates a record into the managed object's slot, the property calls fetch it from there and
 * read or write one field, and Cleanup deletes it and empties the slot, so Init has to come before
 * any property call. Two calls hand out pointers into a style's own record, and the line-height
 * call takes such a raw style pointer instead of a managed object. A table at the end collects the
 * bindings for installation.
 */
#include "Runtime/IMGUI/GUIStyleBindings.h"

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <cstdarg>

namespace
{
// Both a null object and an empty slot end in the same exception. The dereference at the end
// relies on the raise not returning.
template<class Record>
Record& StyleRecordOrRaise(ScriptingObjectPtr self)
{
    Record* record = self != nullptr ? ScriptingNativeRecord<Record>(self) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *record;
}

// Gathers its arguments into a va_list because RaiseManagedExceptionFormat takes one.
[[noreturn]] void RaiseIndexOutOfRangeFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseManagedExceptionFormat("System", "IndexOutOfRangeException", format, args);
}

[[noreturn]] void RaiseIndexOutOfRange()
{
    RaiseIndexOutOfRangeFormat("Index was outside the bounds of the array.");
}

// Expects an object that holds no record yet, since the slot is simply overwritten. The record
// starts with the defaults of its field initialisers, for example rich text on and word wrap off
// for a GUIStyle.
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
    // A reference to the slot itself, so that the assignment below empties the managed object's
    // field and not a local copy.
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
    // Stored by instance ID, so the texture object itself is not needed here; reading m_Background
    // looks it up.
    StyleRecordOrRaise<GUIStyleState>(self).m_Background = PPtr<Texture2D>(ScriptingObjectToInstanceID(texture));
}

ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectPtr self)
{
    // The conversion to a pointer resolves the reference, and null is returned to managed code
    // when it leads to no texture.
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

// Makes the getter and setter of one side. Name is pasted into the function names, which must
// match the declarations in the header, and field is the RectOffset member. Values are stored
// unchecked, negative ones included.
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

void GUIStyle_CUSTOM_Init(ScriptingObjectPtr self)
{
    InitStyleRecord<GUIStyle>(self);
}

void GUIStyle_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    CleanupStyleRecord<GUIStyle>(self);
}

ScriptingStringPtr GUIStyle_Get_Custom_PropName(ScriptingObjectPtr self)
{
    const std::string& name = StyleRecordOrRaise<GUIStyle>(self).m_Name;
    return ScriptingStringNewWithLength(name.data(), name.size());
}

void GUIStyle_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    StyleRecordOrRaise<GUIStyle>(self).m_Name = ScriptingStringToCpp(name);
}

// The order is the normal set at 0-3, then the on set at 4-7, so 5 is m_OnHover. The result points
// at a member of the style's record: it must not be deleted on its own and dangles once
// GUIStyle_CUSTOM_Cleanup has run.
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = StyleRecordOrRaise<GUIStyle>(self);
    GUIStyleState* states[8] = {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused,
                                &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    if (index < 0 || index >= 8)
        RaiseIndexOutOfRange();
    return states[index];
}

// 0 is border, 1 margin, 2 padding and 3 overflow. The pointer has the same lifetime as one from
// GUIStyle_CUSTOM_GetStyleStatePtr.
void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = StyleRecordOrRaise<GUIStyle>(self);
    RectOffset* offsets[4] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    if (index < 0 || index >= 4)
        RaiseIndexOutOfRange();
    return offsets[index];
}

int32_t GUIStyle_Get_Custom_PropImagePosition(ScriptingObjectPtr self)
{
    return StyleRecordOrRaise<GUIStyle>(self).m_ImagePosition;
}

void GUIStyle_Set_Custom_PropAlignment(ScriptingObjectPtr self, int32_t value)
{
    // Not range-checked; PlaceContent treats values outside 0-8 as the start of both axes.
    StyleRecordOrRaise<GUIStyle>(self).m_Alignment = value;
}

bool GUIStyle_Get_Custom_PropWordWrap(ScriptingObjectPtr self)
{
    return StyleRecordOrRaise<GUIStyle>(self).m_WordWrap;
}

void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* offset)
{
    StyleRecordOrRaise<GUIStyle>(self).m_ContentOffset = *offset;
}

float GUIStyle_Get_Custom_PropFixedWidth(ScriptingObjectPtr self)
{
    // 0 means that the width is not fixed, which is how drawing and measuring read it.
    return StyleRecordOrRaise<GUIStyle>(self).m_FixedWidth;
}

float GUIStyle_Get_Custom_PropFixedHeight(ScriptingObjectPtr self)
{
    return StyleRecordOrRaise<GUIStyle>(self).m_FixedHeight;
}

bool GUIStyle_Get_Custom_PropStretchWidth(ScriptingObjectPtr self)
{
    return StyleRecordOrRaise<GUIStyle>(self).m_StretchWidth;
}

void GUIStyle_Set_Custom_PropStretchWidth(ScriptingObjectPtr self, bool value)
{
    StyleRecordOrRaise<GUIStyle>(self).m_StretchWidth = value;
}

bool GUIStyle_Get_Custom_PropStretchHeight(ScriptingObjectPtr self)
{
    return StyleRecordOrRaise<GUIStyle>(self).m_StretchHeight;
}

void GUIStyle_Set_Custom_PropStretchHeight(ScriptingObjectPtr self, bool value)
{
    StyleRecordOrRaise<GUIStyle>(self).m_StretchHeight = value;
}

ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectPtr self)
{
    // Only the style's own font: null here does not mean that text has no font, since
    // GUIStyle::GetFont goes on to the default and built-in ones.
    Font* font = StyleRecordOrRaise<GUIStyle>(self).m_Font;
    return font != nullptr ? GetOrCreateScriptingWrapper(font) : nullptr;
}

float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style)
{
    // The argument is already the native record, so StyleRecordOrRaise does not apply and null is
    // checked here. The cast trusts the caller to pass a GUIStyle.
    if (style == nullptr)
        RaiseNullReferenceException(nullptr);
    return static_cast<GUIStyle*>(style)->GetLineHeight();
}

void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectPtr font)
{
    GUIStyle::SetDefaultFont(ScriptingObjectToObject<Font>(font));
}

namespace
{
const InternalCallBinding kGUIStyleCalls[] = {
#include "Runtime/IMGUI/GUIStyleBindings.calls.inc"
};
}  // namespace

// constinit demands constant initialisation, so the table is ready before any dynamic initialiser
// runs. The extern declaration in the header gives this const object external linkage.
constinit const InternalCallBindings kGUIStyleInternalCalls = kGUIStyleCalls;
