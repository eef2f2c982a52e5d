/*
 * Traces the solid pixels of a block into closed outlines, simplifies them and can triangulate
 * them. Generate marks the corners of solid pixels on a vertex grid, then repeatedly takes the
 * first set vertex, follows the contour from there and erases the enclosed region by inverting it,
 * which makes holes show up as set regions in a later round. Contours are straightened, pushed
 * outwards, optionally reduced by PathSimplifier and rounded to whole pixels. The results stay in
 * m_Paths, which GetPath, Triangulate and GetBounds read, so Generate has to run before them.
 * Coordinates are block pixels.
 */
#include "Runtime/Graphics/Sprites/SpriteOutlineGenerator.h"

#include "Platform/Tess/Tessellator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// Neighbour directions 0-7 on the vertex grid.
constexpr int kDirectionX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Consecutive entries are 45 degrees apart and wrap around, so d + 4 is the opposite direction and
// d + 1 and d + 7 are the neighbours, modulo 8. NextVertex and Straighten depend on this order.
constexpr int kDirectionY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Lengths up to this count as zero, which keeps the normals free of divisions by almost nothing.
constexpr float kNormalEpsilon = 1e-5f;
constexpr double kCollinearDistance = 1e-4;

// Takes steps of -1, 0 or 1 per axis. (0, 0) gives -1, so callers sort out equal points before
// they use the result as an index or a shift.
int DirectionOf(int dx, int dy)
{
    for (int d = 0; d < 8; ++d)
        if (kDirectionX[d] == dx && kDirectionY[d] == dy)
            return d;
    return -1;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// (width + 1) x (height + 1) vertices; access outside the grid is ignored and reads as clear.
class VertexGrid
{
public:
    VertexGrid(int width, int height) : m_Width(width + 1), m_Height(height + 1), m_Bits(size_t(m_Width) * m_Height) {}

    bool Test(int x, int y) const { return Inside(x, y) && m_Bits[Index(x, y)]; }
    void Set(int x, int y)
    {
        if (Inside(x, y))
            m_Bits[Index(x, y)] = true;
    }
    void Clear(int x, int y)
    {
        if (Inside(x, y))
            m_Bits[Index(x, y)] = false;
    }
    void Toggle(int x, int y)
    {
        if (Inside(x, y))
            m_Bits[Index(x, y)] = !m_Bits[Index(x, y)];
    }
    // The first set vertex in row-major order.
    bool FindFirst(int& x, int& y) const
    {
        // The result lies in the lowest row that has a set vertex and is the leftmost there, so
        // its left neighbour is clear. TraceContour relies on this when it starts as if it came
        // from the left.
        for (size_t i = 0; i < m_Bits.size(); ++i)
            if (m_Bits[i])
            {
                x = int(i % size_t(m_Width));
                y = int(i / size_t(m_Width));
                return true;
            }
        return false;
    }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    size_t Index(int x, int y) const { return size_t(x) + size_t(y) * size_t(m_Width); }

    int m_Width, m_Height;
    std::vector<bool> m_Bits;
};

struct GridPoint
{
    int x, y;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

// Which pixels are solid, grown by extrude (two-pass city-block distance transform).
std::vector<uint8_t> SolidMask(const uint8_t* pixels, int width, int height, int alphaTolerance, int extrude)
{
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> solid(count);
    // The fourth byte of a pixel is its alpha, and a value equal to the tolerance is not solid.
    for (size_t i = 0; i < count; ++i)
        solid[i] = pixels[i * 4 + 3] > alphaTolerance ? 1 : 0;
    if (extrude <= 0)
        return solid;
    std::vector<int> distance(count);
    // The starting value exceeds the distance between two pixels of the block: in a 4 by 3 block
    // the largest is 3 + 2 = 5, and the start is 7.
    for (size_t i = 0; i < count; ++i)
        distance[i] = solid[i] ? 0 : width + height;
    // This pass carries distances from the lower row and the left; the pass after it, in reverse
    // order, carries them from the other two sides. Both are needed, since one alone would grow
    // the shape to one side only.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int& d = distance[size_t(y) * width + x];
            if (y > 0)
                d = std::min(d, distance[size_t(y - 1) * width + x] + 1);
            if (x > 0)
                d = std::min(d, distance[size_t(y) * width + x - 1] + 1);
        }
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x)
        {
            int& d = distance[size_t(y) * width + x];
            if (y + 1 < height)
                d = std::min(d, distance[size_t(y + 1) * width + x] + 1);
            if (x + 1 < width)
                d = std::min(d, distance[size_t(y) * width + x + 1] + 1);
        }
    // With extrude 1 a lone pixel becomes a plus of five pixels, as diagonal neighbours are at
    // distance 2. Growth ends at the block's edge.
    for (size_t i = 0; i < count; ++i)
        solid[i] = distance[i] <= extrude ? 1 : 0;
    return solid;
}

