/*
 * Picks an avoidance velocity for one agent by trying candidates on the ground plane (x and z) and
 * keeping the one with the lowest penalty. The caller empties the lists with reset, adds nearby
 * discs and walls, then calls chooseVelocity, which runs precompute once and scoreCandidate for
 * each candidate within the speed limit. precompute fills the disc normals, wall flags and inverse
 * scales that scoring reads, so scoring depends on it having run for the same position and
 * parameters.
 */
#include "Runtime/Navigation/Core/VelocitySampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Navigation/Core/NavGeometry.h"

namespace
{
float dot2D(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.z * b.z; }
float length2D(const Vector3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
}  // namespace

void dtVelocitySampler::reset()
{
    m_CircleCount = 0;
    m_SegmentCount = 0;
}

void dtVelocitySampler::addNeighbourDisc(const Vector3f& position, const Vector3f& velocity, const Vector3f& desiredVelocity, float radius,
                                         float weight)
{
    // A full list drops further neighbours silently, so the order of adding decides which ones
    // count. The direction and side normal stay unset until precompute.
    if (m_CircleCount >= kMaxCircles)
        return;
    Circle& c = m_Circles[m_CircleCount++];
    c.position = position;
    c.velocity = velocity;
    c.desiredVelocity = desiredVelocity;
    c.radius = radius;
    c.weight = weight;
}

void dtVelocitySampler::addWall(const Vector3f& start, const Vector3f& end)
{
    if (m_SegmentCount >= kMaxSegments)
        return;
    Segment& s = m_Segments[m_SegmentCount++];
    s.start = start;
    s.end = end;
    s.touching = 0;
}

void dtVelocitySampler::precompute(const Vector3f& position, const Vector3f& desiredVelocity, const dtVelocitySamplingParams& params,
                                   float maxSpeed)
{
    for (int i = 0; i < m_CircleCount; ++i)
    {
        Circle& c = m_Circles[i];
        Vector3f direction = c.position - position;
        // Coinciding centres give no direction, so x is set to give Normalize a usable length.
        if (SqrMagnitude(direction) < 1e-5f)
            direction.x = 1;
        direction = Normalize(direction);
        c.direction = direction;
        const float dvx = c.desiredVelocity.x - desiredVelocity.x;
        const float dvz = c.desiredVelocity.z - desiredVelocity.z;
        const float cross = dvx * direction.z - dvz * direction.x;
        // Picks the perpendicular on the side the neighbour wants to move to, which scoring then
        // penalises. With direction (1,0,0) and a neighbour wanting 1 more in z, cross is -1 and
        // the normal is (0,0,1). Two agents heading straight at each other both get cross 0 but
        // opposite directions, so they yield to opposite sides.
        if (cross < 0.01f)
            c.sideNormal = Vector3f(-direction.z, 0, direction.x);
        else
            c.sideNormal = Vector3f(direction.z, 0, -direction.x);
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        Segment& s = m_Segments[i];
        float t;
        s.touching = distanceToSegmentSqr2D(position, s.start, s.end, t) < 0.0001f ? 1 : 0;
    }
    m_Params = params;
    m_InvHorizonTime = 1.0f / params.horizonTime;
    m_InvMaxSpeed = 1.0f / maxSpeed;
}

float dtVelocitySampler::scoreCandidate(const Vector3f& candidate, const Vector3f& position, const Vector3f& velocity,
                                        const Vector3f& desiredVelocity, float radius) const
{
    const float horizon = m_Params.horizonTime;
    float tmin = horizon;
    float side = 0;
    if (m_CircleCount > 0)
    {
        float sideSum = 0;
        for (int i = 0; i < m_CircleCount; ++i)
        {
            const Circle& c = m_Circles[i];
            // Weight 1 measures against the neighbour's own velocity, 0.5 against the average of
            // both, so each side makes part of the change.
            const Vector3f shared = velocity + (c.velocity - velocity) * c.weight;
            const Vector3f vab(candidate.x - shared.x, 0, candidate.z - shared.z);
            const float s = std::min(0.5f * dot2D(vab, c.direction) + 0.5f, 2.0f * dot2D(vab, c.sideNormal));
            sideSum += s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);

            const float a = dot2D(vab, vab);
            // Almost no relative motion: no meeting time exists, and dividing by a would blow up.
            if (a < 0.0001f)
                continue;
            const Vector3f offset(c.position.x - position.x, 0, c.position.z - position.z);
            const float r = c.radius + radius;
            const float b = dot2D(vab, offset);
            const float cc = dot2D(offset, offset) - r * r;
            const float d = b * b - a * cc;
            if (d < 0.0f)
                continue;
            const float root = std::sqrt(d);
            // Entry time of a ray into a disc of the summed radii. Offset (4,0), r 1 and relative
            // velocity (2,0) give a 4, b 8, cc 15, d 4 and t = (8 - 2) / 4 = 1.5.
            float t = (b - root) / a;
            if (t < 0.0f && (b + root) / a > 0.0f)
                t = -0.5f * t;  // already overlapping: a small positive time favours separating
            if (t >= 0.0f && t < tmin)
                tmin = t;
        }
        side = sideSum / float(m_CircleCount);
    }

