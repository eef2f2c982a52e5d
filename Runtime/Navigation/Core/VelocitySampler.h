#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

// One avoidance parameter set; the crowd keeps five and each agent names one.
struct dtVelocitySamplingParams
{
    float velocityBias = 0.7f;  // the pattern is centred on desired velocity x this
    float desiredVelocityWeight = 0.2f;
    float currentVelocityWeight = 0.1f;
    float sideWeight = 0.8f;
    float impactTimeWeight = 1.0f;
    float reserved0 = 0.0f;
    float horizonTime = 2.0f;  // seconds
    uint8_t reserved1 = 0;
    uint8_t sampleDivisions = 7;  // spokes per ring, 1..32
    uint8_t sampleRings = 3;      // 1..4
    uint8_t refinementDepth = 3;  // 0 = no sampling pass
};

// Scores candidate velocities on rings and spokes around a biased desired velocity and keeps the
// cheapest, refining around it at half the radius each pass. Fixed capacity: 8 neighbour discs and
// 8 wall segments; no allocation while sampling.
class dtVelocitySampler
{
public:
    static constexpr int kMaxCircles = 8;
    static constexpr int kMaxSegments = 8;

    void reset();
    void addNeighbourDisc(const Vector3f& position, const Vector3f& velocity, const Vector3f& desiredVelocity, float radius, float weight);
    void addWall(const Vector3f& start, const Vector3f& end);
    // Returns the number of candidates scored.
    int chooseVelocity(const Vector3f& position, const Vector3f& velocity, const Vector3f& desiredVelocity, const Vector3f& target,
                       Vector3f* newVelocity, const dtVelocitySamplingParams& params, float radius, float maxSpeed);

    void precompute(const Vector3f& position, const Vector3f& desiredVelocity, const dtVelocitySamplingParams& params, float maxSpeed);
    float scoreCandidate(const Vector3f& candidate, const Vector3f& position, const Vector3f& velocity, const Vector3f& desiredVelocity,
                         float radius) const;

    int circleCount() const { return m_CircleCount; }
    int segmentCount() const { return m_SegmentCount; }

private:
    struct Circle
    {
        Vector3f position;
        Vector3f velocity;
        float radius;
        float weight;  // the share of the avoidance this agent takes toward the neighbour
        Vector3f desiredVelocity;
        Vector3f direction;
        Vector3f sideNormal;
    };

    struct Segment
    {
        Vector3f start;
        Vector3f end;
        uint8_t touching;
    };

    dtVelocitySamplingParams m_Params;
    float m_InvHorizonTime = 0;
    float m_InvMaxSpeed = 0;
    Circle m_Circles[kMaxCircles];
    Segment m_Segments[kMaxSegments];
    int32_t m_CircleCount = 0;
    int32_t m_SegmentCount = 0;
};
