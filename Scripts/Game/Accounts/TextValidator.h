#pragma once

// The check of a typed text against the account-name pattern.

#include "Platform/Dorvan/Registration.h"

namespace FarmGame
{
class TextValidator : public dorvan::Object
{
    DORVAN_CLASS(TextValidator)
public:
    // The text matches the account-name pattern somewhere; null does not.
    static bool IsValid(dorvan::String* text);
    void Ctor() {}
};
}  // namespace FarmGame
