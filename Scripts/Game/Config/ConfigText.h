#pragma once

// The two outside texts of the game's start: the configuration text (five
// labelled lines: server host, port, photo URL, upload URL, photo name prefix) and the remote switch
// text (any number of lines, the last one counts). Both are UTF-8 with an optional byte-order mark; a
// line ends at "\n", "\r\n" or "\r".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace FarmGame
{
// The configuration's values, in line order (at most five), and why reading stopped early (fewer than
// five lines): empty when all five lines were read. A value is its line with every occurrence of the
// line's label removed and white space trimmed at both ends; whatever it holds is stored.
struct ConfigTextValues
{
    std::vector<std::string> values;
    std::string error;
};
ConfigTextValues ReadConfigText(std::string_view text);

// The lines of the remote text in order.
std::vector<std::string> ReadRemoteText(std::string_view text);

// The next line of the text from position (which moves past its end); false at the end of the text.
bool NextTextLine(std::string_view text, size_t& position, std::string_view& line);
// Every occurrence of the label removed, then ASCII white space trimmed at both ends.
std::string StripLabel(std::string_view line, std::string_view label);
}  // namespace FarmGame
