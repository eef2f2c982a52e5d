/*
 * Turns a radius and a center into one Box2D circle fixture. Create maps the center through the
 * matrix into the body's frame, but takes the radius from the world scale, then leaves the fixture
 * to the base class. The radius is clamped both when it is set and again after scaling. Setters
 * rebuild through Recreate; the reset methods and CheckConsistency write only the fields.
 */
#include "Runtime/Physics2D/CircleCollider2D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
constexpr float kCircleMinimumRadius = 0.0001f;
constexpr float kCircleMaximumRadius = 1000000.0f;

float ClampRadius(float radius)
{
    // NaN is handled apart because std::clamp would pass it through. Infinity ends at 1000000, and
    // zero or a negative radius at 0.0001.
    return std::isnan(radius) ? kCircleMinimumRadius : std::clamp(radius, kCircleMinimumRadius, kCircleMaximumRadius);
}
}

CircleCollider2D::CircleCollider2D(MemoryLabel label) : Collider2D(label) {}

void CircleCollider2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &CircleCollider2D::RegisterClass, nullptr, nullptr, nullptr);
}

void CircleCollider2D::RegisterClass()
{
    RegisterClassAfterBase<CircleCollider2D, Collider2D>(&ProduceObjectOfClass<CircleCollider2D>, false);
}

void CircleCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Radius = 0.5f;
    m_Center = Physics2DVector(0.0f, 0.0f);
}

void CircleCollider2D::ResetFromContext()
{
    Vector3f centre, extents;
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // The larger half size is taken: extents 2 by 0.5 give radius 2.
        m_Radius = std::clamp(std::max(extents.x, extents.y), 0.0001f, 1000000.0f);
        m_Center = Physics2DVector(centre.x, centre.y);
        return;
    }
    m_Radius = 0.5f;
    m_Center = Physics2DVector(0.0f, 0.0f);
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
    if (!IsFinite2D(m_Center))
        m_Center = Physics2DVector(0.0f, 0.0f);
}

IMPLEMENT_OBJECT_TRANSFER(CircleCollider2D)

template<class TransferFunction>
void CircleCollider2D::TransferFields(TransferFunction& transfer)
{
    Collider2D::TransferFields(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
}

void CircleCollider2D::SetRadius(float radius)
{
    // Clamping before the comparison means that -1 is no change when 0.0001 is stored, and nothing
    // is rebuilt.
    radius = ClampRadius(radius);
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    Recreate(true, nullptr);
}

void CircleCollider2D::SetCenter(const Vector2f& center) { SetShapeVector(m_Center, center); }

void CircleCollider2D::Create(const Rigidbody2D* ignored)
{
    Matrix4x4f matrix;
    b2Body* body = GetActiveBodyAndShapeMatrix(ignored, matrix);
    if (body == nullptr)
        return;
    const Vector2f centre = TransformShapePoint(matrix, m_Center);
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy();
    // A center that is not finite gives no fixture, so it does not reach Box2D.
    if (!IsFinite2D(centre))
        return;
    b2CircleShape shape;
    shape.m_p.Set(centre.x, centre.y);
    // A Box2D circle cannot become an ellipse, so the larger scale wins: radius 0.5 at scale (2,
    // -3) gives 1.5. The scale can push a valid radius out of range, hence the second clamp.
    shape.m_radius = ClampRadius(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)));
    b2FixtureDef definition;
    definition.shape = &shape;
    CreateFixtures(definition, *body, {});
}
