/*
 * Checks the wind that zones exert on a box, the shared zone list and the Perlin noise by their
 * numbers. MakeZone turns the pulse off, so a force equals the plain strength times its falloff
 * until a test sets a pulse. Enabled zones join the list that ForEachWindZone and the summing
 * ComputeWindForce go through, so the list test destroys its zones and then expects the list to be
 * empty. The noise test works on pure functions and needs no scene.
 */
#include "Runtime/Camera/Wind/WindZone.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class WindZoneTest : public CameraSceneTest
{
protected:
    // The returned zone is a component of the new game object, so the reference is dead once that
    // object is destroyed.
    WindZone& MakeZone(int mode, const Vector3f& position, float radius = 10.0f)
    {
        GameObject& gameObject = MakeGameObject({WindZone::kClassID}, position);
        auto& zone = *static_cast<WindZone*>(gameObject.FindComponentOfExactClass(WindZone::kClassID));
        zone.SetMode(mode);
        zone.SetRadius(radius);
        zone.SetWindPulseMagnitude(0.0f);
        return zone;
    }
};

// Expected pulse factor for a strength of 1. Three cosines of different speed are summed and
// scaled by 0.333, so the result swings around 1 by at most about the magnitude.
float Pulse(float magnitude, float phase)
{
    return magnitude * ((std::cos(phase) + std::cos(phase * 0.375f) + std::cos(phase * 0.05f)) * 0.333f) + 1.0f;
}
}

TEST_F(WindZoneTest, SphericalZonesFadeToNothingAtTheirRadius)
{
    struct Case
    {
        const char* what;
        float radius;
        AABB box;
        float f; // share of the strength that reaches the box
    };
    // The falloff is 1 - (distance / radius)^2, measured to the nearest point of the box. In the
    // first case the box spans x from 5 to 15, so the share is 1 - (5 / 10)^2 = 0.75. Squaring
    // also explains why -10 gives the same share as 10. A zone inside the box has distance 0 and
    // the full share.
    const Case cases[] = {
        {"nearest point 5 away", 10.0f, AABB(Vector3f(10.0f, 0.0f, 0.0f), Vector3f(5.0f, 2.0f, 1.0f)), 0.75f},
        {"nearest point at the radius", 10.0f, AABB(Vector3f(15.0f, 0.0f, 0.0f), Vector3f(5.0f, 2.0f, 1.0f)), 0.0f},
        {"box around the zone", 10.0f, AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(5.0f, 2.0f, 1.0f)), 1.0f},
        {"radius 0", 0.0f, AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(5.0f, 2.0f, 1.0f)), 0.0f},
        {"negative radius reaches as far as its size", -10.0f,
         AABB(Vector3f(10.0f, 0.0f, 0.0f), Vector3f(5.0f, 2.0f, 1.0f)), 0.75f},
        {"radius NaN", NAN, AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(5.0f, 2.0f, 1.0f)), 0.0f},
    };
    for (const Case& c : cases)
    {
        WindZone& zone = MakeZone(WindZone::kModeSpherical, Vector3f(0.0f, 0.0f, 0.0f), c.radius);
        zone.SetWindMain(2.0f);
        zone.SetWindTurbulence(3.0f);
        const WindForce force = zone.ComputeWindForce(c.box, 12.0f);
        // Towards the point a quarter of the box's height above its centre.
        Vector3f direction(c.box.m_Center.x, c.box.m_Extents.y * 0.5f, 0.0f);
        // For the first case the direction is (10, 1, 0) with length 10.05, so the force is about
        // 2 * 0.75 * 0.995 = 1.493 in x and 0.149 in y. Turbulence has no direction and is simply
        // 3 * 0.75 = 2.25.
        direction = direction / Magnitude(direction);
        EXPECT_NEAR(force.x, 2.0f * c.f * direction.x, 1e-5f) << c.what;
        EXPECT_NEAR(force.y, 2.0f * c.f * direction.y, 1e-5f) << c.what;
        EXPECT_NEAR(force.z, 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(force.turbulence, 3.0f * c.f, 1e-5f) << c.what;
        // Destroyed per case, so that zones do not pile up in the shared list over the loop.
        DestroyObjectImmediate(zone.GetGameObjectPtr());
    }
}

