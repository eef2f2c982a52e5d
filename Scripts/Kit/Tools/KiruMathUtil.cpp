/*
 * Plain number, colour, rectangle, spring and screen-position helpers for the kit. The functions
 * keep no state between calls, so a spring's velocity or current value lives with the caller and
 * goes in again each frame. The spring helpers first turn the frame time into whole milliseconds
 * and then work per millisecond, which keeps the motion nearly independent of the frame rate.
 * Rectangle and pivot conversions depend on which way y runs, with pixel rows counted downwards
 * and texture coordinates upwards. The position helpers find a camera through the object's layer
 * and carry points between screen, viewport, world and local space.
 */
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <string>

namespace Kiru
{
using VornaEngine::Camera;
using VornaEngine::Color;
using VornaEngine::Quaternion;
using VornaEngine::Rect;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Transform;

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. This holds as long as nothing
// in the process changes the floating-point rounding mode.
float KiruMathUtil::RoundEven(float value)
{
    // The default rounding mode rounds halves to the even neighbour.
    return std::nearbyint(value);
}

int32_t KiruMathUtil::RoundEvenToInt(float value)
{
    // The engine's rounding: not-a-number gives 0 and values beyond the integers stop at the nearer limit.
    return VornaEngine::Mathf::RoundToInt(value);
}

int32_t KiruMathUtil::ClampIndex(int32_t value, int32_t count)
{
    if (value < 0)
        return 0;
    return value < count ? value : count - 1;
}

// Wraps an index around a ring of count entries, so -1 with a count of 4 gives 3 and 5 gives 1.
int32_t KiruMathUtil::RepeatIndex(int32_t value, int32_t count)
{
    // Without this exit a count of 0 would divide by zero below, and a negative value would never
    // climb out of the loop.
    if (count <= 0)
        return 0;
    // The remainder of a negative number is itself negative in C++, so the value is lifted to 0 or
    // above first.
    while (value < 0)
        value += count;
    return value % count;
}

// Brings an angle into -180..180 by whole turns, so 270 becomes -90. Both ends are kept as they
// are: 180 stays 180 and -180 stays -180.
float KiruMathUtil::WrapAngle(float degrees)
{
    while (degrees > 180.0f)
        degrees -= 360.0f;
    while (degrees < -180.0f)
        degrees += 360.0f;
    return degrees;
}

float KiruMathUtil::Wrap01(float value)
{
    // Floor rather than a plain cast, which would cut towards zero: -0.25 has the floor -1 and so
    // wraps to 0.75. A whole number gives 0.
    return value - static_cast<float>(static_cast<int32_t>(std::floor(value)));
}

// Turns by at most maxStep degrees along the shorter way round. From 350 to 10 the raw difference
// is -340, which wraps to 20, so a step of 5 gives 355.
float KiruMathUtil::RotateTowards(float from, float to, float maxStep)
{
    float delta = WrapAngle(to - from);
    if (std::fabs(delta) > maxStep)
        delta = maxStep * (delta >= 0.0f ? 1.0f : -1.0f);
    // The sum is not wrapped again: from 350 to 10 with a step of 30 the result is 370, not 10.
    return from + delta;
}

int32_t KiruMathUtil::HexToDecimal(char16_t character)
{
    if (character >= u'0' && character <= u'9')
        return character - u'0';
    if (character >= u'A' && character <= u'F')
        return character - u'A' + 10;
    if (character >= u'a' && character <= u'f')
        return character - u'a' + 10;
    // Any character that is not a hex digit counts as 15, the same as F, so bad input cannot be
    // told from a real F.
    return 15;
}

char16_t KiruMathUtil::DecimalToHexChar(int32_t value)
{
    if (value > 15)
        return u'F';
    if (value < 10)
        return static_cast<char16_t>(u'0' + value);
    return static_cast<char16_t>(u'A' + value - 10);
}

namespace
{
// The digit count is a minimum width filled with zeros, not a limit: a larger value would print
// more digits. The callers therefore mask the value to their width first. Eight digits and the
// terminator fit the buffer.
dorvan::String* UpperHex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*X", digits, value);
    return dorvan::NewStringUtf8(text);
}
}  // namespace

