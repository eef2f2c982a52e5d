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

void ListenerCallBase::RaiseArgumentCountMismatch(size_t expected)
{
    const std::string message = "Passed argument 'args' is invalid size. Expected size is " + std::to_string(expected);
    dorvan::Raise<dorvan::ArgumentException>(message.c_str());
}

void ListenerCallBase::CheckTargetAndMethod(dorvan::Object* target, const dorvan::Method* method)
{
    if (target == nullptr)
        dorvan::RaiseArgumentNull("target");
    if (method == nullptr)
        dorvan::RaiseArgumentNull("function");
}

bool ListenerCallBase::MayInvoke(dorvan::Delegate* delegate)
{
    if (delegate == nullptr)
        return false;
    // A combined delegate answers for its last member, as its Target and Method do.
    if (delegate->m_InvocationList != nullptr && delegate->m_InvocationList->Length() > 0)
        delegate = delegate->m_InvocationList->Data()[delegate->m_InvocationList->Length() - 1];
    if (delegate->m_Method != nullptr)
        return delegate->m_Method->IsStatic() || delegate->m_Target != nullptr;
    // Bound in C++: a member binding refuses a null target, so a null one is a static function.
    return true;
}

DORVAN_DEFINE_CLASS(ListenerCallBase, "VornaEngine", "ListenerCallBase", kEngineAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypePublic | dorvan::kTypeAbstract);
}
}  // namespace VornaEngine
