#pragma once

// The text form the kit gives an object when it writes it into a message or a log line: strings and boxed
// numbers as themselves, booleans as True and False, null as nothing, any other object as its class name.

#include "Platform/Dorvan/Object.h"

#include <string>

namespace Kiru
{
std::u16string KitObjectText(dorvan::Object* object);
}  // namespace Kiru
