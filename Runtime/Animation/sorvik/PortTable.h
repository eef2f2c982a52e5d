#pragma once

#include <cstdint>

// The standard reflected CRC-32 (initial value all ones, final complement).
class CRC32
{
public:
    // Builds the 256-entry table once; the animator module's start calls it, later calls do nothing.
    static void InitTable();
    static const uint32_t* GetTable();
};

// The fixed names of the inputs and outputs of the animator runtime's computation steps, by port number,
// with the 32-bit ID of each name.
namespace sorvik
{
    constexpr uint32_t kNodePortCount = 103;
    constexpr uint32_t kGravityWeightPort = 43;

    struct NodePortName
    {
        uint32_t m_ID;
        const char* m_Name;
    };

    // The standard CRC-32 of the bytes, the hash of the animator's parameter, state and port names.
    uint32_t ComputeNameCRC32(const char* text, uint32_t length);
    uint32_t ComputeNameCRC32(const char* text);

    // Built once, on the first call, then read-only.
    const NodePortName* GetNodePortNameTable();
    // The port number must be below kNodePortCount.
    uint32_t GetNodePortID(uint32_t port);
}
