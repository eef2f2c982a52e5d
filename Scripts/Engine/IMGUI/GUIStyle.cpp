/*
 * Wraps the native GUI records for styles, style states and rect offsets in managed objects whose
 * methods forward to engine calls bound by name. An object made by its own constructor gets a
 * native record and an owner object that frees it. A state or offset reached through a style is a
 * view instead: it borrows a pointer, frees nothing, and is made on first request and then cached
 * in the style. Contents have no native record, since the native side reads their fields directly,
 * and a few of them are shared temporaries that each call refills.
 */
#include "Scripts/Engine/IMGUI/GUIStyle.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/GUISkin.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Rendering/Drawables.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace VornaEngine
{
using dorvan::InternalCall;

// All four stay null until MakeGUIContentStatics runs, so code here calls that before touching
// them.
GUIContent* GUIContent::s_None = nullptr;
GUIContent* GUIContent::s_Text = nullptr;
GUIContent* GUIContent::s_Image = nullptr;
GUIContent* GUIContent::s_TextImage = nullptr;
bool GUIStyle::s_ShowKeyboardFocus = true;
GUIStyle* GUIStyle::s_None = nullptr;

// A managed object is not of standard layout (its header comes from a base with virtual functions), but both
// compilers lay its fields out in order, which is what the bindings rely on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(GUIContent, m_Text) == 16 && offsetof(GUIContent, m_Image) == 24 &&
                  offsetof(GUIContent, m_Tooltip) == 32,
              "the content fields that the native bindings read");
#pragma GCC diagnostic pop

namespace
{
dorvan::String* EmptyGUIString()
{
    return dorvan::NewString(u"");
}

// The temporaries are made together on first use of any of them.
void MakeGUIContentStatics()
{
    // s_None stands for the whole set: when it is there, the other three are too.
    if (GUIContent::s_None != nullptr)
        return;
    GUIContent::s_Text = GUIContent::New();
    GUIContent::s_Image = GUIContent::New();
    GUIContent::s_TextImage = GUIContent::New();
    // Made last because it is the flag tested at the top. Set earlier, it could announce
    // temporaries that do not exist yet.
    GUIContent::s_None = GUIContent::New(EmptyGUIString());
}
}  // namespace

// Text and tooltip start as empty strings, not null; only the image starts null.
void GUIContent::Ctor()
{
    m_Text = EmptyGUIString();
    m_Image = nullptr;
    m_Tooltip = EmptyGUIString();
}

void GUIContent::CtorText(dorvan::String* text)
{
    Ctor();
    // Replaces the empty string from Ctor without a check, so a null text stays null in the
    // content.
    m_Text = text;
}

// Copies references, so both contents share the same strings and texture. A null source raises,
// but only after Ctor has given this object its defaults.
void GUIContent::CtorCopy(GUIContent* source)
{
    Ctor();
    dorvan::NullCheck(source);
    m_Text = source->m_Text;
    m_Image = source->m_Image;
    m_Tooltip = source->m_Tooltip;
}

GUIContent* GUIContent::New()
{
    GUIContent* content = dorvan::New<GUIContent>();
    content->Ctor();
    return content;
}

GUIContent* GUIContent::New(dorvan::String* text)
{
    GUIContent* content = dorvan::New<GUIContent>();
    content->CtorText(text);
    return content;
}

// Returns the same object on every call, with only its text replaced. After Temp("a") and then
// Temp("b"), a caller still holding the first result reads "b", so use the result at once and do
// not store it.
GUIContent* GUIContent::Temp(dorvan::String* text)
{
    MakeGUIContentStatics();
    s_Text->m_Text = text;
    return s_Text;
}

// The image counterpart, with an object of its own: a text temporary and an image temporary can be
// in use together, but two image temporaries cannot.
GUIContent* GUIContent::Temp(Texture* image)
{
    MakeGUIContentStatics();
    s_Image->m_Image = image;
    return s_Image;
}

// Drops the references to the last text and image, so the shared temporaries do not hold on to
// them. The texts become null here, not empty, until the next Temp call fills them.
void GUIContent::ClearTemps()
{
    MakeGUIContentStatics();
    s_Text->m_Text = nullptr;
    s_Image->m_Image = nullptr;
    s_TextImage->m_Text = nullptr;
    s_TextImage->m_Image = nullptr;
}

// One shared object: a change made to it would show up for every caller.
GUIContent* GUIContent::GetNone()
{
    MakeGUIContentStatics();
    return s_None;
}

