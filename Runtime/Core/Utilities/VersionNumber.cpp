#include "Runtime/Core/Utilities/VersionNumber.h"

#include <initializer_list>

namespace
{
// Codes order the releases: development (d) < alpha (a) < beta (b) < final (f, r) < patch (p).
uint32_t ReleaseLetterCode(char letter)
{
    switch (letter)
    {
        case 'a': case 'A': return 0x4;
        case 'b': case 'B': return 0x6;
        case 'd': case 'D': return 0x2;
        case 'f': case 'F': return 0x8;
        case 'p': case 'P': return 0xA;
        case 'r': case 'R': return 0x8;
        default: return 0;
    }
}

// Characters are read without checking that they are digits; each field keeps its digit modulo 10.
inline uint32_t Digit(int value)
{
    return static_cast<uint32_t>(((value % 10) + 10) % 10);
}
}

VersionNumber VersionStringToNumber(const char* text)
{
    if (text[0] == '\0')
        return 0;

    // A second character "9" is deliberately not a major digit: "9" never followed a one-digit major.
    int majorTens = 0;
    int majorUnits = text[0] - '0';
    const char* p = text + 1;
    if (*p >= '0' && *p <= '8')
    {
        majorTens = majorUnits;
        majorUnits = *p - '0';
        ++p;
    }

    int minor = 0;
    int patch = 0;
    char letter = 'r';
    int build = 0;

    bool ended = false;
    for (int* component : { &minor, &patch })
    {
        if (*p != '.')
            break;
        if (p[1] == '\0')
        {
            ended = true;
            break;
        }
        *component = p[1] - '0';
        p += 2;
    }

    if (!ended && *p != '\0')
    {
        letter = *p++;
        for (int i = 0; i < 3 && *p != '\0'; ++i, ++p)
            build = build * 10 + (*p - '0');
    }

    return (Digit(majorTens) << 28) | (Digit(majorUnits) << 24) | (Digit(minor) << 20) | (Digit(patch) << 16) |
           (ReleaseLetterCode(letter) << 12) | (Digit(build / 100) << 8) | (Digit(build / 10) << 4) | Digit(build);
}
