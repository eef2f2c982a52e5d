#pragma once

// Two floats; laid out like the managed Vector2.
struct Vector2f
{
    float x = 0.0f, y = 0.0f;

    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }
};
