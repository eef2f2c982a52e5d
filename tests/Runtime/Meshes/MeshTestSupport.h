#pragma once

// Binary round trips of serialized values through memory, for the mesh tests.

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <cstdint>
#include <cstring>
#include <vector>

template<class T>
std::vector<uint8_t> WriteToBytes(T& value, uint32_t flags = 0)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(flags).InitWrite(cacher);
    transfer.Transfer(value, "value");
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The number of bytes the read consumed.
template<class T>
uint64_t ReadFromBytes(T& value, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
{
    DynamicArray<uint8_t> buffer;
    buffer.ResizeUninitialized(bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    transfer.Transfer(value, "value");
    return transfer.GetCachedReader().End();
}

// Little-endian words and raw bytes, for spelling out expected streams.
struct ByteStream
{
    std::vector<uint8_t> bytes;
    ByteStream& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    ByteStream& F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    ByteStream& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    ByteStream& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};
