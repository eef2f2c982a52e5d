#pragma once

// The immediate-mode GUI's nested clip areas and its GUI matrix. Controls draw in the top clip's local
// space; the mouse of the current event is kept in that space. On repaint the projection maps the top
// clip onto its pixels and a 16 x 16 clip texture, sampled through the device's GUI clip matrix, cuts
// drawing outside the visible area, so rotated and scaled GUI matrices clip too. Main thread only.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>
#include <vector>

class Material;
class Texture2D;
struct InputEvent;

struct GUIClip
{
    Vector2f position{0.0f, 0.0f};   // top left of the visible area in unclipped GUI space
    Vector2f size{0.0f, 0.0f};       // never negative
    Rectf rect;                      // as pushed
    Vector2f scrollOffset{0.0f, 0.0f};
    Vector2f totalScrollOffset{0.0f, 0.0f};
    Vector2f renderOffset{0.0f, 0.0f};
};

class GUIClipState
{
public:
    GUIClipState();

    // Starts an event: absolute mouse from the event, identity matrix, only the root clip.
    void BeginEvent(InputEvent& event);
    // Reports an unbalanced stack (not for ignored or used events), pops one entry and gives the event
    // its absolute mouse position and delta back.
    void EndEvent(InputEvent& event);
    // Empties the stack (after a script exception).
    void ResetToRoot();
    void Push(InputEvent& event, const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(InputEvent& event);
    // A matrix that cannot be inverted is reported and ignored.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }

    // A point of unclipped GUI space in the top clip's local space; (0, 0) with an empty stack.
    Vector2f ToLocal(const Vector2f& point) const;
    // Recomputes the event's mouse, the visible rectangle and whether the mouse is in the clip; on
    // repaint also the device's projection, viewport and clip matrix.
    void Apply(InputEvent& event);

    const std::vector<GUIClip>& GetStack() const { return m_Stack; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInClip() const { return m_MouseInClip; }
    const Vector2f& GetAbsoluteMouse() const { return m_AbsoluteMouse; }

private:
    std::vector<GUIClip> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMouse{0.0f, 0.0f};
    Vector2f m_AbsolutePreviousMouse{0.0f, 0.0f};
    Rectf m_VisibleRect;
    bool m_MouseInClip = true;
};

GUIClipState& GetGUIClipState();

// The visible rectangle drawing is cut to: remembered, and the device's GUI clip matrix maps it onto
// texels 1-15 of the clip texture. A side of 0 or less gives an infinite scale.
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();
Matrix4x4f CalculateGUIClipMatrix(const Rectf& rect);

// A hidden 2D texture of the size and format, each pixel written by fill (x, y, width, height, pixel)
// row by row, then uploaded; null when the texture cannot be made.
using BuiltinTextureFill = void (*)(int x, int y, int width, int height, uint8_t* pixel);
Texture2D* CreateBuiltinTexture(int width, int height, uint32_t format, BuiltinTextureFill fill);
// The 16 x 16 alpha clip texture: 255 inside, 0 on its one-texel border; made once.
Texture2D* GetGUIClipTexture();
// The material of "Internal-GUITextureClip.shader" with the clip texture bound; made once, null while the
// shader is missing.
Material* GetGUIClipMaterial();
// Forgets the clip texture and material (the objects are left to the object system).
void ForgetGUIClipResources();
// Binds the clip texture to any GUI clip material (the clip matrix is the device's built-in one).
void InitGUIClipMaterial(Material& material);

// a becomes its intersection with b; width and height are clamped at 0.
void IntersectRects(Rectf& a, const Rectf& b);