TEST_F(WindZoneTest, PulsesFollowTimeAndPosition)
{
    // The zone stands away from the origin, yet the expected values use just the box centre and
    // the time: a directional zone's own position does not matter. Main strength and turbulence
    // keep their defaults, which the expectations take as 1.
    WindZone& zone = MakeZone(WindZone::kModeDirectional, Vector3f(4.0f, 5.0f, 6.0f));
    const AABB origin(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // No pulse: the same force at any time.
    EXPECT_EQ(zone.ComputeWindForce(origin, 0.0f).z, 1.0f);
    EXPECT_EQ(zone.ComputeWindForce(origin, 1234.5f).z, 1.0f);

    zone.SetWindPulseMagnitude(0.5f);
    zone.SetWindPulseFrequency(0.25f);
    // At time 0 and the origin the phase is 0 and all three cosines are 1, so the factor is 0.5 *
    // 3 * 0.333 + 1 = 1.4995.
    EXPECT_NEAR(zone.ComputeWindForce(origin, 0.0f).z, 0.5f * 0.999f + 1.0f, 1e-6f);
    const AABB away(Vector3f(10.0f, 0.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // A tenth of the box centre's z and x is added to time * pi * frequency: about 2.0 + 1.0 +
    // 2.356 = 5.356.
    const float phase = 20.0f * 0.1f + (10.0f * 0.1f + 3.0f * 3.1415927f * 0.25f);
    const WindForce force = zone.ComputeWindForce(away, 3.0f);
    EXPECT_NEAR(force.z, Pulse(0.5f, phase), 1e-5f);
    EXPECT_NEAR(force.turbulence, Pulse(0.5f, phase), 1e-5f);
}

TEST_F(WindZoneTest, TheListSumsZonesFromTheOldestOn)
{
    WindZone& forward = MakeZone(WindZone::kModeDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    WindZone& backward = MakeZone(WindZone::kModeDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    // The half turn about y makes this zone blow along -z, so the two forces cancel below while
    // the turbulences still add up to 1 + 1 = 2.
    backward.GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)); // half turn
    std::vector<WindZone*> order;
    ForEachWindZone([&order](WindZone& zone) { order.push_back(&zone); });
    EXPECT_EQ(order, (std::vector<WindZone*>{&forward, &backward}));

    const AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const WindForce sum = ComputeWindForce(GetWindZoneList(), box);
    EXPECT_NEAR(sum.x, 0.0f, 1e-6f);
    EXPECT_NEAR(sum.y, 0.0f, 1e-6f);
    EXPECT_NEAR(sum.z, 0.0f, 1e-6f);
    EXPECT_NEAR(sum.turbulence, 2.0f, 1e-6f);

    // A disabled zone leaves the list; enabled again it is the most recent.
    forward.SetEnabled(false);
    order.clear();
    ForEachWindZone([&order](WindZone& zone) { order.push_back(&zone); });
    EXPECT_EQ(order, (std::vector<WindZone*>{&backward}));
    forward.SetEnabled(true);
    order.clear();
    ForEachWindZone([&order](WindZone& zone) { order.push_back(&zone); });
    EXPECT_EQ(order, (std::vector<WindZone*>{&backward, &forward}));
    // With this zone gone nothing opposes the other one, and the sum is its force of 1 along +z.
    DestroyObjectImmediate(backward.GetGameObjectPtr());
    EXPECT_EQ(ComputeWindForce(GetWindZoneList(), box).z, 1.0f);
    DestroyObjectImmediate(forward.GetGameObjectPtr());
    EXPECT_TRUE(GetWindZoneList().IsEmpty());
}

TEST(PerlinNoiseTest, NoiseIsZeroOnTheLatticeAndMirroredAboutTheAxes)
{
    EXPECT_EQ(PerlinNoise::Noise2D(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(PerlinNoise::Noise2D(3.0f, 17.0f), 0.0f);
    bool varies = false;
    // The fractional start and step keep x off the whole numbers in this range, so no sample falls
    // on the lattice, where the noise is 0.
    for (float x = -7.3f; x < 7.0f; x += 0.37f)
    {
        for (float y = -5.1f; y < 5.0f; y += 0.61f)
        {
            const float v = PerlinNoise::Noise2D(x, y);
            // Together with the next check this also gives symmetry in y alone: mirroring both
            // axes and then x again leaves just y mirrored.
            EXPECT_EQ(v, PerlinNoise::Noise2D(-x, -y));
            EXPECT_EQ(v, PerlinNoise::Noise2D(-x, y));
            EXPECT_LE(std::fabs(v), 2.0f);
            varies = varies || std::fabs(v) > 0.05f;
        }
    }
    EXPECT_TRUE(varies);
    // Coordinates past the int32 range wrap through the lattice instead of overflowing; others are 0.
    EXPECT_TRUE(std::isfinite(PerlinNoise::Noise2D(3e9f, -1e30f)));
    // Exact equality is possible because 256.5 and 0.5 are both exact floats and the lattice
    // repeats after 256 steps.
    EXPECT_EQ(PerlinNoise::Noise2D(256.5f, 0.25f), PerlinNoise::Noise2D(0.5f, 0.25f));
    EXPECT_EQ(PerlinNoise::Noise2D(NAN, 1.0f), 0.0f);
    EXPECT_EQ(PerlinNoise::Noise2D(1.0f, INFINITY), 0.0f);
}
