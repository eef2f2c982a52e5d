/*
 * Drives the input manager by hand and checks what keys, joysticks, mouse movement and stored
 * settings turn into. A test sets device state, then runs a frame, which moves the clock,
 * processes the axes and ends whatever lasts one frame; axis values outlive that step and are read
 * afterwards, while down and up flags must be read before it. Some tests write axis values
 * directly and skip the frame. The remaining ones cover the default axis list, clearing the state,
 * and the stored form, in which keys are written as names and not codes.
 */
#include "Runtime/Input/InputManager.h"
#include "tests/Runtime/Input/InputTestSupport.h"

#include <cmath>

namespace
{
const int32_t kRight = 275;
const int32_t kLeft = 276;
const int32_t kSpace = 32;

// Replaces the default axes with a single key axis of easy numbers: in a 0.1 s frame, sensitivity
// 4 moves the value by 0.4 and gravity 2 by 0.2.
class KeyAxisTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        InputAxis axis("Move");
        axis.positiveButton = kRight;
        axis.negativeButton = kLeft;
        axis.gravity = 2.0f;
        axis.sensitivity = 4.0f;
        input->GetAxes() = {axis};
    }
    // Refers to the axis inside the manager's list, so writes take effect at once; assigning or
    // growing the list can leave an earlier reference dangling, so it is fetched anew for each
    // use.
    InputAxis& Move() { return input->GetAxes().front(); }
};

TEST_F(KeyAxisTest, KeySequencesAgainstPerFrameValues)
{
    // Each step: keys put down (+) or up (-) before the frame, then the expected value and raw value.
    struct Step
    {
        int32_t key;
        bool down;
        float value, raw;
    };
    // The fall after the right key goes up is 0.1 x (4 + 2) = 0.6, from 1.0 to 0.4; with no key
    // held only gravity acts, 0.1 x 2 = 0.2 a frame. Each row starts from the value the row before
    // it left, so the order matters.
    const Step steps[] = {
        {kRight, true, 0.4f, 1.0f},   // 0.1 s x 4 per second
        {0, false, 0.8f, 1.0f},       // still held
        {0, false, 1.0f, 1.0f},       // capped at 1
        {kLeft, true, 1.0f, 0.0f},    // both held: kept, raw 0
        {kRight, false, 0.4f, -1.0f}, // left only, falling by sensitivity and gravity above 0
        {kLeft, false, 0.2f, 0.0f},   // neither: gravity towards 0
        {0, false, 0.0f, 0.0f},
        {0, false, 0.0f, 0.0f},       // gravity never crosses 0
    };
    int frame = 0;
    for (const Step& step : steps)
    {
        // Key 0 marks a frame without a key change.
        if (step.key != 0)
            input->SetKeyState(step.key, step.down);
        Frame(0.1);
        EXPECT_NEAR(step.value, Move().value, 1e-5f) << "frame " << frame;
        EXPECT_EQ(step.raw, Move().rawValue) << "frame " << frame;
        EXPECT_NEAR(step.value, input->GetAxis("Move"), 1e-5f);
        EXPECT_EQ(step.raw, input->GetAxisRaw("Move"));
        ++frame;
    }
}

TEST_F(KeyAxisTest, SnapGravityZeroAndInvert)
{
    Move().snap = true;
    // The value opposes the key about to be pressed. Without snap, sensitivity and gravity
    // together would carry it from -0.5 to 0.1, so an exact 0 can only come from the snap.
    Move().value = -0.5f;
    input->SetKeyState(kRight, true);
    Frame(0.1);
    EXPECT_EQ(0.0f, Move().value);  // snapped exactly to 0 in the frame of the press
    Frame(0.1);
    EXPECT_NEAR(0.4f, Move().value, 1e-6f);

    Move().gravity = 0.0f;
    input->SetKeyState(kRight, false);
    Frame(0.1);
    EXPECT_NEAR(0.4f, Move().value, 1e-6f);  // no gravity: stays

    Move().invert = true;
    // Read as +0.4 before inversion, this agrees with the right key and grows by 0.4 to 0.8,
    // stored as -0.8. Taken as it stands, it would oppose the key, and snap, still on, would reset
    // it to 0.
    Move().value = -0.4f;  // stored negated
    input->SetKeyState(kRight, true);
    Frame(0.1);
    EXPECT_NEAR(-0.8f, Move().value, 1e-6f);
    EXPECT_EQ(-1.0f, Move().rawValue);
}