// Keeps the lowest byte only, so 10 gives "0A" and 511 gives "FF".
dorvan::String* KiruMathUtil::DecimalToHex8(int32_t value)
{
    return UpperHex(static_cast<uint32_t>(value) & 0xFFu, 2);
}

// Drops the top byte and keeps six digits, so 255 gives "0000FF".
dorvan::String* KiruMathUtil::DecimalToHex24(int32_t value)
{
    return UpperHex(static_cast<uint32_t>(value) & 0xFFFFFFu, 6);
}

// The bits are read as unsigned, so -1 gives "FFFFFFFF" rather than a minus sign.
dorvan::String* KiruMathUtil::DecimalToHex32(int32_t value)
{
    return UpperHex(static_cast<uint32_t>(value), 8);
}

// Packs red into the top byte, then green, blue and alpha in the lowest. Opaque red becomes
// 0xFF0000FF, which is a negative number as a signed integer. Shifting unsigned values keeps the
// top byte from overflowing a signed one.
int32_t KiruMathUtil::ColorToInt(Color color)
{
    // Components are not clamped: a value outside 0..1 spills into its neighbours' bits.
    uint32_t result = 0;
    result |= static_cast<uint32_t>(RoundEvenToInt(color.r * 255.0f)) << 24;
    result |= static_cast<uint32_t>(RoundEvenToInt(color.g * 255.0f)) << 16;
    result |= static_cast<uint32_t>(RoundEvenToInt(color.b * 255.0f)) << 8;
    result |= static_cast<uint32_t>(RoundEvenToInt(color.a * 255.0f));
    return static_cast<int32_t>(result);
}

// Undoes ColorToInt with the same byte order, so 0xFF0000FF gives red 1, green 0, blue 0 and alpha
// 1.
Color KiruMathUtil::IntToColor(int32_t value)
{
    const float scale = 1.0f / 255.0f;
    const uint32_t bits = static_cast<uint32_t>(value);
    return Color(static_cast<float>((bits >> 24) & 0xFFu) * scale, static_cast<float>((bits >> 16) & 0xFFu) * scale,
                 static_cast<float>((bits >> 8) & 0xFFu) * scale, static_cast<float>(bits & 0xFFu) * scale);
}

// Writes the lowest bits of the value, highest first, in groups of eight: the value 5 with 12 bits
// gives "0000 00000101".
dorvan::String* KiruMathUtil::IntToBinary(int32_t value, int32_t bits)
{
    std::string text;
    for (int32_t bit = bits - 1; bit >= 0; --bit)
    {
        // The space goes before the first bit of a byte, so a width of exactly 8, 16 or 24 begins
        // with one.
        if (bit == 23 || bit == 15 || bit == 7)
            text += ' ';
        // Positions from 32 up print as 0 without shifting, because a shift by the full width of
        // the type is undefined.
        text += (bit < 32 && ((static_cast<uint32_t>(value) >> bit) & 1u)) ? '1' : '0';
    }
    return dorvan::NewStringUtf8(text);
}

// Turns a pixel rectangle with y counted from the top into 0..1 coordinates with y counted from
// the bottom. In a 64 by 64 texture, y from 0 to 16 becomes 0.75 to 1: the old lower edge supplies
// the new yMin.
Rect KiruMathUtil::ConvertToTexCoords(Rect rect, int32_t width, int32_t height)
{
    Rect result = rect;
    // A texture without a size leaves the rectangle in pixels instead of dividing by zero.
    if (width != 0 && height != 0)
    {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        result.set_xMin(rect.xMin() / w);
        result.set_xMax(rect.xMax() / w);
        result.set_yMin(1.0f - rect.yMax() / h);
        result.set_yMax(1.0f - rect.yMin() / h);
    }
    return result;
}

// The reverse of ConvertToTexCoords, flipping y back: with a height of 64, y from 0.75 to 1
// becomes 0 to 16.
Rect KiruMathUtil::ConvertToPixels(Rect rect, int32_t width, int32_t height, bool round)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    Rect result;
    result.set_xMin(w * rect.xMin());
    result.set_xMax(w * rect.xMax());
    result.set_yMin(h * (1.0f - rect.yMax()));
    result.set_yMax(h * (1.0f - rect.yMin()));
    if (round)
    {
        result.set_xMin(RoundEven(result.xMin()));
        result.set_xMax(RoundEven(result.xMax()));
        result.set_yMin(RoundEven(result.yMin()));
        result.set_yMax(RoundEven(result.yMax()));
    }
    return result;
}

