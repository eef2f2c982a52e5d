#pragma once

// The kit's maths: scalar helpers, hexadecimal and colour codes, pixel and texture-coordinate
// rectangles, the millisecond spring steps every kit spring uses, hit-test distances, pivots, the DPI
// adjustment of sizes and conversions between screen, world and interface positions. No state; main
// thread only.

#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"

#include <cstdint>

namespace VornaEngine
{
class Camera;
class Transform;
}  // namespace VornaEngine

namespace Kiru
{
class UIElement;
class UIRectBase;

// The nine pivots of a widget, row by row from the top left.
enum class Pivot : int32_t
{
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Left = 3,
    Center = 4,
    Right = 5,
    BottomLeft = 6,
    Bottom = 7,
    BottomRight = 8,
};

class KiruMathUtil : public dorvan::Object
{
    DORVAN_CLASS(KiruMathUtil)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Rect = VornaEngine::Rect;
    using Color = VornaEngine::Color;
    using Quaternion = VornaEngine::Quaternion;

    // Nearest whole number, halves to the even neighbour: the kit's one rounding. The integer form gives 0 for
    // not-a-number and the nearer integer limit for values beyond them.
    static float RoundEven(float value);
    static int32_t RoundEvenToInt(float value);

    static float Lerp(float from, float to, float factor) { return from * (1.0f - factor) + to * factor; }
    static int32_t ClampIndex(int32_t value, int32_t count);
    static int32_t RepeatIndex(int32_t value, int32_t count);
    static float WrapAngle(float degrees);
    static float Wrap01(float value);
    static float RotateTowards(float from, float to, float maxStep);

    static int32_t HexToDecimal(char16_t character);
    static char16_t DecimalToHexChar(int32_t value);
    static dorvan::String* DecimalToHex8(int32_t value);
    static dorvan::String* DecimalToHex24(int32_t value);
    static dorvan::String* DecimalToHex32(int32_t value);
    static int32_t ColorToInt(Color color);
    static Color IntToColor(int32_t value);
    static Color HexToColor(uint32_t value) { return IntToColor(static_cast<int32_t>(value)); }
    static dorvan::String* IntToBinary(int32_t value, int32_t bits);

    // Pixel rectangles count y downwards from the texture's top, texture coordinates upwards.
    static Rect ConvertToTexCoords(Rect rect, int32_t width, int32_t height);
    static Rect ConvertToPixels(Rect rect, int32_t width, int32_t height, bool round);
    static Rect MakePixelPerfect(Rect rect);
    static Rect MakePixelPerfect(Rect rect, int32_t width, int32_t height);
    // The offset that brings the content into the area; a larger content ends up covering the area.
    static Vector2 ConstrainRect(Vector2 minRect, Vector2 maxRect, Vector2 minArea, Vector2 maxArea);

    // Springs: the frame time, capped at 1 s, in whole milliseconds; each millisecond moves a value by
    // strength × 0.001 of its remaining distance.
    static int32_t SpringMilliseconds(float deltaTime);
    static float SpringLerp(float strength, float deltaTime);
    static float SpringLerp(float from, float to, float strength, float deltaTime);
    static Vector2 SpringLerp(Vector2 from, Vector2 to, float strength, float deltaTime);
    static Vector3 SpringLerp(Vector3 from, Vector3 to, float strength, float deltaTime);
    static Quaternion SpringLerp(Quaternion from, Quaternion to, float strength, float deltaTime);
    // The offset travelled this frame by a velocity dampened per millisecond; the velocity is updated.
    // At strength 0 or less the velocity is kept and carries the value on; at 1000 or more it stops.
    static Vector2 SpringDampen(Vector2& velocity, float strength, float deltaTime);
    static Vector3 SpringDampen(Vector3& velocity, float strength, float deltaTime);

    static float DistancePointToLineSegment(Vector2 point, Vector2 a, Vector2 b);
    // Needs four points; 0 inside the quad, whatever its winding.
    static float DistanceToRectangle(const Vector2* screenPoints, int32_t pointCount, Vector2 point);
    static float DistanceToRectangle(const Vector3* worldPoints, int32_t pointCount, Vector2 point,
                                     VornaEngine::Camera* camera);

    static Vector2 GetPivotOffset(Pivot pivot);
    static Pivot GetPivot(Vector2 offset);
    // A size given for 96 dots per inch, for this screen; kept even.
    static int32_t AdjustByDPI(float height);

    static Vector2 ScreenToPixels(Vector2 position, VornaEngine::Transform* relativeTo);
    static Vector2 ScreenToParentPixels(Vector2 position, VornaEngine::Transform* relativeTo);
    static Vector3 WorldToLocalPoint(Vector3 worldPosition, VornaEngine::Camera* worldCamera,
                                     VornaEngine::Camera* uiCamera, VornaEngine::Transform* relativeTo);
    static void OverlayPosition(VornaEngine::Transform* transform, Vector3 worldPosition, VornaEngine::Camera* worldCamera,
                                VornaEngine::Camera* uiCamera);
    static void OverlayPosition(VornaEngine::Transform* transform, Vector3 worldPosition, VornaEngine::Camera* worldCamera);
    static void OverlayPosition(VornaEngine::Transform* transform, VornaEngine::Transform* target);

    // Widget sizes: callers pass the default maximum to mean no maximum.
    static constexpr int32_t kMinWidgetSize = 2;
    static constexpr int32_t kMaxWidgetSize = 100000;

    // Boxes around the enabled widgets under a transform: in world space, or in the space of relativeTo
    // (of the content itself with one transform). Clipping panels count as their clip area, disabled
    // panels not at all. A zero box when a transform is missing or nothing was found.
    static VornaEngine::Bounds CalculateAbsoluteWidgetBounds(VornaEngine::Transform* transform);
    static VornaEngine::Bounds CalculateRelativeWidgetBounds(VornaEngine::Transform* content,
                                                             bool considerInactive = false);
    static VornaEngine::Bounds CalculateRelativeWidgetBounds(VornaEngine::Transform* relativeTo,
                                                             VornaEngine::Transform* content,
                                                             bool considerInactive = false);
    // Moves by whole units; the live anchors keep the new place.
    static void MoveWidget(UIRectBase* rect, float x, float y);
    // Drags one handle (the pivot names it) by (x, y) in the parent's frame.
    static void ResizeWidget(UIElement* widget, Pivot pivot, float x, float y, int32_t minWidth = kMinWidgetSize,
                             int32_t minHeight = kMinWidgetSize, int32_t maxWidth = kMaxWidgetSize,
                             int32_t maxHeight = kMaxWidgetSize);
    // Moves the four edges by whole units in the widget's own frame; the anchors keep the new rectangle.
    static void AdjustWidget(UIElement* widget, float left, float bottom, float right, float top,
                             int32_t minWidth = kMinWidgetSize, int32_t minHeight = kMinWidgetSize,
                             int32_t maxWidth = kMaxWidgetSize, int32_t maxHeight = kMaxWidgetSize);
};
}  // namespace Kiru