TEST_F(KeyAxisTest, TapWithinOneFrameCountsAsHeldAndAsButtonDown)
{
    // Both changes arrive before the frame is processed. The press is kept until the frame ends,
    // so the axis still gets one full step of 0.4 and the tap is not lost.
    input->SetKeyState(kRight, true);
    input->SetKeyState(kRight, false);
    EXPECT_TRUE(input->GetKey(kRight));
    EXPECT_TRUE(input->GetKeyDown(kRight));
    EXPECT_TRUE(input->GetKeyUp(kRight));
    EXPECT_TRUE(input->GetButtonDown("Move"));
    EXPECT_FALSE(input->GetButtonDown("move"));
    Frame(0.1);
    EXPECT_NEAR(0.4f, Move().value, 1e-6f);
    EXPECT_FALSE(input->GetKey(kRight));
    EXPECT_FALSE(input->GetButtonDown("Move"));
}

TEST_F(InputManagerTest, HeldKeyStaysHeldAcrossTheFrameEndButIsPressedOnce)
{
    input->SetKeyState(kSpace, true);
    input->SetKeyState(kSpace, true);
    EXPECT_TRUE(input->GetKeyDown(kSpace));
    input->ResetFrameInput();
    input->SetKeyState(kSpace, true);  // a repeat is no new press
    EXPECT_TRUE(input->GetKey(kSpace));
    EXPECT_FALSE(input->GetKeyDown(kSpace));
    input->SetKeyState(kSpace, false);
    EXPECT_TRUE(input->GetKeyUp(kSpace));
    input->SetKeyState(kSpace, false);
    input->ResetFrameInput();
    input->SetKeyState(kSpace, false);  // up while not held is no release
    EXPECT_FALSE(input->GetKeyUp(kSpace));
}

TEST_F(InputManagerTest, KeyCodesOutsideTheTableAreIgnored)
{
    // -1 and 570 sit right next to the accepted range, whose last code 569 is tried below; the far
    // values would reach well outside the table if used as an index.
    for (const int32_t code : {-1, 570, 571, 640, 100000, INT32_MIN})
    {
        input->SetKeyState(code, true);
        EXPECT_FALSE(input->GetKey(code)) << code;
        input->SetKeyState(code, false);
        EXPECT_FALSE(input->GetKeyUp(code)) << code;
    }
    input->SetKeyState(569, true);
    EXPECT_TRUE(input->GetKeyDown(569));
    EXPECT_FALSE(input->GetMouseButton(7));
    input->SetMouseButton(2, true);
    EXPECT_TRUE(input->GetKey(325));
    EXPECT_TRUE(input->GetMouseButtonDown(2));
}

TEST_F(InputManagerTest, JoystickAxesCombineAndShape)
{
    // Key and joystick axes share names in the default list, so the type picks the one meant. Both
    // references point into that list and must not be used after it is replaced below.
    InputAxis& horizontal = AxisNamed("Horizontal", InputAxis::kJoystickAxis);
    InputAxis& vertical = AxisNamed("Vertical", InputAxis::kJoystickAxis);
    struct Case
    {
        float reading, expected;
    };
    // A small reading such as 0.1 gives 0, a middle one is rescaled, 0.595 to 0.5, and anything
    // beyond full travel is capped at 1; the negative readings mirror this.
    const Case cases[] = {{0.1f, 0.0f}, {0.595f, 0.5f}, {2.0f, 1.0f}, {-0.595f, -0.5f}, {-3.0f, -1.0f}};
    for (const Case& c : cases)
    {
        input->SetJoystickAxis(3, 0, c.reading);
        input->SetJoystickAxis(3, 1, c.reading);
        input->SetJoystickAxis(0, 0, 0.9f);  // row 0 is recomputed from the joysticks
        Frame(0.1);
        EXPECT_NEAR(c.expected, horizontal.value, 1e-5f) << c.reading;
        // Row 0 keeps the reading untouched, so 2.0 stays 2.0 here while the axis value is capped
        // at 1.
        EXPECT_EQ(c.reading, input->GetJoystickAxis(0, 0));
        EXPECT_NEAR(-c.expected, vertical.value, 1e-5f) << c.reading;  // inverted
        EXPECT_EQ(-c.reading, vertical.rawValue);
    }
    // The raw reading of a joystick axis is its processed value.
    input->GetAxes() = {horizontal};
    input->SetJoystickAxis(3, 0, 0.595f);
    Frame(0.1);
    EXPECT_NEAR(0.5f, input->GetAxisRaw("Horizontal"), 1e-5f);

    // The strongest joystick wins each axis; the earlier one on a tie.
    input->SetJoystickAxis(2, 0, -0.7f);
    // 0.7 ties with -0.7 in strength, so joystick 2 wins by coming first and its sign is kept.
    input->SetJoystickAxis(5, 0, 0.7f);
    input->SetJoystickAxis(3, 0, 0.2f);
    input->ProcessInput();
    EXPECT_EQ(-0.7f, input->GetJoystickAxis(0, 0));

    input->SetJoystickAxis(12, 0, 1.0f);
    input->SetJoystickAxis(1, 20, 1.0f);
    input->SetJoystickAxis(-1, 0, 1.0f);
    EXPECT_EQ(0.0f, input->GetJoystickAxis(12, 0));
    EXPECT_EQ(0.0f, input->GetJoystickAxis(1, 20));
}

