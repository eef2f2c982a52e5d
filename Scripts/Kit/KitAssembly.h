#pragma once

// The UI kit's managed assembly: its name, the generic definitions its C++ templates register as
// instances of, and the one registration function the host calls before the runtime starts.

#include "Platform/Dorvan/Registration.h"

#include <string>

namespace Kiru
{
inline constexpr const char* kKitAssemblyName = "Kiru";

// A generic definition ("BufferList`1") of the kit.
template<class Tag, int Arity>
class KitGenericDefinition : public dorvan::Object
{
public:
    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        static const std::string name = std::string(Tag::kName) + "`" + std::to_string(Arity);
        return dorvan::detail::Describe<KitGenericDefinition, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "", name.c_str(), kKitAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<KitGenericDefinition>& c) { c.GenericDefinition(); }
};

void RegisterKitClasses();
}  // namespace Kiru
