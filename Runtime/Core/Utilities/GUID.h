#pragma once

#include <cstdint>
#include <string>

// 16 bytes held as four words, in the memory order of the bytes they were read from.
struct GUID
{
    uint32_t data[4];
};

GUID CreateGUID();

// 32 lower-case hexadecimal digits: for each word in order, its nibbles from least to most
// significant (so the word 0x12345678 gives "87654321").
std::string GUIDToString(const GUID& guid);
