// The shell's sensor layer over the scripted motion sensors and pads of the headless host, and over
// SDL2's game controllers through a virtual joystick: orientation correction, the accelerometer's
// start rules and its samples from the queue thread, the per-frame motion read, and controllers as
// joystick axes and named buttons with their pause latches.

#include "Classes/Vorna/LocationService.h"
#include "Classes/Vorna/MotionSensors.h"
#include "Classes/Vorna/PlatformInputStores.h"
#include "Platform/Host/GameControllers.h"
#include "Platform/Host/MotionManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "tests/Runtime/Input/InputTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace
{
TEST(MotionOrientation, VectorsAttitudesAndHeadingsTurnWithTheInterface)
{
    // q = (0.1, 0.2, 0.3, 0.9); the attitude column is q times the orientation's correction.
    constexpr float h = 0.7071068f;
    struct Case
    {
        int orientation;
        float x, y;            // the vector (1, 2) turned
        float qx, qy, qz, qw;  // the attitude turned
        float heading;         // 10 degrees turned
    };
    const Case cases[] = {
        {1, 1, 2, 0.1f, 0.2f, 0.3f, 0.9f, 10},
        {2, -1, -2, 0.2f, -0.1f, 0.9f, -0.3f, 190},
        {3, -2, 1, (-0.1f + 0.2f) * h, (-0.2f - 0.1f) * h, (0.9f - 0.3f) * h, (-0.9f - 0.3f) * h, 100},
        {4, 2, -1, (-0.1f - 0.2f) * h, (-0.2f + 0.1f) * h, (-0.9f - 0.3f) * h, (-0.9f + 0.3f) * h, 280},
        {0, 1, 2, 0.1f, 0.2f, 0.3f, 0.9f, 10},
        {7, 1, 2, 0.1f, 0.2f, 0.3f, 0.9f, 10},
    };
    for (const Case& c : cases)
    {
        float x = 1, y = 2;
        CorrectVectorForOrientation(x, y, c.orientation);
        EXPECT_FLOAT_EQ(x, c.x) << c.orientation;
        EXPECT_FLOAT_EQ(y, c.y) << c.orientation;
        float qx = 0.1f, qy = 0.2f, qz = 0.3f, qw = 0.9f;
        CorrectAttitudeForOrientation(qx, qy, qz, qw, c.orientation);
        EXPECT_NEAR(qx, c.qx, 1e-6f) << c.orientation;
        EXPECT_NEAR(qy, c.qy, 1e-6f) << c.orientation;
        EXPECT_NEAR(qz, c.qz, 1e-6f) << c.orientation;
        EXPECT_NEAR(qw, c.qw, 1e-6f) << c.orientation;
        EXPECT_FLOAT_EQ(CorrectHeadingForOrientation(10.0f, c.orientation), c.heading) << c.orientation;
    }
    // The identity attitude becomes the correction itself.
    float qx = 0, qy = 0, qz = 0, qw = 1;
    CorrectAttitudeForOrientation(qx, qy, qz, qw, 3);
    EXPECT_FLOAT_EQ(qz, h);
    EXPECT_FLOAT_EQ(qw, -h);
}

int gFrequency = 60;
PlatformPlayerSettings SettingsWithFrequency()
{
    PlatformPlayerSettings settings;
    settings.accelerometerFrequency = gFrequency;
    return settings;
}

class MotionSensorsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        sensors.Reset();
        ResetInputState();
        SetGyroscopeFeatureEnabled(true);
    }
    void TearDown() override
    {
        StopMotionSensors();
        sensors.Reset();
        SetGyroscopeFeatureEnabled(true);
        gFrequency = 60;
    }

    host::ScriptedMotionSensors& sensors = host::GetScriptedMotionSensors();
    ScopedInstall<PlatformPlayerSettingsProvider> settings{gPlatformPlayerSettingsProvider, &SettingsWithFrequency};
};

