#pragma once
#include <cstdint>
#include <cstring>

// Integer pixels of 1 to 4 bytes read and written as little-endian words; 3-byte pixels go byte by
// byte so that a row never touches memory past its last pixel.
template <int Bytes>
inline uint32_t ReadPixel(const uint8_t* p)
{
    if constexpr (Bytes == 1)
        return p[0];
    else if constexpr (Bytes == 2)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    else if constexpr (Bytes == 3)
        return p[0] | (p[1] << 8) | (p[2] << 16);
    else
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int Bytes>
inline void WritePixel(uint8_t* p, uint32_t v)
{
    if constexpr (Bytes == 1)
        p[0] = static_cast<uint8_t>(v);
    else if constexpr (Bytes == 2)
    {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
    else if constexpr (Bytes == 3)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
    else
        std::memcpy(p, &v, 4);
}
