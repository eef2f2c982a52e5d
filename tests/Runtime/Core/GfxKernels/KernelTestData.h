#pragma once

// Random inputs and tolerant comparisons for the kernel tests. Fixed seeds keep every run the same.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

inline std::vector<float> RandomFloats(size_t count, uint32_t seed, float range = 2.0f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-range, range);
    std::vector<float> values(count);
    for (float& v : values)
        v = distribution(generator);
    return values;
}

// Byte buffers of random floats: vertex data mixes floats and copied bytes, and random floats keep every
// byte pattern a finite number.
inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    const std::vector<float> floats = RandomFloats((count + 3) / 4, seed);
    std::vector<uint8_t> bytes(count);
    std::memcpy(bytes.data(), floats.data(), count);
    return bytes;
}

// The kernels may fuse multiply-adds where the scalar loops round twice: compare floats with a tolerance
// relative to the values' size. Buffers are compared float by float; copied bytes come from RandomBytes,
// so a wrong or shifted copy shows as a wrong float.
inline void ExpectFloatsNear(const void* actual, const void* expected, size_t bytes, const char* what)
{
    for (size_t offset = 0; offset + 4 <= bytes; offset += 4)
    {
        float a, e;
        std::memcpy(&a, static_cast<const uint8_t*>(actual) + offset, 4);
        std::memcpy(&e, static_cast<const uint8_t*>(expected) + offset, 4);
        ASSERT_NEAR(a, e, 1e-5f * (1.0f + std::fabs(e))) << what << ", byte " << offset;
    }
}

// A byte that marks memory a kernel must not touch.
const uint8_t kUntouched = 0xCD;

inline void ExpectUntouched(const std::vector<uint8_t>& buffer, size_t from, const char* what)
{
    for (size_t i = from; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kUntouched) << what << ", byte " << i;
}
