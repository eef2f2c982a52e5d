/*
 * Keeps the Box2D fixtures of a 2D collider on the body that carries it. Changes of settings or
 * transform lead to Recreate, which destroys the old fixtures and, for an active and enabled
 * collider, calls the shape's Create. The box and circle versions ask for the body and the matrix
 * into its frame, then hand their shape to CreateFixtures, which fills m_Fixtures. That list is
 * the shared state: its first entry tells which body is in use, and an empty list means there is
 * nothing to destroy.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <cfloat>
#include <cmath>

namespace
{
// Points closer than 0.05 weld into the first of them.
constexpr float kPolygonWeldDistanceSquared = 0.0025f;
// Equals Box2D's usual b2_maxPolygonVertices, so an accepted outline fits one b2PolygonShape.
constexpr int kPolygonMaxPoints = 8;

void Collider2DTransformChanged(Object* receiver, int, MessageData& data)
{
    // The cast holds because InitializeClass registers this callback under Collider2D's class ID.
    // The integer is the change mask.
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data.GetInt());
}

void Collider2DLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->OnLayersChanged();
}

Quaternionf ZRotation(float angle)
{
    // A quaternion holds half the angle: a quarter turn gives z and w of about 0.7071.
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

// Positive when b points counter-clockwise from a: (1, 0) and (0, 1) give 1.
float Cross2D(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
float LengthSquared2D(const Vector2f& v) { return v.x * v.x + v.y * v.y; }
Vector2f Subtract2D(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
}

Vector2f TransformShapePoint(const Matrix4x4f& m, const Vector2f& p)
{
    // The point has z = 0, so the matrix's third column drops out; the z of the result is
    // discarded.
    return Vector2f(m.Get(0, 3) + p.x * m.Get(0, 0) + p.y * m.Get(0, 1),
                    m.Get(1, 3) + p.x * m.Get(1, 0) + p.y * m.Get(1, 1));
}

bool IsValidPolygon2D(const Vector2f* points, int count, std::vector<Vector2f>* hullOut)
{
    // Welds close points, wraps a convex hull round the rest and tests its area. Inner points are
    // dropped, so true does not mean that the input was convex. The upper bound also protects the
    // fixed arrays below.
    if (count < 3 || count > kPolygonMaxPoints)
        return false;
    Vector2f kept[kPolygonMaxPoints];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int j = 0; j < n; ++j)
        {
            // Only kept points are compared, so the input order matters: x = 0, 0.04, 0.08 on one
            // line keeps 0 and 0.08.
            if (LengthSquared2D(Subtract2D(points[i], kept[j])) < kPolygonWeldDistanceSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            kept[n++] = points[i];
    }
    if (n < 3)
        return false;

    // The rightmost point, the lower one on a tie, is sure to be a hull corner, which the walk
    // needs as its start.
    int start = 0;
    for (int i = 1; i < n; ++i)
    {
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    }
    int hull[kPolygonMaxPoints];
    int m = 0;
    int current = start;
    for (;;)
    {
        // Stops a walk that does not get back to its start before it overruns the array. A full
        // octagon still passes, since the loop ends at the start point before this test comes
        // round again.
        if (m == kPolygonMaxPoints)
            return false;
        hull[m] = current;
        int candidate = 0;
        for (int j = 1; j < n; ++j)
        {
            if (candidate == current)
            {
                candidate = j;
                continue;
            }
            const Vector2f r = Subtract2D(kept[candidate], kept[hull[m]]);
            const Vector2f v = Subtract2D(kept[j], kept[hull[m]]);
            // A negative value means that kept[j] lies clockwise of the best candidate, so it
            // takes over. All other points end up on the left of the edge, and the hull runs
            // counter-clockwise.
            const float c = Cross2D(r, v);
            if (c < 0.0f)
                candidate = j;
            // Of points in one direction the farthest wins, so (1, 0) between (0, 0) and (2, 0)
            // does not become a corner.
            if (c == 0.0f && LengthSquared2D(v) > LengthSquared2D(r))
                candidate = j;
        }
        ++m;
        current = candidate;
        if (candidate == start)
            break;
    }
    if (m < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % m]];
        // Written as a negated comparison so that NaN fails as well.
        if (!(LengthSquared2D(Subtract2D(b, a)) > FLT_EPSILON * FLT_EPSILON))
            return false;
        // The shoelace sum is positive for a counter-clockwise hull: the unit square adds 0, 0.5,
        // 0.5 and 0 to give 1.
        area += (a.x * b.y - a.y * b.x) * 0.5f;
    }
    if (!(std::isfinite(area) && area > FLT_EPSILON))
        return false;
    // Written only on success; after a false result the caller's vector is as it was.
    if (hullOut != nullptr)
    {
        hullOut->clear();
        for (int i = 0; i < m; ++i)
            hullOut->push_back(kept[hull[i]]);
    }
    return true;
}

Collider2D::Collider2D(MemoryLabel label) : Behaviour(label) {}

Collider2D::~Collider2D()
{
    // Normally the fixtures went with the deactivation. Destroyed without one, the pairs go first, so
    // that ending contacts find none to look at (the game object may already be gone).
    if (m_Fixtures.empty())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->OnColliderRemoved(*this);
        manager->RemoveIgnoredPairs(*this);
    }
    DestroyFixtures(false);
}

void Collider2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Collider2D::RegisterClass, &Collider2D::InitializeClass, nullptr, nullptr);
}

void Collider2D::RegisterClass()
{
    // No factory is given, unlike for the box and circle: this class serves as a base for them.
    RegisterClassAfterBase<Collider2D, Behaviour>(nullptr, true);
}

void Collider2D::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &Collider2DTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kLayerChanged, &Collider2DLayersChanged, kMessageParameterNone);
}

void Collider2D::ResetToDefaults()
{
    m_Material.SetInstanceID(0);
    m_IsTrigger = false;
}

IMPLEMENT_OBJECT_TRANSFER(Collider2D)

template<class TransferFunction>
void Collider2D::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    // Pads after the bool, so that the fields a subclass transfers next start aligned.
    transfer.Align();
}

// Subclasses call this template from their own source files, where its body is not visible, so it
// is instantiated here for each transfer type. A new type needs a line too.
template void Collider2D::TransferFields(BinaryWriteTransfer&);
template void Collider2D::TransferFields(BinaryReadTransfer&);
template void Collider2D::TransferFields(ReferenceRemapTransfer&);
template void Collider2D::TransferFields(TypeTreeTransfer&);

bool Collider2D::IsActiveAndEnabled() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

void Collider2D::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Mode 0 and modes with bit 4 or 16 rebuild the fixtures. Only exactly 16 counts as a change:
    // mode 20 rebuilds too, but passes false.
    if (awakeMode == 0 || (awakeMode & 4) != 0 || (awakeMode & 16) != 0)
        Recreate(awakeMode == 16, nullptr);
}

void Collider2D::Deactivate(int operation)
{
    Behaviour::Deactivate(operation);
    // The fixtures go before the manager drops the collider, the reverse of the destructor's
    // order. Ignored pairs do not outlast a deactivation.
    DestroyFixtures(false);
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->OnColliderRemoved(*this);
        manager->RemoveIgnoredPairs(*this);
    }
}

void Collider2D::AddToManager()
{
    // PostLoad may have made the fixtures already; without this test a second set would be added.
    if (m_Fixtures.empty())
        Create(nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyFixtures(false);
}

void Collider2D::Recreate(bool changed, const Rigidbody2D* ignored)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
    {
        DestroyFixtures(false);
        return;
    }
    // True is passed on only when new fixtures are to follow, so a disabled collider reports false
    // even if the caller gave true.
    DestroyFixtures(GetEnabled() && changed);
    if (GetEnabled())
        Create(ignored);
}

void Collider2D::DestroyFixtures(bool changed)
{
    // Makes repeated calls do nothing and guarantees the entry that front() reads below.
    if (m_Fixtures.empty())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->OnColliderShapesDestroyed(*this, changed);
    // The trigger contacts that the listener follows itself end as Box2D's own do on destruction.
    for (b2Fixture* fixture : m_Fixtures)
        GetCollisionListener2D().ForgetFixture(fixture);
    // Box2D's world is locked during a step and must not lose fixtures then. The list is emptied
    // at once, so the collider already counts as having none.
    if (IsPhysics2DWorldStepping())
    {
        // The fixtures go, and the body's mass is made again, when the step has returned.
        for (b2Fixture* fixture : m_Fixtures)
            DestroyFixture2D(fixture);
        m_Fixtures.clear();
        m_Fixtures.shrink_to_fit();
        return;
    }
    b2Body* body = m_Fixtures.front()->GetBody();
    // Box2D makes the body's mass again at each DestroyFixture, so the loop runs between suspend
    // and restore, and a Rigidbody2D updates its mass once at the end.
    SuspendFixtureMass(*body);
    for (b2Fixture* fixture : m_Fixtures)
        body->DestroyFixture(fixture);
    RestoreFixtureMass(*body);
    m_Fixtures.clear();
    m_Fixtures.shrink_to_fit();
    if (auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer))
        rigidbody->UpdateMassData();
}

void Collider2D::CreateFixtures(b2FixtureDef& definition, b2Body& body, const std::vector<const b2Shape*>& shapes)
{
    // When refused, the collider gets no fixtures from this call.
    if (!IsActiveAndEnabled() || RefuseWhileWorldSteps("create the shapes of a 2D collider", GetInstanceID()))
        return;
    // The collider's own material comes first, then the default one from the settings; with
    // neither, friction is 0.4 and there is no bounce.
    PhysicsMaterial2D* material = GetMaterial();
    if (material == nullptr)
    {
        Physics2DSettings* settings = GetPhysics2DSettings();
        material = settings != nullptr ? settings->GetDefaultMaterial() : nullptr;
    }
    definition.friction = material != nullptr ? material->GetFriction() : 0.4f;
    definition.restitution = material != nullptr ? material->GetBounciness() : 0.0f;
    definition.restitutionThreshold = GetPhysics2DTolerances().velocityThreshold;
    // Made without density so that Box2D computes no mass of its own (see SuspendFixtureMass); the
    // fixtures take the colliders' density 1 right after.
    definition.density = 0.0f;
    // Leads from a fixture back to its collider. It is a plain pointer and does not keep the
    // collider alive.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    definition.isSensor = m_IsTrigger;
    // All collider fixtures share one category and accept every category, so these bits keep no
    // two of them apart.
    definition.filter.categoryBits = 1;
    definition.filter.maskBits = 0xFFFF;
    definition.filter.groupIndex = 0;
    // Without a list the caller must have set definition.shape. With one, each shape gets a
    // fixture with the same settings.
    if (shapes.empty())
    {
        m_Fixtures.reserve(1);
        m_Fixtures.push_back(body.CreateFixture(&definition));
    }
    else
    {
        m_Fixtures.reserve(shapes.size());
        for (const b2Shape* shape : shapes)
        {
            definition.shape = shape;
            m_Fixtures.push_back(body.CreateFixture(&definition));
        }
    }
    // SetDensity alone does not change the body's mass, so the update has to follow it.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->SetDensity(1.0f);
    if (auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body.GetUserData().pointer))
        rigidbody->UpdateMassData();
}

b2Body* Collider2D::GetActiveBodyAndShapeMatrix(const Rigidbody2D* ignored, Matrix4x4f& matrix)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return nullptr;
    return GetBodyAndShapeMatrix(ignored, matrix);
}

void Collider2D::SetShapeVector(Physics2DVector& setting, const Vector2f& value)
{
    // An equal value costs no rebuild; the shapes' center setters share this path.
    if (value == static_cast<const Vector2f&>(setting))
        return;
    setting = value;
    Recreate(true, nullptr);
}

b2Body* Collider2D::GetBodyAndShapeMatrix(const Rigidbody2D* ignored, Matrix4x4f& matrix)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr || GetWorld() == nullptr)
        return nullptr;
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    // A body counts only if it is active, has a Box2D body and is not the ignored one. Ignoring a
    // body sends the search on to the ancestors and then the ground body.
    auto qualifies = [ignored](GameObject& owner) -> Rigidbody2D* {
        auto* body = static_cast<Rigidbody2D*>(owner.FindComponentOfExactClass(Rigidbody2D::kClassID));
        if (body == nullptr || body == ignored || !owner.IsActiveInHierarchy() || body->GetBody() == nullptr)
            return nullptr;
        return body;
    };
    if (Rigidbody2D* own = qualifies(*gameObject))
    {
        // The body shares this object's position and z angle, so only these are taken out and the
        // scale stays. At scale 2 and a quarter turn, local (1, 0) becomes (2, 0) wherever the
        // object stands.
        Matrix4x4f withoutTranslation = localToWorld;
        withoutTranslation.Get(0, 3) = 0.0f;
        withoutTranslation.Get(1, 3) = 0.0f;
        withoutTranslation.Get(2, 3) = 0.0f;
        Matrix4x4f unturn;
        unturn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), ZRotation(-ZAngleOfRotation(transform->GetRotation())));
        MultiplyMatrices4x4(unturn, withoutTranslation, matrix);
        return own->GetBody();
    }
    // Walks upwards, so the nearest qualifying ancestor wins.
    for (Transform* ancestor = transform->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        GameObject* owner = ancestor->GetGameObjectPtr();
        Rigidbody2D* body = owner != nullptr ? qualifies(*owner) : nullptr;
        if (body == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        ancestor->GetPositionAndRotation(position, rotation);
        const Quaternionf unturn = ZRotation(-ZAngleOfRotation(rotation));
        Matrix4x4f inverse;
        // Inverts the ancestor's position and z turn but not its scale. With the ancestor at (10,
        // 0) and a quarter turn, world point (10, 2) becomes (0, 2), then (2, 0).
        inverse.SetTR(RotateVectorByQuat(unturn, Vector3f(-position.x, -position.y, -position.z)), unturn);
        MultiplyMatrices4x4(inverse, localToWorld, matrix);
        return body->GetBody();
    }
    // Without a Rigidbody2D the shape goes on the ground body in world coordinates.
    matrix = localToWorld;
    return GetGroundBody();
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The flag reaches Box2D only when fixtures are made, so live ones are rebuilt. An inactive or
    // disabled collider just stores it for its next Create.
    if (IsActiveAndEnabled())
        Recreate(true, nullptr);
}

PhysicsMaterial2D* Collider2D::GetMaterial() const
{
    return PPtr<PhysicsMaterial2D>::Resolve(m_Material.GetInstanceID());
}

void Collider2D::SetMaterial(PhysicsMaterial2D* material)
{
    // Null is stored as ID 0, the same as after a reset.
    m_Material.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    // The answer comes from the live fixtures, so a collider without them reports no body, as does
    // one on a static body.
    if (m_Fixtures.empty())
        return nullptr;
    b2Body* body = m_Fixtures.front()->GetBody();
    if (body == nullptr || body->GetType() == b2_staticBody)
        return nullptr;
    return reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    for (b2Fixture* fixture : m_Fixtures)
    {
        // The point is in world space, and a hit in one fixture is enough.
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

void Collider2D::OnTransformChanged(int changeMask)
{
    if (!IsAddedToManager())
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager != nullptr && !manager->GetTransformTracking())
        return;
    if ((changeMask & kParentChanged) != 0)
    {
        GameObject* gameObject = GetGameObjectPtr();
        // A new parent matters by itself only if it leads to a different Rigidbody2D. Returning
        // after the rebuild avoids a second one below.
        if (gameObject != nullptr && GetAttachedRigidbody() != FindAttachedRigidbody2D(*gameObject, nullptr))
        {
            Recreate(true, nullptr);
            return;
        }
    }
    // Fixture points are stored in the body's frame with the scale worked in, so these changes
    // need new fixtures.
    if ((changeMask & (kScaleChanged | kPositionChanged | kRotationChanged)) != 0)
        Recreate(true, nullptr);
}

void Collider2D::OnLayersChanged()
{
    // The fixtures stay; Refilter makes Box2D judge their existing contacts again.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
}
