// The managed side of input: what crosses to the engine's calls and what the managed side answers itself.
// The input manager and the touch table live in libraries above this one; their calls are stood in for
// here by recording functions registered under the same names.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Engine/Input/Input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using VornaEngine::Input;
using VornaEngine::Touch;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

std::vector<int32_t> gKeyCodes;
Vector2 gCursor;

int32_t HeldOnlyForSeven(int32_t code)
{
    gKeyCodes.push_back(code);
    return code == 7 ? 1 : 0;
}

void WriteMousePosition(Vector3* value)
{
    // The engine writes x and y only; z comes from the zeroed local.
    value->x = 12.0f;
    value->y = 34.0f;
}

Touch TouchAt(int32_t index)
{
    Touch touch{};
    touch.m_FingerId = index + 100;
    touch.m_Position = Vector2(1.5f, 2.5f);
    touch.m_TapCount = 2;
    touch.m_Phase = 3;
    return touch;
}

void KeepCursor(Vector2* position)
{
    gCursor = *position;
}

int32_t RunningStatus(VornaEngine::LocationService*)
{
    return 2;
}

class InputApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gKeyCodes.clear();
        const InternalCallBinding doubles[] = {
            {"VornaEngine.Input::GetKeyInt", reinterpret_cast<const void*>(&HeldOnlyForSeven)},
            {"VornaEngine.Input::GetKeyDownInt", reinterpret_cast<const void*>(&HeldOnlyForSeven)},
            {"VornaEngine.Input::GetMouseButton", reinterpret_cast<const void*>(&HeldOnlyForSeven)},
            {"VornaEngine.Input::INTERNAL_get_mousePosition", reinterpret_cast<const void*>(&WriteMousePosition)},
            {"VornaEngine.Input::GetTouch", reinterpret_cast<const void*>(&TouchAt)},
            {"VornaEngine.Input::INTERNAL_set_compositionCursorPos", reinterpret_cast<const void*>(&KeepCursor)},
            {"VornaEngine.LocationService::get_status", reinterpret_cast<const void*>(&RunningStatus)},
        };
        RegisterInternalCalls(doubles);
    }
};

TEST_F(InputApiTest, KeyAndButtonTestsPassTheirCodesAndAnswerTheEnginesState)
{
    EXPECT_TRUE(Input::GetKey(7));
    EXPECT_FALSE(Input::GetKeyDown(8));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(gKeyCodes, (std::vector<int32_t>{7, 8, 0}));
}

TEST_F(InputApiTest, TheManagedSideAnswersMousePresenceTouchSupportAndTheLocationService)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(Input::GetMousePresent());
        EXPECT_TRUE(Input::GetTouchSupported());
    }
    VornaEngine::LocationService* location = Input::GetLocation();
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(Input::GetLocation(), location) << "made once and kept";

    // Scripts reach the service's status and a touch's phase by their member names.
    const dorvan::Method* status =
        dorvan::FindMethod(VornaEngine::LocationService::StaticClass(), "get_status", 0, dorvan::kSearchInstanceOnly);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(dorvan::UnboxValue<int32_t>(dorvan::Invoke(status, location, nullptr)), 2);
    EXPECT_NE(dorvan::FindMethod(VornaEngine::Touch::StaticClass(), "get_phase", 0, dorvan::kSearchInstanceOnly), nullptr);
}

TEST_F(InputApiTest, RecordsCrossAsPlainCopies)
{
    EXPECT_EQ(Input::GetMousePosition(), Vector3(12.0f, 34.0f, 0.0f));
    Touch touch = Input::GetTouch(4);
    EXPECT_EQ(touch.GetFingerId(), 104);
    EXPECT_EQ(touch.GetPosition(), Vector2(1.5f, 2.5f));
    EXPECT_EQ(touch.GetTapCount(), 2);
    EXPECT_EQ(touch.GetPhase(), VornaEngine::TouchPhase::Ended);
    Input::SetCompositionCursorPos(Vector2(5.0f, 6.0f));
    EXPECT_EQ(gCursor, Vector2(5.0f, 6.0f));
}
}  // namespace
