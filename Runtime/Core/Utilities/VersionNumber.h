#pragma once

#include <cstdint>

// An engine version text such as "3.5.7f2" packed so that versions compare as integers:
// bits 31-28 and 27-24 the major number's tens and units digits, 23-20 the minor digit, 19-16 the
// patch digit, 15-12 the release letter's code, 11-0 the build number's three decimal digits.
typedef uint32_t VersionNumber;

VersionNumber VersionStringToNumber(const char* text);
