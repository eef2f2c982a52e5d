#pragma once

// System.Char's letter and case tests for managed C++ code, over the Unicode character database's
// general categories and simple case mappings, so that answers do not depend on the machine's locale.
// A surrogate unit on its own is not a letter and maps to itself.

namespace dorvan
{
bool CharIsLetter(char16_t c);  // any letter category (upper, lower, title, modifier, other)
bool CharIsUpper(char16_t c);   // upper-case letter category only
bool CharIsLower(char16_t c);   // lower-case letter category only
char16_t CharToUpper(char16_t c);
char16_t CharToLower(char16_t c);
}  // namespace dorvan
