/*
 * Turns a list of local points into Box2D edge fixtures on the body that carries the collider. The
 * points come from the defaults, the renderer's bounds, a SetPoints caller or stored data, and
 * stay unchanged in m_Points. Create works on a transformed and filtered copy, so points it drops
 * remain in the stored list. SetPoints ends in a rebuild, while ResetToDefaults only fills the
 * list.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"

#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>

#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
// A point this close (squared) to the previous remaining one is dropped.
constexpr float kEdgeWeldDistanceSquared = 0.00005025f;
}

EdgeCollider2D::EdgeCollider2D(MemoryLabel label) : Collider2D(label) {}

void EdgeCollider2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &EdgeCollider2D::RegisterClass, nullptr, nullptr, nullptr);
}

void EdgeCollider2D::RegisterClass()
{
    RegisterClassAfterBase<EdgeCollider2D, Collider2D>(&ProduceObjectOfClass<EdgeCollider2D>, false);
}

void EdgeCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Points.assign({Physics2DVector(-0.5f, 0.0f), Physics2DVector(0.5f, 0.0f)});
}

void EdgeCollider2D::ResetFromContext()
{
    // Without bounds the points stay.
    Vector3f centre, extents;
    if (!CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
        return;
    if (extents.x < 0.00005025f)
    {
        const Vector2f unit[2] = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
        SetPoints(unit, 2);
        return;
    }
    // A flat line across the bounds at centre height: centre (2, 1) with extents.x 3 gives (-1, 1)
    // to (5, 1).
    const Vector2f across[2] = {Vector2f(centre.x - extents.x, centre.y), Vector2f(centre.x + extents.x, centre.y)};
    SetPoints(across, 2);
}

IMPLEMENT_OBJECT_TRANSFER(EdgeCollider2D)

template<class TransferFunction>
void EdgeCollider2D::TransferFields(TransferFunction& transfer)
{
    Collider2D::TransferFields(transfer);
    transfer.Transfer(m_Points, "m_Points");
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.assign(points, points + count);
    Recreate(true, nullptr);
    return true;
}

void EdgeCollider2D::Create(const Rigidbody2D* ignored)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || m_Points.size() < 2)
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndShapeMatrix(ignored, matrix);
    if (body == nullptr)
        return;
    std::vector<Vector2f> remaining;
    remaining.reserve(m_Points.size());
    // A skipped point does not split the line: A, NaN, C becomes a single edge from A to C.
    for (const Physics2DVector& point : m_Points)
    {
        const Vector2f carried = TransformShapePoint(matrix, point);
        // Box2D's broad phase cannot place a segment with a coordinate that is not finite.
        if (!std::isfinite(carried.x) || !std::isfinite(carried.y))
            continue;
        if (!remaining.empty())
        {
            // Distance is measured from the last kept point, not the last one read. With x at 0,
            // 0.005 and 0.01, the second is dropped (0.000025) but the third stays (0.0001), so a
            // run of tiny steps still advances.
            const float dx = carried.x - remaining.back().x;
            const float dy = carried.y - remaining.back().y;
            if (!(dx * dx + dy * dy > kEdgeWeldDistanceSquared))
                continue;
        }
        remaining.push_back(carried);
    }
    if (remaining.size() < 2)
        return;
    const float radius = GetPhysics2DTolerances().polygonRadius;
    // Sized once up front, because shapes holds pointers into this vector and growing it would
    // leave them dangling.
    std::vector<b2EdgeShape> edges(remaining.size() - 1);
    std::vector<const b2Shape*> shapes;
    shapes.reserve(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
    {
        edges[i].SetTwoSided(b2Vec2(remaining[i].x, remaining[i].y), b2Vec2(remaining[i + 1].x, remaining[i + 1].y));
        // Replaces the default radius that the b2EdgeShape constructor sets.
        edges[i].m_radius = radius;
        shapes.push_back(&edges[i]);
    }
    b2FixtureDef definition;
    CreateFixtures(definition, *body, shapes);
}
