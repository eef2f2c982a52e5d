#pragma once

// A fixture for calling a library's managed calls as scripts do: the managed runtime started, a
// DorvanManager over the test assembly "Test.Engine" installed among the Base fixture's managers, the
// engine's own managed calls registered. EngineException is the test's stand-in for the engine
// assembly's exception, made known before the manager loads so that the calls' checks can raise it; the
// test registers its library's own calls after this SetUp.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

template <class Base, class EngineException>
class ManagedCallsTest : public Base
{
protected:
    void SetUp() override
    {
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        static const bool registered = (RegisterModule({&DorvanManager::AddToClassRegistry, nullptr}), true);
        (void)registered;
        Base::SetUp();
        EngineException::StaticClass();
        DorvanManager& manager = this->template InstallManager<DorvanManager>(kDorvanManager);
        manager.SetAssemblyNames({"Test.Engine"});
        manager.PostLoad(0);
        RegisterEngineInternalCalls();
    }
};
