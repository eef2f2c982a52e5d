/*
 * Checks how the player's command line becomes PlayerOptions and how those options then set up the
 * host. The parsing tests are mostly tables: a row with an error text must be refused with a
 * message holding that text, and a row without one must be accepted, after which the values read
 * are compared. Environment variables reach the parser through a lookup function passed in, so the
 * rows supply their own and the process's are not consulted. The ApplyPlayerOptionsTest cases work
 * on process-wide state instead (container, bundle path, device profile, picked image, working
 * directory), so what they change there has to be put back before other tests run.
 */
#include "Classes/Vorna/PlayerCommandLine.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/DeviceServices.h"
#include "tests/Platform/Host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
using Environment = std::map<std::string, std::string>;

// One row of the main table: the input first, then what must come out. Rows fill the members by
// position and stop early, leaving the rest at their defaults, so a member added in the middle
// shifts the meaning of the existing rows; add new ones at the end.
struct ParseCase
{
    std::vector<const char*> arguments;   // after the program's name
    // A name that is missing and a name with an empty value are different inputs: without
    // VORNA_CONTAINER the command line is accepted, with VORNA_CONTAINER='' it is refused.
    Environment environment;
    const char* error;   // a part of the message; null when the command line is accepted
    const char* container = nullptr;   // expected; null for none
    const char* bundle = nullptr;
    const char* device = nullptr;
    bool help = false;
    bool headless = false;
    // 0 means that no --frames was given. It cannot be mistaken for a count, because "--frames 0"
    // is itself refused.
    int frames = 0;
    const char* screenshot = nullptr;
};

// Writes a row the way it would be typed in a shell, for the failure trace: VORNA_DEVICE='toaster'
// player, or player '--container' ''. The quotes keep an empty argument visible. Nothing is
// escaped, so the text is for reading, not for running.
std::string Describe(const ParseCase& c)
{
    std::string text;
    // The map is walked in name order, so the trace may list the variables in another order than
    // the row does.
    for (const auto& [name, value] : c.environment)
        text += name + "='" + value + "' ";
    text += "player";
    for (const char* argument : c.arguments)
        text += std::string(" '") + argument + "'";
    return text;
}

// For the tables with a case type of their own: wraps the bare arguments in a ParseCase with no
// environment and lets the other overload do the writing.
std::string Describe(const std::vector<const char*>& arguments)
{
    return Describe(ParseCase{arguments, {}, nullptr});
}

