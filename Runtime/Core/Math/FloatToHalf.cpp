#include "Runtime/Core/Math/FloatToHalf.h"

void InitFloatToHalfTables(FloatToHalfTables& tables)
{
    for (int e = 0; e < 256; ++e)
    {
        const int exponent = e - 127;
        if (exponent < -24)
        {
            // Too small even for a denormal half: zero.
            tables.base[e] = 0;
            tables.shift[e] = 24;
        }
        else if (exponent < -14)
        {
            // Denormal halves.
            tables.base[e] = static_cast<uint16_t>(0x0400 >> (-exponent - 14));
            tables.shift[e] = static_cast<uint8_t>(-exponent - 1);
        }
        else if (exponent <= 15)
        {
            tables.base[e] = static_cast<uint16_t>((exponent + 15) << 10);
            tables.shift[e] = 13;
        }
        else if (exponent < 128)
        {
            // Overflow to infinity.
            tables.base[e] = 0x7C00;
            tables.shift[e] = 24;
        }
        else
        {
            // Infinity and NaN keep their mantissa bits, so NaN stays NaN.
            tables.base[e] = 0x7C00;
            tables.shift[e] = 13;
        }
    }
    tables.filled = 1;
}