TEST_F(MotionSensorsTest, FrequencyDecidesTheAccelerometerOnlyWhenTheManagerIsMade)
{
    sensors.SetAvailable(true, false, false);
    for (int frequency : {0, -5})
    {
        gFrequency = frequency;
        StartMotionSensors();
        EXPECT_FALSE(IsAccelerometerRunning()) << frequency;
        EXPECT_FALSE(sensors.IsAccelerometerRunning()) << frequency;
        StopMotionSensors();
    }
    gFrequency = 50;
    StartMotionSensors();
    EXPECT_TRUE(sensors.IsAccelerometerRunning());
    EXPECT_DOUBLE_EQ(sensors.GetAccelerometerInterval(), 0.02);
    // A later start keeps the manager and does not configure the accelerometer again.
    gFrequency = 10;
    StartMotionSensors();
    EXPECT_DOUBLE_EQ(sensors.GetAccelerometerInterval(), 0.02);
    StopMotionSensors();
    EXPECT_FALSE(sensors.IsAccelerometerRunning());

    // No accelerometer on the device: nothing starts.
    sensors.SetAvailable(false, false, false);
    StartMotionSensors();
    EXPECT_FALSE(IsAccelerometerRunning());
}

TEST_F(MotionSensorsTest, SamplesFromTheSensorThreadReachTheEngineOnTheQueueThread)
{
    sensors.SetAvailable(true, false, false);
    StartMotionSensors();
    ASSERT_TRUE(IsAccelerometerRunning());
    std::thread sensorThread([this] {
        for (int i = 1; i <= 50; ++i)
            sensors.DeliverAcceleration({{0.01 * i, -1.0, 0.5}, 100.0 + 0.01 * i});
    });
    sensorThread.join();
    FlushAccelerometerSamples();
    const std::vector<AccelerationEvent> events = GetAccelerationEvents();
    ASSERT_EQ(events.size(), 50u);
    EXPECT_FLOAT_EQ(events[0].x, 0.01f);
    EXPECT_FLOAT_EQ(events[49].y, -1.0f);
    EXPECT_NEAR(events[49].deltaTime, 0.01f, 1e-5f);
    EXPECT_EQ(GetLastAcceleration(), Vector3f(0.5f, -1.0f, 0.5f));

    // The queue runs the handler on its own thread, not the sensor's and not the main one.
    host::OperationQueue queue;
    host::MotionManager manager;
    std::atomic<int> onQueue{0};
    std::atomic<int> total{0};
    StopMotionSensors();  // the shell's manager lets go of the sensors; this one takes them
    manager.StartAccelerometerUpdates(queue, [&](const host::AccelerometerData&) {
        onQueue += queue.IsQueueThread() ? 1 : 0;
        ++total;
    });
    std::thread another([this] { sensors.DeliverAcceleration({{1, 2, 3}, 1.0}); });
    another.join();
    queue.WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(total.load(), 1);
    EXPECT_EQ(onQueue.load(), 1);
}

TEST_F(MotionSensorsTest, GyroscopeAndDeviceMotionFollowTheirFeatureFlag)
{
    sensors.SetAvailable(false, true, true);
    host::DeviceMotion motion;
    motion.rotationRate = {1, 2, 3};
    motion.userAcceleration = {4, 5, 6};
    motion.gravity = {0, -1, 0};
    motion.attitude = {0, 0, 1, 0};
    sensors.SetGyro({{7, 8, 9}});
    sensors.SetDeviceMotion(motion);

    // The process entry clears the flag: zero rates and the identity attitude.
    SetGyroscopeFeatureEnabled(false);
    StartMotionSensors();
    SetGyroRotationRate(5, 5, 5);
    ReadMotionSamples();
    EXPECT_EQ(GetMotionRecord().rotationRate, Vector3f(0, 0, 0));
    EXPECT_EQ(GetMotionRecord().gravity, Vector3f(0, 0, 0));
    EXPECT_EQ(GetMotionRecord().attitude.w, 1.0f);
    StopMotionSensors();

    SetGyroscopeFeatureEnabled(true);
    StartMotionSensors();
    ReadMotionSamples();
    EXPECT_EQ(GetMotionRecord().rotationRate, Vector3f(7, 8, 9));
    EXPECT_EQ(GetMotionRecord().rotationRateUnbiased, Vector3f(1, 2, 3));
    EXPECT_EQ(GetMotionRecord().userAcceleration, Vector3f(4, 5, 6));
    EXPECT_EQ(GetMotionRecord().gravity, Vector3f(0, -1, 0));
    EXPECT_EQ(GetMotionRecord().attitude.z, 1.0f);
    StopMotionSensors();
    ReadMotionSamples();
    EXPECT_EQ(GetMotionRecord().rotationRate, Vector3f(0, 0, 0));
    EXPECT_EQ(GetMotionRecord().attitude.w, 1.0f);
}

