#pragma once

// The platform's framework is loaded at run time and its descriptor classes are found by name, since
// nothing refers to them at link time. The stand-in answers the same look-up for the descriptor classes
// it has (the ones in Metal.h).

namespace mtl
{
struct DescriptorClass
{
    const char* name;
};

// The class of that name, or null for a name the stand-in does not have.
const DescriptorClass* ClassNamed(const char* name);
} // namespace mtl
