#pragma once

// What a GUI control shows (GUIContent) and how it looks (GUIStyle with its state and offset views).
// A style owns a native style record; its state and offset views point into that record and hold the
// style, so the record outlives them and they free nothing. A state or offset made on its own owns
// its record and frees it when it is finalised.
//
// The collector never finalises an object that can reach itself through other objects, and a style and
// its cached views reach each other. So the records are freed by small owner objects that hold nothing
// managed (GUINativeRecord): the style, and a state or offset made on its own, each keep one.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Rendering/Drawables.h"

namespace VornaEngine
{
class Font;
class Texture;
class Texture2D;
class GUIStyle;

// Frees one native style, state or offset record when it is finalised (or released earlier).
class GUINativeRecord : public dorvan::Object
{
    DORVAN_CLASS(GUINativeRecord)
public:
    enum Kind : int32_t
    {
        kStyle = 0,
        kState = 1,
        kOffset = 2,
    };
    void* m_Ptr;  // first, as the native cleanup calls read it
    int32_t m_Kind;

    static GUINativeRecord* New(void* record, Kind kind);
    // Frees the record now; later calls and the finaliser do nothing.
    void Release();
};

// The native bindings read text, image and tooltip at offsets 16, 24 and 32.
class GUIContent : public dorvan::Object
{
    DORVAN_CLASS(GUIContent)
public:
    dorvan::String* m_Text;
    Texture* m_Image;
    dorvan::String* m_Tooltip;

    // Empty text and tooltip, no image.
    void Ctor();
    void CtorText(dorvan::String* text);
    // A null source raises NullReferenceException.
    void CtorCopy(GUIContent* source);
    static GUIContent* New();
    static GUIContent* New(dorvan::String* text);

    dorvan::String* GetText() { return m_Text; }
    void SetText(dorvan::String* text) { m_Text = text; }

    // The reusable temporaries: the same object is returned every time, holding the last value given.
    static GUIContent* Temp(dorvan::String* text);
    static GUIContent* Temp(Texture* image);
    static void ClearTemps();
    static GUIContent* GetNone();

    static GUIContent* s_None;
    static GUIContent* s_Text;
    static GUIContent* s_Image;
    static GUIContent* s_TextImage;
};

class GUIStyleState : public dorvan::Object
{
    DORVAN_CLASS(GUIStyleState)
public:
    void* m_Ptr;
    GUIStyle* m_SourceStyle;  // null when this state owns its record
    Texture2D* m_Background;
    GUINativeRecord* m_Owner;  // frees the record of a state made on its own

    // Owns a new record.
    void Ctor();
    // A view into a record of the style.
    void CtorView(GUIStyle* style, void* record);
    // Frees an own record now (what finalising it does later); a view frees nothing.
    void Finalize();

    Texture2D* GetBackground();
    void SetBackground(Texture2D* texture);
    void SetTextColor(Color color);
    // Refreshes the cached background from the record.
    void RefreshBackground();
};

class RectOffset : public dorvan::Object
{
    DORVAN_CLASS(RectOffset)
public:
    void* m_Ptr;
    GUIStyle* m_SourceStyle;  // null when this offset owns its record
    GUINativeRecord* m_Owner;  // frees the record of an offset made on its own

    void Ctor();
    void CtorView(GUIStyle* style, void* record);
    void CtorSides(int32_t left, int32_t right, int32_t top, int32_t bottom);
    static RectOffset* New(int32_t left, int32_t right, int32_t top, int32_t bottom);
    // Frees an own record now (what finalising it does later); a view frees nothing.
    void Finalize();

    int32_t GetLeft();
    void SetLeft(int32_t value);
    int32_t GetRight();
    void SetRight(int32_t value);
    int32_t GetTop();
    void SetTop(int32_t value);
    int32_t GetBottom();
    void SetBottom(int32_t value);
    int32_t GetHorizontal();
    int32_t GetVertical();
    Rect Remove(Rect rect);
    dorvan::String* ToString();
};

class GUIStyle : public dorvan::Object
{
    DORVAN_CLASS(GUIStyle)
public:
    void* m_Ptr;
    GUIStyleState* m_Normal;
    GUIStyleState* m_Hover;
    GUIStyleState* m_Active;
    GUIStyleState* m_Focused;
    GUIStyleState* m_OnNormal;
    GUIStyleState* m_OnHover;
    GUIStyleState* m_OnActive;
    GUIStyleState* m_OnFocused;
    RectOffset* m_Border;
    RectOffset* m_Padding;
    RectOffset* m_Margin;
    Font* m_Font;
    GUINativeRecord* m_Owner;  // frees the style's record

    // Owns a new native style.
    void Ctor();
    static GUIStyle* New();
    // Frees the record now (what finalising the style does later).
    void Finalize();

    dorvan::String* GetName();
    void SetName(dorvan::String* name);
    int32_t GetImagePosition();
    void SetAlignment(TextAnchor anchor);
    bool GetWordWrap();
    void SetContentOffset(Vector2 offset);
    float GetFixedWidth();
    float GetFixedHeight();
    bool GetStretchWidth();
    void SetStretchWidth(bool value);
    bool GetStretchHeight();
    void SetStretchHeight(bool value);
    Font* GetFont();
    // The state views by index: 0 normal, 1 hover, 2 active, 3 focused, 4-7 the on states.
    GUIStyleState* GetState(int32_t index);
    GUIStyleState* GetNormal() { return GetState(0); }
    GUIStyleState* GetHover() { return GetState(1); }
    GUIStyleState* GetActive() { return GetState(2); }
    GUIStyleState* GetFocused() { return GetState(3); }
    GUIStyleState* GetOnNormal() { return GetState(4); }
    GUIStyleState* GetOnHover() { return GetState(5); }
    GUIStyleState* GetOnActive() { return GetState(6); }
    GUIStyleState* GetOnFocused() { return GetState(7); }
    RectOffset* GetBorder();
    RectOffset* GetMargin();
    RectOffset* GetPadding();
    // The font's line height, rounded half to even.
    float GetLineHeight();

    // A null content logs an error and draws nothing.
    void Draw(Rect position, GUIContent* content, int32_t controlID, bool on);
    void Draw(Rect position, GUIContent* content, int32_t controlID) { Draw(position, content, controlID, false); }
    Vector2 GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorIndex);
    Vector2 CalcSize(GUIContent* content);
    float CalcHeight(GUIContent* content, float width);
    void CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth);
    // Fixed height 0, word wrap on and the image not alone.
    bool GetHeightDependsOnWidth();
    void CreateObjectReferences();
    dorvan::String* ToString();

    static void SetDefaultFont(Font* font);
    static GUIStyle* GetNone();
    // The current skin's style of that name; without a live current skin an error and the error style.
    static GUIStyle* FromName(dorvan::String* name);

    static bool s_ShowKeyboardFocus;
    static GUIStyle* s_None;

private:
    RectOffset* OffsetView(RectOffset*& slot, int32_t index);
};

}  // namespace VornaEngine
