/*
 * Tests a typed text, as UTF-8 bytes, against one fixed regular expression.
 */
#include "Scripts/Game/Accounts/TextValidator.h"

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"

#include <regex>
#include <string>

namespace FarmGame
{
bool TextValidator::IsValid(dorvan::String* text)
{
    if (text == nullptr)
        return false;
    // Compiled on the first non-null call and then reused, so later checks pay only for the
    // conversion and the search.
    static const std::regex kPattern(Literals::kValidationPattern);
    const std::string utf8 = dorvan::ToUtf8(text);
    return std::regex_search(utf8, kPattern);
}

DORVAN_DEFINE_CLASS(TextValidator, "", "TextValidator", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&TextValidator::Ctor>();
    c.Method<&TextValidator::IsValid>("IsValid");
}
}  // namespace FarmGame
