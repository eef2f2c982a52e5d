/*
 * Computes CRC-32 hashes of names and pairs each node port's name with its hash. Both lookup
 * tables are built on first use through call_once, so callers need no set-up step and several
 * threads may ask at once. Asking for a port ID builds the port table, which hashes the names and
 * so builds the CRC table first.
 */
#include "Runtime/Animation/sorvik/PortTable.h"

#include <array>
#include <cstring>
#include <mutex>

namespace
{
std::array<uint32_t, 256> gCrcTable;
std::once_flag gCrcTableOnce;
}

void CRC32::InitTable()
{
    std::call_once(gCrcTableOnce, [] {
        for (uint32_t i = 0; i < 256; ++i)
        {
            // Runs the eight shift steps for one byte value ahead of time, so that hashing needs a
            // single lookup per byte.
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1u) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            gCrcTable[i] = value;
        }
    });
}

// A hash asked for before the module's start (a test, a tool) still finds the table built.
const uint32_t* CRC32::GetTable()
{
    InitTable();
    return gCrcTable.data();
}

namespace sorvik
{
namespace
{
    // A port's number is its index here: "T" is 0 and "Result" is 12. An insertion renumbers the
    // ports after it, and a list shorter than kNodePortCount would leave null names for strlen to
    // read.
    const char* const kNodePortNames[kNodePortCount] = {
        "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin",
        "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE",
        "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight",
        "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime",
        "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset",
        "TransitionStartTime", "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX",
        "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX",
        "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT",
        "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ",
        "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ",
        "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};


    NodePortName g_NodePortTable[kNodePortCount];
    // Must stay separate from gCrcTableOnce: building the port table calls InitTable from inside
    // its own call_once, and a shared flag would wait on itself.
    std::once_flag g_NodePortTableOnce;
}

// Starts from all ones and inverts at the end, as standard CRC-32 does; a length of 0 gives 0.
uint32_t ComputeNameCRC32(const char* text, uint32_t length)
{
    const uint32_t* table = CRC32::GetTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i)
        crc = table[(crc ^ static_cast<uint8_t>(text[i])) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

uint32_t ComputeNameCRC32(const char* text) { return ComputeNameCRC32(text, static_cast<uint32_t>(std::strlen(text))); }

const NodePortName* GetNodePortNameTable()
{
    std::call_once(g_NodePortTableOnce, [] {
        for (uint32_t port = 0; port < kNodePortCount; ++port)
            g_NodePortTable[port] = NodePortName{ComputeNameCRC32(kNodePortNames[port]), kNodePortNames[port]};
    });
    return g_NodePortTable;
}

// port must be below kNodePortCount, as it indexes the table directly.
uint32_t GetNodePortID(uint32_t port) { return GetNodePortNameTable()[port].m_ID; }
}