Rect KiruMathUtil::MakePixelPerfect(Rect rect)
{
    rect.set_xMin(RoundEven(rect.xMin()));
    rect.set_yMin(RoundEven(rect.yMin()));
    rect.set_xMax(RoundEven(rect.xMax()));
    rect.set_yMax(RoundEven(rect.yMax()));
    return rect;
}

// Takes and returns texture coordinates; the rounding happens in pixels in between, so the edges
// land on texel borders.
Rect KiruMathUtil::MakePixelPerfect(Rect rect, int32_t width, int32_t height)
{
    rect = ConvertToPixels(rect, width, height, true);
    rect.set_xMin(RoundEven(rect.xMin()));
    rect.set_yMin(RoundEven(rect.yMin()));
    rect.set_xMax(RoundEven(rect.xMax()));
    rect.set_yMax(RoundEven(rect.yMax()));
    return ConvertToTexCoords(rect, width, height);
}

// Returns the move that brings the content rectangle into the area, worked out per axis and zero
// where it already fits. Content 8..12 in an area 0..10 moves by -2.
Vector2 KiruMathUtil::ConstrainRect(Vector2 minRect, Vector2 maxRect, Vector2 minArea, Vector2 maxArea)
{
    Vector2 offset(0.0f, 0.0f);
    for (int axis = 0; axis < 2; ++axis)
    {
        const float contentSize = maxRect[axis] - minRect[axis];
        const float areaSize = maxArea[axis] - minArea[axis];
        float areaMin = minArea[axis], areaMax = maxArea[axis];
        // Content larger than the area cannot fit, so the limits widen by the excess on both sides
        // and the content may slide as long as it covers the area. Content 2..12 over an area 0..6
        // gets the limits -4..10 and moves by -2, which puts its left edge on the area's.
        if (contentSize > areaSize)
        {
            const float excess = contentSize - areaSize;
            areaMin -= excess;
            areaMax += excess;
        }
        if (minRect[axis] < areaMin)
            offset[axis] += areaMin - minRect[axis];
        if (maxRect[axis] > areaMax)
            offset[axis] -= maxRect[axis] - areaMax;
    }
    return offset;
}

// Caps the frame at one second, which also limits the spring loops to 1000 steps after a long
// stall. Frames shorter than half a millisecond round to 0 and move nothing.
int32_t KiruMathUtil::SpringMilliseconds(float deltaTime)
{
    if (deltaTime > 1.0f)
        deltaTime = 1.0f;
    return RoundEvenToInt(deltaTime * 1000.0f);
}

// The share of the remaining distance covered in this frame. Each millisecond covers the same
// fraction of what is left: strength 10 over 16 ms is 16 steps of 0.01, giving 1 - 0.99^16, about
// 0.149. From strength 1000 up, the first millisecond covers it all.
float KiruMathUtil::SpringLerp(float strength, float deltaTime)
{
    const int32_t ms = SpringMilliseconds(deltaTime);
    const float step = VornaEngine::Mathf::Clamp01(strength * 0.001f);
    float factor = 0.0f;
    for (int32_t i = 0; i < ms; ++i)
        factor += (1.0f - factor) * step;
    return factor;
}

// Steps the value itself instead of computing a factor first; from 0 to 100 with strength 10 over
// 16 ms it reaches about 14.9.
float KiruMathUtil::SpringLerp(float from, float to, float strength, float deltaTime)
{
    const int32_t ms = SpringMilliseconds(deltaTime);
    const float step = VornaEngine::Mathf::Clamp01(strength * 0.001f);
    for (int32_t i = 0; i < ms; ++i)
        from = VornaEngine::Mathf::Lerp(from, to, step);
    return from;
}

// One factor serves both components, so the point moves on a straight line to its target.
Vector2 KiruMathUtil::SpringLerp(Vector2 from, Vector2 to, float strength, float deltaTime)
{
    return Vector2::Lerp(from, to, SpringLerp(strength, deltaTime));
}

Vector3 KiruMathUtil::SpringLerp(Vector3 from, Vector3 to, float strength, float deltaTime)
{
    return Vector3::Lerp(from, to, SpringLerp(strength, deltaTime));
}

