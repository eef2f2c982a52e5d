#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"

#include <cmath>

// The four-lane arithmetic every skeleton and humanoid operation of the runtime shares: Hamilton
// quaternion products with w the scalar part, rotation of a vector by the expanded polynomial, and xform
// composition parent ∘ child with non-uniform scale. Normalisation uses an exact square root; a zero
// quaternion normalises to the identity and a zero vector stays zero, so that all-zero rotation curves
// and blends never feed non-finite lanes into a pose. The reciprocal of zero is an infinity.
namespace sorvik
{
    inline float4 operator+(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    inline float4 operator-(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    inline float4 operator-(const float4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
    inline float4 operator*(const float4& a, const float4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
    inline float4 operator*(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    inline float4 operator*(float s, const float4& a) { return a * s; }

    inline float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    inline float Dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    inline float4 Cross(const float4& a, const float4& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    }

    inline float Reciprocal(float x) { return 1.0f / x; }
    inline float4 Reciprocal(const float4& v) { return {1.0f / v.x, 1.0f / v.y, 1.0f / v.z, 1.0f / v.w}; }

    inline float Length3(const float4& v)
    {
        const float d = Dot3(v, v);
        return d == 0.0f ? 0.0f : d / std::sqrt(d);
    }

    constexpr float4 kQuatIdentity{0.0f, 0.0f, 0.0f, 1.0f};

    inline float4 QuatNormalize(const float4& q)
    {
        const float d = Dot4(q, q);
        if (d == 0.0f)
            return kQuatIdentity;
        return q * (1.0f / std::sqrt(d));
    }
    // Scales all four lanes by the inverse length of x, y, z; a zero vector stays zero.
    inline float4 Vec3Normalize(const float4& v)
    {
        const float d = Dot3(v, v);
        if (d == 0.0f)
            return {0.0f, 0.0f, 0.0f, 0.0f};
        return v * (1.0f / std::sqrt(d));
    }

    inline float4 QuatConj(const float4& q) { return {-q.x, -q.y, -q.z, q.w}; }
    inline float4 QuatMul(const float4& a, const float4& b)
    {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    // v' = (2w² − 1)v + 2(u·v)u + 2w(u × v); u is not renormalised.
    inline float4 QuatRotate(const float4& u, const float4& v)
    {
        const float4 r = v * (2.0f * u.w * u.w - 1.0f) + u * (2.0f * Dot3(u, v)) + Cross(u, v) * (2.0f * u.w);
        return {r.x, r.y, r.z, 0.0f};
    }
    inline float4 ShortestArc(const float4& a, const float4& b)
    {
        const float4 c = Cross(a, b);
        return QuatNormalize({c.x, c.y, c.z, Dot3(a, b) + std::sqrt(Dot3(a, a) * Dot3(b, b))});
    }
    // normalise(from + (±to − from)·w), the sign keeping the dot product with from non-negative.
    inline float4 QuatLerp(const float4& from, const float4& to, float w)
    {
        const float4 target = Dot4(from, to) < 0.0f ? -to : to;
        return QuatNormalize(from + (target - from) * w);
    }
    inline float4 QuatWeight(const float4& q, float w) { return QuatNormalize({q.x * w, q.y * w, q.z * w, q.w}); }

    inline xform IdentityXform() { return xform{}; }

    // parent ∘ child.
    inline xform XformMul(const xform& parent, const xform& child)
    {
        xform r;
        r.t = parent.t + QuatRotate(parent.q, parent.s * child.t);
        r.t.w = parent.t.w;
        r.q = QuatNormalize(QuatMul(parent.q, child.q));
        r.s = parent.s * child.s;
        return r;
    }
    // parent⁻¹ ∘ global.
    inline xform XformInvMul(const xform& parent, const xform& global)
    {
        xform r;
        const float4 inverseScale = Reciprocal(parent.s);
        r.t = QuatRotate(QuatConj(parent.q), global.t - parent.t) * inverseScale;
        r.q = QuatNormalize(QuatMul(QuatConj(parent.q), global.q));
        r.s = global.s * inverseScale;
        return r;
    }
    inline xform XformInverse(const xform& x) { return XformInvMul(x, IdentityXform()); }
    // W(x, w): translation scaled, rotation weighted, unit scale.
    inline xform XformWeighted(const xform& x, float w)
    {
        xform r;
        r.t = x.t * w;
        r.q = QuatWeight(x.q, w);
        return r;
    }
}
