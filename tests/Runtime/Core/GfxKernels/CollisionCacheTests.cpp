#include "Runtime/Core/GfxKernels/CollisionCache.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/MurmurHash.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

uint64_t Key(const Vector3f& position, const Vector3f& direction, float cellSize = 1.0f)
{
    return CollisionCache::ComputeKey(position, direction, cellSize);
}

// A block with every byte `fill` and the two integers, as the module stores them.
struct Result
{
    CollisionCache::Block block;
    int32_t first;
    int32_t second;
};

Result MakeResult(unsigned char fill, int first, int second)
{
    Result result;
    std::memset(result.block, fill, sizeof(result.block));
    result.first = first;
    result.second = second;
    return result;
}

bool Insert(CollisionCache& cache, const Vector3f& position, const Vector3f& direction, const Result& result)
{
    return cache.Insert(position, direction, result.block, result.first, result.second, 1.0f);
}

bool Lookup(const CollisionCache& cache, const Vector3f& position, const Vector3f& direction, Result& out)
{
    return cache.Lookup(position, direction, out.block, out.first, out.second, 1.0f);
}

const Vector3f kPlusX = {1, 0, 0};

TEST(CollisionCache, CellsAreFlooredAndFourTimesTallerInY)
{
    struct Case
    {
        const char* what;
        Vector3f a, b;
        float cellSize;
        bool sameCell;
    };
    const Case cases[] = {
        {"y 0 and 3.9", {0, 0, 0}, {0, 3.9f, 0}, 1, true},
        {"y 3.9 and 4.0", {0, 3.9f, 0}, {0, 4.0f, 0}, 1, false},
        {"x 0.9 and 1.0", {0.9f, 0, 0}, {1.0f, 0, 0}, 1, false},
        {"x 0.1 and 0.9", {0.1f, 0, 0}, {0.9f, 0, 0}, 1, true},
        {"x -0.1 is cell -1, not 0", {-0.1f, 0, 0}, {0.1f, 0, 0}, 1, false},
        {"x -0.1 and -0.9", {-0.1f, 0, 0}, {-0.9f, 0, 0}, 1, true},
        {"z -0.1 and 0.1", {0, 0, -0.1f}, {0, 0, 0.1f}, 1, false},
        {"cell size 2: x 0.5 and 1.9", {0.5f, 0, 0}, {1.9f, 0, 0}, 2, true},
        {"cell size 2: y 7.9 and 8.1", {0, 7.9f, 0}, {0, 8.1f, 0}, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sameCell, Key(c.a, kPlusX, c.cellSize) == Key(c.b, kPlusX, c.cellSize)) << c.what;
}

TEST(CollisionCache, DirectionsShareAKeyOnlyWithTheSameDominantAxisAndSign)
{
    const Vector3f position = {2.5f, 1.0f, -3.5f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Directions in the same group give the same key; each group gives a key of its own.
    const Vector3f groups[6][3] = {
        {{1, 0, 0}, {5, -4, 4}, {2, 2, 2}},             // +x, ties go to x
        {{0, 0, 0}, {-1, 0, 0}, {-3, 3, -3}},           // -x: zero counts as not positive
        {{0, 1, 0}, {0.5f, 2, -2}, {0, 1e-3f, 0}},      // +y, ties with z go to y
        {{0, -1, 0}, {1, -2, 2}, {0.2f, -0.3f, 0.1f}},  // -y
        {{0, 0, 1}, {-1, 1, 3}, {0.1f, -0.1f, 0.2f}},   // +z
        {{0, 0, -1}, {1, 1, -3}, {-0.1f, 0.1f, -0.2f}}, // -z
    };
    // Comparisons with a not-a-number component fail: (0, NaN, 0) passes over x and y and counts as -z.
    EXPECT_EQ(Key(position, groups[5][0]), Key(position, {0, nan, 0}));
    for (int g = 0; g < 6; ++g)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(Key(position, groups[g][0]), Key(position, groups[g][i])) << "group " << g << ", member " << i;
            for (int other = 0; other < 6; ++other)
            {
                if (other != g)
                {
                    EXPECT_NE(Key(position, groups[other][0]), Key(position, groups[g][i])) << g << " vs " << other;
                }
            }
        }
    }
}

TEST(CollisionCache, InsertReplacesAndLookupCopiesOut)
{
    CollisionCache cache = CollisionCache::Create();
    const Vector3f position = {10.2f, -5.0f, 0.5f};
    const Vector3f sameCell = {10.9f, -7.9f, 0.1f};
    const Vector3f down = {0, -1, 0};
    const Vector3f up = {0, 1, 0};

    Result out = MakeResult(0xEE, -1, -1);
    EXPECT_FALSE(Lookup(cache, position, down, out));
    EXPECT_EQ(0xEE, out.block[0]);
    EXPECT_EQ(-1, out.first);

    EXPECT_TRUE(Insert(cache, position, down, MakeResult(1, 10, 20)));
    EXPECT_TRUE(Insert(cache, sameCell, down, MakeResult(2, 30, 40)));
    EXPECT_EQ(1u, cache.Size());
    ASSERT_TRUE(Lookup(cache, position, down, out));
    EXPECT_EQ(0, std::memcmp(MakeResult(2, 30, 40).block, out.block, sizeof(out.block)));
    EXPECT_EQ(30, out.first);
    EXPECT_EQ(40, out.second);

    out = MakeResult(0xEE, -1, -1);
    EXPECT_FALSE(Lookup(cache, position, up, out));
    EXPECT_EQ(-1, out.second);
}

TEST(CollisionCache, KeysOfTheMarkerCellsAreOrdinaryKeys)
{
    // A map with reserved marker keys would lose these: the cell (0, 0, 0) moving +x and the cell
    // (INT32_MAX, INT32_MAX, INT32_MAX) moving +x hash to the markers such a map would use.
    CollisionCache cache = CollisionCache::Create();
    const Vector3f origin = {0.5f, 0.5f, 0.5f};
    const Vector3f far = {1e30f, 1e30f, 1e30f};
    const Vector3f beyondFar = {3e38f, 3e38f, 3e38f};
    const int32_t originCell[3] = {0, 0, 0};
    const int32_t farCell[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    const uint64_t seed = 0xdeadbeef186726feULL;
    EXPECT_EQ(MurmurHash64A(originCell, 12, seed), Key(origin, kPlusX));
    EXPECT_EQ(MurmurHash64A(farCell, 12, seed), Key(far, kPlusX));

    ASSERT_TRUE(Insert(cache, origin, kPlusX, MakeResult(3, 1, 2)));
    ASSERT_TRUE(Insert(cache, far, kPlusX, MakeResult(4, 5, 6)));
    Result out;
    ASSERT_TRUE(Lookup(cache, origin, kPlusX, out));
    EXPECT_EQ(1, out.first);
    // Positions beyond the int32 cell range share the edge cell.
    ASSERT_TRUE(Lookup(cache, beyondFar, kPlusX, out));
    EXPECT_EQ(5, out.first);
    EXPECT_EQ(2u, cache.Size());

    const Vector3f notANumber = {std::nanf(""), 0, 0};
    EXPECT_FALSE(Lookup(cache, notANumber, kPlusX, out));
}

} // namespace
