#include "Scripts/Engine/Events/ListenerCallBase.h"

#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
namespace
{
constexpr const char* kArgumentTypeMismatchFormat = "Passed argument is of the wrong type. Type:{0} Expected:{1}";
}  // namespace

void ListenerCallBase::RaiseArgumentTypeMismatch(dorvan::Class* actual, dorvan::Class* expected)
{
    const std::string message = StringFormat::Format(kArgumentTypeMismatchFormat, {actual->FullName(), expected->FullName()});
    dorvan::Raise<dorvan::ArgumentException>(message.c_str());
}

DORVAN_DEFINE_CLASS(ListenerCallBase, "VornaEngine", "ListenerCallBase", kEngineAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypePublic | dorvan::kTypeAbstract);
}
}  // namespace VornaEngine
