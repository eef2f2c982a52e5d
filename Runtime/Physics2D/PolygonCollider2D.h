#pragma once

// Colliders made of closed 2D paths that may be concave, overlap or hold holes. The paths are
// tessellated with the odd winding rule (a region covered by an odd number of paths is solid: a path
// inside another makes a hole, the overlap of two paths is empty), the triangles merged greedily into
// convex pieces of at most 8 vertices, and each piece becomes one Box2D polygon fixture. Stored paths
// are outside data: a path with a non-finite or very distant point is left out, and a piece that
// Box2D could not build soundly is dropped.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DClassList.h"

#include <vector>

class Sprite;
class b2PolygonShape;

// The path list of a polygon collider, stored as "vector" of "vector" of "Vector2f". Paths are closed
// implicitly.
class Polygon2D
{
public:
    using Path = std::vector<Physics2DVector>;

    // One path: the square (-1, -1), (-1, 1), (1, 1), (1, -1).
    Polygon2D();
    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }

    const std::vector<Path>& GetPaths() const { return m_Paths; }
    size_t GetPathCount() const { return m_Paths.size(); }
    // New paths are empty, surplus paths go.
    void SetPathCount(int count);
    // Copies the points into path index (index 0 on an empty list makes the first path). A bad index is
    // reported as an error and changes nothing.
    bool SetPath(int index, const Vector2f* points, size_t count);
    // The sprite's traced outline in its local units, moved by offset; false (no paths) when the sprite
    // gives none.
    bool GenerateFromSprite(const Sprite& sprite, const Vector2f& offset);
    void Clear() { m_Paths.clear(); }

private:
    std::vector<Path> m_Paths;
};

template<>
struct SerializeTraits<Polygon2D> : RecordSerializeTraits<Polygon2D, 4, false> {};

class PolygonColliderBase2D : public Collider2D
{
public:
    VORNA_ENGINE_CLASS(PolygonColliderBase2D)

    explicit PolygonColliderBase2D(MemoryLabel label);
    int GetClassID() const override { return kClassID; }
    void Create(const Rigidbody2D* ignored) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    virtual const std::vector<Polygon2D::Path>& GetPaths() const = 0;

    // The convex pieces of the paths carried through the matrix, each a shape with the polygon skin
    // radius; empty when nothing solid remains.
    static void DecomposeToShapes(const std::vector<Polygon2D::Path>& paths, const Matrix4x4f& matrix,
                                  std::vector<b2PolygonShape>& pieces);
};

class PolygonCollider2D : public PolygonColliderBase2D
{
public:
    VORNA_ENGINE_CLASS(PolygonCollider2D)

    explicit PolygonCollider2D(MemoryLabel label);
    ~PolygonCollider2D() override {}
    // A regular pentagon of radius 1 around (0, 0).
    void ResetToDefaults() override;
    // The outline of the game object's sprite; failing that the unit pentagon.
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    const std::vector<Polygon2D::Path>& GetPaths() const override { return m_Poly.GetPaths(); }
    Polygon2D& GetPolygon() { return m_Poly; }
    // Replaces the paths with one regular polygon, its first point straight above the centre, clockwise.
    void CreatePrimitive(int sides, const Vector2f& radius, const Vector2f& center);
    // The path setters of Polygon2D, followed by a rebuild.
    void SetPathCount(int count);
    void SetPath(int index, const Vector2f* points, size_t count);

private:
    Polygon2D m_Poly;
};

// The greedy merge of a triangulation into convex pieces of at most maxVertices vertices. Triangles
// index into the vertices (any winding); the pieces come out counter-clockwise.
void MergeTrianglesIntoConvexPieces(const std::vector<Vector2f>& vertices, const std::vector<int>& triangles,
                                    int maxVertices, std::vector<std::vector<int>>& pieces);
