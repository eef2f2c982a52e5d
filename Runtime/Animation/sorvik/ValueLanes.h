#pragma once

// Steps of several elements for the loops over value arrays and their masks: four floats in one vector
// register (the compiler's vector extension, one source for SSE and NEON), or eight mask bytes in one
// 64-bit word. Mask entries are bools holding 0 or 1. Every lane does exactly what the one-element loop
// does, so results are the same to the bit; the loops finish the elements past the last whole step one
// by one.

#include <cstdint>
#include <cstring>

namespace sorvik
{
namespace lanes
{
    typedef float Floats __attribute__((vector_size(16)));
    typedef int32_t Selection __attribute__((vector_size(16)));
    typedef int16_t Shorts __attribute__((vector_size(16)));
    typedef int8_t Bytes __attribute__((vector_size(8)));

    constexpr uint32_t kFloatStep = 4;
    constexpr uint32_t kByteStep = 8;

    inline Floats LoadFloats(const float* source)
    {
        Floats v;
        std::memcpy(&v, source, sizeof(v));
        return v;
    }

    inline void StoreFloats(float* destination, Floats v) { std::memcpy(destination, &v, sizeof(v)); }

    inline Floats SplatFloats(float value) { return Floats{value, value, value, value}; }

    // Four mask entries as lanes of all ones (set) or all zeros.
    inline Selection LoadSelection(const uint8_t* mask)
    {
        uint32_t word;
        std::memcpy(&word, mask, sizeof(word));
        const int32_t w = int32_t(word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        const Selection bytes = {int32_t(0xFF000000u), 0xFF0000, 0xFF00, 0xFF};
#else
        const Selection bytes = {0xFF, 0xFF00, 0xFF0000, int32_t(0xFF000000u)};
#endif
        return (Selection{w, w, w, w} & bytes) != 0;
    }

    // a where the lane is set, b elsewhere, bit for bit.
    inline Floats Select(Selection set, Floats a, Floats b) { return (Floats)((set & (Selection)a) | (~set & (Selection)b)); }

    inline uint64_t LoadBytes(const uint8_t* source)
    {
        uint64_t word;
        std::memcpy(&word, source, sizeof(word));
        return word;
    }

    inline void StoreBytes(uint8_t* destination, uint64_t word) { std::memcpy(destination, &word, sizeof(word)); }

    // Eight curve map entries as mask bytes: 1 where the entry is a curve (not negative), 0 elsewhere.
    inline void StoreBoundBytes(const int16_t* map, uint8_t* mask)
    {
        Shorts entries;
        std::memcpy(&entries, map, sizeof(entries));
        const Bytes bound = -__builtin_convertvector(entries >= 0, Bytes);
        std::memcpy(mask, &bound, sizeof(bound));
    }

    // to[i] = operation(to[i], from[i]) over count mask entries; the operation takes a byte or a word of
    // eight bytes alike.
    template<class Operation>
    void CombineBytes(uint8_t* to, const uint8_t* from, uint32_t count, Operation operation)
    {
        uint32_t i = 0;
        for (; i + kByteStep <= count; i += kByteStep)
            StoreBytes(to + i, operation(LoadBytes(to + i), LoadBytes(from + i)));
        for (; i < count; ++i)
            to[i] = uint8_t(operation(uint64_t(to[i]), uint64_t(from[i])));
    }
}
}