DORVAN_DEFINE_CLASS(GUIContent, "VornaEngine", "GUIContent", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Text", &GUIContent::m_Text, dorvan::kFieldPrivate);
    c.Field("m_Image", &GUIContent::m_Image, dorvan::kFieldPrivate);
    c.Field("m_Tooltip", &GUIContent::m_Tooltip, dorvan::kFieldPrivate);
    c.StaticField("none", &GUIContent::s_None);
    c.StaticField("s_Text", &GUIContent::s_Text, dorvan::kFieldPrivate);
    c.StaticField("s_Image", &GUIContent::s_Image, dorvan::kFieldPrivate);
    c.StaticField("s_TextImage", &GUIContent::s_TextImage, dorvan::kFieldPrivate);
    c.Constructor<&GUIContent::Ctor>();
}

// Takes over a record that a native Init call has just made. The kind must match that call,
// because it alone decides which cleanup Release uses.
GUINativeRecord* GUINativeRecord::New(void* record, Kind kind)
{
    GUINativeRecord* owner = dorvan::New<GUINativeRecord>();
    owner->m_Ptr = record;
    owner->m_Kind = kind;
    return owner;
}

// Frees the record once. It can be reached from a wrapper's Finalize and again from this object's
// own finalizer; the null pointer left by the first call makes the second do nothing.
void GUINativeRecord::Release()
{
    if (m_Ptr == nullptr)
        return;
    // The native cleanup calls free the record in the first field of the object they are given.
    static InternalCall<void(GUINativeRecord*)> s_Style("VornaEngine.GUIStyle::Cleanup()");
    // All three calls are set up at the first release of a live record, whatever its kind, because
    // the statics come before the branch.
    static InternalCall<void(GUINativeRecord*)> s_State("VornaEngine.GUIStyleState::Cleanup()");
    static InternalCall<void(GUINativeRecord*)> s_Offset("VornaEngine.RectOffset::Cleanup()");
    if (m_Kind == kStyle)
        s_Style(this);
    else if (m_Kind == kState)
        s_State(this);
    else
        s_Offset(this);
    // Cleared only after the cleanup call, which still needs the pointer to find the record.
    m_Ptr = nullptr;
}

DORVAN_DEFINE_CLASS(GUINativeRecord, "VornaEngine", "GUINativeRecord", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &GUINativeRecord::m_Ptr, dorvan::kFieldPrivate);
    c.Field("m_Kind", &GUINativeRecord::m_Kind, dorvan::kFieldPrivate);
    // Among the classes registered here, only this one has a finalizer. Records of styles, states
    // and offsets that nobody finalizes by hand are therefore freed through their owner objects.
    c.Finalizer<&GUINativeRecord::Release>();
}

// The native Init fills m_Ptr, so the owner can only be made after it. m_SourceStyle is left
// alone, which marks the state as owning its record.
void GUIStyleState::Ctor()
{
    static InternalCall<void(GUIStyleState*)> s_Call("VornaEngine.GUIStyleState::Init()");
    s_Call(this);
    m_Owner = GUINativeRecord::New(m_Ptr, GUINativeRecord::kState);
}

// Makes a view of a state inside a style. The reference to the style also tells Finalize to leave
// the record alone. The pointer must be set before the refresh, whose native call works on this
// object.
void GUIStyleState::CtorView(GUIStyle* style, void* record)
{
    m_SourceStyle = style;
    m_Ptr = record;
    RefreshBackground();
}

void GUIStyleState::Finalize()
{
    // A view, or a state whose constructor never ran, has nothing to free.
    if (m_SourceStyle != nullptr || m_Owner == nullptr)
        return;
    m_Owner->Release();
    // The owner has cleared only its own copy of the pointer, so this one is cleared as well.
    m_Ptr = nullptr;
}

// Brings the managed reference into line with the texture that the native record names.
void GUIStyleState::RefreshBackground()
{
    static InternalCall<Texture2D*(GUIStyleState*)> s_Call("VornaEngine.GUIStyleState::GetBackgroundInternal()");
    m_Background = s_Call(this);
}

// Asks the native side each time, so the answer does not depend on an old m_Background.
Texture2D* GUIStyleState::GetBackground()
{
    RefreshBackground();
    return m_Background;
}

