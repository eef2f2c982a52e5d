/*
 * Implements an axis-aligned box stored as a centre and half-sizes. Growing, overlap and text are
 * worked out here, with both Encapsulate forms ending in SetMinMax, while point and ray queries
 * are passed to the engine.
 */
#include "Scripts/Engine/Math/Bounds.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
void Bounds::SetMinMax(const Vector3& minimum, const Vector3& maximum)
{
    // The half-size comes first because the centre is built from it: 0 to 4 on an axis gives
    // extent 2 and centre 2. The corners are not sorted, so a minimum above the maximum gives a
    // negative extent.
    extents = (maximum - minimum) * 0.5f;
    center = minimum + extents;
}

void Bounds::Encapsulate(const Vector3& point)
{
    SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point));
}

void Bounds::Encapsulate(const Bounds& bounds)
{
    // Two opposite corners are enough, because minimum and maximum are taken per axis.
    Encapsulate(bounds.center - bounds.extents);
    Encapsulate(bounds.center + bounds.extents);
}

void Bounds::Expand(float amount)
{
    // The amount is added to the full size, half on each side: 2 moves each face out by 1 and the
    // centre stays. A negative amount shrinks the box, with no stop at zero.
    amount *= 0.5f;
    extents = extents + Vector3(amount, amount, amount);
}

void Bounds::Expand(const Vector3& amount)
{
    extents = extents + amount * 0.5f;
}

bool Bounds::Intersects(const Bounds& b) const
{
    Vector3 lo = min(), hi = max(), otherLo = b.min(), otherHi = b.max();
    // The comparisons include equality, so boxes that only touch, such as 0 to 1 and 1 to 2,
    // intersect. A gap on one axis is enough for false.
    return lo.x <= otherHi.x && hi.x >= otherLo.x && lo.y <= otherHi.y && hi.y >= otherLo.y && lo.z <= otherHi.z && hi.z >= otherLo.z;
}

bool Bounds::Contains(const Vector3& point) const { return INTERNAL_CALL_Internal_Contains(*this, point); }
float Bounds::SqrDistance(const Vector3& point) const { return INTERNAL_CALL_Internal_SqrDistance(*this, point); }

bool Bounds::IntersectRay(const Ray& ray) const
{
    // The engine call needs somewhere to write the distance; this overload drops it.
    float scratch;
    return INTERNAL_CALL_Internal_IntersectRay(ray, *this, scratch);
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const
{
    return INTERNAL_CALL_Internal_IntersectRay(ray, *this, distance);
}

std::string Bounds::ToString() const
{
    return StringFormat::Format("Bounds(center {0}, extents {1})", { center.ToString(), extents.ToString() });
}

std::string Bounds::ToString(const std::string& format) const
{
    return StringFormat::Format("Bounds(center {0}, extents {1})", { center.ToString(format), extents.ToString(format) });
}

// Engine calls: the engine's implementations, registered under these managed names. The engine's
// maths types share the layouts of these value types.
bool Bounds::INTERNAL_CALL_Internal_Contains(const Bounds& bounds, const Vector3& point)
{
    static dorvan::InternalCall<bool(const Bounds&, const Vector3&)> s_Call(
        "VornaEngine.Bounds::INTERNAL_CALL_Internal_Contains(VornaEngine.Bounds&,VornaEngine.Vector3&)");
    return s_Call(bounds, point);
}

float Bounds::INTERNAL_CALL_Internal_SqrDistance(const Bounds& bounds, const Vector3& point)
{
    static dorvan::InternalCall<float(const Bounds&, const Vector3&)> s_Call(
        "VornaEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(VornaEngine.Bounds&,VornaEngine.Vector3&)");
    return s_Call(bounds, point);
}

bool Bounds::INTERNAL_CALL_Internal_IntersectRay(const Ray& ray, const Bounds& bounds, float& distance)
{
    static dorvan::InternalCall<bool(const Ray&, const Bounds&, float&)> s_Call(
        "VornaEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay(VornaEngine.Ray&,VornaEngine.Bounds&,System.Single&)");
    // The ray goes before the box here, unlike in the other two calls, and the order must match
    // the signature string.
    return s_Call(ray, bounds, distance);
}

DORVAN_DEFINE_VALUE_TYPE(Bounds, "VornaEngine", "Bounds", kEngineAssemblyName)
{
    c.Field("center", &Bounds::center);
    c.Field("extents", &Bounds::extents);
}
}
