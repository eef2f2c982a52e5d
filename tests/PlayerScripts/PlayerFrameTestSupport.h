#pragma once

// Game code on the player's own frame: a scripting scene with the input manager, a 320x480-point
// window (640x960 pixels) on the headless host whose input reaches the shell, the shell's player
// services and the script component rules installed, and the preference store in a temporary app
// container. Frame() runs one frame as the application controller does.

#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellInput.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Classes/Vorna/TouchInput.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/MessageQueue/ScriptMessageReceiver.h"
#include "Runtime/Screen/ScreenState.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/Input/SendMouseEvents.h"
#include "tests/support/ScriptingSceneTest.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class PlayerFrameTest : public ScriptingSceneTest
{
protected:
    void SetUp() override
    {
        host::SetAppContainer(m_Container.Path());
        host::ReopenStandardUserDefaults();
        ScriptingSceneTest::SetUp();
        Install<InputManager>(kInputManager);
        // The mouse messages' records of the last frames name another test's objects, whose instance IDs
        // this test's objects take again: the first frame starts with none.
        ForgetMouseHits();

        m_Window.width = 320.0f;
        m_Window.height = 480.0f;
        m_Window.AddSubview(m_MainView);
        GetScreenState().GetTargetRenderSize(&m_SavedWidth, &m_SavedHeight);
        GetScreenState().SetCurrentSize(640, 960);
        GetTouchInput().ResetInputState();
        m_Host.SetInput(m_Window, m_Input);
        m_Services.emplace(m_Engine);
        m_InstallServices.emplace(gPlayerServices, &*m_Services);
        // What the scripting start-up installs.
        m_InstallRules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        m_InstallMessages.emplace(gNativeMessageReceiver, &m_ScriptMessages);
    }
    void TearDown() override
    {
        ForgetMouseHits();
        m_InstallMessages.reset();
        m_InstallRules.reset();
        m_InstallServices.reset();
        m_Services.reset();
        KeyboardDelegate::Destroy();
        GetTouchInput().ResetInputState();
        GetScreenState().SetCurrentSize(m_SavedWidth, m_SavedHeight);
        ScriptingSceneTest::TearDown();
        host::ReopenStandardUserDefaults();
    }

    void RegisterFixtureClasses() override { InputManager::AddToClassRegistry(); }

    static void ForgetMouseHits()
    {
        VornaEngine::SendMouseEvents::s_LastHit = nullptr;
        VornaEngine::SendMouseEvents::s_MouseDownHit = nullptr;
        VornaEngine::SendMouseEvents::s_CurrentHit = nullptr;
        // Its buffers too: their wrappers carry instance IDs that this test's objects take again, and the
        // unused-asset collector's scan of the static fields would keep those objects.
        VornaEngine::SendMouseEvents::s_Hits2D = nullptr;
        VornaEngine::SendMouseEvents::s_Cameras = nullptr;
    }

    // One frame as the application controller runs it: the touches that arrived go public, then the
    // player loop runs, `seconds` after the previous one.
    void Frame(double seconds = 0.1)
    {
        m_Host.RunFor(seconds);
        ScriptedNow() += seconds;
        UpdateTouchesForFrame();
        ASSERT_TRUE(PlayerLoop(true, true));
    }

    host::HeadlessHost m_Host;
    TemporaryFolder m_Container;

private:
    host::Window m_Window;
    VornaView m_MainView{320.0f, 480.0f, 2.0f};
    ShellInput m_Input{m_MainView};
    PlayerShellEngine m_Engine{m_Host.GetClock(), [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {}};
    std::optional<ShellPlayerServices> m_Services;
    std::optional<ScopedInstall<PlayerServices>> m_InstallServices;
    std::optional<ScopedInstall<IScriptComponentRules>> m_InstallRules;
    ScriptMessageReceiver m_ScriptMessages;
    std::optional<ScopedInstall<NativeMessageReceiver>> m_InstallMessages;
    int m_SavedWidth = 0;
    int m_SavedHeight = 0;
};
