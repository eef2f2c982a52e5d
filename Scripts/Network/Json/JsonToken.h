#pragma once

#include <cstdint>

namespace GameNet
{
// The token kinds both JSON codecs read.
enum class JsonTokenKind : int32_t
{
    None = 0,
    ObjectOpen = 1,
    ObjectClose = 2,
    ArrayOpen = 3,
    ArrayClose = 4,
    Colon = 5,
    Comma = 6,
    String = 7,
    Number = 8,
    True = 9,
    False = 10,
    Null = 11,
};

// How deep objects and arrays may nest in a text the codecs read or a value they write: a deeper one
// reads as null (or does not encode), so that outside text cannot exhaust the stack. Far past any text
// the game exchanges (a few levels) and past the deepest of the common conformance texts (500 levels);
// each level takes two frames of the recursive readers, well inside a thread's stack.
constexpr int kJsonMaxDepth = 512;

// The one-character escapes both readers share: the character "\\x" stands for, or 0 when x is not one of them
// ("u" and unknown escapes are each reader's own).
constexpr char16_t JsonSimpleEscape(char16_t x)
{
    switch (x)
    {
    case u'"':
    case u'\\':
    case u'/': return x;
    case u'b': return u'\b';
    case u'f': return u'\f';
    case u'n': return u'\n';
    case u'r': return u'\r';
    case u't': return u'\t';
    default: return 0;
    }
}
}  // namespace GameNet
