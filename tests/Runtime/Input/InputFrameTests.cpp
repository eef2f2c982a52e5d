#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputFrame.h"
#include "Runtime/Player/PlayerStartup.h"
#include "tests/Runtime/Input/InputTestSupport.h"

namespace
{
TEST_F(InputManagerTest, FrameStepsReachTheLoadedManager)
{
    const int32_t kSpace = 32;
    input->SetKeyState(kSpace, true);
    time->SetFrameTime(time->GetCurrentTime() + 0.1);
    UpdateInputForFrame();
    EXPECT_GT(input->GetAxis("Jump"), 0.0f);
    EXPECT_FALSE(IsInputResetRequested());

    InputEvent event;
    event.type = InputEvent::kMouseDown;
    GetGUIEventQueue().QueueEvent(event);
    ResetInputFrameState();
    EXPECT_EQ(0u, GetGUIEventQueue().GetCount());
    EXPECT_FALSE(input->GetKeyDown(kSpace));
    EXPECT_TRUE(input->GetKey(kSpace));

    ResetInputAxes();
    EXPECT_FALSE(input->GetKey(kSpace));
    EXPECT_EQ(0.0f, input->GetAxis("Jump"));
}

// Application.Quit, the quit message and the shell's per-frame check all go through the loaded manager's
// flag: what one side sets, the other reads, and a script that clears it cancels the quit.
TEST_F(InputManagerTest, ThePlayersQuitRequestIsTheLoadedManagersFlag)
{
    EXPECT_FALSE(IsQuitRequested());
    SetQuitRequested(true);
    EXPECT_TRUE(input->GetQuitRequested());
    input->SetQuitRequested(false);
    EXPECT_FALSE(IsQuitRequested());
    input->SetQuitRequested(true);
    EXPECT_TRUE(IsQuitRequested());

    // Another manager in the slot starts without a request; with none loaded nothing is requested.
    InputManager& next = InstallManager<InputManager>(kInputManager);
    EXPECT_FALSE(IsQuitRequested());
    SetManagerInContext(kInputManager, nullptr);
    SetQuitRequested(true);
    EXPECT_FALSE(IsQuitRequested());
    EXPECT_FALSE(next.GetQuitRequested());
    EXPECT_TRUE(input->GetQuitRequested());
}

TEST(InputFrameTest, WithoutAManagerTheStepsDoNothing)
{
    UpdateInputForFrame();
    ResetInputFrameState();
    ResetInputAxes();
    EXPECT_FALSE(IsInputResetRequested());
}
}
