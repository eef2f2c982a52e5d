/*
 * Fits the platform's Unicode conversion to the engine's raw arrays and vectors, converting into a
 * temporary string and then copying the result out.
 */
#include "Runtime/Core/Utilities/UTF8.h"

#include <algorithm>

#include "Platform/Unicode/Unicode.h"

bool ConvertUTF8toUTF16(const char* source, int sourceLength, uint16_t* output, int& outLength)
{
    std::u16string units;
    const bool converted = unicode::Utf8ToUtf16(std::string_view(source, static_cast<size_t>(sourceLength)), units,
                                                unicode::OnInvalid::kLenient);
    std::copy(units.begin(), units.end(), output);
    // No terminator is written, so this count is how the caller finds the end.
    outLength = static_cast<int>(units.size());
    return converted;
}

bool ConvertUTF16toUTF8(const uint16_t* source, int sourceCount, char* output, int& outLength)
{
    const std::u16string units(source, source + sourceCount);
    std::string bytes;
    unicode::Utf16ToUtf8(units, bytes, unicode::OnInvalid::kLenient);
    std::copy(bytes.begin(), bytes.end(), output);
    outLength = static_cast<int>(bytes.size());
    return true;
}

bool UTF8ToUTF16Array(const std::string& text, std::vector<uint16_t>& output)
{
    std::u16string units;
    const bool converted = unicode::Utf8ToUtf16(text, units, unicode::OnInvalid::kLenient);
    // Assigned whether or not the conversion succeeded, so earlier contents never survive a failed
    // call.
    output.assign(units.begin(), units.end());
    return converted;
}
