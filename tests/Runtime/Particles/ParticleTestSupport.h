/*
 * Passes values through the binary transfer in memory and builds small curves and gradients, so
 * that particle tests can compare a value before and after serialization without a file.
 */
#pragma once

// Binary round trips of particle values through memory, and curve helpers, for the particle tests.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace particletest
{
template<class T>
std::vector<uint8_t> WriteToBytes(T& value)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(0).InitWrite(cacher);
    transfer.Transfer(value, "value");
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Returns the position where reading ended; comparing it with bytes.size() shows whether all the
// input was consumed.
template<class T>
uint64_t ReadFromBytes(T& value, const std::vector<uint8_t>& bytes)
{
    DynamicArray<uint8_t> buffer;
    buffer.ResizeUninitialized(bytes.size());
    // An empty vector may return a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    transfer.Transfer(value, "value");
    return transfer.GetCachedReader().End();
}

inline AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.m_Curve.assign(keys);
    // The keys were assigned directly, behind the curve's back, so anything cached from earlier
    // keys has to be dropped before evaluation.
    curve.InvalidateCache();
    return curve;
}

// A two-key gradient from opaque red to opaque blue.
inline Gradient RedToBlue()
{
    Gradient gradient;
    gradient.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    gradient.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
    return gradient;
}
}
