/*
 * Adds up the wind of the active zones over a box and provides a two-dimensional gradient noise.
 * AddToManager links a zone into one shared list, and RemoveFromManager or the destructor unlinks
 * it. The free ComputeWindForce walks that list with a single time value, so the pulses of all
 * zones are sampled at the same moment, and sums what each zone returns. The noise is independent
 * of the zones and keeps no state.
 */
#include "Runtime/Camera/Wind/WindZone.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kWindPi = 3.1415927f;

// The published permutation of the improved noise, stored twice so that corner lookups never wrap.
constexpr uint8_t kNoisePermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask wraps the index, so callers may pass sums beyond the table: X + 1 = 256 reads entry 0,
// and the largest sum, 255 + 255 + 1 = 511, reads entry 255.
inline int NoiseP(int i)
{
    return kNoisePermutation[i & 255];
}

// The curve 6t^5 - 15t^4 + 10t^3 maps 0 to 0, 0.5 to 0.5 and 1 to 1. Its slope and curvature are
// zero at both ends, so neighbouring cells join without a crease.
inline float NoiseFade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float NoiseLerp(float t, float a, float b)
{
    return a + t * (b - a);
}

// The low four bits of the hash choose a gradient, and the result is its dot product with the
// offset (x, y, 0). Bits 0 and 1 flip the signs of the two terms: hash 5 takes x and 0 and gives
// -x.
inline float NoiseGrad(int hash, float x, float y)
{
    const int h = hash & 15;
    const float a = h < 8 ? x : y;
    const float b = h < 4 ? y : (h == 12 || h == 14 ? x : 0.0f);
    return ((hash & 1) != 0 ? -a : a) + ((hash & 2) != 0 ? -b : b);
}

// The lattice cell of a non-negative finite coordinate modulo 256, reduced in floating point so that
// no conversion to an integer overflows.
inline int NoiseCell(float whole)
{
    return static_cast<int>(std::fmod(whole, 256.0f));
}
}

WindZoneList& GetWindZoneList()
{
    // Built on first use, so callers do not depend on the order of static initialisation.
    static WindZoneList s_List;
    return s_List;
}

WindZone::~WindZone()
{
    // The node is a member of the zone, so a zone destroyed while still listed would leave the
    // list pointing into freed memory.
    m_Node.Unlink();
}

void WindZone::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &WindZone::RegisterClass, nullptr, nullptr, nullptr);
}

void WindZone::RegisterClass()
{
    RegisterClassAfterBase<WindZone, Behaviour>(&ProduceObjectOfClass<WindZone>, false);
}

IMPLEMENT_OBJECT_TRANSFER(WindZone)

template<class TransferFunction>
void WindZone::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

void WindZone::AddToManager()
{
    GetWindZoneList().PushFront(m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.Unlink();
}

WindForce WindZone::ComputeWindForce(const AABB& box, float t)
{
    const Vector3f& c = box.m_Center;
    // The phase shifts with x and z, so gusts roll across the level instead of pulsing everywhere
    // at once; height plays no part. At the default frequency of 0.01 the first cosine repeats
    // every 200 seconds.
    const float phase = c.z * 0.1f + (c.x * 0.1f + t * kWindPi * m_WindPulseFrequency);
    // The cosines average to between about -1 and 1, so the pulse swings around 1: the default
    // magnitude 0.5 gives roughly 0.5 to 1.5. A magnitude above about 1 can make it negative,
    // which reverses the wind.
    float pulse = m_WindPulseMagnitude * ((std::cos(phase) + std::cos(phase * 0.375f) + std::cos(phase * 0.05f)) * 0.333f) + 1.0f;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform == nullptr)
        return WindForce();
    Vector3f direction;
    if (m_Mode != kModeDirectional)
    {
        // Radius 0 or NaN leaves f not above 0 (the quotient is NaN or infinite): such a zone blows nowhere.
        const Vector3f zone = transform->GetPosition();
        // The fade uses squared distances from the zone to the box, not to its centre: with radius
        // 20 and distance 10 it is 1 - 100 / 400 = 0.75. A zone inside the box gets the full 1.
        const float f = 1.0f - SqrDistancePointAABB(zone, box) / (m_Radius * m_Radius);
        if (!(f > 0.0f))
            return WindForce();
        // Aims half an extent above the box centre, so a zone level with the centre blows slightly
        // upwards.
        direction = Vector3f(c.x - zone.x, c.y + box.m_Extents.y * 0.5f - zone.y, c.z - zone.z);
        // Fading the pulse weakens both the wind and the turbulence, since both are multiplied by
        // it below.
        pulse *= f;
    }
    else
        direction = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    // A point on the zone's own position has no direction: only the turbulence reaches it.
    const float length = Magnitude(direction);
    direction = length > 1e-6f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    const float strength = pulse * m_WindMain;
    WindForce force;
    force.x = strength * direction.x;
    force.y = strength * direction.y;
    force.z = strength * direction.z;
    force.turbulence = pulse * m_WindTurbulence;
    return force;
}

WindForce ComputeWindForce(WindZoneList& list, const AABB& box)
{
    WindForce sum;
    if (list.IsEmpty())
        return sum;
    TimeManager* time = GetTimeManager();
    // Without a time manager the pulse stays at time 0 and varies only with position.
    const float t = time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
    for (WindZoneList::Node* node = list.Back(); node != nullptr; node = list.Before(*node))
    {
        const WindForce force = node->GetOwner()->ComputeWindForce(box, t);
        sum.x += force.x;
        sum.y += force.y;
        sum.z += force.z;
        sum.turbulence += force.turbulence;
    }
    return sum;
}

float PerlinNoise::Noise2D(float x, float y)
{
    // Infinity or NaN would make the fractions NaN and the conversion to an integer cell
    // undefined.
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    // With the sign removed, truncation equals rounding down, so the fractions below are never
    // negative.
    x = std::fabs(x);
    y = std::fabs(y);
    const float wholeX = std::trunc(x), wholeY = std::trunc(y);
    const int X = NoiseCell(wholeX), Y = NoiseCell(wholeY);
    const float fx = std::min(x - wholeX, 1.0f), fy = std::min(y - wholeY, 1.0f);
    const float u = NoiseFade(fx), v = NoiseFade(fy);
    // A and B hash the left and right cell columns; adding 1 moves to the upper corners. Each
    // corner's gradient is applied to the offset from that corner, then blended by u along x and
    // by v along y. At whole coordinates such as (3, 7) the offsets and blend weights are 0, so
    // the noise is 0.
    const int A = NoiseP(X) + Y, B = NoiseP(X + 1) + Y;
    return NoiseLerp(v, NoiseLerp(u, NoiseGrad(NoiseP(NoiseP(A)), fx, fy), NoiseGrad(NoiseP(NoiseP(B)), fx - 1.0f, fy)),
                     NoiseLerp(u, NoiseGrad(NoiseP(NoiseP(A + 1)), fx, fy - 1.0f),
                               NoiseGrad(NoiseP(NoiseP(B + 1)), fx - 1.0f, fy - 1.0f)));
}