    float tseg = horizon;
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const Segment& s = m_Segments[i];
        if (s.touching)
        {
            // A touching wall blocks a half-plane of candidates instead of giving a time. A wall
            // from (0,0) to (1,0) in x,z blocks z >= 0; one blocked wall settles the result, hence
            // the break.
            if ((s.end.z - s.start.z) * candidate.x - (s.end.x - s.start.x) * candidate.z <= 0.0f)
            {
                tseg = 0;
                break;
            }
            continue;
        }
        const float ex = s.end.x - s.start.x, ez = s.end.z - s.start.z;
        const float wx = position.x - s.start.x, wz = position.z - s.start.z;
        const float d = ex * candidate.z - ez * candidate.x;
        if (std::fabs(d) < 1e-6f)
            continue;
        // t is the time along the candidate and u the place on the wall, 0 at its start and 1 at
        // its end.
        const float t = (ez * wx - ex * wz) / d;
        const float u = (wx * candidate.z - wz * candidate.x) / d;
        if (t >= 0.0f && u >= 0.0f && u <= 1.0f)
            tseg = std::min(tseg, t);
    }

    // Wall time counts double, so a wall 0.5 s away weighs like a neighbour 1 s away. The result
    // never exceeds the horizon, because tmin starts there.
    const float impact = std::min(2.0f * tseg, tmin);
    const Vector3f toDesired(candidate.x - desiredVelocity.x, 0, candidate.z - desiredVelocity.z);
    const Vector3f toCurrent(candidate.x - velocity.x, 0, candidate.z - velocity.z);
    // The 0.1 bounds the impact term: 10 before its weight at time 0, about 0.91 at the full
    // horizon.
    return m_Params.desiredVelocityWeight * length2D(toDesired) * m_InvMaxSpeed +
           m_Params.currentVelocityWeight * length2D(toCurrent) * m_InvMaxSpeed + m_Params.sideWeight * side +
           m_Params.impactTimeWeight * (1.0f / (impact * m_InvHorizonTime + 0.1f));
}

int dtVelocitySampler::chooseVelocity(const Vector3f& position, const Vector3f& velocity, const Vector3f& desiredVelocity,
                                      const Vector3f& /*target*/, Vector3f* newVelocity, const dtVelocitySamplingParams& params,
                                      float radius, float maxSpeed)
{
    if (m_CircleCount == 0 && m_SegmentCount == 0)
    {
        *newVelocity = desiredVelocity;
        return 0;
    }
    *newVelocity = Vector3f();
    // Must precede precompute, which divides by maxSpeed.
    if (maxSpeed < 1e-5f)
        return 0;
    precompute(position, desiredVelocity, params, maxSpeed);

    // These clamps keep the pattern within its 1 + 4 * 32 entries. The defaults, 7 spokes and 3
    // rings, give 22 points.
    const int divisions = std::min<int>(std::max<int>(params.sampleDivisions, 1), 32);
    const int rings = std::min<int>(std::max<int>(params.sampleRings, 1), 4);
    float patternX[1 + 4 * 32], patternZ[1 + 4 * 32];
    int patternCount = 0;
    patternX[patternCount] = 0;
    patternZ[patternCount] = 0;
    ++patternCount;
    const float heading = std::atan2(desiredVelocity.z, desiredVelocity.x);
    const float da = 6.28318530718f / float(divisions);
    for (int i = 0; i < rings; ++i)
    {
        // Rings run from the outside in; with three the radii are 1, 2/3 and 1/3. Odd rings turn
        // by half a spoke to fill the gaps.
        const float r = float(rings - i) / float(rings);
        float a = heading + ((i & 1) ? 0.5f * da : 0.0f);
        for (int j = 0; j < divisions; ++j)
        {
            patternX[patternCount] = std::cos(a) * r;
            patternZ[patternCount] = std::sin(a) * r;
            ++patternCount;
            a += da;
        }
    }

    float resX = desiredVelocity.x * params.velocityBias, resZ = desiredVelocity.z * params.velocityBias;
    // With bias 0.7 and maxSpeed 3.5 the radius is 1.05. A full-speed desired velocity is then
    // reached by the first outer spoke: 2.45 + 1.05 = 3.5. The small margin in limitSqr keeps
    // rounding from rejecting it.
    float cr = maxSpeed * (1.0f - params.velocityBias);
    const float limitSqr = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    int scored = 0;
    for (int pass = 0; pass < params.refinementDepth; ++pass)
    {
        float bestX = 0, bestZ = 0, bestPenalty = FLT_MAX;
        for (int i = 0; i < patternCount; ++i)
        {
            const Vector3f candidate(resX + cr * patternX[i], 0, resZ + cr * patternZ[i]);
            if (candidate.x * candidate.x + candidate.z * candidate.z > limitSqr)
                continue;
            const float penalty = scoreCandidate(candidate, position, velocity, desiredVelocity, radius);
            ++scored;
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                bestX = candidate.x;
                bestZ = candidate.z;
            }
        }
        // The pattern's first point is its centre, so the next pass scores this best again and
        // cannot end up worse. If no candidate was within the limit, the centre becomes zero.
        resX = bestX;
        resZ = bestZ;
        cr *= 0.5f;
    }
    *newVelocity = Vector3f(resX, 0, resZ);
    return scored;
}