Quaternion KiruMathUtil::SpringLerp(Quaternion from, Quaternion to, float strength, float deltaTime)
{
    return Quaternion::Slerp(from, to, SpringLerp(strength, deltaTime));
}

namespace
{
// The travelled-distance factor and the velocity factor of one frame's dampening.
void DampenFactors(float strength, float deltaTime, float& travelled, float& kept)
{
    const int32_t ms = KiruMathUtil::SpringMilliseconds(deltaTime);
    // A frame that rounds to no milliseconds neither moves the value nor slows it, so the velocity
    // waits for the next frame.
    if (ms == 0)
    {
        travelled = 0.0f;
        kept = 1.0f;
        return;
    }
    // Must be caught before the formula, which would divide zero by the logarithm of 1, also zero.
    if (strength <= 0.0f)
    {
        // The limit of the formula without dampening: the velocity carries the value on unchanged.
        travelled = static_cast<float>(ms) * 0.06f;
        kept = 1.0f;
        return;
    }
    if (strength >= 1000.0f)
    {
        // Fully dampened within the first millisecond.
        travelled = 0.0f;
        kept = 0.0f;
        return;
    }
    // The velocity shrinks by perMs each millisecond, and the travelled factor is the integral of
    // that decay over the frame. With strength 9 and 16 ms, perMs is 0.991, about 0.865 of the
    // velocity is kept and the factor is about 0.894, against 0.96 without dampening.
    const float perMs = 1.0f - strength * 0.001f;
    const float total = std::pow(perMs, static_cast<float>(ms));
    travelled = ((total - 1.0f) / std::log(perMs)) * 0.06f;
    kept = total;
}
}  // namespace

// Returns this frame's movement and writes the slowed velocity back, so the caller must keep that
// variable for the next frame.
Vector2 KiruMathUtil::SpringDampen(Vector2& velocity, float strength, float deltaTime)
{
    float travelled = 0.0f, kept = 1.0f;
    DampenFactors(strength, deltaTime, travelled, kept);
    // The offset is taken from the velocity at the start of the frame; dampening first would count
    // the slowdown twice.
    Vector2 offset = velocity * travelled;
    velocity = velocity * kept;
    return offset;
}

Vector3 KiruMathUtil::SpringDampen(Vector3& velocity, float strength, float deltaTime)
{
    float travelled = 0.0f, kept = 1.0f;
    DampenFactors(strength, deltaTime, travelled, kept);
    Vector3 offset = velocity * travelled;
    velocity = velocity * kept;
    return offset;
}

float KiruMathUtil::DistancePointToLineSegment(Vector2 point, Vector2 a, Vector2 b)
{
    const Vector2 segment = b - a;
    const float lengthSquared = segment.sqrMagnitude();
    // Both ends coincide, so there is no direction to project on and the division below would
    // fail.
    if (lengthSquared == 0.0f)
        return (point - a).magnitude();
    // Where the point projects along the segment, 0 at a and 1 at b; outside that range the nearer
    // end counts. For a segment from (0,0) to (10,0) and the point (13,4), t is 1.3 and the
    // distance to b is 5.
    const float t = Vector2::Dot(point - a, segment) / lengthSquared;
    if (t < 0.0f)
        return (point - a).magnitude();
    if (t > 1.0f)
        return (point - b).magnitude();
    return (point - (a + segment * t)).magnitude();
}

// Gives 0 inside the outline, otherwise the distance to the nearest edge. The first four points
// must follow one another around the outline, since neighbours are joined as edges.
float KiruMathUtil::DistanceToRectangle(const Vector2* s, int32_t pointCount, Vector2 p)
{
    if (s == nullptr || pointCount < 4)
        dorvan::Raise<dorvan::ArgumentException>("Four points are needed.");
    bool inside = false;
    int32_t j = 0;
    // Counts how many edges a ray from the point towards larger x crosses; an odd number means
    // inside. The first pass pairs corner 0 with itself and changes nothing, and the fifth closes
    // the outline from corner 3 to corner 0.
    for (int32_t i = 0; i < 5; ++i)
    {
        const Vector2 e0 = s[i % 4];
        const Vector2 e1 = s[j];
        // The height test also guards the division: a horizontal edge has both ends on the same
        // side and is skipped.
        if ((p.y < e0.y) != (p.y < e1.y) && p.x < e0.x + (p.y - e0.y) * (e1.x - e0.x) / (e1.y - e0.y))
            inside = !inside;
        j = i % 4;
    }
    if (inside)
        return 0.0f;
    float best = DistancePointToLineSegment(p, s[0], s[1]);
    best = std::min(best, DistancePointToLineSegment(p, s[1], s[2]));
    best = std::min(best, DistancePointToLineSegment(p, s[2], s[3]));
    best = std::min(best, DistancePointToLineSegment(p, s[3], s[0]));
    return best;
}

