// The drag scroller on the player's frame, driven by a scripted touch held on the input manager's
// mouse over the drag surface (the kit event camera's hit object): the dead zone, the 1.3 factor
// against the pointer, the vertical clamp, and re-pressing without a jump.

#include "Runtime/Input/InputManager.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Fit/DragScroller.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "tests/Scripts/Game/GameSceneTest.h"

namespace
{
using FarmGame::DragScroller;
using Kiru::UICamera;
using VornaEngine::GameObject;
using VornaEngine::Vector3;
namespace Literals = FarmGame::Literals;

class DragScrollerTest : public gametest::GameSceneTest
{
protected:
    void RegisterFixtureClasses() override
    {
        GameSceneTest::RegisterFixtureClasses();
        InputManager::AddToClassRegistry();
    }
    void SetUp() override
    {
        GameSceneTest::SetUp();
        Install<InputManager>(kInputManager);
        surface = Make(Literals::kDragSurfaceName);
        other = Make("Slot");
        camera = Make("Scene Camera");
        camera->SetTag(dorvan::NewStringUtf8(Literals::kFollowerTag));
        GameObject* field = Make("Field");
        field->GetTransform()->SetPosition(Vector3(0, 0, 10));
        anchor = Make("Scroll Anchor", field);
        anchor->GetTransform()->SetLocalPosition(Vector3(0, 0, 5));
        scroller = AddTo<DragScroller>(anchor);
        RunFrame();
    }
    void TearDown() override
    {
        UICamera::hitObject = nullptr;
        GameSceneTest::TearDown();
    }

    // One frame with the touch at (x, y) held over the object, or lifted (over null).
    void TouchFrame(float x, float y, GameObject* over)
    {
        InputManager* input = GetInputManager();
        input->SetMousePosition({x, y});
        const bool held = over != nullptr;
        if (held != input->GetMouseButton(0))
            input->SetMouseButton(0, held);
        UICamera::hitObject = over;
        RunFrame();
        input->ResetFrameInput();
    }
    Vector3 Local() { return anchor->GetTransform()->GetLocalPosition(); }

    GameObject* surface = nullptr;
    GameObject* other = nullptr;
    GameObject* camera = nullptr;
    GameObject* anchor = nullptr;
    DragScroller* scroller = nullptr;
};

TEST_F(DragScrollerTest, SmallMovesAreIgnored)
{
    EXPECT_TRUE(scroller->IsReady());
    EXPECT_FLOAT_EQ(scroller->maxY, 160.0f);
    EXPECT_FLOAT_EQ(scroller->maxX, 0.0f);
    for (int i = 0; i < 10; ++i)
        TouchFrame(100.0f + 1.5f * i, 100.0f + 1.5f * i, surface);
    EXPECT_FLOAT_EQ(Local().x, 0.0f);
    EXPECT_FLOAT_EQ(Local().y, 0.0f);
    EXPECT_FLOAT_EQ(Local().z, 5.0f) << "untouched until a move";
}

TEST_F(DragScrollerTest, TenPixelsUpMoveThirteenDownAndTheCameraFollows)
{
    TouchFrame(200, 100, surface);
    TouchFrame(200, 110, surface);
    EXPECT_FLOAT_EQ(Local().y, -13.0f);
    EXPECT_FLOAT_EQ(Local().x, 0.0f);
    EXPECT_FLOAT_EQ(Local().z, 0.0f);
    const Vector3 world = anchor->GetTransform()->GetPosition();
    const Vector3 followed = camera->GetTransform()->GetPosition();
    EXPECT_FLOAT_EQ(followed.y, world.y);
    EXPECT_FLOAT_EQ(followed.z, world.z);
    // Sideways drags never move it: maxX is 0.
    TouchFrame(150, 110, surface);
    EXPECT_FLOAT_EQ(Local().x, 0.0f);
}

TEST_F(DragScrollerTest, TheAnchorStaysWithinMaxY)
{
    TouchFrame(200, 400, surface);
    TouchFrame(200, 100, surface);  // 300 px down: 390 up, clamped
    EXPECT_FLOAT_EQ(Local().y, 160.0f);
    TouchFrame(200, 500, surface);  // 400 px up: 520 down, clamped
    EXPECT_FLOAT_EQ(Local().y, -160.0f);
}

TEST_F(DragScrollerTest, ANewPressOrLeavingTheSurfaceDoesNotJump)
{
    TouchFrame(200, 100, surface);
    TouchFrame(200, 110, surface);
    ASSERT_FLOAT_EQ(Local().y, -13.0f);
    TouchFrame(0, 0, nullptr);  // lifted
    TouchFrame(200, 300, surface);  // pressed elsewhere: only recorded
    EXPECT_FLOAT_EQ(Local().y, -13.0f);
    TouchFrame(200, 305, other);  // over something else: the drag ends
    TouchFrame(200, 400, surface);
    EXPECT_FLOAT_EQ(Local().y, -13.0f);
    TouchFrame(200, 410, surface);
    EXPECT_FLOAT_EQ(Local().y, -26.0f);
}
}  // namespace