// Pads against an input manager of their own.
class GameControllerTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        ResetGameControllers();
        pads.Reset();
        pads.SetSupported(true);
        LoadGameControllerSupport();
    }
    void TearDown() override
    {
        ResetGameControllers();
        pads.Reset();
        InputManagerTest::TearDown();
    }

    // The next frame: what lasted the previous one ends, then the pads are read.
    void NextFrame()
    {
        input->ResetFrameInput();
        UpdateGameControllers();
    }
    bool Button(int joystick, int button) const
    {
        return input->GetKey(KeyNameToCode("joystick " + std::to_string(joystick) + " button " + std::to_string(button)));
    }
    bool AnyJoystickButton(int button) const
    {
        return input->GetKey(KeyNameToCode("joystick button " + std::to_string(button)));
    }

    host::ScriptedGameControllers& pads = host::GetScriptedGameControllers();
};

TEST_F(GameControllerTest, ExtendedAndStandardPadsBecomeAxesAndNamedButtons)
{
    const int64_t extended = pads.Connect(true);
    const int64_t standard = pads.Connect(false);
    host::GamepadState state;
    state.leftX = 0.5f;
    state.leftY = 0.25f;
    state.rightX = -0.75f;
    state.rightY = 1.0f;
    state.dpadX = 1.0f;
    state.dpadY = -1.0f;
    state.dpadRight = state.dpadDown = true;
    state.a = state.y = true;
    state.leftShoulder = true;
    state.leftTrigger = state.rightTrigger = true;
    pads.SetState(extended, state);
    pads.SetState(standard, state);
    input->SetJoystickAxis(2, 2, 0.125f);
    NextFrame();

    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 1), -0.25f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 2), -0.75f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 3), -1.0f);
    // The standard pad: the d-pad on axes 0 and 1, nothing on 2 and 3, no triggers.
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(2, 0), 1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(2, 1), 1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(2, 2), 0.125f);
    const struct
    {
        int button;
        bool extended, standard;
    } buttons[] = {{4, false, false}, {5, true, true},  {6, true, true},   {7, false, false},
                   {14, true, true},  {13, false, false}, {12, true, true}, {15, false, false},
                   {8, true, true},   {9, false, false},  {10, true, false}, {11, true, false},
                   {0, false, false}};
    for (const auto& row : buttons)
    {
        EXPECT_EQ(Button(1, row.button), row.extended) << row.button;
        EXPECT_EQ(Button(2, row.button), row.standard) << row.button;
        EXPECT_EQ(AnyJoystickButton(row.button), row.extended || row.standard) << row.button;
    }

    // Released: the named buttons follow.
    pads.SetState(extended, host::GamepadState());
    pads.SetState(standard, host::GamepadState());
    NextFrame();
    EXPECT_FALSE(Button(1, 14));
    EXPECT_FALSE(AnyJoystickButton(14));
}