// Parses `arguments` (after the program's name) with no environment. With `expectedError` the command line
// must be refused with a message holding it; without, it must be accepted. Returns true when it was accepted
// as expected, so the caller goes on to check what was read into `options`.
bool ParsesAsExpected(const std::vector<const char*>& arguments, const char* expectedError, PlayerOptions* options)
{
    // Takes the place of the program's name, which the parser expects as the first entry. The
    // vector has no null pointer after its last argument, as main's argv has, so the count passed
    // along is the sole mark of the end.
    std::vector<const char*> argv{"player"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string error;
    // Answers null for every name, so a VORNA_ variable set on the machine that runs the tests
    // cannot change the outcome.
    const bool accepted = ParsePlayerCommandLine(static_cast<int>(argv.size()), argv.data(),
                                                 [](const char*) -> const char* { return nullptr; }, options, &error);
    // False comes back here even when the refusal was the right one: it tells the caller that
    // there are no options to check, not that the test failed.
    if (expectedError != nullptr)
    {
        // EXPECT_ and not ASSERT_, because gtest's fatal macros return without a value and so do
        // not compile in a function that returns bool.
        EXPECT_FALSE(accepted) << expectedError;
        EXPECT_NE(error.find(expectedError), std::string::npos) << error;
        return false;
    }
    EXPECT_TRUE(accepted) << error;
    // After an unwanted refusal this is false, so the caller skips the row instead of adding
    // misleading failures about options that were not fully read.
    return accepted;
}

// Covers precedence, missing values, repeats and help. An option beats its variable: with
// --container /c and VORNA_CONTAINER=/e the container is /c, while the bundle and the device still
// come from their variables. --help beats errors: "--verbose --help" is accepted although
// --verbose alone is unknown, and "--device toaster --help" is accepted with no device set.
TEST(PlayerCommandLine, ReadsOptionsAndRefusesWhatItCannotUse)
{
    // Arguments with a single dash are passed over together with the plain words behind them: in
    // "-logFile a.txt --device ipad2 -screen 1 2" just the device is read. A plain word elsewhere
    // is an error, as in "--headless yes". A word starting with a dash does not count as a value,
    // so "--frames -3" is reported as lacking its COUNT, whereas 0, 7x and 99999999999 are taken
    // as values and refused by name.
    const ParseCase cases[] = {
        {{}, {}, nullptr},
        {{"--device", "ipad2", "--container", "/c", "--bundle", "b"}, {}, nullptr, "/c", "b", "ipad2"},
        {{"--container", "/c"}, {{"VORNA_CONTAINER", "/e"}, {"VORNA_BUNDLE", "/b"}, {"VORNA_DEVICE", "iphone4"}},
         nullptr, "/c", "/b", "iphone4"},
        {{"-batchmode", "-logFile", "a.txt", "--device", "ipad2", "-screen", "1", "2"}, {}, nullptr, nullptr,
         nullptr, "ipad2"},
        {{"--container", ""}, {}, "--container names no folder"},
        {{}, {{"VORNA_CONTAINER", ""}}, "VORNA_CONTAINER names no folder"},
        {{"--bundle", ""}, {}, "--bundle names no folder"},
        {{"--container"}, {}, "--container needs a FOLDER"},
        {{"--container", "--device", "ipad2"}, {}, "--container needs a FOLDER"},
        {{"--device", "-batchmode"}, {}, "--device needs a PROFILE"},
        {{"--verbose"}, {}, "unknown option '--verbose'"},
        {{"--container=/c"}, {}, "unknown option '--container=/c'"},
        {{"stray"}, {}, "unexpected argument 'stray'"},
        {{"--device", "ipad2", "stray"}, {}, "unexpected argument 'stray'"},
        {{"--device", "toaster"}, {}, "--device: unknown device profile 'toaster'"},
        {{}, {{"VORNA_DEVICE", "toaster"}}, "VORNA_DEVICE: unknown device profile 'toaster'"},
        {{"--device", "ipad2", "--device", "iphone4"}, {}, "--device is given twice"},
        {{"--headless", "-batchmode", "--bundle", "b"}, {}, nullptr, nullptr, "b", nullptr, false, true},
        {{"--headless", "yes"}, {}, "unexpected argument 'yes'"},
        {{"--frames", "12", "--headless"}, {}, nullptr, nullptr, nullptr, nullptr, false, true, 12},
        {{"--frames"}, {}, "--frames needs a COUNT"},
        {{"--frames", "-3"}, {}, "--frames needs a COUNT"},
        {{"--frames", "0"}, {}, "--frames needs a COUNT of 1 or more, not '0'"},
        {{"--frames", "7x"}, {}, "--frames needs a COUNT of 1 or more, not '7x'"},
        {{"--frames", "99999999999"}, {}, "--frames needs a COUNT of 1 or more, not '99999999999'"},
        {{"--frames", "2", "--frames", "3"}, {}, "--frames is given twice"},
        {{"--frames", "2", "--screenshot", "last.png"}, {}, nullptr, nullptr, nullptr, nullptr, false, false, 2,
         "last.png"},
        {{"--screenshot", "last.png"}, {}, "--screenshot needs --frames"},
        {{"--frames", "2", "--screenshot"}, {}, "--screenshot needs a FILE"},
        {{"--frames", "2", "--screenshot", ""}, {}, "--screenshot needs a FILE"},
        {{"--frames", "2", "--screenshot", "a.png", "--screenshot", "b.png"}, {}, "--screenshot is given twice"},
        {{"--verbose", "--help"}, {}, nullptr, nullptr, nullptr, nullptr, true},
        {{"--device", "toaster", "--help"}, {{"VORNA_CONTAINER", ""}}, nullptr, nullptr, nullptr, nullptr, true},
    };
    for (const ParseCase& c : cases)
    {
        // Adds the row's text to each failure reported below, which is what tells one row from
        // another, since they all fail on the same source lines.
        SCOPED_TRACE(Describe(c));
        std::vector<const char*> argv{"player"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // Returns null for a variable that is not set and "" for one set to nothing, which the
        // parser has to tell apart. The pointer leads into the row's own map, so it stays valid
        // throughout the parse.
        const EnvironmentLookup environment = [&](const char* name) -> const char* {
            auto it = c.environment.find(name);
            return it != c.environment.end() ? it->second.c_str() : nullptr;
        };
        PlayerOptions options;
        std::string error;
        const bool accepted =
            ParsePlayerCommandLine(static_cast<int>(argv.size()), argv.data(), environment, &options, &error);
        if (c.error != nullptr)
        {
            EXPECT_FALSE(accepted);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // What a refused command line leaves in the options is not part of the expectations,
            // so nothing more is compared.
            continue;
        }
        // Fatal: the rows after this one do not run. A wrong outcome in the refusal branch above
        // is recorded and the loop goes on.
        ASSERT_TRUE(accepted) << error;
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.headless, c.headless);
        EXPECT_EQ(options.frames, c.frames);
        // Both sides turn "not given" into the same text, so an absent value matches a null
        // expectation, while a value read as an empty string would not. It also keeps a null char
        // pointer out of the comparison.
        EXPECT_EQ(options.screenshot.value_or("(none)"), c.screenshot != nullptr ? c.screenshot : "(none)");
        EXPECT_EQ(options.container.value_or("(none)"), c.container != nullptr ? c.container : "(none)");
        EXPECT_EQ(options.bundle.value_or("(none)"), c.bundle != nullptr ? c.bundle : "(none)");
        // The right side is made a std::string so that the names are compared as text and not as
        // pointers.
        EXPECT_EQ(options.device != nullptr ? options.device->name : "(none)",
                  std::string(c.device != nullptr ? c.device : "(none)"));
    }
}

// A tap is FRAME,X,Y: "3,40.5,60" gives frame 3 at 40.5, 60. Frames count from 1; coordinates may
// be negative but must be finite, so "2,1,inf" is refused. Exactly three parts are needed.
// --headless may stand before or after the option, so the check for it cannot be made as --tap is
// met. A second --tap is checked as strictly as the first.
TEST(PlayerCommandLine, ReadsAScriptedTapForTheHeadlessPlayer)
{
    struct TapCase
    {
        std::vector<const char*> arguments;
        const char* error;  // a part of the message; null when accepted
        int frame = 0;
        float x = 0.0f, y = 0.0f;
    };
    const TapCase cases[] = {
        {{"--headless", "--tap", "3,40.5,60"}, nullptr, 3, 40.5f, 60.0f},
        {{"--tap", "1,0,-2", "--headless"}, nullptr, 1, 0.0f, -2.0f},
        {{"--tap", "3,1,2"}, "--tap needs --headless"},
        {{"--headless", "--tap"}, "--tap needs FRAME,X,Y"},
        {{"--headless", "--tap", "0,1,2"}, "not '0,1,2'"},
        {{"--headless", "--tap", "2,1"}, "not '2,1'"},
        {{"--headless", "--tap", "2,1,2,3"}, "not '2,1,2,3'"},
        {{"--headless", "--tap", "2,x,2"}, "not '2,x,2'"},
        {{"--headless", "--tap", "2,1,inf"}, "not '2,1,inf'"},
        {{"--headless", "--tap", "1,1,1", "--tap", "2,x,2"}, "not '2,x,2'"},
    };
    for (const TapCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.arguments));
        PlayerOptions options;
        if (!ParsesAsExpected(c.arguments, c.error, &options))
            continue;
        // Fatal because the lines below dereference the optional, which is undefined when it is
        // empty.
        ASSERT_TRUE(options.tap.has_value());
        EXPECT_EQ(options.tap->frame, c.frame);
        EXPECT_EQ(options.tap->x, c.x);
        EXPECT_EQ(options.tap->y, c.y);
    }
}