// The next contour vertex after current, searching clockwise from the direction that follows previous.
bool NextVertex(const VertexGrid& grid, GridPoint previous, GridPoint current, GridPoint& next)
{
    const int dx = Sign(previous.x - current.x), dy = Sign(previous.y - current.y);
    if (dx == 0 && dy == 0)
        return false;
    // The direction back to previous. The search starts one step after it and tries it last, at i
    // = 8, so a dead end one vertex wide is walked back instead of ending the trace.
    const int from = DirectionOf(dx, dy);
    for (int i = 1; i <= 8; ++i)
    {
        const int d = (from + i) % 8;
        const GridPoint candidate{current.x + kDirectionX[d], current.y + kDirectionY[d]};
        if (grid.Test(candidate.x, candidate.y))
        {
            next = candidate;
            return true;
        }
    }
    return false;
}

// The span is half open, so a == b toggles nothing and two spans that meet at refX do not toggle
// that column twice.
void ToggleSpan(VertexGrid& grid, int row, int a, int b)
{
    for (int x = std::min(a, b); x < std::max(a, b); ++x)
        grid.Toggle(x, row);
}

// Removes the region enclosed by the contour from the working grid: an XOR scan-line fill relative to the
// column of the contour's first point, then the contour itself.
void EraseContour(VertexGrid& grid, const std::vector<GridPoint>& contour)
{
    // Toggling from each crossing to the same column leaves the part between two crossings
    // inverted. With refX 2 and crossings at 5 and 8, [2, 5) and [2, 8) cancel up to 5 and leave
    // [5, 8). Inversion clears the solid vertices inside and sets those of a hole, so the hole is
    // found as a region of its own later.
    const size_t n = contour.size();
    const int refX = contour[0].x;
    int a = contour[0].x;
    int c = contour[n - 1].y;
    size_t j = 0;
    while (j < n)
    {
        const int d = contour[j].y;
        size_t e = j;
        // Points in the same row form one run. Its crossing is the largest x when the contour
        // arrived from a lower row and the smallest when it came from a higher one.
        for (; e < n && contour[e].y == d; ++e)
        {
            if ((c < d && contour[e].x > a) || (c > d && contour[e].x < a))
                a = contour[e].x;
        }
        ToggleSpan(grid, d, a, refX);
        // A run that touches a row without crossing it cancels out.
        if (e < n && c != d && contour[e].y == c)
            ToggleSpan(grid, d, a, refX);
        c = d;
        if (e < n)
            a = contour[e].x;
        j = e;
    }
    // The fill can leave boundary vertices in either state, so they are cleared explicitly. This
    // includes the start point, which the next FindFirst must not return again.
    for (const GridPoint& p : contour)
        grid.Clear(p.x, p.y);
}

// Twice the signed area of the triangle spanned by the two vectors; positive when b lies
// counter-clockwise of a with y up.
float Cross(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

// The normalised sum of the two edge normals at point i (0 where degenerate).
void ComputeNormal(const std::vector<OutlinePoint>& points, size_t i, float& nx, float& ny)
{
    // The normals point to the right of the walking direction, which is away from the solid area
    // once Generate has oriented the contours. For (0, 0), (1, 0), (1, 1) the middle point gets
    // (0, -1) + (1, 0), normalised to about (0.707, -0.707). Indices wrap, so the first and last
    // points are neighbours.
    const size_t n = points.size();
    const OutlinePoint& p = points[(i + n - 1) % n];
    const OutlinePoint& c = points[i];
    const OutlinePoint& q = points[(i + 1) % n];
    float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
    const float lengthA = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y));
    if (lengthA > kNormalEpsilon)
    {
        ax = -(p.y - c.y) / lengthA;
        ay = (p.x - c.x) / lengthA;
    }
    const float lengthB = std::sqrt((c.x - q.x) * (c.x - q.x) + (c.y - q.y) * (c.y - q.y));
    if (lengthB > kNormalEpsilon)
    {
        bx = -(c.y - q.y) / lengthB;
        by = (c.x - q.x) / lengthB;
    }
    const float sx = ax + bx, sy = ay + by;
    const float length = std::sqrt(sx * sx + sy * sy);
    if (length > kNormalEpsilon)
    {
        nx = sx / length;
        ny = sy / length;
    }
    else
        nx = ny = 0.0f;
}

