#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputFrame.h"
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

TEST(InputFrameTest, WithoutAManagerTheStepsDoNothing)
{
    UpdateInputForFrame();
    ResetInputFrameState();
    ResetInputAxes();
    EXPECT_FALSE(IsInputResetRequested());
}
}