// --hold sets the tap's frames and --move its moveX and moveY. Both need a --tap, yet "--hold 4
// --tap 3,4,5" is accepted, so the options are matched up regardless of order. Unlike --tap, each
// of the two may be given just once.
TEST(PlayerCommandLine, AHoldKeepsTheTappingFingerDownAndAMoveDragsIt)
{
    struct HoldCase
    {
        std::vector<const char*> arguments;
        const char* error;  // a part of the message; null when accepted
        // A tap without --hold lasts one frame, as the first row checks; moveX and moveY stay 0
        // without --move.
        int frames = 1;
        float moveX = 0.0f, moveY = 0.0f;
    };
    const HoldCase cases[] = {
        {{"--headless", "--tap", "3,4,5"}, nullptr, 1},
        {{"--headless", "--hold", "4", "--tap", "3,4,5"}, nullptr, 4},
        {{"--headless", "--hold", "4"}, "--hold needs --tap"},
        {{"--headless", "--tap", "3,4,5", "--hold", "0"}, "--hold needs FRAMES of 1 or more, not '0'"},
        {{"--headless", "--tap", "3,4,5", "--hold"}, "--hold needs FRAMES"},
        {{"--headless", "--tap", "3,4,5", "--hold", "2", "--hold", "3"}, "--hold is given twice"},
        {{"--headless", "--tap", "3,4,5", "--hold", "2", "--move", "0,-12.5"}, nullptr, 2, 0.0f, -12.5f},
        {{"--headless", "--move", "1,2"}, "--move needs --tap"},
        {{"--headless", "--tap", "3,4,5", "--move", "1"}, "not '1'"},
        {{"--headless", "--tap", "3,4,5", "--move", "1,x"}, "not '1,x'"},
        {{"--headless", "--tap", "3,4,5", "--move", "1,2", "--move", "1,2"}, "--move is given twice"},
    };
    for (const HoldCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.arguments));
        PlayerOptions options;
        if (!ParsesAsExpected(c.arguments, c.error, &options))
            continue;
        ASSERT_TRUE(options.tap.has_value());
        EXPECT_EQ(c.frames, options.tap->frames);
        EXPECT_EQ(c.moveX, options.tap->moveX);
        EXPECT_EQ(c.moveY, options.tap->moveY);
    }
}

// The scripted key, typing and wheel turn a command line gives, written out ("key 6 right", "type 4 oat",
// "wheel 6 -2"), one per line.
static std::string ScriptedInputOf(const PlayerOptions& options)
{
    // Lines come out as key, typing, wheel, whatever order the command line had. What was not
    // given adds no line, so options without any scripted input yield an empty text.
    std::ostringstream text;
    if (options.key)
        text << "key " << options.key->frame << " " << options.key->key << "\n";
    // The first --type is kept in typing and the repeats in laterTypings; written one after the
    // other they restore the command-line order. "3,a", "4,b", "2,c" come out as frames 3, 4, 2,
    // not sorted by frame.
    if (options.typing)
        text << "type " << options.typing->frame << " " << options.typing->text << "\n";
    for (const PlayerTyping& typing : options.laterTypings)
        text << "type " << typing.frame << " " << typing.text << "\n";
    if (options.wheel)
        text << "wheel " << options.wheel->frame << " " << options.wheel->dy << "\n";
    return text.str();
}