TEST_F(GameControllerTest, PauseLatchesReportOncePerPressAndOnlyForFourControllers)
{
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(pads.Connect(i % 2 == 0));
    UpdateGameControllers();  // the first frame installs the pause handlers

    pads.PressPause(ids[0]);
    pads.PressPause(ids[1]);
    pads.PressPause(ids[1]);  // twice before the frame: the latch is clear again
    pads.PressPause(ids[4]);  // the fifth controller has no latch
    NextFrame();
    EXPECT_TRUE(Button(1, 0));
    EXPECT_FALSE(Button(2, 0));
    EXPECT_FALSE(Button(5, 0));
    EXPECT_TRUE(AnyJoystickButton(0));

    // Reported once: the latch is cleared by the frame that reported it.
    NextFrame();
    EXPECT_FALSE(Button(1, 0));
    EXPECT_FALSE(AnyJoystickButton(0));

    // A controller that went away: the next one takes its index and its latch.
    pads.Disconnect(ids[0]);
    pads.PressPause(ids[4]);
    NextFrame();
    EXPECT_TRUE(Button(4, 0));
}

TEST_F(GameControllerTest, WithoutControllerSupportNothingIsRead)
{
    ResetGameControllers();
    pads.SetSupported(false);
    LoadGameControllerSupport();
    host::GamepadState state;
    state.a = true;
    pads.SetState(pads.Connect(true), state);
    pads.SetSupported(true);
    LoadGameControllerSupport();  // tried once: stays unloaded
    UpdateGameControllers();
    EXPECT_FALSE(Button(1, 14));
}

// SDL's game controllers over a virtual joystick (no video needed).
class SdlGameControllerTest : public GameControllerTest
{
protected:
    void SetUp() override
    {
        GameControllerTest::SetUp();
        ResetGameControllers();
        install.emplace(host::gGameControllerSource, &sdlPads);
        LoadGameControllerSupport();
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
            GTEST_SKIP() << SDL_GetError();
    }
    void TearDown() override
    {
        for (SDL_Joystick* joystick : joysticks)
            SDL_JoystickClose(joystick);
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0))
            SDL_JoystickDetachVirtual(0);
        install.reset();
        GameControllerTest::TearDown();
    }

    // A virtual game controller with every SDL control, or without the right stick and triggers.
    SDL_Joystick* Attach(bool extended)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = extended ? (1u << SDL_CONTROLLER_AXIS_MAX) - 1
                                  : (1u << SDL_CONTROLLER_AXIS_LEFTX) | (1u << SDL_CONTROLLER_AXIS_LEFTY);
        desc.name = extended ? "virtual extended pad" : "virtual standard pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        joysticks.push_back(joystick);
        return joystick;
    }

    host::SdlGameControllers sdlPads;
    std::optional<ScopedInstall<host::GameControllerSource>> install;
    std::vector<SDL_Joystick*> joysticks;
};

TEST_F(SdlGameControllerTest, VirtualJoysticksArriveAsPadsWithTheirPauseButton)
{
    SDL_Joystick* extended = Attach(true);
    SDL_Joystick* standard = Attach(false);
    ASSERT_TRUE(extended && standard);
    NextFrame();
    ASSERT_EQ(sdlPads.GetControllers().size(), 2u);

    SDL_JoystickSetVirtualAxis(extended, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(extended, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // SDL's up
    SDL_JoystickSetVirtualAxis(extended, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(extended, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(extended, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualButton(standard, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualButton(standard, SDL_CONTROLLER_BUTTON_X, 1);
    NextFrame();

    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 1), -1.0f);  // a stick pushed up reads -1 on axis 1
    EXPECT_TRUE(Button(1, 14));
    EXPECT_TRUE(Button(1, 11));
    EXPECT_FALSE(Button(1, 10));
    EXPECT_TRUE(Button(1, 0));  // start pressed since the last frame
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(2, 0), -1.0f);
    EXPECT_TRUE(Button(2, 7));
    EXPECT_TRUE(Button(2, 15));
    EXPECT_FALSE(Button(2, 11));

    // Start held: not a new press, so no pause in the next frame.
    NextFrame();
    EXPECT_FALSE(Button(1, 0));
}
}  // namespace
