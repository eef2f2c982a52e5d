/*
 * Moves the minimum edges, tests points, compares, hashes, prints and registers a rectangle whose
 * maximum edges are derived from corner plus size.
 */
#include "Scripts/Engine/Math/Rect.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
void Rect::set_xMin(float v)
{
    // Read before x changes, because xMax() adds the current x: with x = 2 and width = 5, a new
    // minimum of 4 leaves width 3.
    float oldXMax = xMax();
    x = v;
    width = oldXMax - v;
}

void Rect::set_yMin(float v)
{
    float oldYMax = yMax();
    y = v;
    height = oldYMax - v;
}

bool Rect::Contains(const Vector2& point) const
{
    // The half-open ranges give a point on a shared edge to just one of two adjoining rectangles;
    // a negative or zero size contains nothing.
    return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
}

bool Rect::Equals(const Rect& o) const
{
    return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(width, o.width) && FloatEquals(height, o.height);
}

int32_t Rect::GetHashCode() const
{
    return FloatHash(x) ^ (FloatHash(width) << 2) ^ (FloatHash(y) >> 2) ^ (FloatHash(height) >> 1);
}

std::string Rect::ToString() const
{
    return StringFormat::Format("Rect(x {0:F2}, y {1:F2}, width {2:F2}, height {3:F2})", { x, y, width, height });
}

DORVAN_DEFINE_VALUE_TYPE(Rect, "VornaEngine", "Rect", kEngineAssemblyName)
{
    c.Field("x", &Rect::x);
    c.Field("y", &Rect::y);
    c.Field("width", &Rect::width);
    c.Field("height", &Rect::height);
}
}
