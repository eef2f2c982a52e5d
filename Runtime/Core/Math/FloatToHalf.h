#pragma once

#include <cstdint>
#include <cstring>

// Table-driven float to half conversion (truncating, no rounding), indexed by the float's biased
// exponent.
struct FloatToHalfTables
{
    uint16_t base[256];
    uint8_t shift[256];
    uint8_t filled; // 1 once InitFloatToHalfTables has run
};

void InitFloatToHalfTables(FloatToHalfTables& tables);

inline uint16_t ConvertFloatToHalf(const FloatToHalfTables& tables, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    return static_cast<uint16_t>(((bits >> 16) & 0x8000) | tables.base[exponent] | ((bits & 0x7FFFFF) >> tables.shift[exponent]));
}