TEST_F(InputManagerTest, MouseAxesFollowTheDeltas)
{
    InputAxis extra("Scroll5");
    extra.type = InputAxis::kMouseMovement;
    // Axis 5 follows the second scroll component, 7, and not the first, 3, which the 0.7 read back
    // below confirms.
    extra.axis = 5;
    input->GetAxes().push_back(extra);
    input->SetMouseDelta({10.0f, -20.0f});
    input->SetScrollDelta({3.0f, 7.0f});
    Frame(0.1);
    EXPECT_FLOAT_EQ(1.0f, input->GetAxis("Mouse X"));
    EXPECT_FLOAT_EQ(-2.0f, input->GetAxis("Mouse Y"));
    EXPECT_FLOAT_EQ(0.7f, input->GetAxis("Mouse ScrollWheel"));
    // A mouse axis's raw reading is its scaled value.
    EXPECT_FLOAT_EQ(0.7f, input->GetAxisRaw("Scroll5"));
    EXPECT_FLOAT_EQ(7.0f, AxisNamed("Scroll5", InputAxis::kMouseMovement).rawValue);
    EXPECT_EQ(InputManager::Vector2(), input->GetMouseDelta());
    EXPECT_EQ(InputManager::Vector2(), input->GetScrollDelta());
}

TEST_F(InputManagerTest, SharedNamesGiveTheStrongestValueEarlierOnTies)
{
    struct Case
    {
        float first, second, expected;
    };
    const Case cases[] = {{0.3f, -0.7f, -0.7f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        // Values are set by hand and no frame runs, which would overwrite them; strength goes by
        // size without sign, so -0.7 beats 0.3.
        InputAxis a("Horizontal"), b("Horizontal");
        a.value = c.first;
        b.value = c.second;
        input->GetAxes() = {a, b};
        EXPECT_EQ(c.expected, input->GetAxis("Horizontal"));
    }
    EXPECT_EQ(0.0f, input->GetAxis("Nothing"));
    EXPECT_FALSE(input->GetButtonDown("Nothing"));
}

TEST_F(InputManagerTest, DefaultAxesAndClearingTheState)
{
    const std::vector<InputAxis>& axes = input->GetAxes();
    ASSERT_EQ(18u, axes.size());
    EXPECT_EQ("Horizontal", axes[0].name);
    EXPECT_EQ(kRight, axes[0].positiveButton);
    EXPECT_EQ(100, axes[0].altPositiveButton);  // "d"
    EXPECT_TRUE(axes[0].snap);
    EXPECT_EQ(323, axes[2].altPositiveButton);  // "mouse 0"
    EXPECT_EQ(0, axes[5].altPositiveButton);
    EXPECT_EQ(2, axes[8].axis);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(333, axes[14].positiveButton);  // "joystick button 3"
    EXPECT_EQ("Submit", axes[16].name);
    EXPECT_EQ(271, axes[16].positiveButton);  // "enter"
    EXPECT_EQ("Cancel", axes[17].name);
    EXPECT_EQ(331, axes[17].altPositiveButton);

    input->SetKeyState(kSpace, true);
    input->SetMousePosition({5.0f, 6.0f});
    input->SetMouseDelta({1.0f, 1.0f});
    input->SetJoystickAxis(4, 4, 0.5f);
    Frame(0.1);
    EXPECT_NE(0.0f, input->GetAxis("Jump"));
    // Clears keys, joystick readings and axis values, but the mouse position is kept.
    input->CheckConsistency();
    EXPECT_EQ(0.0f, input->GetAxis("Jump"));
    EXPECT_FALSE(input->GetKey(kSpace));
    EXPECT_EQ(0.0f, input->GetJoystickAxis(4, 4));
    EXPECT_EQ(InputManager::Vector2(), input->GetMouseDelta());
    EXPECT_EQ((InputManager::Vector2{5.0f, 6.0f}), input->GetMousePosition());

    input->GetAxes().resize(1);
    input->ResetToDefaults();
    EXPECT_EQ(18u, input->GetAxes().size());
    EXPECT_TRUE(input->GetMouseFromTouches());
    EXPECT_EQ(input, GetInputManager());
}

TEST_F(InputManagerTest, AxesAreStoredWithTheirKeyNames)
{
    InputAxis axis("Fire");
    axis.descriptiveName = "shoot";
    axis.positiveButton = 306;
    axis.negativeButton = 37;  // a code without a name is stored as ""
    axis.altPositiveButton = 569;
    axis.gravity = 2.5f;
    axis.sensitivity = 7.0f;
    axis.snap = true;
    axis.type = 2;
    axis.axis = 4;
    axis.joyNum = 3;
    input->GetAxes() = {axis};
    // Key fields are stored as names, negative before positive: code 37 has no name and leaves an
    // empty string, 306 becomes left ctrl. 0.001 was not set above, so it is the value a new axis
    // starts with.
    const std::vector<uint8_t> expected = StoredBytes()
                                              .Int(1)
                                              .String("Fire")
                                              .String("shoot")
                                              .String("")
                                              .String("")
                                              .String("left ctrl")
                                              .String("")
                                              .String("joystick 11 button 19")
                                              .Float(2.5f)
                                              .Float(0.001f)
                                              .Float(7.0f)
                                              .Bool(true)
                                              .Bool(false)
                                              .Align()
                                              .Int(2)
                                              .Int(4)
                                              .Int(3)
                                              .Get();
    EXPECT_EQ(expected, WrittenBytes(*input));

    InputManager& copy = RoundTrip(*input);
    ASSERT_EQ(1u, copy.GetAxes().size());
    const InputAxis& read = copy.GetAxes()[0];
    EXPECT_EQ("shoot", read.descriptiveName);
    EXPECT_EQ(306, read.positiveButton);
    EXPECT_EQ(0, read.negativeButton);
    EXPECT_EQ(569, read.altPositiveButton);
    EXPECT_TRUE(read.snap);
    EXPECT_EQ(3, read.joyNum);

    // Unknown names read as no key; the loaded list replaces the defaults.
    StoredBytes()
        .Int(1)
        .String("X")
        .String("")
        .String("")
        .String("Left Ctrl")
        .String("a")
        .String("")
        .String("")
        .Float(0.0f)
        .Float(0.0f)
        .Float(1.0f)
        .Bool(false)
        .Bool(false)
        .Align()
        .Int(0)
        .Int(0)
        .Int(0)
        .ReadInto(copy);
    ASSERT_EQ(1u, copy.GetAxes().size());
    // Key names are matched with their case, so Left Ctrl with capitals finds nothing.
    EXPECT_EQ(0, copy.GetAxes()[0].negativeButton);
    EXPECT_EQ(97, copy.GetAxes()[0].positiveButton);
}

// A list whose count runs past the stored bytes keeps its count: what is missing reads as zeros, so
// the axes after the one stored are empty.
TEST_F(InputManagerTest, ATruncatedAxisListKeepsItsCountWithEmptyAxes)
{
    ConsoleCapture capture;
    // The count says 1000 but the bytes end after the first name; no entry may be dropped for
    // that.
    StoredBytes().Int(1000).String("X").ReadInto(*input);
    ASSERT_EQ(input->GetAxes().size(), 1000u);
    EXPECT_EQ(input->GetAxes()[0].name, "X");
    EXPECT_TRUE(input->GetAxes()[999].name.empty());
}
}
