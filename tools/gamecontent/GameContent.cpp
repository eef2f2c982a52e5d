#include "tools/gamecontent/GameContent.h"

#include "Scripts/Game/GameLiterals.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

namespace gamecontent
{
namespace Literals = FarmGame::Literals;

namespace
{
void Colour(const Literals::AtlasColour& entry, uint8_t out[4])
{
    out[0] = entry.r;
    out[1] = entry.g;
    out[2] = entry.b;
    out[3] = entry.a;
}

// The growth stage of "<kind>-<n>", or 0 for other sprites.
int GrowthStage(const char* sprite)
{
    const char* dash = std::strrchr(sprite, '-');
    return dash != nullptr && dash[1] >= '1' && dash[1] <= '9' && dash[2] == 0 ? dash[1] - '0' : 0;
}

void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// --- Drawing: shapes given by signed distances in a cell's unit square (x right, y down, 0..1), filled
// with their edges smoothed over one pixel and blended over what the cell holds.
struct Tint
{
    float r = 0, g = 0, b = 0, a = 1;
};

Tint Rgb(int r, int g, int b, float a = 1.0f)
{
    return {float(r), float(g), float(b), a};
}

Tint Rgb(const Literals::AtlasColour& entry)
{
    return Rgb(entry.r, entry.g, entry.b, entry.a / 255.0f);
}

Tint Rgb(const Literals::FieldColour& colour)
{
    return Rgb(colour.r, colour.g, colour.b);
}

// Towards black (factor < 1) or towards white (factor > 1).
Tint Shade(Tint c, float factor)
{
    const auto one = [factor](float v) {
        return factor <= 1.0f ? v * factor : v + (255.0f - v) * std::min(factor - 1.0f, 1.0f);
    };
    return {one(c.r), one(c.g), one(c.b), c.a};
}

Tint Mix(Tint a, Tint b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

struct Box
{
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
};

using Distance = std::function<float(float, float)>;

Distance Circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Distance Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::min(rx, ry); };
}

Distance RoundBox(float x0, float y0, float x1, float y1, float radius)
{
    return [=](float x, float y) {
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const float qx = std::abs(x - cx) - ((x1 - x0) / 2 - radius), qy = std::abs(y - cy) - ((y1 - y0) / 2 - radius);
        return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

// A line of width 2r with round ends.
Distance Capsule(float ax, float ay, float bx, float by, float r)
{
    return [=](float x, float y) {
        const float dx = bx - ax, dy = by - ay;
        const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(x - ax - dx * t, y - ay - dy * t) - r;
    };
}

// A convex polygon of corners in either turning order.
Distance Polygon(std::vector<std::pair<float, float>> corners)
{
    float area = 0;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const auto& [ax, ay] = corners[i];
        const auto& [bx, by] = corners[(i + 1) % corners.size()];
        area += ax * by - bx * ay;
    }
    const float turn = area > 0 ? 1.0f : -1.0f;
    return [corners = std::move(corners), turn](float x, float y) {
        float inside = -1e9f;
        for (size_t i = 0; i < corners.size(); ++i)
        {
            const auto& [ax, ay] = corners[i];
            const auto& [bx, by] = corners[(i + 1) % corners.size()];
            const float length = std::hypot(bx - ax, by - ay);
            inside = std::max(inside, turn * ((x - ax) * (by - ay) - (y - ay) * (bx - ax)) / length);
        }
        return inside;
    };
}

Distance Union(Distance a, Distance b)
{
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Distance Cut(Distance a, Distance b)
{
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Distance Grow(Distance a, float by)
{
    return [=](float x, float y) { return a(x, y) - by; };
}

// The shape turned by the angle (radians, clockwise on screen) about a point.
Distance Turned(Distance a, float angle, float px, float py)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return [=](float x, float y) {
        const float dx = x - px, dy = y - py;
        return a(px + dx * c + dy * s, py - dx * s + dy * c);
    };
}

// A square (or not) area of a picture drawn in unit coordinates.
class Pen
{
public:
    Pen(Picture& picture, int x, int y, int w, int h) : m_Picture(picture), m_X(x), m_Y(y), m_W(w), m_H(h) {}

    // One pixel of the area in unit coordinates.
    float Px(float pixels = 1.0f) const { return pixels / float(std::min(m_W, m_H)); }

    void Fill(const Distance& shape, Tint colour, Box bounds = {}) const
    {
        Fill(shape, [colour](float, float) { return colour; }, bounds);
    }

    // The colour may vary over the shape (gradients).
    void Fill(const Distance& shape, const std::function<Tint(float, float)>& colour, Box bounds = {}) const
    {
        const int x0 = std::max(0, int(std::floor(bounds.x0 * float(m_W))) - 1);
        const int y0 = std::max(0, int(std::floor(bounds.y0 * float(m_H))) - 1);
        const int x1 = std::min(m_W, int(std::ceil(bounds.x1 * float(m_W))) + 1);
        const int y1 = std::min(m_H, int(std::ceil(bounds.y1 * float(m_H))) + 1);
        const float scale = float(std::min(m_W, m_H));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const float u = (float(x) + 0.5f) / float(m_W), v = (float(y) + 0.5f) / float(m_H);
                const float coverage = std::clamp(0.5f - shape(u, v) * scale, 0.0f, 1.0f);
                if (coverage > 0.0f)
                    Blend(x, y, colour(u, v), coverage);
            }
    }

    // The shape in the colour with an outline of the width (pixels) in the outline colour around it.
    void Outlined(const Distance& shape, Tint colour, Tint outline, float width = 1.0f) const
    {
        Fill(Grow(shape, Px(width)), outline);
        Fill(shape, colour);
    }

private:
    void Blend(int x, int y, Tint c, float coverage) const
    {
        uint8_t* p = &m_Picture.rgba[(size_t(m_Y + y) * size_t(m_Picture.width) + size_t(m_X + x)) * 4];
        const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
        const float below = p[3] / 255.0f;
        const float out = a + below * (1.0f - a);
        if (out <= 0.0f)
            return;
        const float src[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            p[i] = uint8_t(std::lround(std::clamp((src[i] * a + p[i] * below * (1.0f - a)) / out, 0.0f, 255.0f)));
        p[3] = uint8_t(std::lround(out * 255.0f));
    }

    Picture& m_Picture;
    int m_X, m_Y, m_W, m_H;
};

// A nine-slice frame filling the cell: a rounded plate of the key colour inside a one-pixel outline and
// a one-pixel bevel (light along the top and dark along the bottom, the other way round when sunken),
// all within `border` pixels of the edge, so the stretched middle is the key colour alone.
void PaintFrame(const Pen& pen, Tint key, int border, bool sunken)
{
    const float px = pen.Px();
    const float radius = px * float(std::max(2, border - 1));
    const Distance plate = RoundBox(0, 0, 1, 1, radius);
    const Tint top = Shade(key, sunken ? 0.55f : 1.35f), bottom = Shade(key, sunken ? 1.25f : 0.75f);
    pen.Fill(plate, Shade(key, sunken ? 1.7f : 0.45f));
    // The bevel runs along the top and the bottom only: the sides' strips are stretched along their
    // length, where a change of shade would show as a step.
    pen.Fill(Grow(plate, -px), [=](float, float v) { return v < px * 2.5f ? top : v > 1 - px * 2.5f ? bottom : key; });
    pen.Fill(RoundBox(px * 2, px * 2, 1 - px * 2, 1 - px * 2, std::max(px, radius - px * 2)), key);
}

// --- The kinds: one shape per kind, at the middle of the cell, `size` 1 for the ripe picture.
Tint LeafGreen()
{
    return Rgb(70, 150, 50);
}

// The kind's body at the middle, in `body`, outlined darker; the details keep clear of the middle.
void PaintKindBody(const Pen& pen, int kind, float f, Tint body)
{
    const float cx = 0.5f, cy = 0.5f, px = pen.Px();
    const Tint outline = Shade(body, 0.45f), detail = Shade(body, 0.75f);
    // About a pixel and a half on the field's cells, one on the interface's.
    const float line = std::max(1.0f, 1.0f / px / 40.0f);
    switch (kind)
    {
        case 1:  // wheat: three ears on their stalks
        {
            for (int side : {-1, 1})
            {
                const Distance ear = Turned(Ellipse(cx + side * 0.17f * f, cy + 0.02f * f, 0.07f * f, 0.2f * f), side * 0.35f,
                                            cx + side * 0.17f * f, cy + 0.02f * f);
                pen.Fill(Capsule(cx, cy + 0.45f * f, cx + side * 0.17f * f, cy + 0.1f * f, px), Shade(body, 0.6f));
                pen.Outlined(ear, Shade(body, 0.92f), outline, line);
            }
            pen.Outlined(Ellipse(cx, cy - 0.02f * f, 0.085f * f, 0.26f * f), body, outline, line);
            for (float dy : {-0.2f, -0.14f, 0.14f, 0.2f})
                pen.Fill(Capsule(cx - 0.05f * f, cy + (dy - std::copysign(0.03f, dy)) * f, cx, cy + dy * f, px * 0.6f), detail);
            break;
        }
        case 2:  // carrot: a tapering root under its leaves
        {
            for (float angle : {-0.5f, 0.0f, 0.5f})
                pen.Outlined(Turned(Ellipse(cx, cy - 0.32f * f, 0.05f * f, 0.14f * f), angle, cx, cy - 0.2f * f), LeafGreen(),
                             Shade(LeafGreen(), 0.5f), line);
            const Distance root = Grow(Polygon({{cx - 0.17f * f, cy - 0.18f * f}, {cx + 0.17f * f, cy - 0.18f * f}, {cx, cy + 0.36f * f}}),
                                       0.03f * f);
            pen.Outlined(root, body, outline, line);
            for (float dy : {-0.08f, 0.12f})
                pen.Fill(Capsule(cx + 0.04f * f, cy + dy * f, cx + 0.11f * f, cy + (dy - 0.02f) * f, px * 0.6f), detail);
            break;
        }
        case 3:  // corn: a cob of kernels between its husks
        {
            const Distance cob = Ellipse(cx, cy - 0.02f * f, 0.13f * f, 0.3f * f);
            pen.Outlined(cob, body, outline, line);
            for (int row = -3; row <= 3; ++row)
                for (int column : {-1, 1})
                    if (row != 0)
                        pen.Fill(Circle(cx + column * 0.095f * f, cy + row * 0.075f * f, 0.018f * f), detail);
            for (int side : {-1, 1})
                pen.Outlined(Turned(Ellipse(cx + side * 0.19f * f, cy + 0.27f * f, 0.05f * f, 0.16f * f), side * 0.35f,
                                    cx + side * 0.19f * f, cy + 0.27f * f),
                             LeafGreen(), Shade(LeafGreen(), 0.5f), line);
            break;
        }
        case 4:  // pumpkin: three ribbed lobes under a stem
        {
            pen.Outlined(Capsule(cx, cy - 0.2f * f, cx + 0.04f * f, cy - 0.3f * f, 0.035f * f), Rgb(110, 120, 40),
                         Rgb(50, 60, 20), line);
            for (int side : {-1, 1})
                pen.Outlined(Ellipse(cx + side * 0.16f * f, cy + 0.04f * f, 0.17f * f, 0.18f * f), Shade(body, 0.9f), outline, line);
            pen.Outlined(Ellipse(cx, cy + 0.03f * f, 0.16f * f, 0.22f * f), body, outline, line);
            if (f > 0.5f)
                for (int side : {-1, 1})
                    pen.Fill(Ellipse(cx + side * 0.09f * f, cy + 0.04f * f, 0.012f * f, 0.15f * f), detail);
            break;
        }
        case 5:  // berries: a bunch of round fruit
        {
            const float at[][2] = {{-0.14f, -0.1f}, {0.14f, -0.1f}, {0.0f, -0.2f}, {-0.08f, 0.12f}, {0.08f, 0.12f}};
            for (const auto& [dx, dy] : at)
            {
                pen.Outlined(Circle(cx + dx * f, cy + dy * f, 0.11f * f), Shade(body, 0.85f), outline, line);
                if (f > 0.8f)
                    pen.Fill(Circle(cx + (dx - 0.04f) * f, cy + (dy - 0.04f) * f, 0.025f * f), Shade(body, 1.5f));
            }
            pen.Outlined(Circle(cx, cy, 0.12f * f), body, outline, line);
            if (f > 0.8f)
                pen.Fill(Circle(cx - 0.065f * f, cy - 0.065f * f, 0.025f * f), Shade(body, 1.5f));
            pen.Outlined(Turned(Ellipse(cx + 0.1f * f, cy - 0.32f * f, 0.1f * f, 0.04f * f), -0.3f, cx + 0.1f * f, cy - 0.32f * f),
                         LeafGreen(), Shade(LeafGreen(), 0.5f), line);
            break;
        }
        case 6:  // melon: a striped round fruit
        {
            const Distance melon = Ellipse(cx, cy + 0.02f * f, 0.3f * f, 0.23f * f);
            pen.Outlined(melon, body, outline, line);
            for (float dx : {-0.2f, -0.1f, 0.1f, 0.2f})
                pen.Fill([=](float x, float y) {
                    return std::max(melon(x, y) + px, std::abs(x - (cx + dx * f) - 0.03f * f * std::sin((y - cy) * 9.0f)) - 0.018f * f);
                }, Shade(body, 0.62f));
            pen.Fill(Ellipse(cx - 0.15f * f, cy - 0.1f * f, 0.06f * f, 0.03f * f), Shade(body, 1.4f));
            break;
        }
        default:  // golden apple: a round fruit with a stem, a leaf and a shine
        {
            pen.Fill(Capsule(cx, cy - 0.18f * f, cx + 0.03f * f, cy - 0.32f * f, 0.02f * f), Rgb(100, 70, 30));
            pen.Outlined(Turned(Ellipse(cx + 0.11f * f, cy - 0.28f * f, 0.09f * f, 0.04f * f), -0.4f, cx + 0.11f * f, cy - 0.28f * f),
                         LeafGreen(), Shade(LeafGreen(), 0.5f), line);
            const Distance apple = Union(Circle(cx - 0.09f * f, cy + 0.02f * f, 0.2f * f), Circle(cx + 0.09f * f, cy + 0.02f * f, 0.2f * f));
            pen.Outlined(Cut(apple, Circle(cx, cy - 0.25f * f, 0.06f * f)), body, outline, line);
            pen.Fill(Turned(Ellipse(cx - 0.15f * f, cy - 0.06f * f, 0.04f * f, 0.08f * f), 0.5f, cx - 0.15f * f, cy - 0.06f * f),
                     Shade(body, 1.6f));
            break;
        }
    }
}

// A growth stage of a kind: the seed in its mound at stage 0, a plant whose fruit at the middle grows and
// takes on its colour from stage 1 to the ripe stage 5.
void PaintGrowth(const Pen& pen, int kind, int stage)
{
    const Tint colour = Rgb(Literals::GrowthColour(kind, stage));
    const Tint soil = Rgb(120, 84, 50);
    const float px = pen.Px();
    if (stage == 0)
    {
        pen.Outlined(Ellipse(0.5f, 0.7f, 0.3f, 0.14f), soil, Shade(soil, 0.5f));
        pen.Outlined(Ellipse(0.5f, 0.5f, 0.09f, 0.12f), colour, Shade(colour, 0.45f), 1.5f);
        pen.Fill(Ellipse(0.47f, 0.44f, 0.02f, 0.03f), Shade(colour, 1.5f));
        return;
    }
    const float f = 0.45f + 0.11f * float(stage);
    pen.Outlined(Ellipse(0.5f, 0.9f, 0.22f, 0.07f), soil, Shade(soil, 0.5f));
    pen.Fill(Capsule(0.5f, 0.9f, 0.5f, 0.55f, px * 1.5f), Shade(LeafGreen(), 0.8f));
    for (int side : {-1, 1})
        for (int leaf = 0; leaf < std::min(stage, 3); ++leaf)
        {
            const float y = 0.84f - 0.08f * float(leaf);
            const float x = 0.5f + side * (0.1f + 0.015f * float(stage));
            pen.Outlined(Turned(Ellipse(x, y, 0.09f, 0.035f), side * -0.5f, x, y), LeafGreen(), Shade(LeafGreen(), 0.5f));
        }
    PaintKindBody(pen, kind, f, colour);
    if (stage == Literals::kStageCount - 1)
        for (const auto& [x, y] : {std::pair{0.15f, 0.18f}, std::pair{0.85f, 0.3f}})
        {
            pen.Fill(Capsule(x - 0.05f, y, x + 0.05f, y, px * 0.8f), Rgb(255, 250, 210));
            pen.Fill(Capsule(x, y - 0.05f, x, y + 0.05f, px * 0.8f), Rgb(255, 250, 210));
        }
}

// A slot's soil bed: furrows above and below its flat middle.
void PaintSlot(const Pen& pen, Tint soil)
{
    const float px = pen.Px();
    pen.Outlined(RoundBox(px * 2, px * 2, 1 - px * 2, 1 - px * 2, px * 6), soil, Shade(soil, 0.5f), 2.0f);
    pen.Fill(RoundBox(px * 4, px * 3, 1 - px * 4, px * 6, px * 2), Shade(soil, 1.25f));
    for (float y : {0.22f, 0.34f, 0.66f, 0.78f})
        pen.Fill(Capsule(0.16f, y, 0.84f, y, px * 1.2f), Shade(soil, 0.7f));
}

// --- Icons: drawn in the key colour with a dark outline, on a clear ground.
void PaintIcon(const Pen& pen, const std::string& name, Tint key)
{
    const float px = pen.Px();
    const Tint ink = Rgb(30, 50, 36);
    const auto shape = [&](const Distance& d) { pen.Outlined(d, key, ink, 1.2f); };
    if (name == "icon-state")  // a bar chart
    {
        shape(RoundBox(0.12f, 0.84f, 0.88f, 0.92f, px));
        shape(RoundBox(0.16f, 0.56f, 0.34f, 0.84f, px));
        shape(RoundBox(0.41f, 0.36f, 0.59f, 0.84f, px));
        shape(RoundBox(0.66f, 0.14f, 0.84f, 0.84f, px));
    }
    else if (name == "icon-ranks")  // a cup on a stand
    {
        shape(Union(Union(RoundBox(0.3f, 0.8f, 0.7f, 0.9f, px), RoundBox(0.44f, 0.6f, 0.56f, 0.82f, 0)),
                    Cut(Union(Circle(0.22f, 0.34f, 0.12f), Circle(0.78f, 0.34f, 0.12f)),
                        Union(Circle(0.22f, 0.34f, 0.06f), Circle(0.78f, 0.34f, 0.06f)))));
        shape(Union(RoundBox(0.24f, 0.12f, 0.76f, 0.4f, px), Ellipse(0.5f, 0.4f, 0.26f, 0.26f)));
    }
    else if (name == "icon-send")  // an arrow to the right
        shape(Union(RoundBox(0.1f, 0.4f, 0.6f, 0.6f, px), Polygon({{0.52f, 0.16f}, {0.92f, 0.5f}, {0.52f, 0.84f}})));
    else if (name == "icon-store")  // a basket with its handle
    {
        shape(Cut(Ellipse(0.5f, 0.45f, 0.3f, 0.3f), Union(Ellipse(0.5f, 0.45f, 0.21f, 0.22f), RoundBox(0, 0.45f, 1, 1, 0))));
        shape(Polygon({{0.1f, 0.42f}, {0.9f, 0.42f}, {0.78f, 0.88f}, {0.22f, 0.88f}}));
        for (float x : {0.36f, 0.64f})
            pen.Fill(Capsule(x, 0.54f, x, 0.76f, px), ink);
    }
    else if (name == "icon-notes")  // a speech bubble
    {
        shape(Union(RoundBox(0.1f, 0.14f, 0.9f, 0.7f, px * 5), Polygon({{0.26f, 0.6f}, {0.48f, 0.6f}, {0.24f, 0.88f}})));
        for (float y : {0.3f, 0.6f})
            pen.Fill(Capsule(0.26f, y, 0.74f, y, px * 0.9f), ink);
    }
    else if (name == "icon-mail")  // an envelope
    {
        shape(RoundBox(0.1f, 0.22f, 0.9f, 0.8f, px * 2));
        pen.Fill(Capsule(0.14f, 0.27f, 0.5f, 0.64f, px * 0.9f), ink);
        pen.Fill(Capsule(0.86f, 0.27f, 0.5f, 0.64f, px * 0.9f), ink);
    }
    else if (name == "icon-setup")  // a cog
    {
        Distance cog = Circle(0.5f, 0.5f, 0.28f);
        for (int tooth = 0; tooth < 8; ++tooth)
            cog = Union(cog, Turned(RoundBox(0.43f, 0.08f, 0.57f, 0.3f, px), float(tooth) * std::numbers::pi_v<float> / 4, 0.5f, 0.5f));
        shape(Cut(cog, Circle(0.5f, 0.5f, 0.11f)));
    }
}

// The coin of the balance: a gold disc with a rim, an inner ring and a shine.
void PaintCoin(const Pen& pen, Tint key)
{
    const float px = pen.Px();
    pen.Outlined(Circle(0.5f, 0.5f, 0.42f), Shade(key, 0.85f), Shade(key, 0.4f), 1.2f);
    pen.Fill(Circle(0.5f, 0.5f, 0.32f), Shade(key, 0.7f));
    pen.Fill(Circle(0.5f, 0.5f, 0.32f - px), key);
    pen.Fill(Cut(Circle(0.5f, 0.5f, 0.38f), Circle(0.54f, 0.54f, 0.38f)), Shade(key, 1.5f));
}

// A person on a round ground: the avatar placeholder.
void PaintAvatar(const Pen& pen, Tint ground, Tint person)
{
    pen.Outlined(Circle(0.5f, 0.5f, 0.46f), ground, Shade(ground, 0.5f), 1.0f);
    const Distance disc = Circle(0.5f, 0.5f, 0.46f);
    pen.Fill([=](float x, float y) { return std::max(disc(x, y), Ellipse(0.5f, 0.95f, 0.32f, 0.3f)(x, y)); }, person);
    pen.Outlined(Circle(0.5f, 0.4f, 0.17f), person, Shade(ground, 0.6f), 1.0f);
}

// The field's entry, a wooden gate drawn for a widget about two and a half times as wide as high: a post
// at each side, three rails between them and a brace from the lower left to the upper right, on a clear
// ground (the field shows between them). The middle, a plate where the brace crosses the middle rail, is
// in the key colour.
void PaintGate(const Pen& pen, Tint wood)
{
    const float px = pen.Px();
    const Tint edge = Shade(wood, 0.5f);
    for (float v : {0.2f, 0.5f, 0.8f})
        pen.Outlined(RoundBox(0.06f, v - 0.07f, 0.94f, v + 0.07f, px), wood, edge, 1.0f);
    pen.Outlined(Capsule(0.12f, 0.8f, 0.88f, 0.2f, 0.05f), wood, edge, 1.0f);
    pen.Outlined(RoundBox(0.4f, 0.38f, 0.6f, 0.62f, px), wood, edge, 1.0f);  // the plate where the brace crosses
    for (float x : {0.0f, 0.9f})
        pen.Outlined(RoundBox(x + px, px, x + 0.1f - px, 1 - px, px * 2), Shade(wood, 0.85f), edge, 1.0f);
}

void Clear(Picture& picture, int width, int height)
{
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(size_t(width) * size_t(height) * 4, 0);
}
}  // namespace

void Picture::Fill(int x, int y, int w, int h, const uint8_t colour[4])
{
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            std::memcpy(&rgba[(size_t(row) * size_t(width) + size_t(column)) * 4], colour, 4);
}

int FrameBorder(const char* sprite)
{
    for (const Literals::FramedSprite& framed : Literals::kFramedSprites)
        if (std::strcmp(framed.sprite, sprite) == 0)
            return framed.border;
    return 0;
}

Picture MakeAtlas()
{
    Picture atlas;
    Clear(atlas, Literals::kAtlasSize, Literals::kAtlasSize);
    const int cell = Literals::kAtlasCell;
    int index = 0;
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
    {
        const int x = (index % Literals::kAtlasColumns) * cell;
        const int y = (index / Literals::kAtlasColumns) * cell;
        ++index;
        // Drawn pictures keep the cell's one-pixel gutter clear; flat cells fill it.
        const Pen pen(atlas, x + 1, y + 1, cell - 2, cell - 2);
        const std::string name = entry.sprite;
        const Tint key = Rgb(entry);
        if (const int border = FrameBorder(entry.sprite); border > 0)
        {
            PaintFrame(pen, key, border, name == Literals::kInputSprite || name == "slot");
            continue;
        }
        if (name.rfind("icon-", 0) == 0)
        {
            PaintIcon(pen, name, key);
            continue;
        }
        if (name == Literals::kCoinSprite)
        {
            PaintCoin(pen, key);
            continue;
        }
        if (name == Literals::kAvatarSprite)
        {
            PaintAvatar(pen, key, Rgb(245, 235, 215));
            continue;
        }
        if (name == Literals::kEntrySprite)
        {
            PaintGate(pen, key);
            continue;
        }
        bool kindPicture = false;
        for (int kind = 1; kind <= Literals::kKindCount; ++kind)
            if (name == Literals::kKindSprites[kind - 1])
            {
                PaintKindBody(pen, kind, 1.0f, key);
                kindPicture = true;
            }
        if (kindPicture)
            continue;
        // The flat cells; the older growth marks carry one 3 x 3 dot per stage along the top edge.
        uint8_t colour[4];
        Colour(entry, colour);
        atlas.Fill(x, y, cell, cell, colour);
        const int stage = GrowthStage(entry.sprite);
        const uint8_t mark[4] = {uint8_t(entry.r * 6 / 10), uint8_t(entry.g * 6 / 10), uint8_t(entry.b * 6 / 10), entry.a};
        for (int dot = 0; dot < stage; ++dot)
            atlas.Fill(x + 2 + dot * 5, y + 2, 3, 3, mark);
    }
    return atlas;
}

Picture MakeFieldAtlas()
{
    Picture atlas;
    Clear(atlas, Literals::kFieldAtlasSize, Literals::kFieldAtlasSize);
    const int cell = Literals::kFieldAtlasCell;
    for (int index = 0; index < Literals::kFieldSpriteCount; ++index)
    {
        const Pen pen(atlas, (index % Literals::kFieldAtlasColumns) * cell + 1, (index / Literals::kFieldAtlasColumns) * cell + 1,
                      cell - 2, cell - 2);
        if (index < Literals::kKindCount * Literals::kStageCount)
            PaintGrowth(pen, index / Literals::kStageCount + 1, index % Literals::kStageCount);
        else
            PaintSlot(pen, Rgb(Literals::FieldSpriteColour(index)));
    }
    return atlas;
}

Picture MakeAvatar(int number)
{
    // Each avatar's ground and person.
    static const std::pair<Tint, Tint> kLooks[kAvatarCount] = {{Rgb(120, 170, 220), Rgb(240, 200, 160)},
                                                               {Rgb(230, 150, 90), Rgb(250, 225, 190)},
                                                               {Rgb(110, 180, 110), Rgb(200, 150, 110)},
                                                               {Rgb(180, 130, 210), Rgb(245, 210, 170)}};
    const auto& [ground, person] = kLooks[std::clamp(number, 1, kAvatarCount) - 1];
    Picture avatar;
    Clear(avatar, 64, 64);
    PaintAvatar(Pen(avatar, 0, 0, 64, 64), ground, person);
    return avatar;
}

std::string AvatarFile(int number)
{
    return number == 1 ? "avatar.png" : "avatar-" + std::to_string(number) + ".png";
}

Picture MakeIcon()
{
    Picture icon;
    Clear(icon, 32, 32);
    const Pen pen(icon, 0, 0, 32, 32);
    pen.Outlined(Circle(0.5f, 0.5f, 0.44f), Rgb(70, 150, 90), Rgb(30, 70, 40));
    PaintKindBody(pen, 1, 0.8f, Rgb(Literals::kKindBaseColours[0]));
    return icon;
}

Picture MakeItemPicture(int kind)
{
    Picture item;
    Clear(item, 64, 64);
    PaintGrowth(Pen(item, 0, 0, 64, 64), kind, Literals::kStageCount - 1);
    return item;
}

Picture MakePlaceholder()
{
    Picture placeholder;
    Clear(placeholder, 64, 64);
    const Pen pen(placeholder, 0, 0, 64, 64);
    pen.Outlined(RoundBox(0.06f, 0.06f, 0.94f, 0.94f, 0.12f), Rgb(220, 60, 60), Rgb(110, 30, 30), 1.5f);
    PaintIcon(Pen(placeholder, 12, 12, 40, 40), "icon-mail", Rgb(250, 250, 240));
    return placeholder;
}

// The start-up picture: a farm under a morning sky, its barn at the middle. A landscape screen shows
// about the middle half of it across and a third of it down; a portrait one its middle half across and
// nearly all of it down.
Picture MakeStartupPicture()
{
    Picture picture;
    const int size = Literals::kStartupPictureSize;
    Clear(picture, size, size);
    const Pen pen(picture, 0, 0, size, size);
    const float horizon = 0.58f;
    pen.Fill(RoundBox(0, 0, 1, 1, 0), [=](float, float v) {
        return v < horizon ? Mix(Rgb(70, 140, 215), Rgb(200, 230, 245), v / horizon) : Rgb(200, 230, 245);
    });
    pen.Fill(Circle(0.65f, 0.36f, 0.09f), Rgb(255, 248, 210, 0.45f), {0.5f, 0.2f, 0.8f, 0.52f});
    pen.Fill(Circle(0.65f, 0.36f, 0.06f), Rgb(255, 226, 110), {0.5f, 0.2f, 0.8f, 0.52f});
    for (const auto& [x, y, s] : {std::tuple{0.33f, 0.33f, 1.0f}, std::tuple{0.74f, 0.2f, 0.8f}, std::tuple{0.2f, 0.12f, 0.7f}})
    {
        const Distance cloud = Union(Union(Ellipse(x, y, 0.07f * s, 0.03f * s), Circle(x - 0.03f * s, y - 0.015f * s, 0.03f * s)),
                                     Circle(x + 0.02f * s, y - 0.025f * s, 0.035f * s));
        pen.Fill(cloud, Rgb(255, 255, 255, 0.92f), {x - 0.1f, y - 0.08f, x + 0.1f, y + 0.05f});
    }
    pen.Fill(Ellipse(0.25f, horizon + 0.06f, 0.45f, 0.12f), Rgb(130, 190, 100), {0, 0.4f, 0.8f, 0.8f});
    pen.Fill(Ellipse(0.8f, horizon + 0.07f, 0.5f, 0.14f), Rgb(115, 180, 90), {0.2f, 0.4f, 1, 0.8f});
    pen.Fill(RoundBox(0, horizon + 0.04f, 1, 1, 0), Rgb(110, 170, 80), {0, horizon, 1, 1});
    // Rows of crops and soil widening towards the bottom.
    for (int row = 0; row < 9; ++row)
    {
        const float y = horizon + 0.11f + 0.012f * float(row * row) + 0.02f * float(row);
        const float h = 0.006f + 0.0035f * float(row);
        pen.Fill(RoundBox(0, y, 1, y + h, 0), Rgb(120, 84, 50), {0, y - 0.01f, 1, y + h + 0.01f});
        pen.Fill(RoundBox(0, y - h * 0.6f, 1, y, 0), Rgb(80, 150, 60), {0, y - h, 1, y + 0.01f});
    }
    // The barn and its fence, drawn at three quarters of the size its coordinates give, about the middle.
    const auto fill = [&pen](const Distance& shape, Tint colour, Box box) {
        const float k = 0.75f;
        const auto at = [k](float t) { return 0.5f + (t - 0.5f) * k; };
        pen.Fill([shape, k](float x, float y) { return shape(0.5f + (x - 0.5f) / k, 0.5f + (y - 0.5f) / k) * k; }, colour,
                 {at(box.x0), at(box.y0), at(box.x1), at(box.y1)});
    };
    const Tint red = Rgb(186, 52, 42), white = Rgb(250, 246, 236), roof = Rgb(90, 40, 36);
    const Box barn = {0.38f, 0.36f, 0.62f, 0.66f};
    fill(Polygon({{0.395f, 0.47f}, {0.5f, 0.39f}, {0.605f, 0.47f}}), roof, barn);
    fill(Grow(Polygon({{0.395f, 0.47f}, {0.5f, 0.39f}, {0.605f, 0.47f}}), -0.006f), red, barn);
    fill(RoundBox(0.41f, 0.465f, 0.59f, 0.62f, 0), red, barn);
    fill(Cut(RoundBox(0.405f, 0.46f, 0.595f, 0.625f, 0), RoundBox(0.411f, 0.466f, 0.589f, 0.619f, 0)), white, barn);
    fill(RoundBox(0.462f, 0.53f, 0.538f, 0.62f, 0.003f), white, barn);
    fill(RoundBox(0.468f, 0.536f, 0.532f, 0.614f, 0), Shade(red, 0.8f), barn);
    fill(Capsule(0.468f, 0.536f, 0.532f, 0.614f, 0.003f), white, barn);
    fill(Capsule(0.532f, 0.536f, 0.468f, 0.614f, 0.003f), white, barn);
    fill(RoundBox(0.48f, 0.45f, 0.52f, 0.49f, 0.003f), white, barn);
    fill(RoundBox(0.485f, 0.455f, 0.515f, 0.485f, 0), Rgb(255, 220, 120), barn);
    for (int post = 0; post < 14; ++post)
    {
        const float x = 0.2f + 0.05f * float(post);
        if (x > 0.39f && x < 0.61f)
            continue;
        fill(RoundBox(x - 0.005f, 0.6f, x + 0.005f, 0.645f, 0.002f), white, {x - 0.01f, 0.59f, x + 0.01f, 0.65f});
    }
    for (float y : {0.61f, 0.628f})
        for (const auto& [a, b] : {std::pair{0.2f, 0.4f}, std::pair{0.6f, 0.85f}})
            fill(RoundBox(a, y, b, y + 0.006f, 0), white, {a, y - 0.01f, b, y + 0.01f});
    return picture;
}

std::vector<uint8_t> MakeToneWav(float hertz, float seconds)
{
    constexpr uint32_t kRate = 44100;
    const uint32_t frames = static_cast<uint32_t>(seconds * kRate);
    const uint32_t fadeFrames = kRate / 100;
    std::vector<uint8_t> wav;
    const uint32_t dataBytes = frames * 2;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    AppendLittleEndian(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendLittleEndian(wav, 16, 4);
    AppendLittleEndian(wav, 1, 2);  // PCM
    AppendLittleEndian(wav, 1, 2);  // mono
    AppendLittleEndian(wav, kRate, 4);
    AppendLittleEndian(wav, kRate * 2, 4);
    AppendLittleEndian(wav, 2, 2);
    AppendLittleEndian(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    AppendLittleEndian(wav, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float fade = std::min({1.0f, float(i) / float(fadeFrames), float(frames - i) / float(fadeFrames)});
        const double phase = 2.0 * std::numbers::pi * double(hertz) * double(i) / double(kRate);
        const auto sample = static_cast<int16_t>(std::lround(0.5 * fade * std::sin(phase) * 32767.0));
        AppendLittleEndian(wav, static_cast<uint16_t>(sample), 2);
    }
    return wav;
}

std::string MakeConfigText(const std::string& host, int port)
{
    const std::string base = "http://" + host + ":8642/";
    const std::string values[5] = {host, std::to_string(port), base + "photos/", base + "upload", "farm"};
    std::string text;
    for (int line = 0; line < 5; ++line)
        text += std::string(Literals::kConfigLabels[line]) + " " + values[line] + "\n";
    return text;
}

std::string MakeXmlSample()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<records>\n";
    int id = 1;
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
    {
        const char* dash = std::strrchr(entry.sprite, '-');
        if (dash == nullptr || dash[1] != '1')
            continue;
        xml += "  <record id=\"" + std::to_string(id++) + "\" kind=\"" + std::string(entry.sprite, dash) +
               "\" stages=\"3\" />\n";
    }
    xml += "</records>\n";
    return xml;
}

bool WritePng(const Picture& picture, const std::string& path, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr))
    {
        error = "cannot write " + path + ": " + image.message;
        return false;
    }
    return true;
}

bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace gamecontent
