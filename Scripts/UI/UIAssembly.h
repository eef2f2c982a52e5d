#pragma once

// The UI library's managed assembly: its name, the generic definitions its C++ templates register as
// instances of, and the one registration function the host calls before the runtime starts.

#include "Platform/Dorvan/Registration.h"

#include <string>

namespace VornaEngine::UI
{
inline constexpr const char* kUIAssemblyName = "VornaEngine.UI";

// A bool field as stored data fills it: the field reader copies a byte, and any byte but 0 is true.
inline bool StoredBool(const bool& field)
{
    return *reinterpret_cast<const unsigned char*>(&field) != 0;
}

// A generic definition ("InstancePool`1") of the UI namespace.
template<class Tag, int Arity>
class UIGenericDefinition : public dorvan::Object
{
public:
    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        static const std::string name = std::string(Tag::kName) + "`" + std::to_string(Arity);
        return dorvan::detail::Describe<UIGenericDefinition, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine.UI", name.c_str(), kUIAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<UIGenericDefinition>& c) { c.GenericDefinition(); }
};

void RegisterUIClasses();
}  // namespace VornaEngine::UI
