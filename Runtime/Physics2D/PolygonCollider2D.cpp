/*
 * Turns closed 2D paths into Box2D polygon fixtures. Create fetches the body and shape matrix, and
 * DecomposeToShapes carries the paths through that matrix, tessellates them, has the triangles
 * merged into convex pieces and builds one shape per accepted piece. The path setters of
 * PolygonCollider2D change the stored paths and then rebuild the fixtures, while the two reset
 * methods and CreatePrimitive change only the stored paths.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include "Platform/Tess/Tessellator.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/GameObject.h"

#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <cmath>
#include <algorithm>
#include <utility>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
// Points closer than this (squared) to the previous kept one are dropped, before and after tessellation.
constexpr float kPolygonPathWeldSquared = 0.000025f;
// A transformed point farther than this (squared) from the body's origin leaves its path out.
constexpr float kPolygonFarthestSquared = 1e12f;
// Must not exceed b2_maxPolygonVertices, the size of the array DecomposeToShapes copies a hull
// into.
constexpr int kPolygonPieceMaxVertices = 8;

// Twice the signed area of the triangle o, a, b, positive when it runs counter-clockwise: (0, 0),
// (1, 0), (0, 1) gives 1. The differences are taken in double so that the sign of thin triangles
// suffers less from rounding.
double PieceCross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

bool IsConvexCounterClockwise(const std::vector<Vector2f>& vertices, const std::vector<int>& polygon)
{
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Each corner must turn left or go straight on. A product of exactly 0 passes, so
        // collinear vertices do not stop a merge.
        if (PieceCross(vertices[polygon[i]], vertices[polygon[(i + 1) % n]], vertices[polygon[(i + 2) % n]]) < 0.0)
            return false;
    }
    return true;
}

// Puts from in the high 32 bits and to in the low ones, so edge 1 to 2 is 0x100000002 and differs
// from edge 2 to 1. The step through uint32_t keeps a sign from spreading into the high half.
uint64_t DirectedEdgeKey(int from, int to) { return (uint64_t(uint32_t(from)) << 32) | uint32_t(to); }
}  // namespace

void MergeTrianglesIntoConvexPieces(const std::vector<Vector2f>& vertices, const std::vector<int>& triangles,
                                    int maxVertices, std::vector<std::vector<int>>& pieces)
{
    pieces.clear();
    const size_t triangleCount = triangles.size() / 3;
    std::vector<std::vector<int>> polygons;
    polygons.reserve(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        std::vector<int> polygon{triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
        // All triangles are brought to counter-clockwise order, because the neighbour search
        // relies on two adjacent triangles running along their shared edge in opposite directions.
        if (PieceCross(vertices[polygon[0]], vertices[polygon[1]], vertices[polygon[2]]) < 0.0)
            std::swap(polygon[1], polygon[2]);
        polygons.push_back(std::move(polygon));
    }
    // Every directed edge of the triangulation names its triangle; a neighbour holds the reverse edge.
    // An edge keeps its triangle through the merges, and the triangle's polygon is found by following
    // the merges (the polygon a triangle went into, until one that has not gone into another).
    std::vector<std::pair<uint64_t, int>> edges;
    edges.reserve(triangleCount * 3);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        for (size_t i = 0; i < 3; ++i)
            edges.emplace_back(DirectedEdgeKey(polygons[t][i], polygons[t][(i + 1) % 3]), static_cast<int>(t));
    }
    // Sorted once for the binary search in neighbour; the merges below never alter this table.
    std::sort(edges.begin(), edges.end());
    std::vector<int> mergedInto(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
        mergedInto[t] = static_cast<int>(t);
    auto owner = [&mergedInto](int t) {
        while (mergedInto[t] != t)
        {
            // Shortens the chain while walking it, so later look-ups of the same triangle take
            // fewer steps.
            mergedInto[t] = mergedInto[mergedInto[t]];
            t = mergedInto[t];
        }
        return t;
    };
    auto neighbour = [&edges, &owner](int from, int to) {
        const uint64_t key = DirectedEdgeKey(from, to);
        // Triangle indices start at 0, so pairing the key with -1 lands on the first entry of that
        // edge. An edge without an entry lies on the outline and yields -1.
        auto found = std::lower_bound(edges.begin(), edges.end(), std::make_pair(key, -1));
        return found != edges.end() && found->first == key ? owner(found->second) : -1;
    };
    std::vector<int> merged;
    for (size_t p = 0; p < polygons.size(); ++p)
    {
        bool grew = true;
        // Polygon p absorbs one neighbour per round and then starts again at its first edge,
        // because a merge changes its vertex list and count. It stops when no edge allows a merge.
        // A polygon already absorbed by an earlier one is skipped.
        while (grew && mergedInto[p] == static_cast<int>(p))
        {
            grew = false;
            std::vector<int>& polygon = polygons[p];
            const size_t n = polygon.size();
            for (size_t i = 0; i < n && !grew; ++i)
            {
                const int a = polygon[i], b = polygon[(i + 1) % n];
                const int q = neighbour(b, a);
                if (q < 0 || q == static_cast<int>(p))
                    continue;
                const std::vector<int>& other = polygons[static_cast<size_t>(q)];
                const size_t m = other.size();
                // The two ends of the shared edge occur in both polygons and count once: two
                // triangles give 3 + 3 - 2 = 4 vertices.
                if (static_cast<int>(n + m - 2) > maxVertices)
                    continue;
                // This polygon from b round to a, then the other's vertices strictly between a and b.
                merged.clear();
                // For polygon 0, 1, 2 and neighbour 2, 1, 3 the shared edge has a = 1 and b = 2.
                // This loop adds 2, 0, 1 and the one after the search adds 3, giving 2, 0, 1, 3,
                // still counter-clockwise.
                for (size_t k = 0; k < n; ++k)
                    merged.push_back(polygon[(i + 1 + k) % n]);
                size_t start = 0;
                // The search ends because a belongs to the neighbour's triangle and merging keeps
                // the vertices of both polygons.
                while (other[start] != a)
                    ++start;
                for (size_t k = 1; k + 1 < m; ++k)
                    merged.push_back(other[(start + k) % m]);
                // A merge that would leave a dent is given up with both polygons untouched, and
                // the next edge is tried.
                if (!IsConvexCounterClockwise(vertices, merged))
                    continue;
                // The absorbed polygon keeps its slot, so indices and the reference to polygon
                // stay valid. The owner chain now leads from it to p, and the last loop leaves it
                // out.
                mergedInto[static_cast<size_t>(q)] = static_cast<int>(p);
                polygon = merged;
                grew = true;
            }
        }
    }
    for (size_t p = 0; p < polygons.size(); ++p)
    {
        if (mergedInto[p] == static_cast<int>(p))
            pieces.push_back(std::move(polygons[p]));
    }
}

Polygon2D::Polygon2D()
{
    m_Paths.push_back({Physics2DVector(-1, -1), Physics2DVector(-1, 1), Physics2DVector(1, 1), Physics2DVector(1, -1)});
}

void Polygon2D::SetPathCount(int count)
{
    m_Paths.resize(static_cast<size_t>(std::max(count, 0)));
}

bool Polygon2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.emplace_back();
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
    {
        ReportError("Failed setting path. Index is out of bounds.", __LINE__);
        return false;
    }
    // Replaces the old points completely; closing the path is implicit, so the first point need
    // not be repeated at the end.
    m_Paths[static_cast<size_t>(index)].assign(points, points + count);
    return true;
}

bool Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset)
{
    // Emptied before tracing, so after a failure no paths remain and the caller has to supply
    // some, as ResetFromContext does with a pentagon.
    m_Paths.clear();
    std::vector<std::vector<Vector2f>> outline;
    sprite.GetOutlinePaths(200, true, outline, 0, 0.25f);
    for (std::vector<Vector2f>& path : outline)
    {
        Path& kept = m_Paths.emplace_back();
        kept.reserve(path.size());
        for (const Vector2f& p : path)
            kept.push_back(offset.x != 0.0f || offset.y != 0.0f ? Vector2f(p.x + offset.x, p.y + offset.y) : p);
    }
    return !m_Paths.empty();
}

PolygonColliderBase2D::PolygonColliderBase2D(MemoryLabel label) : Collider2D(label) {}

void PolygonColliderBase2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PolygonColliderBase2D::RegisterClass, nullptr, nullptr, nullptr);
}

void PolygonColliderBase2D::RegisterClass()
{
    // Registered without a producer, since GetPaths is pure virtual and no object of exactly this
    // class can exist.
    RegisterClassAfterBase<PolygonColliderBase2D, Collider2D>(nullptr, true);
}

void PolygonColliderBase2D::DecomposeToShapes(const std::vector<Polygon2D::Path>& paths, const Matrix4x4f& matrix,
                                              std::vector<b2PolygonShape>& pieces)
{
    pieces.clear();
    // Every kept point of every path, in place before the tessellator sees the first of them.
    std::vector<std::vector<Vector2f>> contours;
    contours.reserve(paths.size());
    for (const Polygon2D::Path& path : paths)
    {
        // Fewer than three points enclose no area.
        if (path.size() < 3)
            continue;
        std::vector<Vector2f>& kept = contours.emplace_back();
        bool usable = true;
        for (const Vector2f& p : path)
        {
            const Vector3f q = matrix.MultiplyPoint3(Vector3f(p.x, p.y, 0.0f));
            // The finite tests come separately because a comparison with NaN is false and would
            // let the point through. A finite coordinate whose square overflows to infinity fails
            // the distance test. The limit works out at 1,000,000 units from the origin, z
            // included, although z is dropped afterwards.
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
                q.x * q.x + q.y * q.y + q.z * q.z > kPolygonFarthestSquared)
            {
                usable = false;
                break;
            }
            const Vector2f flat(q.x, q.y);
            if (!kept.empty())
            {
                // Measured from the last kept point, not the last one read, so small steps add up.
                // With x at 0, 0.003 and 0.006 the second point goes, and the third stays because
                // 0.000036 exceeds 0.000025.
                const float dx = flat.x - kept.back().x, dy = flat.y - kept.back().y;
                if (!(dx * dx + dy * dy > kPolygonPathWeldSquared))
                    continue;
            }
            kept.push_back(flat);
        }
        // One unusable point discards its whole path; the other paths still go to the tessellator.
        if (!usable)
            kept.clear();
    }
    if (contours.empty())
        return;

    Tessellator* tess = TessNew();
    if (tess == nullptr)
        return;
    for (const std::vector<Vector2f>& contour : contours)
        TessAddContour(tess, 2, contour.data(), static_cast<int>(sizeof(Vector2f)), static_cast<int>(contour.size()));
    // Asks for triangles (3) with two coordinates per vertex (2). The reading code below uses the
    // same strides, so these numbers must change together.
    if (!TessTessellate(tess, kTessWindingOdd, kTessPolygons, 3, 2, nullptr) || TessGetElementCount(tess) < 1)
    {
        TessDelete(tess);
        return;
    }
    const float* coordinates = TessGetVertices(tess);
    std::vector<Vector2f> vertices;
    vertices.reserve(static_cast<size_t>(TessGetVertexCount(tess)));
    for (int i = 0; i < TessGetVertexCount(tess); ++i)
        vertices.emplace_back(coordinates[i * 2], coordinates[i * 2 + 1]);
    // Indices and coordinates are copied out first, because the arrays belong to the tessellator
    // and go with TessDelete.
    const std::vector<int> triangles(TessGetElements(tess), TessGetElements(tess) + TessGetElementCount(tess) * 3);
    TessDelete(tess);
    std::vector<std::vector<int>> polygons;
    MergeTrianglesIntoConvexPieces(vertices, triangles, kPolygonPieceMaxVertices, polygons);

    pieces.reserve(polygons.size());
    const float radius = GetPhysics2DTolerances().polygonRadius;
    std::vector<Vector2f> kept, hull;
    for (const std::vector<int>& polygon : polygons)
    {
        // Welded a second time because tessellation can add vertices, for instance where paths
        // cross, that lie very close to existing ones.
        kept.clear();
        for (int index : polygon)
        {
            const Vector2f& p = vertices[static_cast<size_t>(index)];
            if (!kept.empty())
            {
                const float dx = p.x - kept.back().x, dy = p.y - kept.back().y;
                if (!(dx * dx + dy * dy > kPolygonPathWeldSquared))
                    continue;
            }
            kept.push_back(p);
        }
        // A piece that collapses below three points or fails the check is left out without
        // affecting the others. The shape is built from hull, not from kept.
        if (kept.size() < 3 || !IsValidPolygon2D(kept.data(), static_cast<int>(kept.size()), &hull))
            continue;
        b2Vec2 points[b2_maxPolygonVertices];
        for (size_t i = 0; i < hull.size(); ++i)
            points[i].Set(hull[i].x, hull[i].y);
        b2PolygonShape& shape = pieces.emplace_back();
        shape.Set(points, static_cast<int32>(hull.size()));
        // The shape's constructor sets Box2D's own constant radius, so the radius in force has to
        // be written over it.
        shape.m_radius = radius;
    }
}

void PolygonColliderBase2D::Create(const Rigidbody2D* ignored)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    const std::vector<Polygon2D::Path>& paths = GetPaths();
    // The first path decides: if it has fewer than three points, no fixtures are made, whatever
    // the later paths hold.
    if (paths.empty() || paths.front().size() < 3)
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndShapeMatrix(ignored, matrix);
    if (body == nullptr)
        return;
    std::vector<b2PolygonShape> pieces;
    DecomposeToShapes(paths, matrix, pieces);
    if (pieces.empty())
        return;
    // These pointers lead into pieces, which must not grow or go out of scope until CreateFixtures
    // has returned.
    std::vector<const b2Shape*> shapes;
    shapes.reserve(pieces.size());
    for (const b2PolygonShape& piece : pieces)
        shapes.push_back(&piece);
    b2FixtureDef definition;
    CreateFixtures(definition, *body, shapes);
}

PolygonCollider2D::PolygonCollider2D(MemoryLabel label) : PolygonColliderBase2D(label) {}

void PolygonCollider2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PolygonCollider2D::RegisterClass, nullptr, nullptr, nullptr);
}

void PolygonCollider2D::RegisterClass()
{
    RegisterClassAfterBase<PolygonCollider2D, PolygonColliderBase2D>(&ProduceObjectOfClass<PolygonCollider2D>, false);
}

void PolygonCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    CreatePrimitive(5, Vector2f(1, 1), Vector2f(0, 0));
}

void PolygonCollider2D::ResetFromContext()
{
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        // The sprite's outline is tried first; any missing link (no game object, renderer, sprite
        // or outline) falls through to the pentagon.
        auto* renderer = static_cast<SpriteRenderer*>(gameObject->FindComponentOfExactClass(SpriteRenderer::kClassID));
        Sprite* sprite = renderer != nullptr ? PPtr<Sprite>::Resolve(renderer->GetSprite().GetInstanceID()) : nullptr;
        if (sprite != nullptr && m_Poly.GenerateFromSprite(*sprite, Vector2f(0, 0)))
            return;
    }
    // Without an outline: a pentagon around what the object shows, else the unit one at the origin.
    Vector3f centre, extents;
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // The larger half size serves both axes, so the pentagon stays regular: extents (2, 0.5)
        // give radius 2. The negated test below sends zero and NaN to radius 1.
        float radius = std::max(extents.x, extents.y);
        if (!(radius > 0.0f))
            radius = 1.0f;
        CreatePrimitive(5, Vector2f(radius, radius), Vector2f(centre.x, centre.y));
        return;
    }
    CreatePrimitive(5, Vector2f(1, 1), Vector2f(0, 0));
}

IMPLEMENT_OBJECT_TRANSFER(PolygonCollider2D)

template<class TransferFunction>
void PolygonCollider2D::TransferFields(TransferFunction& transfer)
{
    Collider2D::TransferFields(transfer);
    transfer.Transfer(m_Poly, "m_Poly");
}

void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& radius, const Vector2f& center)
{
    std::vector<Vector2f> points;
    points.reserve(static_cast<size_t>(std::max(sides, 0)));
    float angle = 0.0f;
    for (int i = 0; i < sides; ++i)
    {
        // Sine drives x and cosine y, so the points start at the top. Four sides with radius (1,
        // 1) around the origin give about (0, 1), (1, 0), (0, -1), (-1, 0).
        points.emplace_back(std::sin(angle) * radius.x + center.x, std::cos(angle) * radius.y + center.y);
        angle += 6.2831855f / static_cast<float>(sides);
    }
    m_Poly.SetPathCount(1);
    m_Poly.SetPath(0, points.data(), points.size());
}

void PolygonCollider2D::SetPathCount(int count)
{
    m_Poly.SetPathCount(count);
    Recreate(true, nullptr);
}

void PolygonCollider2D::SetPath(int index, const Vector2f* points, size_t count)
{
    // A refused index leaves the paths as they were, so the fixtures are not rebuilt.
    if (m_Poly.SetPath(index, points, count))
        Recreate(true, nullptr);
}