// Projects the corners through the camera and measures on screen, so the point and the result are
// in screen pixels.
float KiruMathUtil::DistanceToRectangle(const Vector3* worldPoints, int32_t pointCount, Vector2 point, Camera* camera)
{
    if (worldPoints == nullptr || pointCount < 4)
        dorvan::Raise<dorvan::ArgumentException>("Four points are needed.");
    Vector2 screen[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3 onScreen = dorvan::NullCheck(camera)->WorldToScreenPoint(worldPoints[i]);
        screen[i] = Vector2(onScreen.x, onScreen.y);
    }
    return DistanceToRectangle(screen, 4, point);
}

// The pivot as a fraction of the size, measured from the lower left corner with y upwards. An
// unlisted value falls back to the lower left.
Vector2 KiruMathUtil::GetPivotOffset(Pivot pivot)
{
    switch (pivot)
    {
    case Pivot::TopLeft: return Vector2(0.0f, 1.0f);
    case Pivot::Top: return Vector2(0.5f, 1.0f);
    case Pivot::TopRight: return Vector2(1.0f, 1.0f);
    case Pivot::Left: return Vector2(0.0f, 0.5f);
    case Pivot::Center: return Vector2(0.5f, 0.5f);
    case Pivot::Right: return Vector2(1.0f, 0.5f);
    case Pivot::BottomLeft: return Vector2(0.0f, 0.0f);
    case Pivot::Bottom: return Vector2(0.5f, 0.0f);
    case Pivot::BottomRight: return Vector2(1.0f, 0.0f);
    }
    return Vector2(0.0f, 0.0f);
}

// Only exact 0 and 1 count as edges; anything else is the middle, so 0.25 is treated like 0.5. The
// cast relies on Pivot being numbered row by row from the top left: (1, 0.5) gives column 2 in row
// 1, hence 5.
Pivot KiruMathUtil::GetPivot(Vector2 offset)
{
    const int column = offset.x == 0.0f ? 0 : (offset.x == 1.0f ? 2 : 1);
    const int row = offset.y == 1.0f ? 0 : (offset.y == 0.0f ? 2 : 1);
    return static_cast<Pivot>(row * 3 + column);
}

int32_t KiruMathUtil::AdjustByDPI(float height)
{
    float dpi = VornaEngine::Screen::GetDpi();
    // A density of 0 means the screen reports none, and dividing by it must be avoided, so a
    // default for the platform stands in.
    if (dpi == 0.0f)
    {
        const int32_t platform = VornaEngine::Application::GetPlatform();
        dpi = (platform == 8 || platform == 11) ? 160.0f : 96.0f;
    }
    // Scales by the density against 96 and raises an odd result to the next even number: 35 at 160
    // dpi gives 21, then 22.
    int32_t adjusted = RoundEvenToInt(height * (96.0f / dpi));
    if ((adjusted & 1) == 1)
        ++adjusted;
    return adjusted;
}

namespace
{
// Logs a message and returns null when no camera covers the object's layer; both callers then hand
// the screen position back unconverted.
Camera* CameraOrWarn(Transform* relativeTo)
{
    const int32_t layer = dorvan::NullCheck(relativeTo)->GetGameObject()->GetLayer();
    Camera* camera = KiruTools::FindCameraForLayer(layer);
    if (camera == nullptr)
    {
        const std::string message = "No camera renders the layer " + std::to_string(layer);
        VornaEngine::Debug::LogLevel1(dorvan::NewStringUtf8(message));
    }
    return camera;
}
}  // namespace

// The result lies in the transform's own local space, with the depth dropped.
Vector2 KiruMathUtil::ScreenToPixels(Vector2 position, Transform* relativeTo)
{
    Camera* camera = CameraOrWarn(relativeTo);
    if (camera == nullptr)
        return position;
    const Vector3 world = camera->ScreenToWorldPoint(Vector3(position.x, position.y, 0.0f));
    const Vector3 local = relativeTo->InverseTransformPoint(world);
    return Vector2(local.x, local.y);
}