// Splits the chain from s to e (forwards, wrapping) at the point farthest from the chord while it is
// farther than half the chord's longer side; appends the split points in order.
void SplitChain(const std::vector<GridPoint>& p, size_t s, size_t e, std::vector<size_t>& kept)
{
    const size_t n = p.size();
    if (e == s || e == (s + 1) % n)
        return;
    const float ex = float(p[e].x - p[s].x), ey = float(p[e].y - p[s].y);
    float best = -1.0f;
    size_t split = s;
    for (size_t i = (s + 1) % n; i != e; i = (i + 1) % n)
    {
        // The cross product is the distance from the chord times the chord's length. Compared with
        // half the longer side, it allows a deviation of half a grid unit along the shorter axis.
        // For chord (10, 0) a point at (5, 1) gives 10 > 5 and splits; for chord (4, 2) a point at
        // (1, 1) gives 2 <= 2 and does not.
        const float value = std::fabs(Cross(ex, ey, float(p[i].x - p[s].x), float(p[i].y - p[s].y)));
        if (value > best)
        {
            best = value;
            split = i;
        }
    }
    if (best <= 0.5f * std::max(std::fabs(ex), std::fabs(ey)))
        return;
    // The split point lies strictly between s and e, so both halves are shorter and the recursion
    // ends. Pushing it between the two calls keeps the indices in contour order; s itself is added
    // by the caller.
    SplitChain(p, s, split, kept);
    kept.push_back(split);
    SplitChain(p, split, e, kept);
}

// Replaces a traced contour by the ends of its straight runs.
std::vector<GridPoint> Straighten(const std::vector<GridPoint>& contour)
{
    const size_t n = contour.size();
    if (n < 3)
        return contour;
    // Point 0 opens the first run unconditionally, so the contour's start point survives
    // straightening.
    std::vector<size_t> runStarts{0};
    int first = -1;
    uint8_t seen = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const GridPoint& a = contour[i];
        const GridPoint& b = contour[(i + 1) % n];
        if (a == b)
            continue;
        const int d = DirectionOf(Sign(b.x - a.x), Sign(b.y - a.y));
        if (first < 0)
        {
            first = d;
            seen = uint8_t(1u << d);
            continue;
        }
        // A run may mix two neighbouring directions, as a slanted edge does: 4, 5, 4 stays
        // together. A step in direction 6 ends it, being two away from 4, and so does 3 after 4
        // and 5, because that makes three directions.
        const uint8_t withStep = uint8_t(seen | (1u << d));
        const bool bends = d != first && d != (first + 1) % 8 && d != (first + 7) % 8;
        if (bends || std::popcount(withStep) >= 3)
        {
            seen = 0;
            first = -1;
            runStarts.push_back(i);
        }
        else
            seen = withStep;
    }
    std::vector<size_t> kept;
    for (size_t r = 0; r < runStarts.size(); ++r)
    {
        // The last run ends at the first run's start, which closes the loop. SplitChain then adds
        // the corners that lie within a run.
        const size_t s = runStarts[r], e = runStarts[(r + 1) % runStarts.size()];
        kept.push_back(s);
        SplitChain(contour, s, e, kept);
    }
    std::vector<GridPoint> result;
    result.reserve(kept.size());
    for (size_t k : kept)
        result.push_back(contour[k]);
    return result;
}

// Whether two floats are within maxUlps representable steps of each other.
bool AlmostEqualUlps(float a, float b, int maxUlps)
{
    if (a == b)
        return true;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Negative floats are stored as sign and magnitude, so their bits are remapped to integers
    // that rise with the value; -0.0 and 0.0 both become 0. The difference is taken in 64 bits
    // because the distance between a large negative and a large positive value does not fit in 32.
    if (ia < 0)
        ia = int32_t(0x80000000u) - ia;
    if (ib < 0)
        ib = int32_t(0x80000000u) - ib;
    return std::llabs(int64_t(ia) - int64_t(ib)) <= maxUlps;
}

// The simplification of one path.
class PathSimplifier
{
public:
    explicit PathSimplifier(OutlinePath& path) : m_Path(path), m_Points(path.points) {}

    void Run(float detailAmount)
    {
        // Starts from the points kept at building, so a second run does not add to an earlier
        // simplification.
        m_Points = m_Path.builtPoints;
        const size_t n = m_Points.size();
        if (n < 5)
            return;
        const int target = int(float(n) * (1.0f - std::clamp(detailAmount, 0.0f, 1.0f)));
        // With 40 points and amount 0.75 the limit is 10. It is compared with the count before a
        // removal, so that path can end with 9 points, and the smallest limit of 5 lets a path end
        // with 4.
        const size_t limit = size_t(std::max(5, target));
        m_Path.dirty.clear();
        for (size_t i = 0; i < n; ++i)
            m_Path.dirty.push_back(int(i));
        for (;;)
        {
            const size_t before = m_Points.size();
            // Normals of all changed points come first, because ComputeCost reads the normals of
            // the neighbours.
            for (int i : m_Path.dirty)
                ComputeNormalAndSign(size_t(i));
            for (int i : m_Path.dirty)
                ComputeCost(size_t(i));
            m_Path.dirty.clear();
            const bool removed = RemoveCheapest();
            if (!removed || before <= limit)
                break;
        }
    }

private:
    size_t Wrap(size_t i, int delta) const
    {
        const size_t n = m_Points.size();
        // Adding 2n keeps the sum positive for the offsets down to -2 used here, since the
        // remainder of a negative value would be negative.
        return size_t(int64_t(i) + int64_t(n) * 2 + delta) % n;
    }

