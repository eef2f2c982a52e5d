#include "Runtime/Scripting/EngineInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Scripting/ApplicationInternalCalls.h"
#include "Runtime/Scripting/AssetBundleInternalCalls.h"
#include "Runtime/Scripting/ComponentInternalCalls.h"
#include "Runtime/Scripting/DebugInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCallTable.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/GameObjectInternalCalls.h"
#include "Runtime/Scripting/LayerMaskInternalCalls.h"
#include "Runtime/Scripting/MathInternalCalls.h"
#include "Runtime/Scripting/NativeRecordInternalCalls.h"
#include "Runtime/Scripting/ObjectInternalCalls.h"
#include "Runtime/Scripting/ResourcesInternalCalls.h"
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"
#include "Runtime/Scripting/ScriptableObjectInternalCalls.h"
#include "Runtime/Scripting/TextAssetInternalCalls.h"
#include "Runtime/Scripting/TimeInternalCalls.h"
#include "Runtime/Scripting/TransformInternalCalls.h"
#include "Runtime/Scripting/UnhandledExceptionInternalCalls.h"

#include "Platform/Dorvan/Runtime.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Calls of the engine table that the scripting layer implements without a table of their own; a name
// that no table implements keeps the stand-in.
const InternalCallBinding kEngineTableCalls[] = {
#include "Runtime/Scripting/EngineInternalCalls.calls.inc"
};

// The stand-in reads none of its arguments, so it may be called through any managed call's signature;
// one instance per table entry knows the name it stands for.
template<size_t Index>
[[noreturn]] void NotAvailableYet()
{
    // The capacity is rounded up past the table's end; only the table's own entries are ever registered.
    const char* name = Index < kEngineInternalCallNameCount ? kEngineInternalCallNames[Index] : "a managed call";
    const std::string message = std::string(name) + " is not available yet";
    dorvan::Raise<dorvan::NotSupportedException>(message.c_str());
}

// Large enough for the whole table; checked below.
constexpr size_t kStandInCapacity = 600;

template<size_t... I>
constexpr auto MakeStandIns(std::index_sequence<I...>)
{
    return std::array<void (*)(), sizeof...(I)>{&NotAvailableYet<I>...};
}

const auto& StandIns()
{
    static const auto standIns = MakeStandIns(std::make_index_sequence<kStandInCapacity>());
    return standIns;
}

const void* ImplementationFor(size_t index)
{
    const char* name = kEngineInternalCallNames[index];
    for (const InternalCallBinding& binding : kEngineTableCalls)
        if (std::strcmp(binding.name, name) == 0)
            return binding.function;
    return reinterpret_cast<const void*>(StandIns()[index]);
}

bool IsStandIn(size_t index, const void* function)
{
    return function == reinterpret_cast<const void*>(StandIns()[index]);
}

std::vector<InternalCallBindings> gModuleInternalCalls;
bool gEngineInternalCallsRegistered = false;
}  // namespace

void ScriptingRegisterInternalCall(const char* name, const void* function)
{
    dorvan_register_internal_call(name, function);
}

void RegisterInternalCalls(InternalCallBindings table)
{
    for (const InternalCallBinding& binding : table)
        ScriptingRegisterInternalCall(binding.name, binding.function);
}

void RegisterEngineInternalCalls()
{
    static_assert(kStandInCapacity >= 591, "one stand-in per managed call");
    for (size_t i = 0; i < kEngineInternalCallNameCount && i < kStandInCapacity; ++i)
    {
        const InternalCallBinding binding{kEngineInternalCallNames[i], ImplementationFor(i)};
        // A call registered before (a test's own, or a module's from an earlier run) keeps its implementation.
        if (IsStandIn(i, binding.function) && dorvan_codegen_resolve_internal_call(binding.name) != nullptr)
            continue;
        RegisterInternalCalls({&binding, 1});
    }
    // The scripting layer's own tables, in this order (a name in two tables keeps the later one).
    const InternalCallBindings scriptingLayerCalls[] = {
        kScriptBehaviourInternalCalls,  kLayerMaskInternalCalls,   kUnhandledExceptionInternalCalls,
        kGameObjectInternalCalls,       kObjectInternalCalls,      kTimeInternalCalls,
        kNativeRecordInternalCalls,     kTransformInternalCalls,   kComponentInternalCalls,
        kApplicationInternalCalls,      kResourcesInternalCalls,   kAssetBundleInternalCalls,
        kScriptableObjectInternalCalls, kTextAssetInternalCalls,
    };
    for (const InternalCallBindings& table : scriptingLayerCalls)
        RegisterInternalCalls(table);
    gEngineInternalCallsRegistered = true;
    for (size_t i = 0; i < gModuleInternalCalls.size(); ++i)
        RegisterInternalCalls(gModuleInternalCalls[i]);
    RegisterModuleManagedCalls();
}

void AddModuleInternalCalls(InternalCallBindings table)
{
    const auto same = [&table](const InternalCallBindings& added) { return added.data() == table.data(); };
    if (table.empty() || std::find_if(gModuleInternalCalls.begin(), gModuleInternalCalls.end(), same) !=
                             gModuleInternalCalls.end())
        return;
    gModuleInternalCalls.push_back(table);
    if (gEngineInternalCallsRegistered)
        RegisterInternalCalls(table);
}

bool InternalCallIsImplemented(const char* name)
{
    const void* function = dorvan_codegen_resolve_internal_call(name);
    if (function == nullptr)
        return false;
    for (size_t i = 0; i < kEngineInternalCallNameCount && i < kStandInCapacity; ++i)
        if (std::strcmp(kEngineInternalCallNames[i], name) == 0)
            return !IsStandIn(i, function);
    return true;
}
