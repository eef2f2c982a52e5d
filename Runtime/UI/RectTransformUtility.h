#pragma once

// Stateless services on rect transforms for the managed UI code: whether a screen point falls inside a
// rect transform's rectangle, and the snapping of a point or a rectangle to whole screen pixels of a
// canvas.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

class Camera;
class RectTransform;
class Transform;

namespace UI
{
class Canvas;
}

namespace RectTransformUtility
{
// Without a rect transform every point is inside. Without a camera the point is tested in the screen
// plane against the world x and y of the four corners (a point on an edge counts as inside); with a
// camera, the camera's ray through the point is tested against the two triangles of the corners.
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rect, Camera* camera);

// The point of the element's space moved so that it lands on a whole pixel of the canvas. Unchanged
// when the element or the canvas is missing, in a world canvas, with a scale factor of 0 or without a
// canvas rect transform.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas);

// The rectangle's edges snapped the same way; (0, 0, 0, 0) without a rect transform.
Rectf PixelAdjustRect(RectTransform* rect, UI::Canvas* canvas);
}  // namespace RectTransformUtility