    void ComputeNormalAndSign(size_t i)
    {
        OutlinePoint& c = m_Points[i];
        ComputeNormal(m_Points, i, c.normalX, c.normalY);
        const OutlinePoint& p = m_Points[Wrap(i, -1)];
        const OutlinePoint& q = m_Points[Wrap(i, 1)];
        // On a counter-clockwise outline a positive value means that the point bends inwards: p
        // (0, 0), c (2, 1), q (4, 0) gives 4. An outward corner such as (0, 0), (1, 0), (1, 1)
        // gives -1. A point exactly in line gets its sign from the direction from p to q, so the
        // sign is not left undecided.
        const float cross = Cross(q.x - p.x, q.y - p.y, c.x - p.x, c.y - p.y);
        const bool positive = cross > 0.0f || (cross == 0.0f && (p.y == q.y ? q.x < p.x : p.y < q.y));
        c.turnSign = positive ? 1 : -1;
    }

    void ComputeCost(size_t i)
    {
        OutlinePoint& c = m_Points[i];
        const OutlinePoint& p = m_Points[Wrap(i, -1)];
        const OutlinePoint& q = m_Points[Wrap(i, 1)];
        // A negative cost means that the point cannot be removed; the early returns below leave it
        // that way.
        c.removalCost = -1.0f;
        if (c.turnSign > 0)
        {
            // Twice the area of the triangle that dropping c adds to the outline. No neighbour has
            // to move.
            const float cost = Cross(q.x - p.x, q.y - p.y, c.x - p.x, c.y - p.y);
            c.removalCost = cost >= 0.0f ? cost : -1.0f;
            return;
        }
        // Removal of an outward point also uses the second neighbours on both sides, which are
        // separate points only from five points up.
        if (m_Points.size() <= 4)
            return;
        const OutlinePoint& p2 = m_Points[Wrap(i, -2)];
        const OutlinePoint& q2 = m_Points[Wrap(i, 2)];
        // The neighbours' normals must be less than 90 degrees apart and not parallel; otherwise
        // the point is kept.
        const float dot = p.normalX * q.normalX + p.normalY * q.normalY;
        if (dot < 0.0f || AlmostEqualUlps(dot, 0.0f, 10) || AlmostEqualUlps(dot, 1.0f, 10))
            return;
        // The distance t along both neighbours' normals that puts c on the line through them.
        const float e = p.normalY * q.normalX - q.normalY * p.normalX;
        // Requiring that moved p, c and moved q lie on one line gives e * t * t - f * t + g = 0.
        // For p (-2, 1), c (0, 0), q (2, 1) with normals (-0.6, -0.8) and (0.6, -0.8), e is -0.96,
        // f is 2 and g is 4. The roots are about -3.33 and 1.25, and 1.25 moves both neighbours
        // down to y = 0.
        const float f = p.normalY * (p.x - q.x) - (p.y - q.y) * p.normalX +
                        ((q.normalX - p.normalX) * (c.y - p.y) - (q.normalY - p.normalY) * (c.x - p.x));
        const float g = (p.x - q.x) * (c.y - p.y) - (p.y - q.y) * (c.x - p.x);
        float t;
        if (std::fabs(e) < kNormalEpsilon)
        {
            if (std::fabs(f) <= kNormalEpsilon)
                return;
            t = g / f;
            if (t <= -1.0f)
                return;
        }
        else
        {
            const float discriminant = f * f - 4.0f * e * g;
            if (discriminant < 0.0f)
                return;
            const float root = std::sqrt(discriminant);
            const float t1 = (f + root) * 0.5f / e, t2 = (f - root) * 0.5f / e;
            // Of two positive distances the shorter is enough; otherwise the larger is taken, and
            // the test below rejects it when it is negative.
            t = (t1 > 0.0f && t2 > 0.0f) ? std::min(t1, t2) : std::max(t1, t2);
        }
        if (t < 0.0f)
            return;
        const float px = p.x + t * p.normalX, py = p.y + t * p.normalY;
        const float qx = q.x + t * q.normalX, qy = q.y + t * q.normalY;
        // The sum of four triangles, each as twice its area: old and moved p with c and with p2,
        // and old and moved q with c and with q2. RemoveCheapest uses the stored t to repeat the
        // same move.
        c.removalCost = ((q.y - c.y) * (qx - c.x) - (c.x - q.x) * (c.y - qy)) +
                        ((c.x - px) * (p.y - py) - (px - p.x) * (py - c.y)) +
                        ((px - p2.x) * (p.y - p2.y) - (p2.x - p.x) * (p2.y - py)) +
                        ((q.y - qy) * (q2.x - qx) - (qx - q.x) * (qy - q2.y));
        c.moveDistance = t;
    }

