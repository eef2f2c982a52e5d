/*
 * Tests screen points against a rect transform and snaps points and rectangles to whole pixels of
 * a canvas. The hit test takes the world corners and uses either a flat polygon test or a camera
 * ray. Both snapping calls first build a SnapContext and give their input back when that fails.
 * They then add the rounding offset of the ancestors, and SnapThroughCanvas carries the point into
 * canvas space, rounds it there and brings it back. Nothing is kept between calls.
 */
#include "Runtime/UI/RectTransformUtility.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/UI/Canvas.h"

#include <cfloat>
#include <cmath>

namespace
{
// The rectangle's corners in world space: (x, y), (x, y + h), (x + w, y + h), (x + w, y).
void WorldCornersOfRect(RectTransform& rect, Vector3f corners[4])
{
    const Rectf r = rect.GetRect();
    const Vector3f local[4] = {Vector3f(r.x, r.y, 0), Vector3f(r.x, r.y + r.height, 0),
                               Vector3f(r.x + r.width, r.y + r.height, 0), Vector3f(r.x + r.width, r.y, 0)};
    for (int i = 0; i < 4; ++i)
        corners[i] = rect.TransformPoint(local[i]);
}

// The crossing rule on the corners' x and y: an odd number of crossed edges is inside.
bool InsideQuadrilateral(const Vector2f& point, const Vector3f corners[4])
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[j];
        // The first test lets through only edges whose ends lie on different sides of point.y, so
        // a.y and b.y differ and the division is never by 0.
        if ((a.y > point.y) != (b.y > point.y) &&
            point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

float DistanceToSegment(const Vector3f& point, const Vector3f& a, const Vector3f& b)
{
    const Vector3f edge = b - a;
    const float length = Dot(edge, edge);
    // t is the place of the nearest point along the edge, held to 0..1 so that it stays between a
    // and b. An edge of zero length takes t = 0, which gives the distance to a.
    float t = length > 0.0f ? Dot(point - a, edge) / length : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const Vector3f closest = a + edge * t;
    return std::sqrt(SqrMagnitude(point - closest));
}

// Two-sided ray-triangle test down to a determinant of 1e-12; a hit behind the ray's origin, or at a
// distance that is not a number, does not count.
bool RayHitsTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float distance = 0.0f;
    return IntersectRayTriangle(ray, a, b, c, distance, 1e-12f) && distance >= 0.0f;
}

// The snapping context of a canvas: element-to-canvas matrix and back, the canvas rectangle's origin
// and the root scale factor.
struct SnapContext
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    float originX = 0.0f;
    float originY = 0.0f;
    float scale = 0.0f;
    Transform* canvasTransform = nullptr;
};

// On false the context is incomplete and must not be used. A scale of 0 is turned away here
// because AncestorRoundingOffset and SnapThroughCanvas divide by it.
bool MakeSnapContext(Transform& element, UI::Canvas& canvas, SnapContext& context)
{
    if (canvas.GetEffectiveRenderMode() == UI::kRenderModeWorld)
        return false;
    context.scale = canvas.GetScaleFactor();
    if (context.scale == 0.0f)
        return false;
    RectTransform* canvasRect = canvas.GetRectTransform();
    if (canvasRect == nullptr)
        return false;
    MultiplyMatrices4x4(canvasRect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), context.toCanvas);
    Matrix4x4f::Invert(context.toCanvas, context.fromCanvas);
    const Rectf canvasRectangle = canvasRect->GetRect();
    context.originX = canvasRectangle.x;
    context.originY = canvasRectangle.y;
    context.canvasTransform = canvasRect;
    return true;
}

// The sub-pixel remainders of the ancestors' local positions between the transform and the canvas
// (both excluded), in canvas units.
Vector3f AncestorRoundingOffset(Transform& transform, Transform* canvasTransform, float scale)
{
    // For a local x of 10.3 at scale 2, 20.6 pixels round to 21; the remainder 0.4 divided by 2
    // adds 0.2 units. With 0.4999 an exact half goes down: 0.5 pixels round to 0, a remainder of
    // -0.5.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    for (Transform* ancestor = transform.GetParent(); ancestor != nullptr && ancestor != canvasTransform;
         ancestor = ancestor->GetParent())
    {
        const Vector3f& position = ancestor->GetLocalPosition();
        offsetX += std::floor(position.x * scale + 0.4999f) - position.x * scale;
        offsetY += std::floor(position.y * scale + 0.4999f) - position.y * scale;
    }
    return Vector3f(offsetX / scale, offsetY / scale, 0.0f);
}

Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    // Negating the comparison also catches a w that is not a number, along with one too close to 0
    // to divide by.
    if (!(std::fabs(w) > 1e-7f))
        return Vector3f(0, 0, 0);
    return Vector3f((m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3)) / w,
                    (m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3)) / w);
}