// All three take FRAME first, counted from 1, and need --headless. The typed text is everything
// behind the first comma, so "2,a,b" types "a,b" and "2,-5" types "-5", but it may not be empty. A
// key must be one the parser knows: right, return, up and left pass, tab does not. A wheel turn
// must be a finite number other than 0. Of the three, --type alone may be repeated.
TEST(PlayerCommandLine, ReadsScriptedKeysTypingAndWheelTurnsForTheHeadlessPlayer)
{
    struct InputCase
    {
        std::vector<const char*> arguments;
        const char* error;         // a part of the message; null when accepted
        const char* parsed = "";   // ScriptedInputOf the options when accepted
    };
    const InputCase cases[] = {
        {{"--headless", "--key", "6,right"}, nullptr, "key 6 right\n"},
        {{"--key", "2,return", "--headless"}, nullptr, "key 2 return\n"},
        {{"--key", "2,up"}, "--key needs --headless"},
        {{"--headless", "--key", "0,up"}, "not '0,up'"},
        {{"--headless", "--key", "3,tab"}, "not '3,tab'"},
        {{"--headless", "--key", "3"}, "not '3'"},
        {{"--headless", "--key"}, "--key needs FRAME,KEY"},
        {{"--headless", "--key", "3,up", "--key", "4,up"}, "--key is given twice"},

        {{"--headless", "--type", "4,Barley field"}, nullptr, "type 4 Barley field\n"},
        {{"--type", "2,a,b", "--headless"}, nullptr, "type 2 a,b\n"},
        {{"--headless", "--type", "2,-5"}, nullptr, "type 2 -5\n"},
        {{"--type", "2,oat"}, "--type needs --headless"},
        {{"--headless", "--type", "0,oat"}, "not '0,oat'"},
        {{"--headless", "--type", "3,"}, "not '3,'"},
        {{"--headless", "--type", "oat"}, "not 'oat'"},
        {{"--headless", "--type"}, "--type needs FRAME,TEXT"},
        {{"--headless", "--type", "3,a", "--type", "4,b", "--type", "2,c"}, nullptr, "type 3 a\ntype 4 b\ntype 2 c\n"},
        {{"--headless", "--type", "3,a", "--type", "0,b"}, "not '0,b'"},

        {{"--headless", "--wheel", "6,-2"}, nullptr, "wheel 6 -2\n"},
        {{"--wheel", "3,0.5", "--headless"}, nullptr, "wheel 3 0.5\n"},
        {{"--wheel", "2,1"}, "--wheel needs --headless"},
        {{"--headless", "--wheel", "0,1"}, "not '0,1'"},
        {{"--headless", "--wheel", "4,0"}, "not '4,0'"},
        {{"--headless", "--wheel", "4,nan"}, "not '4,nan'"},
        {{"--headless", "--wheel", "4,1x"}, "not '4,1x'"},
        {{"--headless", "--wheel", "4"}, "not '4'"},
        {{"--headless", "--wheel"}, "--wheel needs FRAME,DY"},
        {{"--headless", "--wheel", "3,1", "--wheel", "4,1"}, "--wheel is given twice"},

        {{"--headless", "--key", "5,left", "--type", "2,rye", "--wheel", "7,1"}, nullptr, "key 5 left\ntype 2 rye\nwheel 7 1\n"},
    };
    for (const InputCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.arguments));
        PlayerOptions options;
        if (!ParsesAsExpected(c.arguments, c.error, &options))
            continue;
        EXPECT_EQ(c.parsed, ScriptedInputOf(options));
    }
}

// Both switches follow the same rules, so one loop checks them: accepted and set with --headless,
// off when not given, refused without --headless even when --frames is there.
TEST(PlayerCommandLine, TheScriptedClockAndInPlaceEditingAreForTheHeadlessPlayerOnly)
{
    // Takes the arguments by value, so the program's name can be put in front without touching the
    // caller's list.
    const auto parse = [](std::vector<const char*> argv, PlayerOptions* options, std::string* error) {
        argv.insert(argv.begin(), "player");
        return ParsePlayerCommandLine(static_cast<int>(argv.size()), argv.data(),
                                      [](const char*) -> const char* { return nullptr; }, options, error);
    };
    const struct
    {
        const char* option;
        // A pointer to member, so that the loop can read whichever flag belongs to the option, as
        // options.*c.flag.
        bool PlayerOptions::*flag;
    } cases[] = {{"--scripted-clock", &PlayerOptions::scriptedClock}, {"--edit-in-place", &PlayerOptions::editInPlace}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.option);
        PlayerOptions options;
        std::string error;
        ASSERT_TRUE(parse({c.option, "--headless", "--frames", "4"}, &options, &error)) << error;
        EXPECT_TRUE(options.*c.flag);
        // Parses into the same options, whose flag the parse above has just set. The flag must
        // read false afterwards, so the parser has to reset what it was handed and not merely add
        // to it; code that reuses a PlayerOptions depends on this.
        ASSERT_TRUE(parse({"--headless"}, &options, &error)) << error;
        EXPECT_FALSE(options.*c.flag);
        EXPECT_FALSE(parse({c.option, "--frames", "4"}, &options, &error));
        EXPECT_NE(error.find(std::string(c.option) + " needs --headless"), std::string::npos) << error;
    }
}

