/*
 * Expands composite format texts into strings for the maths types. Format walks the text once,
 * copies literal characters and sends each placeholder's argument through FormatArgument, which
 * leaves floats to FormatSingle. A malformed placeholder or an index past the arguments throws
 * std::invalid_argument, so no partial text is returned.
 */
#include "Scripts/Engine/Math/StringFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "Scripts/Engine/Math/MathSupport.h"

namespace VornaEngine
{
const char* const kFourComponentText = "({0:F2}, {1:F2}, {2:F2}, {3:F2})";

std::string StringFormat::FormatSingle(float value, const std::string& format)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";

    // Ample for the longest case: a finite float has at most 39 digits before the point, and the
    // precision is capped at 99.
    char buffer[512];
    if (!format.empty() && (format[0] == 'F' || format[0] == 'f'))
    {
        // A bare F means two digits, and a suffix atoi cannot read means none; F3 turns 1.5 into
        // 1.500.
        int digits = format.size() > 1 ? std::atoi(format.c_str() + 1) : 2;
        digits = digits < 0 ? 0 : (digits > 99 ? 99 : digits);
        std::snprintf(buffer, sizeof(buffer), "%.*f", digits, static_cast<double>(value));
    }
    else
    {
        std::snprintf(buffer, sizeof(buffer), "%.7G", static_cast<double>(value));
    }
    return buffer;
}

namespace
{
// The format affects floats only; integers and texts ignore it.
std::string FormatArgument(const StringFormat::Argument& argument, const std::string& format)
{
    if (const float* f = std::get_if<float>(&argument))
        return StringFormat::FormatSingle(*f, format);
    if (const int* i = std::get_if<int>(&argument))
        return std::to_string(*i);
    return std::get<std::string>(argument);
}
}

std::string StringFormat::Format(const char* text, const std::vector<Argument>& arguments)
{
    std::string result;
    for (const char* p = text; *p; ++p)
    {
        if ((p[0] == '{' && p[1] == '{') || (p[0] == '}' && p[1] == '}'))
        {
            // Writes one brace and steps over it; the loop's own increment skips the second.
            result += *p++;
            continue;
        }
        if (*p != '{')
        {
            result += *p;
            continue;
        }
        const char* close = p + 1;
        while (*close && *close != '}')
            ++close;
        if (!*close)
            throw std::invalid_argument("Format: unclosed placeholder");
        std::string placeholder(p + 1, close);
        std::string::size_type colon = placeholder.find(':');
        std::string indexText = placeholder.substr(0, colon);
        if (indexText.empty() || indexText.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("Format: bad placeholder index");
        // An index too large for strtoul saturates at its maximum, so the bounds check still
        // rejects it.
        size_t index = std::strtoul(indexText.c_str(), nullptr, 10);
        if (index >= arguments.size())
            throw std::invalid_argument("Format: placeholder index beyond the arguments");
        result += FormatArgument(arguments[index], colon == std::string::npos ? std::string() : placeholder.substr(colon + 1));
        p = close;
    }
    return result;
}
}
