/*
 * Registers a component that publishes itself through the static Instance in Awake, so the last
 * one to wake is the one found there; the count is stored unchecked.
 */
#include "Scripts/Game/Screens/CounterHolder.h"

#include "Scripts/Game/GameAssembly.h"

namespace FarmGame
{
CounterHolder* CounterHolder::Instance = nullptr;

DORVAN_DEFINE_CLASS(CounterHolder, "", "CounterHolder", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&CounterHolder::Ctor>();
    c.StaticField("Instance", &CounterHolder::Instance);
    c.Field("count", &CounterHolder::count);
    c.Method<&CounterHolder::Awake>("Awake");
    c.Method<&CounterHolder::GetCount>("get_count");
    c.Method<&CounterHolder::SetCount>("set_count");
}
}  // namespace FarmGame