// A turn is FRAME,ORIENTATION, with frames from 1 and orientations 1 to 4; 0 and 5 are the refused
// neighbours. Turns keep the command-line order and may share a frame: "8,4", "2,3", "8,2" stay
// three turns in that order. --capture and --wait, in contrast, refuse a second entry for the same
// frame.
TEST(PlayerCommandLine, ReadsScriptedDeviceTurnsForTheHeadlessPlayer)
{
    struct RotationCase
    {
        std::vector<const char*> arguments;
        const char* error;  // a part of the message; null when accepted
        std::vector<std::pair<int, int>> turns = {};  // frame and orientation, in command-line order
    };
    const RotationCase cases[] = {
        {{"--headless", "--rotate", "5,3"}, nullptr, {{5, 3}}},
        {{"--rotate", "1,4", "--headless"}, nullptr, {{1, 4}}},
        {{"--headless", "--rotate", "9,1"}, nullptr, {{9, 1}}},
        // Repeated: the device turns and turns back, each turn at its frame.
        {{"--headless", "--rotate", "2,3", "--rotate", "4,1"}, nullptr, {{2, 3}, {4, 1}}},
        {{"--headless", "--rotate", "8,4", "--tap", "3,1,1", "--rotate", "2,3", "--rotate", "8,2"}, nullptr,
         {{8, 4}, {2, 3}, {8, 2}}},
        {{"--rotate", "5,3"}, "--rotate needs --headless"},
        {{"--headless", "--rotate", "0,3"}, "not '0,3'"},
        {{"--headless", "--rotate", "5,0"}, "not '5,0'"},
        {{"--headless", "--rotate", "5,5"}, "not '5,5'"},
        {{"--headless", "--rotate", "5,3x"}, "not '5,3x'"},
        {{"--headless", "--rotate", "5"}, "not '5'"},
        {{"--headless", "--rotate"}, "--rotate needs FRAME,ORIENTATION"},
        {{"--headless", "--rotate", "2,3", "--rotate", "4,7"}, "not '4,7'"},
    };
    for (const RotationCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.arguments));
        PlayerOptions options;
        if (!ParsesAsExpected(c.arguments, c.error, &options))
            continue;
        // Copied into pairs so that count, order and values are compared in one step, and gtest
        // can print both lists when they differ.
        std::vector<std::pair<int, int>> turns;
        for (const PlayerRotation& rotation : options.rotations)
            turns.emplace_back(rotation.frame, rotation.orientation);
        EXPECT_EQ(c.turns, turns);
    }
    EXPECT_NE(PlayerUsage().find("--rotate"), std::string::npos);
}

// Each side must be from 1 to 16384: 1x16384 is accepted, 0x155 and 385x16385 are not. The whole
// word must fit the pattern, so a third part as in 385x155x2 is refused. This is not the
// single-dash -screen, which the first table passes over along with its numbers.
TEST(PlayerCommandLine, ReadsAScreenSizeForTheHeadlessPlayer)
{
    struct ScreenCase
    {
        std::vector<const char*> arguments;
        const char* error;  // a part of the message; null when accepted
        // Width and height stay 0 in the refused rows, where they are not read.
        int width = 0;
        int height = 0;
    };
    const ScreenCase cases[] = {
        {{"--headless", "--screen", "385x155"}, nullptr, 385, 155},
        {{"--screen", "1x16384", "--headless"}, nullptr, 1, 16384},
        {{"--screen", "385x155"}, "--screen needs --headless"},
        {{"--headless", "--screen", "0x155"}, "--screen needs WIDTHxHEIGHT"},
        {{"--headless", "--screen", "385x16385"}, "--screen needs WIDTHxHEIGHT"},
        {{"--headless", "--screen", "385"}, "--screen needs WIDTHxHEIGHT"},
        {{"--headless", "--screen", "385x155x2"}, "--screen needs WIDTHxHEIGHT"},
        {{"--headless", "--screen", "-3x155"}, "--screen needs WIDTHxHEIGHT"},
        {{"--headless", "--screen"}, "--screen needs WIDTHxHEIGHT"},
        {{"--headless", "--screen", "4x4", "--screen", "5x5"}, "--screen is given twice"},
    };
    for (const ScreenCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.arguments));
        PlayerOptions options;
        if (!ParsesAsExpected(c.arguments, c.error, &options))
            continue;
        EXPECT_EQ(c.width, options.screenWidth);
        EXPECT_EQ(c.height, options.screenHeight);
    }
    EXPECT_NE(PlayerUsage().find("--screen"), std::string::npos);
}