    // Whether segment a-b crosses an edge of the path that shares no end point with it.
    bool CrossesPath(float ax, float ay, float bx, float by) const
    {
        const size_t n = m_Points.size();
        for (size_t k = 0; k < n; ++k)
        {
            const OutlinePoint& q0 = m_Points[k];
            const OutlinePoint& q1 = m_Points[(k + 1) % n];
            const auto same = [](const OutlinePoint& q, float x, float y) { return q.x == x && q.y == y; };
            // Edges that meet the segment at an end point touch it by nature and are skipped. The
            // comparison is exact, which works because the coordinates are copied and not
            // recomputed.
            if (same(q0, ax, ay) || same(q0, bx, by) || same(q1, ax, ay) || same(q1, bx, by))
                continue;
            const double den = (double(bx) - ax) * (double(q1.y) - q0.y) - (double(by) - ay) * (double(q1.x) - q0.x);
            // Nearly parallel lines have no usable intersection and count as not crossing.
            if (std::fabs(den) < 1e-5)
                continue;
            const double u = ((double(bx) - ax) * (double(ay) - q0.y) - (double(by) - ay) * (double(ax) - q0.x)) / den;
            const double v = ((double(ay) - q0.y) * (double(q1.x) - q0.x) - (double(ax) - q0.x) * (double(q1.y) - q0.y)) / den;
            // The ends are included, so a segment that merely touches another edge is refused as
            // well.
            if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)
                return true;
        }
        return false;
    }

    // Keeps the list free of duplicates, so a point is not recomputed twice in one round.
    void MarkDirty(size_t i)
    {
        if (std::find(m_Path.dirty.begin(), m_Path.dirty.end(), int(i)) == m_Path.dirty.end())
            m_Path.dirty.push_back(int(i));
    }

    bool RemoveCheapest()
    {
        const size_t n = m_Points.size();
        if (n < 5)
            return false;
        // A refused candidate gets cost -1 and drops out of the search, so n + 1 attempts are
        // enough to try the n points and then find none left.
        for (size_t attempt = 0; attempt < n + 1; ++attempt)
        {
            size_t best = n;
            float bestValue = 0.0f;
            for (size_t i = 0; i < n; ++i)
            {
                const OutlinePoint& point = m_Points[i];
                if (point.removalCost < 0.0f)
                    continue;
                // The cost that neighbours took over from earlier removals is added, which spreads
                // removals along the outline instead of wearing down one spot. Ties go to the
                // lowest index.
                const float value = point.removalCost + point.accumulatedCost;
                if (best == n || value < bestValue)
                {
                    best = i;
                    bestValue = value;
                }
            }
            if (best == n)
                return false;
            OutlinePoint& c = m_Points[best];
            const size_t ip2 = Wrap(best, -2), ip = Wrap(best, -1), iq = Wrap(best, 1), iq2 = Wrap(best, 2);
            OutlinePoint& p = m_Points[ip];
            OutlinePoint& q = m_Points[iq];
            if (c.turnSign < 0)
            {
                const float t = c.moveDistance;
                const float px = p.x + t * p.normalX, py = p.y + t * p.normalY;
                const float qx = q.x + t * q.normalX, qy = q.y + t * q.normalY;
                const OutlinePoint& p2 = m_Points[ip2];
                const OutlinePoint& q2 = m_Points[iq2];
                // The three new edges are tested while the path still holds the old positions; p
                // and q are written only when none of them crosses the path. A refused point stays
                // out until a removal nearby marks it dirty and its cost is computed again.
                if (CrossesPath(p2.x, p2.y, px, py) || CrossesPath(px, py, qx, qy) || CrossesPath(qx, qy, q2.x, q2.y))
                {
                    c.removalCost = -1.0f;
                    continue;
                }
                p.x = px;
                p.y = py;
                q.x = qx;
                q.y = qy;
                p.accumulatedCost += c.removalCost;
                q.accumulatedCost += c.removalCost;
                MarkDirty(ip2);
                MarkDirty(ip);
                MarkDirty(iq);
                MarkDirty(iq2);
            }
            else
            {
                if (CrossesPath(p.x, p.y, q.x, q.y))
                {
                    c.removalCost = -1.0f;
                    continue;
                }
                p.accumulatedCost += c.removalCost;
                q.accumulatedCost += c.removalCost;
                MarkDirty(ip);
                MarkDirty(iq);
            }
            // Ends the use of the references c, p and q, since erasing shifts the points behind
            // best.
            m_Points.erase(m_Points.begin() + std::ptrdiff_t(best));
            std::vector<int> remaining;
            for (int i : m_Path.dirty)
            {
                if (size_t(i) == best)
                    continue;
                // Dirty indices above the removed one move down with their points: removing 3
                // turns 1, 2, 4, 5 into 1, 2, 3, 4.
                remaining.push_back(size_t(i) > best ? i - 1 : i);
            }
            m_Path.dirty = std::move(remaining);
            return true;
        }
        return false;
    }

    OutlinePath& m_Path;
    // Refers to the points of m_Path, so removals change the path itself and the path must outlive
    // the simplifier.
    std::vector<OutlinePoint>& m_Points;
};

