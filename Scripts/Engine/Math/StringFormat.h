#pragma once

#include <string>
#include <variant>
#include <vector>

namespace VornaEngine
{
// The one formatting entry of the maths types' ToString: composite formatting of a text with
// numbered placeholders "{index}" or "{index:format}".
//
// This is the slice of the base library's composite formatting that those texts use: float
// arguments take the numeric formats "G" (or none: up to 7 significant digits) and "F<digits>";
// integer arguments print in decimal; text arguments print as they are. "{{" and "}}" are literal
// braces.
class StringFormat
{
public:
    typedef std::variant<float, int, std::string> Argument;

    static std::string Format(const char* text, const std::vector<Argument>& arguments);

    // A float formatted with one numeric format ("", "G", "F", "F<digits>").
    static std::string FormatSingle(float value, const std::string& format);
};
}
