#pragma once

// The object model with a running managed runtime and a DorvanManager loaded over the test image
// (assemblies "VornaEngine.dll", an empty name and "Game.dll"), as the engine's start leaves them.

#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingClasses.h"
#include "tests/Runtime/Scripting/ScriptTestClasses.h"
#include "tests/Runtime/Scripting/ScriptingTestImage.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/WholeClassTable.h"

#include <gtest/gtest.h>

#include <memory>

class ScriptingBridgeTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        // The test image lacks most of the engine's classes: the start-up's reports of them stay quiet.
        m_Quiet = std::make_unique<ConsoleCapture>();
        dorvan_start_runtime("DORVAN Root Domain");
        scriptingtest::RegisterScriptingTestImage();
        scriptingtest::Behaviour() = scriptingtest::StackTraceBehaviour();
        scriptingtest::Farmer::s_Calls = 0;
        RegisterScriptingClasses();
        InitializeEngineClasses();
        RegisterWholeClassTable();
        InitializeEngineClasses();
        InitializeManagerContext();
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        m_Quiet.reset();
    }

    // The loaded manager, in slot 5.
    DorvanManager* LoadManager(std::vector<std::string> assemblyNames = {"VornaEngine.dll", "", "Game.dll"})
    {
        DorvanManager* manager = Produce<DorvanManager>();
        manager->SetAssemblyNames(std::move(assemblyNames));
        SetManagerInContext(kDorvanManager, manager);
        manager->PostLoad(0);
        return manager;
    }

private:
    std::unique_ptr<ConsoleCapture> m_Quiet;
};

// The same with the script classes of the test image, the message registry and the scripting manager
// loaded: what building script method caches needs.
class ScriptClassTest : public ScriptingBridgeTest
{
protected:
    void SetUp() override
    {
        ScriptingBridgeTest::SetUp();
        scriptingtest::RegisterScriptTestClasses();
        CreateMessageHandler();
        m_Manager = LoadManager();
    }
    void TearDown() override
    {
        DestroyMessageHandler();
        ScriptingBridgeTest::TearDown();
    }

    DorvanManager* m_Manager = nullptr;
};