// One Sutherland-Hodgman pass against a bound line: axis 0 tests x, 1 tests y; keepAbove keeps values
// at or above the bound.
std::vector<OutlinePoint> ClipAgainst(const std::vector<OutlinePoint>& points, int axis, float bound, bool keepAbove)
{
    std::vector<OutlinePoint> out;
    const size_t n = points.size();
    const auto inside = [&](const OutlinePoint& p) {
        const float v = axis == 0 ? p.x : p.y;
        return keepAbove ? v >= bound : v <= bound;
    };
    const auto crossing = [&](const OutlinePoint& a, const OutlinePoint& b) {
        // For axis 0 the two x values differ, because one point is inside and the other is not, so
        // the division is defined. For axis 1 a vertical edge gives an infinite slope, which is
        // handled by keeping a.x. Bound x = 0 on the edge (-1, 0) to (1, 2) gives slope 1 and the
        // point (0, 1).
        const double slope = (double(b.y) - a.y) / (double(b.x) - a.x);
        OutlinePoint p;
        if (axis == 0)
        {
            p.x = bound;
            p.y = float(a.y + (bound - a.x) * slope);
        }
        else
        {
            p.x = std::isinf(slope) ? a.x : float(a.x + (bound - a.y) / slope);
            p.y = bound;
        }
        return p;
    };
    // Each edge adds its end point if that is inside, preceded by the crossing when the edge
    // enters; an edge that leaves adds just the crossing. The points keep their cyclic order.
    for (size_t k = 0; k < n; ++k)
    {
        const OutlinePoint& a = points[k];
        const OutlinePoint& b = points[(k + 1) % n];
        if (inside(b))
        {
            if (!inside(a))
                out.push_back(crossing(a, b));
            out.push_back(b);
        }
        else if (inside(a))
            out.push_back(crossing(a, b));
    }
    return out;
}

double DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    // Clamping t measures to the nearer end when p lies beyond the segment. A segment of length
    // zero leaves t at 0, so the distance is that to a.
    if (lengthSquared > 0.0)
        t = std::clamp(((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / lengthSquared, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}


// The vertex grid of a solid mask: the four corners of every solid pixel are set.
VertexGrid MarkSolidPixelCorners(const std::vector<uint8_t>& solid, int width, int height)
{
    // Adjacent pixels share corners, so solid pixels that touch only diagonally join into one
    // region. A clear single pixel between solid ones has its four corners set by them and leaves
    // no hole.
    VertexGrid grid(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (solid[size_t(y) * width + x])
            {
                grid.Set(x, y);
                grid.Set(x + 1, y + 1);
                grid.Set(x, y + 1);
                grid.Set(x + 1, y);
            }
    return grid;
}

// Follows the boundary through the working grid from start until it returns there or ends; area gets the
// contour's signed area.
std::vector<GridPoint> TraceContour(const VertexGrid& working, GridPoint start, float& area)
{
    // A closed trace visits each vertex at most a few times; the cap only guards against a trace that
    // never returns to its start.
    const size_t maxContourLength = size_t(working.GetWidth()) * size_t(working.GetHeight()) * 4 + 8;
    std::vector<GridPoint> contour;
    // Acts as if the trace had come from the left of start, which FindFirst guarantees to be
    // clear.
    GridPoint current = start, previous{start.x - 1, start.y};
    area = 0.0f;
    for (;;)
    {
        contour.push_back(current);
        GridPoint next;
        if (!NextVertex(working, previous, current, next) || contour.size() > maxContourLength)
            break;
        // One term of the shoelace formula, added before the closing test so that the step back to
        // start counts too. The result is positive for a counter-clockwise contour with y up.
        area += float(current.x * next.y - current.y * next.x) / 2.0f;
        if (next == start)
            break;
        previous = current;
        current = next;
    }
    return contour;
}

// A path from a traced contour: straightened, pushed outwards along its normals by offsetDistance, with
// its bounds (clamped to the block) and its points kept as the start of every simplification.
OutlinePath BuildOutlinePath(const std::vector<GridPoint>& contour, char kind, float area, int width, int height,
                             float offsetDistance)
{
    OutlinePath path;
    path.width = width;
    path.height = height;
    path.kind = kind;
    path.area = area;
    for (const GridPoint& p : Straighten(contour))
    {
        OutlinePoint point;
        point.x = float(p.x);
        point.y = float(p.y);
        path.points.push_back(point);
    }
    // All normals are computed before a point moves, since each depends on the original positions
    // of its neighbours.
    for (size_t i = 0; i < path.points.size(); ++i)
        ComputeNormal(path.points, i, path.points[i].normalX, path.points[i].normalY);
    for (OutlinePoint& p : path.points)
    {
        // The normal has length 1, so at distance 1 a right-angled corner moves by about 0.707
        // along both axes. An outer path grows and a hole shrinks.
        p.x += p.normalX * offsetDistance;
        p.y += p.normalY * offsetDistance;
    }
    float minX = 3.4028235e38f, minY = 3.4028235e38f, maxX = 1.1754944e-38f, maxY = 1.1754944e-38f;
    for (const OutlinePoint& p : path.points)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Only the bounds are clamped; the points themselves may reach past the block until
    // ClipToBounds cuts them.
    path.minX = std::clamp(minX, 0.0f, float(width));
    path.maxX = std::clamp(maxX, 0.0f, float(width));
    path.minY = std::clamp(minY, 0.0f, float(height));
    path.maxY = std::clamp(maxY, 0.0f, float(height));
    path.builtPoints = path.points;
    return path;
}

// The detail amount chosen from the shape when the caller asked for automatic detail.
float AutomaticDetailAmount(const std::vector<OutlinePath>& paths, float totalSignedArea)
{
    float s = 0.0f;
    // An outer path of n points adds n - 2, the number of triangles that fill it. With one outer
    // path of 12 points and area 4096 the sum is 10 and the amount about 1 - 1.667 / 10 = 0.833; a
    // larger area for the same sum lowers the amount and keeps more points.
    for (const OutlinePath& path : paths)
        s += path.kind == OutlinePath::kHole ? 2.0f : float(path.points.size()) - 2.0f;
    return s > 0.0f ? std::clamp(1.0f - 0.00040690103f * totalSignedArea / s, 0.0f, 1.0f) : 0.0f;
}

// Cuts an outer path back to the bounds it had when built (simplification may push it past them).
void ClipToBounds(OutlinePath& path)
{
    path.points = ClipAgainst(path.points, 0, path.minX, true);
    path.points = ClipAgainst(path.points, 0, path.maxX, false);
    path.points = ClipAgainst(path.points, 1, path.minY, true);
    path.points = ClipAgainst(path.points, 1, path.maxY, false);
}

void SnapToWholeUnits(std::vector<OutlinePoint>& points)
{
    for (OutlinePoint& p : points)
    {
        // Rounds to the nearest whole unit with halves going up: 2.5 becomes 3, -0.5 becomes 0 and
        // -0.7 becomes -1.
        p.x = std::floor(p.x + 0.5f);
        p.y = std::floor(p.y + 0.5f);
    }
}

// Deletes the points that lie within 1e-4 of the segment between their neighbours, the closing ones last.
void RemoveCollinearPoints(std::vector<Vector2f>& points)
{
    size_t k = 0;
    while (k + 2 < points.size())
    {
        // After a deletion k stays in place, because the same point now has a new successor to
        // test. Repeated points have distance 0 and disappear here as well.
        if (DistanceToSegment(points[k + 1], points[k], points[k + 2]) < kCollinearDistance)
            points.erase(points.begin() + std::ptrdiff_t(k + 1));
        else
            ++k;
    }
    // The loop does not test the first and last points, whose neighbours lie across the seam.
    if (points.size() >= 3 && DistanceToSegment(points.front(), points.back(), points[1]) < kCollinearDistance)
        points.erase(points.begin());
    if (points.size() >= 3 &&
        DistanceToSegment(points.back(), points[points.size() - 2], points.front()) < kCollinearDistance)
        points.pop_back();
}

} // namespace

void SpriteOutlineGenerator::Generate(const uint8_t* pixels, int width, int height, int alphaTolerance,
                                      bool holeDetection, int extrude, int simplificationMode, float detailAmount,
                                      float offsetDistance)
{
    m_Paths.clear();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const VertexGrid reference =
        MarkSolidPixelCorners(SolidMask(pixels, width, height, alphaTolerance, extrude), width, height);
    VertexGrid working = reference;

    float totalSignedArea = 0.0f;
    int sx, sy;
    while (working.FindFirst(sx, sy))
    {
        // The working grid has been inverted by earlier rounds, so the untouched reference
        // decides: a vertex set there belongs to the shape, a clear one to a hole. A solid island
        // within a hole has been inverted twice and is found as an outer path again.
        const char kind = reference.Test(sx, sy) ? OutlinePath::kOuter : OutlinePath::kHole;
        float area = 0.0f;
        std::vector<GridPoint> contour = TraceContour(working, GridPoint{sx, sy}, area);
        // Erasing comes before the tests that skip a contour; otherwise FindFirst would return the
        // same vertex forever.
        EraseContour(working, contour);
        // Drops specks below four square pixels: a 2 by 2 square has area 4 and is kept, while a
        // lone pixel has area 1.
        if (std::fabs(area) < 4.0f)
            continue;
        // Makes outer paths counter-clockwise and holes clockwise. The normals then point away
        // from the solid area in both cases, and holes cancel out in the non-zero winding rule of
        // Triangulate.
        if ((kind == OutlinePath::kOuter && area < 0.0f) || (kind == OutlinePath::kHole && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        area = std::fabs(area);

        if (kind == OutlinePath::kHole)
        {
            if (!holeDetection)
                continue;
            // With automatic detail a hole must cover at least a quarter of the block to be kept:
            // 1024 square pixels in a 64 by 64 block.
            if (detailAmount < 0.0f && area < float(width) * float(height) * 0.25f)
                continue;
        }
        totalSignedArea += kind == OutlinePath::kOuter ? area : -area;
        m_Paths.push_back(BuildOutlinePath(contour, kind, area, width, height, offsetDistance));
    }

    // Has to wait until the paths are collected, since the amount depends on their point counts
    // and total area.
    if (detailAmount < 0.0f)
        detailAmount = AutomaticDetailAmount(m_Paths, totalSignedArea);

    if (simplificationMode == 1)
    {
        for (OutlinePath& path : m_Paths)
        {
            PathSimplifier(path).Run(detailAmount);
            if (path.kind == OutlinePath::kOuter)
                ClipToBounds(path);
        }
    }
    // Rounding is done last because simplification and clipping produce fractional positions.
    for (OutlinePath& path : m_Paths)
        SnapToWholeUnits(path.points);
}

// Returns a cleaned copy and leaves the stored path as it is. index must be below GetPathCount().
std::vector<Vector2f> SpriteOutlineGenerator::GetPath(size_t index) const
{
    std::vector<Vector2f> points;
    for (const OutlinePoint& p : m_Paths[index].points)
        points.emplace_back(p.x, p.y);
    RemoveCollinearPoints(points);
    return points;
}

// Appends to both lists and leaves them unchanged when there are no paths or the tessellator
// fails.
void SpriteOutlineGenerator::Triangulate(std::vector<Vector2f>& vertices, std::vector<uint32_t>& indices) const
{
    if (m_Paths.empty())
        return;
    Tessellator* tess = TessNew();
    if (tess == nullptr)
        return;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const std::vector<Vector2f> path = GetPath(i);
        if (!path.empty())
            TessAddContour(tess, 2, path.data(), int(sizeof(Vector2f)), int(path.size()));
    }
    if (!TessTessellate(tess, kTessWindingNonZero, kTessPolygons, 3, 2, nullptr))
    {
        TessDelete(tess);
        return;
    }
    const float* corners = TessGetVertices(tess);
    const int* elements = TessGetElements(tess);
    const size_t cornerCount = size_t(TessGetElementCount(tess)) * 3;

    const size_t start = vertices.size();
    for (size_t c = 0; c < cornerCount; ++c)
    {
        const float x = corners[elements[c] * 2], y = corners[elements[c] * 2 + 1];
        size_t found = vertices.size();
        // Triangle corners at the same position are merged into one vertex by a linear search, so
        // the time grows with the square of the vertex count. The search also covers vertices that
        // were in the list before the call.
        for (size_t v = 0; v < vertices.size(); ++v)
            if (std::fabs(vertices[v].x - x) <= 1e-5f && std::fabs(vertices[v].y - y) <= 1e-5f)
            {
                found = v;
                break;
            }
        if (found == vertices.size())
            vertices.emplace_back(x, y);
        indices.push_back(uint32_t(found));
    }
    TessDelete(tess);
    // The input points are whole numbers, so fractions come from intersections the tessellator
    // added. Only the vertices appended by this call are rounded.
    for (size_t v = start; v < vertices.size(); ++v)
    {
        vertices[v].x = std::floor(vertices[v].x + 0.5f);
        vertices[v].y = std::floor(vertices[v].y + 0.5f);
    }
}

// Joins the bounds stored at building, which include the outward offset and are clamped to the
// block; later simplification does not change them. Without a path bounds stays untouched.
bool SpriteOutlineGenerator::GetBounds(Rectf& bounds) const
{
    if (m_Paths.empty())
        return false;
    float minX = m_Paths[0].minX, minY = m_Paths[0].minY, maxX = m_Paths[0].maxX, maxY = m_Paths[0].maxY;
    for (const OutlinePath& path : m_Paths)
    {
        minX = std::min(minX, path.minX);
        minY = std::min(minY, path.minY);
        maxX = std::max(maxX, path.maxX);
        maxY = std::max(maxY, path.maxY);
    }
    bounds = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}
