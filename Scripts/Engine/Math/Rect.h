/*
 * Holds a rectangle as four floats and derives its edges and centre on each call, so no cached
 * value has to be kept in step. The edge setters write back into corner and size. They accept a
 * maximum below the minimum, which gives a negative size.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
// Rectangle by its minimum corner (x, y) and size.
struct Rect
{
    DORVAN_CLASS(Rect)
public:
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    Rect() = default;
    constexpr Rect(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    Vector2 position() const { return Vector2(x, y); }
    Vector2 size() const { return Vector2(width, height); }
    Vector2 center() const { return Vector2(x + width * 0.5f, y + height * 0.5f); }
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return width + x; }
    float yMax() const { return height + y; }
    // The setters of the minimum keep the opposite edge.
    void set_xMin(float v);
    void set_yMin(float v);
    // Moves this edge alone: with x = 2, a maximum of 9 gives width 7.
    void set_xMax(float v) { width = v - x; }
    void set_yMax(float v) { height = v - y; }

    // Minimum edges inside, maximum edges outside.
    bool Contains(const Vector2& point) const;

    // Exact, unlike the approximate operators of the vector types; a NaN field makes a rectangle
    // unequal to itself.
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const Rect& o) const { return x != o.x || y != o.y || width != o.width || height != o.height; }
    bool Equals(const Rect& other) const;
    int32_t GetHashCode() const;
    std::string ToString() const;
};
}