void GUIStyleState::SetBackground(Texture2D* texture)
{
    static InternalCall<void(GUIStyleState*, Texture2D*)> s_Call(
        "VornaEngine.GUIStyleState::SetBackgroundInternal(VornaEngine.Texture2D)");
    s_Call(this, texture);
    // Keeps the managed reference in step with the record, without a second native call.
    m_Background = texture;
}

void GUIStyleState::SetTextColor(Color color)
{
    static InternalCall<void(GUIStyleState*, Color*)> s_Call(
        "VornaEngine.GUIStyleState::INTERNAL_set_textColor(VornaEngine.Color&)");
    // The binding takes the colour by reference; the address is that of the local copy, so the
    // caller's value is out of reach.
    s_Call(this, &color);
}

DORVAN_DEFINE_CLASS(GUIStyleState, "VornaEngine", "GUIStyleState", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &GUIStyleState::m_Ptr, dorvan::kFieldPrivate);
    c.Field("m_SourceStyle", &GUIStyleState::m_SourceStyle, dorvan::kFieldPrivate);
    c.Field("m_Background", &GUIStyleState::m_Background, dorvan::kFieldPrivate);
    c.Field("m_Owner", &GUIStyleState::m_Owner, dorvan::kFieldPrivate);
    c.Constructor<&GUIStyleState::Ctor>();
}

void RectOffset::Ctor()
{
    static InternalCall<void(RectOffset*)> s_Call("VornaEngine.RectOffset::Init()");
    s_Call(this);
    m_Owner = GUINativeRecord::New(m_Ptr, GUINativeRecord::kOffset);
}

// As with a state view, the source style marks the record as borrowed. There is no owner and
// nothing to refresh.
void RectOffset::CtorView(GUIStyle* style, void* record)
{
    m_SourceStyle = style;
    m_Ptr = record;
}

// The order is left, right, top, bottom, not clockwise. Ctor must run first, since the setters
// write into the native record it makes.
void RectOffset::CtorSides(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    Ctor();
    SetLeft(left);
    SetRight(right);
    SetTop(top);
    SetBottom(bottom);
}

RectOffset* RectOffset::New(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset* offset = dorvan::New<RectOffset>();
    offset->CtorSides(left, right, top, bottom);
    return offset;
}

void RectOffset::Finalize()
{
    if (m_SourceStyle != nullptr || m_Owner == nullptr)
        return;
    m_Owner->Release();
    m_Ptr = nullptr;
}

// Defines the getter and setter of one side. Name must be a string literal, because it is joined
// with its neighbours: "left" gives "VornaEngine.RectOffset::get_left()" and
// "VornaEngine.RectOffset::set_left(System.Int32)". The joined text has to match the engine's name
// for the call exactly.
#define VORNA_RECT_OFFSET_SIDE(Get, Set, Name) \
    int32_t RectOffset::Get() \
    { \
        static InternalCall<int32_t(RectOffset*)> s_Call("VornaEngine.RectOffset::get_" Name "()"); \
        return s_Call(this); \
    } \
    void RectOffset::Set(int32_t value) \
    { \
        static InternalCall<void(RectOffset*, int32_t)> s_Call("VornaEngine.RectOffset::set_" Name "(System.Int32)"); \
        s_Call(this, value); \
    }
VORNA_RECT_OFFSET_SIDE(GetLeft, SetLeft, "left")
VORNA_RECT_OFFSET_SIDE(GetRight, SetRight, "right")
VORNA_RECT_OFFSET_SIDE(GetTop, SetTop, "top")
VORNA_RECT_OFFSET_SIDE(GetBottom, SetBottom, "bottom")
#undef VORNA_RECT_OFFSET_SIDE

int32_t RectOffset::GetHorizontal()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VornaEngine.RectOffset::get_horizontal()");
    return s_Call(this);
}

int32_t RectOffset::GetVertical()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VornaEngine.RectOffset::get_vertical()");
    return s_Call(this);
}

// Works on a copy of the rectangle and returns the result; the caller's rectangle does not change.
Rect RectOffset::Remove(Rect rect)
{
    static InternalCall<Rect(RectOffset*, Rect*)> s_Call(
        "VornaEngine.RectOffset::INTERNAL_CALL_Remove(VornaEngine.RectOffset,VornaEngine.Rect&)");
    return s_Call(this, &rect);
}