// Checks the help text for content and then for layout. --rotate, --screen, --capture and --wait
// are looked for in their own tests.
TEST(PlayerCommandLine, UsageListsTheOptionsAndEveryDeviceProfile)
{
    const std::string usage = PlayerUsage();
    // The list is kept by hand, so a new option is not covered until it is added here or looked up
    // in its own test.
    for (const char* option : {"--container", "--bundle", "--device", "--headless", "--frames", "--screenshot", "--tap", "--hold", "--move", "--key", "--type", "--wheel", "--scripted-clock", "--edit-in-place", "--help", "VORNA_CONTAINER", "--photo-library", "VORNA_PHOTO_LIBRARY"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // The line break and two spaces tie the name to the start of an entry, and the space behind it
    // keeps a name from matching as the beginning of a longer one.
    for (const host::DeviceProfile& profile : host::GetDeviceProfiles())
        EXPECT_NE(usage.find(std::string("\n  ") + profile.name + " "), std::string::npos) << profile.name;
    EXPECT_NE(usage.find(std::string(host::GetDefaultDeviceProfile().model)), std::string::npos);
    EXPECT_NE(usage.find("iPhone8,1  phone, 375x667 points at 2x, iPhone OS 9.0, Metal GPU\n"), std::string::npos)
        << usage;

    // Every option stands apart from its description: two spaces at least before the description column,
    // or, for an option too long for its column, the description on the next line.
    std::size_t lineStart = 0;
    // Walks the text line by line. On a last line without a line break, find gives npos, which min
    // cuts down to the size; lineStart then lies past the end and the loop stops.
    while (lineStart < usage.size())
    {
        const std::size_t lineEnd = std::min(usage.find('\n', lineStart), usage.size());
        const std::string line = usage.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // rfind from position 0 can match at the start alone, so this asks whether the line begins
        // with an option.
        if (line.rfind("  --", 0) != 0)
            continue;
        // Starts behind the two spaces of indentation. The single space between an option and its
        // value does not count as a gap, so this finds where the option's own text ends.
        const std::size_t gap = line.find("  ", 2);
        if (gap == std::string::npos)
            continue; // the option alone; its description follows indented
        // Columns count from 0. An option text that ends by column 19 leaves at least 20 and 21
        // blank, and the description then starts at 22.
        EXPECT_LE(gap, 20u) << line;
        EXPECT_EQ(line.find_first_not_of(' ', gap), 22u) << line;
    }
    // "  --photo-library FILE" is 22 characters and fills columns 0 to 21, leaving no room for the
    // two spaces, so its description goes to the next line, indented to the same column.
    EXPECT_NE(usage.find("\n  --photo-library FILE\n                      the JPEG picture"), std::string::npos) << usage;
}

// The profiles that existed before the Metal ones keep OpenGL ES, the default among them, so the default
// renderer and the screenshots taken on them stay as they are; the Metal profiles are found by name.
TEST(DeviceProfiles, OnlyTheMetalProfilesHaveAMetalGPU)
{
    for (const host::DeviceProfile& profile : host::GetDeviceProfiles())
    {
        const std::string name = profile.name;
        // Checks both directions: the two named profiles must have a Metal GPU and the others must
        // not. Giving another profile one means adding its name here.
        EXPECT_EQ(profile.hasMetalGPU, name == "iphone6s" || name == "ipadair2") << name;
        // Compares addresses, not contents: the lookup has to return the very entry of the list.
        // Two profiles with the same name would fail here too, since one lookup cannot return
        // both.
        EXPECT_EQ(host::FindDeviceProfile(name), &profile) << name;
    }
    EXPECT_FALSE(host::GetDefaultDeviceProfile().hasMetalGPU);
    // The loop above would still pass if this profile were missing from the list, so its presence
    // is checked by itself, and fatally, because the next line dereferences the result.
    ASSERT_NE(host::FindDeviceProfile("iphone6s"), nullptr);
    EXPECT_STREQ(host::FindDeviceProfile("iphone6s")->model, "iPhone8,1");
}

// Fixture for the tests that really apply options. The current device profile belongs to the whole
// process, so it is set back to the default after each test.
class ApplyPlayerOptionsTest : public TemporaryContainerTest
{
protected:
    void TearDown() override
    {
        // Done here and not at the end of a test body, because gtest runs TearDown even when an
        // ASSERT_ has left the body early.
        host::SetDeviceProfile(host::GetDefaultDeviceProfile());
        // The override replaces the base class's TearDown, so that one has to be called
        // explicitly.
        TemporaryContainerTest::TearDown();
    }
};

// The container named here lies below the test's root. After applying, the host must report it as
// home, its preferences folder must exist on disk, and the bundle path and device profile must be
// the ones asked for.
TEST_F(ApplyPlayerOptionsTest, MakesTheContainerAndSetsUpTheHost)
{
    PlayerOptions options;
    options.container = root + "/app";
    options.bundle = root;
    options.device = host::FindDeviceProfile("ipad2");
    std::string error;
    ASSERT_TRUE(ApplyPlayerOptions(options, &error)) << error;
    EXPECT_EQ(host::CurrentAppContainer().GetHome(), root + "/app");
    EXPECT_TRUE(std::filesystem::is_directory(host::CurrentAppContainer().GetPreferencesPath()));
    EXPECT_EQ(host::GetBundlePath(), root);
    EXPECT_STREQ(host::CurrentDeviceProfile().model, "iPad2,1");
}

// Just the screen changes: the model is still iPad2,1, while 385 by 155 and scale 1 replace the
// profile's own values, so points and pixels are the same size.
TEST_F(ApplyPlayerOptionsTest, AScreenSizeReplacesTheDevicesScreenAtScaleOne)
{
    PlayerOptions options;
    options.container = root + "/app";
    options.device = host::FindDeviceProfile("ipad2");
    options.screenWidth = 385;
    options.screenHeight = 155;
    std::string error;
    ASSERT_TRUE(ApplyPlayerOptions(options, &error)) << error;
    const host::DeviceProfile& profile = host::CurrentDeviceProfile();
    EXPECT_STREQ(profile.model, "iPad2,1");
    EXPECT_EQ(profile.screenWidth, 385);
    EXPECT_EQ(profile.screenHeight, 155);
    EXPECT_EQ(profile.scale, 1.0f);
}

// The photo library's picture, from the option or its variable (the option first); an empty name is
// refused. Applied, the picture named from where the player started is what the pickers hand over.
TEST_F(ApplyPlayerOptionsTest, ThePhotoLibrarysPictureIsWhatThePickersHandOver)
{
    // In the variable column null means not set, and "" means set to nothing, which is refused. In
    // the picture column "" means accepted with no picture given, so it must not be confused with
    // null.
    const struct
    {
        std::vector<const char*> arguments;
        const char* variable;
        const char* picture;  // null: refused
    } cases[] = {{{"--photo-library", "farm.jpg"}, nullptr, "farm.jpg"},
                 {{}, "env.jpg", "env.jpg"},
                 {{"--photo-library", "farm.jpg"}, "env.jpg", "farm.jpg"},
                 {{}, nullptr, ""},
                 {{"--photo-library", ""}, nullptr, nullptr},
                 {{}, "", nullptr},
                 {{"--photo-library"}, nullptr, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + (c.variable ? c.variable : "(no variable)"));
        std::vector<const char*> argv{"player"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const EnvironmentLookup environment = [&](const char* name) -> const char* {
            // Answers for this one variable; the container, bundle and device variables read as
            // not set.
            return std::string(name) == "VORNA_PHOTO_LIBRARY" ? c.variable : nullptr;
        };
        PlayerOptions options;
        std::string error;
        const bool accepted = ParsePlayerCommandLine(int(argv.size()), argv.data(), environment, &options, &error);
        EXPECT_EQ(accepted, c.picture != nullptr) << error;
        if (accepted)
            EXPECT_EQ(options.photoLibrary.value_or(""), c.picture);
    }

    // The second half applies a relative name. The working directory belongs to the process, so it
    // is remembered here and restored straight after the call, before any ASSERT_ could leave the
    // test with the directory still changed.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(root);
    PlayerOptions options;
    options.container = "app";
    options.photoLibrary = "pictures/../farm.jpg";
    std::string error;
    const bool applied = ApplyPlayerOptions(options, &error);
    std::filesystem::current_path(started);
    // Read and then cleared before the assertions, so a failure cannot leave this picture picked
    // for later tests.
    const std::optional<std::string> picked = host::GetPickedImageFile();
    host::SetPickedImageFile(std::nullopt);
    ASSERT_TRUE(applied) << error;
    // "pictures/../farm.jpg" must arrive as an absolute path with the ".." worked out. The test
    // creates neither the folder nor the picture, so applying the option does not depend on them
    // being there.
    EXPECT_EQ(picked, root + "/farm.jpg");
}

// Both folders are read back after the working directory has been restored, so they must have been
// made absolute while applying. "./games/../sample" becomes sample directly below the root.
TEST_F(ApplyPlayerOptionsTest, RelativeFoldersAreTakenFromWhereThePlayerStarted)
{
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(root);
    PlayerOptions options;
    options.container = "app";
    options.bundle = "./games/../sample";
    std::string error;
    // The result is kept and asserted after the directory is restored, so a failure does not
    // strand the tests that follow in the temporary folder.
    const bool applied = ApplyPlayerOptions(options, &error);
    std::filesystem::current_path(started);
    ASSERT_TRUE(applied) << error;
    EXPECT_EQ(host::CurrentAppContainer().GetHome(), root + "/app");
    EXPECT_EQ(host::GetBundlePath(), root + "/sample");
}

// Tries three paths where no folder can be made: an existing plain file, a path below that file,
// and a path below /dev/null.
TEST_F(ApplyPlayerOptionsTest, UnusableContainerIsRefusedAndChangesNothing)
{
    // The stream is a temporary, closed at the end of this statement, so the file is on disk
    // before the loop uses it.
    std::ofstream(root + "/file") << "not a folder";
    // A known container to start from; without it the check that a refusal leaves the container
    // alone would have nothing definite to compare with.
    host::SetAppContainer(root + "/current");
    for (const std::string& container : {root + "/file", root + "/file/app", std::string("/dev/null/app")})
    {
        SCOPED_TRACE(container);
        PlayerOptions options;
        options.container = container;
        // A valid device is asked for as well, so the profile check below shows that a refused
        // container keeps the other options from taking effect.
        options.device = host::FindDeviceProfile("ipad2");
        std::string error;
        EXPECT_FALSE(ApplyPlayerOptions(options, &error));
        EXPECT_NE(error.find("cannot use the container " + container + ": "), std::string::npos) << error;
        EXPECT_EQ(host::CurrentAppContainer().GetHome(), root + "/current");
        EXPECT_STREQ(host::CurrentDeviceProfile().model, host::GetDefaultDeviceProfile().model);
    }
}
} // namespace

// A repeated --tap adds plain later taps in command-line order; --hold and --move shape the first only.
TEST(PlayerCommandLine, RepeatedTapsFollowTheFirstInOrder)
{
    // Frames 9 and 5 are out of order on purpose of the check: laterTaps must list 9 first, as
    // typed. --hold 3 gives the first tap 3 frames, while the later ones keep 1.
    const char* argv[] = {"player", "--headless", "--tap", "1,1,1", "--hold", "3", "--tap", "9,2,3", "--tap", "5,4.5,6"};
    PlayerOptions options;
    std::string error;
    ASSERT_TRUE(ParsePlayerCommandLine(static_cast<int>(std::size(argv)), argv,
                                       [](const char*) -> const char* { return nullptr; }, &options, &error))
        << error;
    ASSERT_TRUE(options.tap.has_value());
    EXPECT_EQ(options.tap->frame, 1);
    EXPECT_EQ(options.tap->frames, 3);
    // Fatal, since the lines below index the list.
    ASSERT_EQ(options.laterTaps.size(), 2u);
    EXPECT_EQ(options.laterTaps[0].frame, 9);
    EXPECT_EQ(options.laterTaps[0].y, 3.0f);
    EXPECT_EQ(options.laterTaps[1].frame, 5);
    EXPECT_EQ(options.laterTaps[1].x, 4.5f);
    EXPECT_EQ(options.laterTaps[1].frames, 1);
}

// Captures need neither --headless nor --frames, unlike --screenshot, which needs --frames. The
// file name is everything behind the first comma, so "9,a,b.png" writes frame 9 to "a,b.png". They
// are kept in command-line order, here 40 before 9, and a frame may have one capture at most.
TEST(PlayerCommandLine, CapturesWriteEarlierFramesEachToItsFile)
{
    struct CaptureCase
    {
        std::vector<const char*> arguments;
        const char* error;  // a part of the message; null when accepted
        std::string captured = {};  // "frame file;" per capture, in order
    };
    const CaptureCase cases[] = {
        {{"--capture", "40,login.png", "--capture", "9,a,b.png"}, nullptr, "40 login.png;9 a,b.png;"},
        {{"--headless", "--capture", "1,/tmp/first.png", "--frames", "3"}, nullptr, "1 /tmp/first.png;"},
        {{"--capture", "0,zero.png"}, "not '0,zero.png'"},
        {{"--capture", "7,"}, "not '7,'"},
        {{"--capture", "shot.png"}, "not 'shot.png'"},
        {{"--capture"}, "--capture needs FRAME,FILE"},
        {{"--capture", "--headless"}, "--capture needs FRAME,FILE"},
        {{"--capture", "5,a.png", "--capture", "5,b.png"}, "--capture of frame 5 is given twice"},
    };
    for (const CaptureCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.arguments));
        PlayerOptions options;
        if (!ParsesAsExpected(c.arguments, c.error, &options))
            continue;
        // Flattened to one text, so that number, order and content of the captures are checked by
        // a single comparison.
        std::string captured;
        for (const PlayerCapture& capture : options.captures)
            captured += std::to_string(capture.frame) + " " + capture.file + ";";
        EXPECT_EQ(captured, c.captured);
    }
    EXPECT_NE(PlayerUsage().find("--capture FRAME,FILE"), std::string::npos);
}