// Through the canvas and back, snapped to whole pixels there. The origin is added unscaled, as the
// canvas rectangle's origin is already in pixels of a scale-1 canvas.
Vector3f SnapThroughCanvas(const SnapContext& context, const Vector3f& point)
{
    // With scale 2, origin -50 and x = 10.3: floor(20.6 + 50 + 0.5) = 71, then (-50 + 71) / 2 =
    // 10.5, which is pixel 21. z passes through unrounded.
    const Vector3f inCanvas = ProjectPoint(context.toCanvas, point);
    const float a = context.scale;
    const Vector3f snapped((context.originX + std::floor(a * inCanvas.x - context.originX + 0.5f)) / a,
                           (context.originY + std::floor(a * inCanvas.y - context.originY + 0.5f)) / a, inCanvas.z);
    return ProjectPoint(context.fromCanvas, snapped);
}
}  // namespace

namespace RectTransformUtility
{
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return true;
    Vector3f corners[4];
    WorldCornersOfRect(*rect, corners);
    if (camera == nullptr)
    {
        if (InsideQuadrilateral(screenPoint, corners))
            return true;
        // The crossing rule leaves points on some edges outside, so a point that fails it is still
        // accepted when its distance to an edge is exactly 0. The corners' z is dropped to measure
        // in the screen plane.
        const Vector3f point(screenPoint.x, screenPoint.y, 0.0f);
        float nearest = FLT_MAX;
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f a(corners[i].x, corners[i].y, 0.0f);
            const Vector3f b(corners[(i + 1) % 4].x, corners[(i + 1) % 4].y, 0.0f);
            const float distance = DistanceToSegment(point, a, b);
            nearest = distance < nearest ? distance : nearest;
        }
        return nearest == 0.0f;
    }
    // The two triangles share the diagonal from corner 0 to corner 2 and together cover the
    // rectangle.
    const Ray ray = camera->ScreenPointToRay(screenPoint);
    return RayHitsTriangle(ray, corners[0], corners[1], corners[2]) ||
           RayHitsTriangle(ray, corners[0], corners[2], corners[3]);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas)
{
    SnapContext context;
    if (element == nullptr || canvas == nullptr || !MakeSnapContext(*element, *canvas, context))
        return point;
    const Vector3f offset = AncestorRoundingOffset(*element, context.canvasTransform, context.scale);
    const Vector3f result = SnapThroughCanvas(context, Vector3f(point.x + offset.x, point.y + offset.y, offset.z));
    return Vector2f(result.x, result.y);
}

Rectf PixelAdjustRect(RectTransform* rect, UI::Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rect->GetRect();
    SnapContext context;
    if (canvas == nullptr || !MakeSnapContext(*rect, *canvas, context))
        return r;
    // Each edge is snapped through its midpoint, and the size is the difference of the snapped
    // edges. With scale 1, origin 0, no ancestor offset and an element lying exactly on the
    // canvas's axes, x = 0.3 and width 10.4 give edges at 0 and 11, so the width becomes 11.
    const Vector3f d = AncestorRoundingOffset(*rect, context.canvasTransform, context.scale);
    const Vector3f left = SnapThroughCanvas(context, Vector3f(r.x + d.x, r.y + r.height / 2 + d.y, d.z));
    const Vector3f bottom = SnapThroughCanvas(context, Vector3f(r.x + r.width / 2 + d.x, r.y + d.y, d.z));
    const Vector3f right = SnapThroughCanvas(context, Vector3f(r.x + r.width + d.x, r.y + r.height / 2 + d.y, d.z));
    const Vector3f top = SnapThroughCanvas(context, Vector3f(r.x + r.width / 2 + d.x, r.y + r.height + d.y, d.z));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
}  // namespace RectTransformUtility