dorvan::String* RectOffset::ToString()
{
    // Large enough for any values: the fixed text takes 24 characters and four integers at most 11
    // each, so 69 bytes with the terminator. New(1, 2, 3, 4) prints as "RectOffset (l:1 r:2 t:3
    // b:4)".
    char text[96];
    std::snprintf(text, sizeof(text), "RectOffset (l:%d r:%d t:%d b:%d)", GetLeft(), GetRight(), GetTop(),
                  GetBottom());
    return dorvan::NewStringUtf8(text);
}

DORVAN_DEFINE_CLASS(RectOffset, "VornaEngine", "RectOffset", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &RectOffset::m_Ptr, dorvan::kFieldPrivate);
    c.Field("m_SourceStyle", &RectOffset::m_SourceStyle, dorvan::kFieldPrivate);
    c.Field("m_Owner", &RectOffset::m_Owner, dorvan::kFieldPrivate);
    c.Constructor<&RectOffset::Ctor>();
    c.Method<&RectOffset::ToString>("ToString", dorvan::kMethodVirtual);
}

// As in the other constructors, Init must come before the owner, which copies the pointer that
// Init stored.
void GUIStyle::Ctor()
{
    static InternalCall<void(GUIStyle*)> s_Call("VornaEngine.GUIStyle::Init()");
    s_Call(this);
    m_Owner = GUINativeRecord::New(m_Ptr, GUINativeRecord::kStyle);
}

GUIStyle* GUIStyle::New()
{
    GUIStyle* style = dorvan::New<GUIStyle>();
    style->Ctor();
    return style;
}

// Needs no test for a source style, since a style is never a view. A second call finds the owner
// already empty and does nothing.
void GUIStyle::Finalize()
{
    if (m_Owner == nullptr)
        return;
    m_Owner->Release();
    m_Ptr = nullptr;
}

dorvan::String* GUIStyle::GetName()
{
    static InternalCall<dorvan::String*(GUIStyle*)> s_Call("VornaEngine.GUIStyle::get_name()");
    return s_Call(this);
}

void GUIStyle::SetName(dorvan::String* name)
{
    static InternalCall<void(GUIStyle*, dorvan::String*)> s_Call("VornaEngine.GUIStyle::set_name(System.String)");
    s_Call(this, name);
}

int32_t GUIStyle::GetImagePosition()
{
    static InternalCall<int32_t(GUIStyle*)> s_Call("VornaEngine.GUIStyle::get_imagePosition()");
    return s_Call(this);
}

void GUIStyle::SetAlignment(TextAnchor anchor)
{
    static InternalCall<void(GUIStyle*, int32_t)> s_Call(
        "VornaEngine.GUIStyle::set_alignment(VornaEngine.TextAnchor)");
    // The binding expects the enum as a 32-bit integer, hence the conversion.
    s_Call(this, int32_t(anchor));
}

bool GUIStyle::GetWordWrap()
{
    static InternalCall<bool(GUIStyle*)> s_Call("VornaEngine.GUIStyle::get_wordWrap()");
    return s_Call(this);
}

void GUIStyle::SetContentOffset(Vector2 offset)
{
    static InternalCall<void(GUIStyle*, Vector2*)> s_Call(
        "VornaEngine.GUIStyle::INTERNAL_set_contentOffset(VornaEngine.Vector2&)");
    s_Call(this, &offset);
}

float GUIStyle::GetFixedWidth()
{
    static InternalCall<float(GUIStyle*)> s_Call("VornaEngine.GUIStyle::get_fixedWidth()");
    return s_Call(this);
}

float GUIStyle::GetFixedHeight()
{
    static InternalCall<float(GUIStyle*)> s_Call("VornaEngine.GUIStyle::get_fixedHeight()");
    return s_Call(this);
}

bool GUIStyle::GetStretchWidth()
{
    static InternalCall<bool(GUIStyle*)> s_Call("VornaEngine.GUIStyle::get_stretchWidth()");
    return s_Call(this);
}

void GUIStyle::SetStretchWidth(bool value)
{
    static InternalCall<void(GUIStyle*, bool)> s_Call("VornaEngine.GUIStyle::set_stretchWidth(System.Boolean)");
    s_Call(this, value);
}

bool GUIStyle::GetStretchHeight()
{
    static InternalCall<bool(GUIStyle*)> s_Call("VornaEngine.GUIStyle::get_stretchHeight()");
    return s_Call(this);
}

void GUIStyle::SetStretchHeight(bool value)
{
    static InternalCall<void(GUIStyle*, bool)> s_Call("VornaEngine.GUIStyle::set_stretchHeight(System.Boolean)");
    s_Call(this, value);
}