// The result lies in the parent's space, the one local positions are given in. A transform without
// a parent uses its own space instead.
Vector2 KiruMathUtil::ScreenToParentPixels(Vector2 position, Transform* relativeTo)
{
    Camera* camera = CameraOrWarn(relativeTo);
    if (camera == nullptr)
        return position;
    const Vector3 world = camera->ScreenToWorldPoint(Vector3(position.x, position.y, 0.0f));
    Transform* parent = relativeTo->GetParent();
    const Vector3 local = (parent != nullptr ? parent : relativeTo)->InverseTransformPoint(world);
    return Vector2(local.x, local.y);
}

// Viewport coordinates are the meeting point of the two cameras: the point keeps its place on
// screen while moving from one camera's world to the other's. Without a living transform or parent
// the result stays in the UI camera's world space.
Vector3 KiruMathUtil::WorldToLocalPoint(Vector3 worldPosition, Camera* worldCamera, Camera* uiCamera, Transform* relativeTo)
{
    worldPosition = dorvan::NullCheck(worldCamera)->WorldToViewportPoint(worldPosition);
    worldPosition = dorvan::NullCheck(uiCamera)->ViewportToWorldPoint(worldPosition);
    if (!VornaEngine::Object::IsAlive(relativeTo))
        return worldPosition;
    Transform* parent = relativeTo->GetParent();
    if (!VornaEngine::Object::IsAlive(parent))
        return worldPosition;
    return parent->InverseTransformPoint(worldPosition);
}

void KiruMathUtil::OverlayPosition(Transform* transform, Vector3 worldPosition, Camera* worldCamera, Camera* uiCamera)
{
    worldPosition = dorvan::NullCheck(worldCamera)->WorldToViewportPoint(worldPosition);
    worldPosition = dorvan::NullCheck(uiCamera)->ViewportToWorldPoint(worldPosition);
    Transform* parent = dorvan::NullCheck(transform)->GetParent();
    // Local positions are relative to the parent; for a root object they equal world positions, so
    // the point is used directly.
    transform->SetLocalPosition(VornaEngine::Object::IsAlive(parent) ? parent->InverseTransformPoint(worldPosition)
                                                                    : worldPosition);
}

// Finds the UI camera through the transform's layer, and leaves the transform where it is when
// there is none.
void KiruMathUtil::OverlayPosition(Transform* transform, Vector3 worldPosition, Camera* worldCamera)
{
    Camera* uiCamera = KiruTools::FindCameraForLayer(dorvan::NullCheck(transform)->GetGameObject()->GetLayer());
    if (uiCamera != nullptr)
        OverlayPosition(transform, worldPosition, worldCamera, uiCamera);
}

// Each object is seen through the camera of its own layer; if either camera is missing, nothing
// moves.
void KiruMathUtil::OverlayPosition(Transform* transform, Transform* target)
{
    Camera* uiCamera = KiruTools::FindCameraForLayer(dorvan::NullCheck(transform)->GetGameObject()->GetLayer());
    Camera* worldCamera = KiruTools::FindCameraForLayer(dorvan::NullCheck(target)->GetGameObject()->GetLayer());
    if (uiCamera != nullptr && worldCamera != nullptr)
        OverlayPosition(transform, target->GetPosition(), worldCamera, uiCamera);
}

DORVAN_DEFINE_CLASS(KiruMathUtil, "", "KiruMathUtil", kKitAssemblyName, dorvan::Object)
{
    // Abstract and sealed together are how the managed type system marks a static class. Only the
    // methods listed below are described to it, so a new one needs its own line here.
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    c.Method<&KiruMathUtil::ClampIndex>("ClampIndex");
    c.Method<&KiruMathUtil::RepeatIndex>("RepeatIndex");
    c.Method<&KiruMathUtil::WrapAngle>("WrapAngle");
    c.Method<&KiruMathUtil::ColorToInt>("ColorToInt");
    c.Method<&KiruMathUtil::IntToColor>("IntToColor");
    c.Method<&KiruMathUtil::AdjustByDPI>("AdjustByDPI");
}
}  // namespace Kiru
