#include "Platform/Dorvan/CoreLibrary/CharTests.h"

#include <unicode/uchar.h>

namespace dorvan
{
namespace
{
// A mapping that leaves the basic plane (none does today, but the database may change) keeps the unit.
char16_t MappedUnit(char16_t c, UChar32 mapped)
{
    return mapped >= 0 && mapped <= 0xFFFF && !U_IS_SURROGATE(mapped) ? static_cast<char16_t>(mapped) : c;
}
}  // namespace

bool CharIsLetter(char16_t c)
{
    return !U_IS_SURROGATE(c) && u_isalpha(c);
}

bool CharIsUpper(char16_t c)
{
    return !U_IS_SURROGATE(c) && u_charType(c) == U_UPPERCASE_LETTER;
}

bool CharIsLower(char16_t c)
{
    return !U_IS_SURROGATE(c) && u_charType(c) == U_LOWERCASE_LETTER;
}

char16_t CharToUpper(char16_t c)
{
    return U_IS_SURROGATE(c) ? c : MappedUnit(c, u_toupper(c));
}

char16_t CharToLower(char16_t c)
{
    return U_IS_SURROGATE(c) ? c : MappedUnit(c, u_tolower(c));
}
}  // namespace dorvan
