/*
 * Checks how candidate velocities are scored against nearby discs and walls and which velocity is
 * chosen. After reset(), addNeighbourDisc() and addWall() fill the obstacle lists, and
 * chooseVelocity() returns how many candidates it scored. Tests that call scoreCandidate()
 * directly run precompute() first, because the parameters and the speed limit reach the scoring
 * only through it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Core/VelocitySampler.h"

namespace
{
const dtVelocitySamplingParams kDefaults;
}

TEST(VelocitySampler, NothingAroundKeepsTheDesiredVelocity)
{
    dtVelocitySampler sampler;
    sampler.reset();
    Vector3f chosen;
    EXPECT_EQ(0, sampler.chooseVelocity(Vector3f(), Vector3f(), Vector3f(0.3f, 0.1f, 0.4f), Vector3f(), &chosen, kDefaults, 0.5f, 1));
    EXPECT_EQ(Vector3f(0.3f, 0.1f, 0.4f), chosen);

    sampler.addNeighbourDisc(Vector3f(5, 0, 0), Vector3f(), Vector3f(), 0.5f, 0.5f);
    // The last argument is the speed limit. At 0 the result is zero and no candidate is scored,
    // even with a neighbour present.
    EXPECT_EQ(0, sampler.chooseVelocity(Vector3f(), Vector3f(), Vector3f(1, 0, 0), Vector3f(), &chosen, kDefaults, 0.5f, 0));
    EXPECT_EQ(Vector3f(), chosen);

    dtVelocitySamplingParams noPasses;
    noPasses.refinementDepth = 0;
    EXPECT_EQ(0, sampler.chooseVelocity(Vector3f(), Vector3f(), Vector3f(1, 0, 0), Vector3f(), &chosen, noPasses, 0.5f, 1));
    EXPECT_EQ(Vector3f(0.7f, 0, 0), chosen);  // desired velocity x bias
}

TEST(VelocitySampler, DefaultPatternScoresAtMost66Candidates)
{
    dtVelocitySampler sampler;
    sampler.reset();
    sampler.addNeighbourDisc(Vector3f(10, 0, 0), Vector3f(), Vector3f(), 0.5f, 0.5f);
    Vector3f chosen;
    const int scored = sampler.chooseVelocity(Vector3f(), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(), &chosen, kDefaults, 0.5f, 1);
    EXPECT_GT(scored, 0);
    EXPECT_LE(scored, 66);
    EXPECT_GT(chosen.x, 0.5f);  // a far neighbour barely changes the course
}

TEST(VelocitySampler, OverlappingAgentsPreferSeparating)
{
    dtVelocitySampler sampler;
    sampler.reset();
    sampler.addNeighbourDisc(Vector3f(0.5f, 0, 0), Vector3f(), Vector3f(), 0.5f, 0.5f);
    sampler.precompute(Vector3f(), Vector3f(), kDefaults, 1);
    // The centres are 0.5 apart and the radii sum to 1, so at speed 0.3 the overlap dates back 0.5
    // / 0.3 = 1.67 s; negated and halved, that is 0.83 s. The score is 0.06 + 0.03 + 1 / 0.517,
    // about 2.03. Moving away, it dates back 1.5 / 0.3 = 5 s, so the time term is smaller.
    const float toward = sampler.scoreCandidate(Vector3f(0.3f, 0, 0), Vector3f(), Vector3f(), Vector3f(), 0.5f);
    const float away = sampler.scoreCandidate(Vector3f(-0.3f, 0, 0), Vector3f(), Vector3f(), Vector3f(), 0.5f);
    EXPECT_LT(away, toward);
    // Moving toward: the overlap's negative entry time -1.67 s becomes 0.83 s.
    EXPECT_NEAR(0.2f * 0.3f + 0.1f * 0.3f + 1.0f / (0.8333f / 2 + 0.1f), toward, 1e-3f);
}

TEST(VelocitySampler, HeadOnNeighbourSlowsTheAgent)
{
    dtVelocitySampler sampler;
    sampler.reset();
    sampler.addNeighbourDisc(Vector3f(2, 0, 0), Vector3f(-1, 0, 0), Vector3f(-1, 0, 0), 0.5f, 0.5f);
    Vector3f chosen;
    // The gap between the discs is 2 - 1 = 1 and closes at speed 2, so contact is 0.5 s away. The
    // agent should slow down but not turn back.
    sampler.chooseVelocity(Vector3f(), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(), &chosen, kDefaults, 0.5f, 1);
    EXPECT_LT(chosen.x, 0.9f);
    EXPECT_GT(chosen.x, 0.0f);
}

TEST(VelocitySampler, TouchingWallBlocksCandidatesIntoIt)
{
    dtVelocitySampler sampler;
    sampler.reset();
    sampler.addWall(Vector3f(-1, 0, 0), Vector3f(1, 0, 0));
    sampler.precompute(Vector3f(), Vector3f(), kDefaults, 1);
    // The velocities passed in are zero, so a candidate of speed 1 pays 0.2 and 0.1 in full. An
    // immediate hit adds 1 / (0 + 0.1) = 10; no hit counts as a time ratio of 1 and adds 1 / 1.1.
    const float into = sampler.scoreCandidate(Vector3f(0, 0, 1), Vector3f(), Vector3f(), Vector3f(), 0.5f);
    const float away = sampler.scoreCandidate(Vector3f(0, 0, -1), Vector3f(), Vector3f(), Vector3f(), 0.5f);
    EXPECT_NEAR(0.2f + 0.1f + 10.0f, into, 1e-4f);  // time of impact 0
    EXPECT_NEAR(0.2f + 0.1f + 1.0f / 1.1f, away, 1e-4f);
}

TEST(VelocitySampler, EightDiscsAndEightWallsAtMost)
{
    dtVelocitySampler sampler;
    sampler.reset();
    for (int i = 0; i < 9; ++i)
    {
        sampler.addNeighbourDisc(Vector3f(float(i), 0, 0), Vector3f(), Vector3f(), 0.5f, 1);
        sampler.addWall(Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 1));
    }
    EXPECT_EQ(8, sampler.circleCount());
    EXPECT_EQ(8, sampler.segmentCount());
}
