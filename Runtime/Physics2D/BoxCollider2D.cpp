/*
 * Turns a size and a center into one Box2D polygon fixture. Create fetches the body and the matrix
 * into its frame, maps the four corners, has them checked as a hull and passes the shape to the
 * base class. SetSize and SetCenter go through Recreate, which drops the old fixture and calls
 * Create again for an active, enabled collider. The reset methods and CheckConsistency write only
 * the fields.
 */
#include "Runtime/Physics2D/BoxCollider2D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
constexpr float kBoxMinimumExtent = 0.0001f;
}

BoxCollider2D::BoxCollider2D(MemoryLabel label) : Collider2D(label) {}

void BoxCollider2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &BoxCollider2D::RegisterClass, nullptr, nullptr, nullptr);
}

void BoxCollider2D::RegisterClass()
{
    RegisterClassAfterBase<BoxCollider2D, Collider2D>(&ProduceObjectOfClass<BoxCollider2D>, false);
}

void BoxCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Size = Physics2DVector(1.0f, 1.0f);
    m_Center = Physics2DVector(0.0f, 0.0f);
}

void BoxCollider2D::ResetFromContext()
{
    Vector3f centre, extents;
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // Extents are half sizes: 1.5 by 0.5 gives a size of 3 by 1.
        m_Size = Physics2DVector(2.0f * extents.x, 2.0f * extents.y);
        m_Center = Physics2DVector(centre.x, centre.y);
        return;
    }
    m_Size = Physics2DVector(1.0f, 1.0f);
    m_Center = Physics2DVector(0.0f, 0.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // This test comes first because std::max returns a NaN given as its first argument, so the
    // minimum alone would not repair it.
    if (!IsFinite2D(m_Size))
        m_Size = Physics2DVector(1.0f, 1.0f);
    else
        m_Size = Physics2DVector(std::max(m_Size.x, kBoxMinimumExtent), std::max(m_Size.y, kBoxMinimumExtent));
    if (!IsFinite2D(m_Center))
        m_Center = Physics2DVector(0.0f, 0.0f);
}

IMPLEMENT_OBJECT_TRANSFER(BoxCollider2D)

template<class TransferFunction>
void BoxCollider2D::TransferFields(TransferFunction& transfer)
{
    Collider2D::TransferFields(transfer);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    if (size == static_cast<const Vector2f&>(m_Size))
        return;
    m_Size = Physics2DVector(std::max(size.x, kBoxMinimumExtent), std::max(size.y, kBoxMinimumExtent));
    Recreate(true, nullptr);
}

void BoxCollider2D::SetCenter(const Vector2f& center) { SetShapeVector(m_Center, center); }

void BoxCollider2D::Create(const Rigidbody2D* ignored)
{
    Matrix4x4f matrix;
    b2Body* body = GetActiveBodyAndShapeMatrix(ignored, matrix);
    if (body == nullptr)
        return;
    const float hx = m_Size.x * 0.5f;
    const float hy = m_Size.y * 0.5f;
    // Size (2, 1) at center (1, 0) gives local corners (0, -0.5), (2, -0.5), (2, 0.5) and (0, 0.5)
    // before the matrix is applied.
    const Vector2f corners[4] = {
        TransformShapePoint(matrix, Vector2f(m_Center.x - hx, m_Center.y - hy)),
        TransformShapePoint(matrix, Vector2f(m_Center.x + hx, m_Center.y - hy)),
        TransformShapePoint(matrix, Vector2f(m_Center.x + hx, m_Center.y + hy)),
        TransformShapePoint(matrix, Vector2f(m_Center.x - hx, m_Center.y + hy))};
    std::vector<Vector2f> hull;
    // Corners that end up closer than 0.05 weld, so a strip 1 by 0.04 keeps two points and gets no
    // fixture. The hull never has more points than the four passed in, so it fits the array below.
    if (!IsValidPolygon2D(corners, 4, &hull))
        return;
    b2Vec2 vertices[4];
    for (size_t i = 0; i < hull.size(); ++i)
        vertices[i].Set(hull[i].x, hull[i].y);
    b2PolygonShape shape;
    shape.Set(vertices, static_cast<int32>(hull.size()));
    shape.m_radius = GetPhysics2DTolerances().polygonRadius;
    b2FixtureDef definition;
    definition.shape = &shape;
    // With an empty list the shape in the definition is used. Box2D clones it, so the local shape
    // may go out of scope.
    CreateFixtures(definition, *body, {});
}
