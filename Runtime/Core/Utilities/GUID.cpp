/*
 * Makes identifiers from 16 random bytes and prints them as text. All bits are random; none are
 * set aside for a version or variant.
 */
#include "Runtime/Core/Utilities/GUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace
{
void FillRandomBytes(unsigned char* out, size_t count)
{
    size_t filled = 0;
    while (filled < count)
    {
        // The call may deliver fewer bytes than asked or be interrupted, so the loop continues
        // from what is already filled.
        const ssize_t got = getrandom(out + filled, count - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
        else if (got < 0 && errno != EINTR)
            break;
    }
    // Kernels without getrandom still give us the library's nondeterministic source.
    if (filled < count)
    {
        std::random_device device;
        for (; filled < count; ++filled)
            out[filled] = static_cast<unsigned char>(device());
    }
}
}

GUID CreateGUID()
{
    unsigned char bytes[16];
    FillRandomBytes(bytes, sizeof(bytes));
    GUID guid;
    std::memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

std::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string result(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        // The lowest nibble goes first and all eight are written, so the word 0x1 gives "10000000"
        // and the text always has 32 digits.
        for (int nibble = 0; nibble < 8; ++nibble, value >>= 4)
            result[word * 8 + nibble] = kDigits[value & 0xF];
    }
    return result;
}