Font* GUIStyle::GetFont()
{
    static InternalCall<Font*(GUIStyle*)> s_Call("VornaEngine.GUIStyle::GetFontInternal()");
    return s_Call(this);
}

// Returns the view of one state, made on first request and the same object from then on. Indices 0
// to 3 are normal, hover, active and focused, and adding 4 gives the "on" variant: index 5 is
// m_OnHover. The same index goes to the native call, so the table's order must agree with the
// engine's numbering.
GUIStyleState* GUIStyle::GetState(int32_t index)
{
    GUIStyleState** slots[8] = {&m_Normal, &m_Hover, &m_Active, &m_Focused,
                                &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    if (index < 0 || index >= 8)
        dorvan::Raise<dorvan::IndexOutOfRangeException>("Index was outside the bounds of the array.");
    // A reference to the member itself, so the assignment below fills the style's field and not a
    // local copy.
    GUIStyleState*& slot = *slots[index];
    if (slot == nullptr)
    {
        static InternalCall<void*(GUIStyle*, int32_t)> s_Call("VornaEngine.GUIStyle::GetStyleStatePtr(System.Int32)");
        void* record = s_Call(this, index);
        GUIStyleState* state = dorvan::New<GUIStyleState>();
        state->CtorView(this, record);
        // Stored only once the view is complete, so an exception on the way leaves the slot empty
        // and the next call tries again.
        slot = state;
    }
    return slot;
}

// The offset counterpart of GetState. The caller passes the field and the native index separately,
// and the two must belong together, because the field caches whatever record the index first
// selected.
RectOffset* GUIStyle::OffsetView(RectOffset*& slot, int32_t index)
{
    if (slot == nullptr)
    {
        static InternalCall<void*(GUIStyle*, int32_t)> s_Call("VornaEngine.GUIStyle::GetRectOffsetPtr(System.Int32)");
        void* record = s_Call(this, index);
        RectOffset* offset = dorvan::New<RectOffset>();
        offset->CtorView(this, record);
        slot = offset;
    }
    return slot;
}

RectOffset* GUIStyle::GetBorder()
{
    return OffsetView(m_Border, 0);
}

// Margin is 1 and padding 2, while the class registration below lists padding before margin. Do
// not derive these indices from the field order.
RectOffset* GUIStyle::GetMargin()
{
    return OffsetView(m_Margin, 1);
}

RectOffset* GUIStyle::GetPadding()
{
    return OffsetView(m_Padding, 2);
}

// Rounds to a whole number: 12.5 gives 12 and 13.5 gives 14. The binding takes the raw record
// pointer, as do the drawing and measuring calls below, whereas the property accessors pass the
// style object.
float GUIStyle::GetLineHeight()
{
    static InternalCall<float(void*)> s_Call("VornaEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)");
    // The default rounding mode sends exact halves to the even neighbour.
    return std::nearbyint(s_Call(m_Ptr));
}

// Null content is logged and nothing is drawn, so the native call, which reads the content's
// fields, is not reached with null.
void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    if (content == nullptr)
    {
        Debug::LogLevel2(dorvan::NewStringUtf8("A GUIStyle was asked to draw null content"));
        return;
    }
    static InternalCall<void(void*, Rect*, GUIContent*, int32_t, bool)> s_Call(
        "VornaEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,VornaEngine.Rect&,VornaEngine.GUIContent,"
        "System.Int32,System.Boolean)");
    s_Call(m_Ptr, &position, content, controlID, on);
}

// The native side writes its answer through the last argument. The position is a local copy,
// passed by reference as the binding requires.
Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorIndex)
{
    static InternalCall<void(void*, Rect*, GUIContent*, int32_t, Vector2*)> s_Call(
        "VornaEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,VornaEngine.Rect&,"
        "VornaEngine.GUIContent,System.Int32,VornaEngine.Vector2&)");
    Vector2 result;
    s_Call(m_Ptr, &position, content, cursorIndex, &result);
    return result;
}

Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    static InternalCall<void(void*, GUIContent*, Vector2*)> s_Call(
        "VornaEngine.GUIStyle::Internal_CalcSize(System.IntPtr,VornaEngine.GUIContent,VornaEngine.Vector2&)");
    Vector2 result;
    s_Call(m_Ptr, content, &result);
    return result;
}

