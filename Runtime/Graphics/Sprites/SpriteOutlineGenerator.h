#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One point of an outline while it is simplified.
struct OutlinePoint
{
    float x = 0.0f, y = 0.0f;
    float normalX = 0.0f, normalY = 0.0f;
    // +1 where the outline turns one way (the point can be dropped in place), -1 the other way (its
    // neighbours must move out along their normals to drop it).
    int turnSign = 1;
    float accumulatedCost = 0.0f;
    // -1: the point cannot be removed.
    float removalCost = -1.0f;
    // How far the neighbours move along their normals when a -1 point is removed.
    float moveDistance = 0.0f;
};

// A closed outline in pixel units of the block it was made from (origin at its first pixel, y along the
// rows).
struct OutlinePath
{
    static constexpr char kOuter = '+';
    static constexpr char kHole = '-';

    std::vector<OutlinePoint> points;
    int width = 0, height = 0;
    char kind = kOuter;
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    // The points as built: every simplification starts again from them.
    std::vector<OutlinePoint> builtPoints;
    // Points whose normal, turn sign and cost must be recomputed.
    std::vector<int> dirty;
};

// Turns the opaque pixels of an RGBA block into simplified closed outlines (outer boundaries and holes)
// and a triangle mesh of them. One generator serves one block: Generate once, then read.
class SpriteOutlineGenerator
{
public:
    // pixels: width * height RGBA pixels, row by row. A pixel is solid when its alpha is above
    // alphaTolerance; extrude > 0 grows the solid region by that city-block distance. detailAmount in
    // [0, 1] is the fraction of points to drop; negative chooses it from the shape. offsetDistance pushes
    // every outline outwards.
    void Generate(const uint8_t* pixels, int width, int height, int alphaTolerance, bool holeDetection, int extrude,
                  int simplificationMode, float detailAmount, float offsetDistance);

    size_t GetPathCount() const { return m_Paths.size(); }
    const OutlinePath& GetRawPath(size_t index) const { return m_Paths[index]; }
    // The path's points with near-collinear points removed.
    std::vector<Vector2f> GetPath(size_t index) const;
    // Triangles of the outlines (non-zero winding) with shared vertices; outputs untouched without paths.
    void Triangulate(std::vector<Vector2f>& vertices, std::vector<uint32_t>& indices) const;
    // The union of the paths' bounds; false without paths.
    bool GetBounds(Rectf& bounds) const;

private:
    std::vector<OutlinePath> m_Paths;
};
