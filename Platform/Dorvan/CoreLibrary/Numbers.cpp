/*
 * Turns numbers into managed strings and strings into numbers. ParseInteger and ParseFloating
 * check the trimmed text themselves, hand it to the C library only once its form is known, and
 * answer a ParseResult. The public Parse functions turn that into an exception through Checked,
 * while the TryParse ones turn it into false and zero. ToString for an object picks a formatter by
 * the boxed type and otherwise looks for the object's own method.
 */
#include "Platform/Dorvan/CoreLibrary/Numbers.h"

#include "Platform/Dorvan/Metadata.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace dorvan
{
namespace
{
String* FormatFloating(double value, int significantDigits)
{
    if (std::isnan(value))
        return NewStringUtf8("NaN");
    if (std::isinf(value))
        return NewStringUtf8(value > 0 ? "Infinity" : "-Infinity");
    if (value == 0)
        return NewStringUtf8("0");  // negative zero prints as 0
    char buffer[64];
    // %G drops trailing zeros and switches to an exponent for very large or small values, so with
    // 15 digits 0.5 prints as 0.5 and 1e20 as 1E+20.
    std::snprintf(buffer, sizeof(buffer), "%.*G", significantDigits, value);
    return NewStringUtf8(buffer);
}

enum class ParseResult
{
    kOk,
    kFormat,
    kOverflow
};

// The ASCII text of a number with the surrounding white space removed; false when any unit is not
// ASCII, so that no other digit forms slip through strtol.
bool TrimmedAscii(const String* text, std::string& out)
{
    std::u16string_view units = View(text);
    size_t first = 0, last = units.size();
    // 0x09 to 0x0D runs from tab to carriage return. Spaces inside the number survive the trimming
    // and are refused later by the digit checks.
    auto isSpace = [](char16_t unit) { return unit == u' ' || (unit >= 0x09 && unit <= 0x0D); };
    while (first < last && isSpace(units[first]))
        ++first;
    while (last > first && isSpace(units[last - 1]))
        --last;
    out.clear();
    for (size_t i = first; i < last; ++i)
    {
        if (units[i] >= 0x80)
            return false;
        out += static_cast<char>(units[i]);
    }
    return true;
}

ParseResult ParseInteger(const String* text, int64_t minimum, int64_t maximum, int64_t& value)
{
    value = 0;
    std::string ascii;
    if (!TrimmedAscii(text, ascii) || ascii.empty())
        return ParseResult::kFormat;
    // A lone sign is refused just below; a second sign fails the digit check.
    size_t position = ascii[0] == '+' || ascii[0] == '-' ? 1 : 0;
    if (position == ascii.size())
        return ParseResult::kFormat;
    for (size_t i = position; i < ascii.size(); ++i)
        if (ascii[i] < '0' || ascii[i] > '9')
            return ParseResult::kFormat;
    // strtoll sets errno on overflow but never clears it. The ERANGE test matters for Int64, where
    // the clamped result would still pass the bounds; for Int32, 3000000000 converts without error
    // and fails against maximum.
    errno = 0;
    long long parsed = std::strtoll(ascii.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < minimum || parsed > maximum)
        return ParseResult::kOverflow;
    value = parsed;
    return ParseResult::kOk;
}

ParseResult ParseFloating(const String* text, double& value)
{
    value = 0;
    std::string ascii;
    if (!TrimmedAscii(text, ascii) || ascii.empty())
        return ParseResult::kFormat;
    // Accept only sign, digits, one point and an exponent: strtod would also take hex and "nan".
    size_t i = 0;
    if (ascii[i] == '+' || ascii[i] == '-')
        ++i;
    // Counts digits on both sides of the point, so .5 and 5. are accepted and a lone point is not.
    size_t digits = 0;
    while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9')
        ++i, ++digits;
    if (i < ascii.size() && ascii[i] == '.')
        for (++i; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i)
            ++digits;
    if (digits == 0)
        return ParseResult::kFormat;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E'))
    {
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return ParseResult::kFormat;
    }
    if (i != ascii.size())
        return ParseResult::kFormat;
    errno = 0;
    double parsed = std::strtod(ascii.c_str(), nullptr);
    // strtod may also report ERANGE for results too small to represent, and those are kept: 1e400
    // overflows, but 1e-400 is accepted as a value at or near zero.
    if (errno == ERANGE && std::isinf(parsed))
        return ParseResult::kOverflow;
    value = parsed;
    return ParseResult::kOk;
}

template<class T>
T Checked(ParseResult result, T value, const char* typeName)
{
    if (result == ParseResult::kFormat)
        Raise<FormatException>("Input string was not in a correct format.");
    if (result == ParseResult::kOverflow)
        Raise<OverflowException>((std::string("Value was either too large or too small for ") + typeName + ".").c_str());
    return value;
}

void RequireText(const String* text)
{
    if (!text)
        RaiseArgumentNull("s");
}
}  // namespace

String* ToString(int32_t value)
{
    return NewStringUtf8(std::to_string(value));
}

String* ToString(int64_t value)
{
    return NewStringUtf8(std::to_string(value));
}

String* ToString(float value)
{
    // Seven digits hide the error that widening to double exposes: 0.1f becomes 0.100000001490116
    // and still prints as 0.1.
    return FormatFloating(value, 7);
}

String* ToString(double value)
{
    return FormatFloating(value, 15);
}

String* ToString(Object* value)
{
    Class* klass = NullCheck(value)->GetClass();
    if (klass == ClassOf<String>())
        return static_cast<String*>(value);
    void* payload = klass->valueType ? Unbox(value) : nullptr;
    // Enums and reference types are sent to kTypeClass, which has no case here, so they go on to
    // the method lookup.
    switch (klass->valueType && !klass->isEnum ? klass->typeCode : kTypeClass)
    {
        case kTypeBoolean: return NewStringUtf8(*static_cast<bool*>(payload) ? "True" : "False");
        case kTypeInt32: return ToString(*static_cast<int32_t*>(payload));
        case kTypeInt64: return ToString(*static_cast<int64_t*>(payload));
        case kTypeSingle: return ToString(*static_cast<float*>(payload));
        case kTypeDouble: return ToString(*static_cast<double*>(payload));
        default: break;
    }
    const Method* method = FindMethod(klass, "ToString", 0, kSearchInstanceOnly);
    // A value type's method is invoked on the unboxed payload, a reference type's on the object
    // itself. A method that does not return a String is passed over, since the result is cast
    // without a check.
    if (method != nullptr && method->returnType != nullptr && method->returnType->klass == ClassOf<String>())
        return static_cast<String*>(Invoke(method, payload != nullptr ? payload : value, nullptr));
    return NewStringUtf8(klass->FullName());
}

int32_t ParseInt32(const String* text)
{
    RequireText(text);
    // Needs no initial value: ParseInteger writes 0 before anything can fail.
    int64_t value;
    ParseResult result = ParseInteger(text, INT32_MIN, INT32_MAX, value);
    return static_cast<int32_t>(Checked(result, value, "an Int32"));
}

bool TryParseInt32(const String* text, int32_t& value)
{
    int64_t parsed = 0;
    bool ok = text && ParseInteger(text, INT32_MIN, INT32_MAX, parsed) == ParseResult::kOk;
    value = ok ? static_cast<int32_t>(parsed) : 0;
    return ok;
}

int64_t ParseInt64(const String* text)
{
    RequireText(text);
    int64_t value;
    ParseResult result = ParseInteger(text, INT64_MIN, INT64_MAX, value);
    return Checked(result, value, "an Int64");
}

bool TryParseInt64(const String* text, int64_t& value)
{
    bool ok = text && ParseInteger(text, INT64_MIN, INT64_MAX, value) == ParseResult::kOk;
    // With a null text ParseInteger never ran, so value still holds what the caller left there.
    if (!ok)
        value = 0;
    return ok;
}

double ParseDouble(const String* text)
{
    RequireText(text);
    double value;
    ParseResult result = ParseFloating(text, value);
    return Checked(result, value, "a Double");
}

bool TryParseDouble(const String* text, double& value)
{
    bool ok = text && ParseFloating(text, value) == ParseResult::kOk;
    if (!ok)
        value = 0;
    return ok;
}
}  // namespace dorvan