float GUIStyle::CalcHeight(GUIContent* content, float width)
{
    static InternalCall<float(void*, GUIContent*, float)> s_Call(
        "VornaEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,VornaEngine.GUIContent,System.Single)");
    return s_Call(m_Ptr, content, width);
}

// Both results come back through the caller's pointers, which go to the native call as they are.
void GUIStyle::CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth)
{
    static InternalCall<void(void*, GUIContent*, float*, float*)> s_Call(
        "VornaEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,VornaEngine.GUIContent,System.Single&,"
        "System.Single&)");
    s_Call(m_Ptr, content, minWidth, maxWidth);
}

// True only when all three conditions hold, tested in this order. A fixed height of 20 settles the
// answer as false without asking for word wrap or image position.
bool GUIStyle::GetHeightDependsOnWidth()
{
    return GetFixedHeight() == 0.0f && GetWordWrap() && GetImagePosition() != 2;
}

// Fetches the font and the eight backgrounds into managed fields. GetState makes the views that
// are still missing, so afterwards all eight exist. GUISkin::OnEnable calls this for the styles in
// its map.
void GUIStyle::CreateObjectReferences()
{
    m_Font = GetFont();
    for (int32_t index = 0; index < 8; ++index)
        GetState(index)->RefreshBackground();
}

dorvan::String* GUIStyle::ToString()
{
    return dorvan::NewStringUtf8("GUIStyle '" + dorvan::ToUtf8(GetName()) + "'");
}

// Sets one font for the whole GUI system, not for a style. GUISkin calls it when a skin becomes
// current and when the current skin's font changes.
void GUIStyle::SetDefaultFont(Font* font)
{
    static InternalCall<void(Font*)> s_Call("VornaEngine.GUIStyle::SetDefaultFont(VornaEngine.Font)");
    s_Call(font);
}

// One shared plain style, made on first use. A setter called on it affects everyone who uses it.
GUIStyle* GUIStyle::GetNone()
{
    if (s_None == nullptr)
        s_None = GUIStyle::New();
    return s_None;
}

// Looks the name up in the current skin and does not return null: without a living skin the error
// style is the answer, and GetStyle falls back to the same style for an unknown name.
GUIStyle* GUIStyle::FromName(dorvan::String* name)
{
    GUISkin* skin = GUISkin::s_Current;
    if (!VornaEngine::Object::IsAlive(skin))
    {
        Debug::LogLevel2(dorvan::NewStringUtf8("A GUIStyle was asked for by name with no GUI skin current"));
        return GUISkin::GetErrorStyle();
    }
    return skin->GetStyle(name);
}

// The font member is registered as m_FontInternal, so a look-up by the member's C++ name would not
// match it.
DORVAN_DEFINE_CLASS(GUIStyle, "VornaEngine", "GUIStyle", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &GUIStyle::m_Ptr, dorvan::kFieldPrivate);
    c.Field("m_Normal", &GUIStyle::m_Normal, dorvan::kFieldPrivate);
    c.Field("m_Hover", &GUIStyle::m_Hover, dorvan::kFieldPrivate);
    c.Field("m_Active", &GUIStyle::m_Active, dorvan::kFieldPrivate);
    c.Field("m_Focused", &GUIStyle::m_Focused, dorvan::kFieldPrivate);
    c.Field("m_OnNormal", &GUIStyle::m_OnNormal, dorvan::kFieldPrivate);
    c.Field("m_OnHover", &GUIStyle::m_OnHover, dorvan::kFieldPrivate);
    c.Field("m_OnActive", &GUIStyle::m_OnActive, dorvan::kFieldPrivate);
    c.Field("m_OnFocused", &GUIStyle::m_OnFocused, dorvan::kFieldPrivate);
    c.Field("m_Border", &GUIStyle::m_Border, dorvan::kFieldPrivate);
    c.Field("m_Padding", &GUIStyle::m_Padding, dorvan::kFieldPrivate);
    c.Field("m_Margin", &GUIStyle::m_Margin, dorvan::kFieldPrivate);
    c.Field("m_FontInternal", &GUIStyle::m_Font, dorvan::kFieldPrivate);
    c.Field("m_Owner", &GUIStyle::m_Owner, dorvan::kFieldPrivate);
    c.StaticField("showKeyboardFocus", &GUIStyle::s_ShowKeyboardFocus);
    c.StaticField("s_None", &GUIStyle::s_None, dorvan::kFieldPrivate);
    c.Constructor<&GUIStyle::Ctor>();
    c.Method<&GUIStyle::ToString>("ToString", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine
