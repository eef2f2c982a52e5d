/*
 * Cuts the two start-up texts into lines and, for the configuration, into bare values. Both
 * readers first drop a leading byte-order mark, then call NextTextLine until it answers false or,
 * for the configuration, five lines are read. The place in the text lives in the caller's position
 * variable, so nothing is kept between calls.
 */
#include "Scripts/Game/Config/ConfigText.h"

#include "Scripts/Game/GameLiterals.h"


namespace FarmGame
{
namespace
{
std::string_view WithoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool NextTextLine(std::string_view text, size_t& position, std::string_view& line)
{
    if (position >= text.size())
        return false;
    size_t end = position;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    line = text.substr(position, end - position);
    // "\r\n" counts as one line end. For "a\r\nb" the scan stops at 1, this moves it to 2, and
    // position becomes 3, the start of "b".
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
        ++end;
    // After an unterminated last line this is size + 1, which the check at the top still treats as
    // the end. A final line break adds no empty line, but a blank line between others is returned
    // as an empty one.
    position = end + 1;
    return true;
}

std::string StripLabel(std::string_view line, std::string_view label)
{
    std::string value;
    value.reserve(line.size());
    size_t position = 0;
    while (position < line.size())
    {
        // An empty label would match at every position without advancing, and the loop would never
        // end.
        if (!label.empty() && line.substr(position, label.size()) == label)
        {
            position += label.size();
            continue;
        }
        value += line[position++];
    }
    size_t first = 0;
    while (first < value.size() && IsBlank(value[first]))
        ++first;
    size_t last = value.size();
    while (last > first && IsBlank(value[last - 1]))
        --last;
    return value.substr(first, last - first);
}

ConfigTextValues ReadConfigText(std::string_view text)
{
    ConfigTextValues result;
    text = WithoutByteOrderMark(text);
    size_t position = 0;
    for (size_t k = 0; k < 5; ++k)
    {
        std::string_view line;
        if (!NextTextLine(text, position, line))
        {
            // Here k equals the number of lines already read, and their values stay in the result
            // beside the error.
            result.error = "the configuration has " + std::to_string(k) + " lines; it needs 5";
            return result;
        }
        result.values.push_back(StripLabel(line, Literals::kConfigLabels[k]));
    }
    return result;
}

std::vector<std::string> ReadRemoteText(std::string_view text)
{
    std::vector<std::string> lines;
    text = WithoutByteOrderMark(text);
    size_t position = 0;
    std::string_view line;
    while (NextTextLine(text, position, line))
        lines.emplace_back(line);
    return lines;
}
}  // namespace FarmGame