// A wait is FRAME,TEXT and needs --headless. The text runs from the first comma to the end,
// further commas included, and may not be empty. Each frame can have one wait, and the refusal
// names the frame, as in "--wait of frame 5 is given twice". The list keeps the command-line
// order, so a reader of options.waits cannot assume ascending frames.
TEST(PlayerCommandLine, WaitsHoldTheHeadlessScriptUntilTheirTextIsLogged)
{
    struct WaitCase
    {
        std::vector<const char*> arguments;
        const char* error;  // a part of the message; null when accepted
        std::string waits = {};  // "frame text;" per wait, in order
    };
    const WaitCase cases[] = {
        {{"--headless", "--wait", "40,Slot 1 kind 2", "--wait", "9,a,b"}, nullptr, "40 Slot 1 kind 2;9 a,b;"},
        {{"--wait", "40,Harvested"}, "--wait needs --headless"},
        {{"--headless", "--wait", "0,Harvested"}, "not '0,Harvested'"},
        {{"--headless", "--wait", "7,"}, "not '7,'"},
        {{"--headless", "--wait"}, "--wait needs FRAME,TEXT"},
        {{"--headless", "--wait", "5,a", "--wait", "5,b"}, "--wait of frame 5 is given twice"},
    };
    for (const WaitCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.arguments));
        PlayerOptions options;
        if (!ParsesAsExpected(c.arguments, c.error, &options))
            continue;
        std::string waits;
        for (const PlayerWait& wait : options.waits)
            waits += std::to_string(wait.frame) + " " + wait.text + ";";
        EXPECT_EQ(waits, c.waits);
    }
    EXPECT_NE(PlayerUsage().find("--wait FRAME,TEXT"), std::string::npos);
}
