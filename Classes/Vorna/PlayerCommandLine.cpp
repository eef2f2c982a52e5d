/*
 * Turns the player's command line and environment variables into a PlayerOptions, builds the usage
 * text and applies the options to the host. Parsing looks for the help option first, then reads
 * the words in one pass, handing compound values such as a frame with coordinates to small helpers
 * that report success as a bool. Rules that tie one option to another are checked after that pass,
 * so options can come in any order, and the environment fills the gaps last. One table describes
 * the options that have an environment variable, for both the parser and the usage text.
 * ApplyPlayerOptions expects options from a successful parse and makes the host calls that set the
 * container, bundle, device and picture.
 */
#include "Classes/Vorna/PlayerCommandLine.h"

#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/DeviceServices.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
// The options that take a value, in the order of PlayerOptions and of the usage text.
enum ValueOptionIndex
{
    // Each enumerator is an index into kValueOptions and into the local arrays values and sources
    // of ParsePlayerCommandLine, so the numbering must stay gapless from 0.
    kContainerOption,
    kBundleOption,
    kDeviceOption,
    kPhotoLibraryOption,
    // Must stay last: it is the size of those arrays and the end of the loops over them.
    kValueOptionCount
};

// One row for an option with an environment variable. The parser uses the name and the variable,
// PlayerUsage uses all four fields.
struct ValueOption
{
    // Compared as a whole word, so "--bundle=game" is not this option but an unknown one; the
    // value has to be the next argument.
    const char* name;
    const char* variable;      // the environment variable that stands in for a missing option
    const char* valueName;     // in the usage text
    const char* description;   // in the usage text
};

// Rows are found by enumerator, so a row out of order would send its value to another option's
// field. A new option needs an enumerator before kValueOptionCount, a row here and a transfer into
// PlayerOptions at the end of ParsePlayerCommandLine. An enumerator without a row would leave null
// pointers at the end of the table, which FindValueOption would hand to strcmp.
const ValueOption kValueOptions[kValueOptionCount] = {
    {"--container", "VORNA_CONTAINER", "FOLDER",
     "the app's container, made with Documents, Library and tmp inside\n"
     "(default $XDG_DATA_HOME/vorna/container or ~/.local/share/vorna/container)"},
    {"--bundle", "VORNA_BUNDLE", "FOLDER", "the game's bundle (default: the player's folder)"},
    {"--device", "VORNA_DEVICE", "PROFILE", "the device the player plays, one of the profiles below"},
    {"--photo-library", "VORNA_PHOTO_LIBRARY", "FILE",
     "the JPEG picture the device's photo library and camera hand over when the game asks for one\n"
     "(default: none, the picker is cancelled)"},
};

// These names are shared by the parser, its error messages and PlayerUsage, so a spelling is
// changed in one place.
const char kHelpOption[] = "--help";
const char kHeadlessOption[] = "--headless";
const char kFramesOption[] = "--frames";
const char kScreenshotOption[] = "--screenshot";
const char kTapOption[] = "--tap";
const char kHoldOption[] = "--hold";
const char kMoveOption[] = "--move";
const char kKeyOption[] = "--key";
const char kWheelOption[] = "--wheel";
const char kTypeOption[] = "--type";
// The same six names are written out in the error message for --key and in the usage text; a
// change here has to be made there too.
const char* const kScriptedKeys[] = {"left", "right", "up", "down", "return", "escape"};

// "<frame>,<text>": a frame of 1 or more and text that is not empty.
bool ParseTyping(const char* text, PlayerTyping* typing)
{
    // strtol reports overflow only through errno and never resets it, so it is cleared before the
    // call; the other parsers here do the same.
    char* end = nullptr;
    errno = 0;
    const long frame = std::strtol(text, &end, 10);
    // The order matters: end[1] is read only once *end is known to be a comma, so the read stays
    // inside the string. The INT_MAX test is needed where long is wider than int: 3000000000 then
    // sets no errno but would not fit the frame.
    if (end == text || *end != ',' || errno != 0 || frame < 1 || frame > INT_MAX || end[1] == '\0')
        return false;
    typing->frame = static_cast<int>(frame);
    // Everything after the first comma is kept, further commas included: "12,hello, world" gives
    // frame 12 and the text "hello, world". The same parser serves --capture and --wait, where the
    // text is a file name or the log text.
    typing->text = end + 1;
    return true;
}

// "<frame>,<key>": a frame of 1 or more and one of the scripted keys.
bool ParseKey(const char* text, PlayerKey* key)
{
    char* end = nullptr;
    errno = 0;
    const long frame = std::strtol(text, &end, 10);
    if (end == text || *end != ',' || errno != 0 || frame < 1 || frame > INT_MAX)
        return false;
    // The whole rest must equal a name, case included: "3,up" is accepted, while "3,Up",
    // "3,up,left" and "3," match nothing and are refused.
    for (const char* name : kScriptedKeys)
        if (std::strcmp(end + 1, name) == 0)
        {
            key->frame = static_cast<int>(frame);
            key->key = name;
            return true;
        }
    return false;
}
const char kScriptedClockOption[] = "--scripted-clock";
const char kEditInPlaceOption[] = "--edit-in-place";

const char kRotateOption[] = "--rotate";
const char kCaptureOption[] = "--capture";
const char kWaitOption[] = "--wait";
const char kScreenOption[] = "--screen";

// "<width>x<height>": two sizes from 1 to 16384 pixels.
bool ParseScreenSize(const char* text, int* width, int* height)
{
    char* end = nullptr;
    errno = 0;
    // Base 10 makes the 'x' end the number. With "1280x720" the first call reads 1280 and stops at
    // the 'x', and the second reads 720 up to the end. The results are written only when both
    // sizes pass, so a refused text leaves width and height untouched.
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x' || errno != 0 || w < 1 || w > 16384)
        return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || errno != 0 || h < 1 || h > 16384)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// "<frame>,<orientation>": a frame of 1 or more and an interface orientation from 1 to 4.
bool ParseRotation(const char* text, PlayerRotation* rotation)
{
    char* end = nullptr;
    errno = 0;
    const long frame = std::strtol(text, &end, 10);
    if (end == text || *end != ',' || errno != 0 || frame < 1 || frame > INT_MAX)
        return false;
    // end stands on the comma here, so the second number starts one character later. "10,3" gives
    // frame 10 and orientation 3; "10," fails because strtol finds no digits and leaves end at
    // value.
    const char* value = end + 1;
    const long orientation = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || orientation < 1 || orientation > 4)
        return false;
    rotation->frame = static_cast<int>(frame);
    rotation->orientation = static_cast<int>(orientation);
    return true;
}

// "<frame>,<dy>": a frame of 1 or more and a finite, non-zero wheel step.
bool ParseWheel(const char* text, PlayerWheel* wheel)
{
    char* end = nullptr;
    errno = 0;
    const long frame = std::strtol(text, &end, 10);
    if (end == text || *end != ',' || errno != 0 || frame < 1 || frame > INT_MAX)
        return false;
    const char* step = end + 1;
    const float dy = std::strtof(step, &end);
    // strtof also accepts "inf" and "nan", which the isfinite test refuses. A number out of
    // float's range is caught by errno, and "-0" counts as zero because it compares equal to 0.0f.
    if (end == step || *end != '\0' || errno != 0 || !std::isfinite(dy) || dy == 0.0f)
        return false;
    wheel->frame = static_cast<int>(frame);
    wheel->dy = dy;
    return true;
}

// "<frame>,<x>,<y>": a frame of 1 or more and two finite coordinates.
bool ParseTap(const char* text, PlayerTap* tap)
{
    char* end = nullptr;
    errno = 0;
    const long frame = std::strtol(text, &end, 10);
    if (end == text || *end != ',' || errno != 0 || frame < 1 || frame > INT_MAX)
        return false;
    float coordinates[2] = {};
    // end carries the position from one number to the next: it enters on the comma after the
    // frame, and the first round must leave it on the second comma, the last round on the end of
    // the string. "5,100,200.5" gives frame 5, x 100 and y 200.5; "5,100" fails in the first round
    // and "5,100,200,7" in the second.
    for (int i = 0; i < 2; ++i)
    {
        const char* start = end + 1;
        coordinates[i] = std::strtof(start, &end);
        if (end == start || errno != 0 || !std::isfinite(coordinates[i]) || *end != (i == 0 ? ',' : '\0'))
            return false;
    }
    tap->frame = static_cast<int>(frame);
    tap->x = coordinates[0];
    tap->y = coordinates[1];
    return true;
}

// Answers false in every case, so a caller can store its message and fail in one return statement.
// A null error drops the message.
bool Refuse(std::string* error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return false;
}

// The index of the row with exactly this name, or -1 when there is none.
int FindValueOption(const char* name)
{
    for (int index = 0; index < kValueOptionCount; ++index)
        if (std::strcmp(kValueOptions[index].name, name) == 0)
            return index;
    return -1;
}

// One usage line: the option in a column, then its description, continued lines indented alike; an
// option too long to leave two spaces before the description column has its description start on the
// next line.
void AppendUsageLine(std::string& text, const std::string& option, const std::string& description)
{
    // Two leading spaces and a column of 20 put descriptions at character 22. "--container FOLDER"
    // has 18 characters and just fits with two spaces of padding; "--photo-library FILE" has 20,
    // so its description moves to the next line.
    constexpr std::size_t kOptionColumn = 20;
    constexpr std::size_t kIndent = 2 + kOptionColumn;
    text.append(2, ' ');
    text += option;
    if (option.size() + 2 <= kOptionColumn)
        text.append(kOptionColumn - option.size(), ' ');
    else
        text.append(1, '\n').append(kIndent, ' ');
    // The indent follows each newline at once, so a description must not end in a newline, or a
    // line of bare spaces would come out.
    for (char c : description)
    {
        text += c;
        if (c == '\n')
            text.append(kIndent, ' ');
    }
    text += '\n';
}
} // namespace

// Starts from default options and fills them while reading, so after a false answer they may hold
// part of the command line and should not be used. Options of the form "--name" are handled one
// branch each; a branch that takes a value steps i over it, so the value is never judged as a word
// of its own.
bool ParsePlayerCommandLine(int argc, const char* const* argv, const EnvironmentLookup& environment,
                            PlayerOptions* options, std::string* error)
{
    *options = PlayerOptions();
    // A separate pass, so that a mistake earlier on the line cannot hide the request. It compares
    // every word, even one in the place of a value: "--frames --help" asks for help and does not
    // complain about a missing COUNT.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], kHelpOption) == 0)
        {
            options->help = true;
            return true;
        }
    }

    // An engaged entry means the option was given, even with an empty string; that keeps "given
    // but empty" apart from "missing", which the environment may fill.
    std::optional<std::string> values[kValueOptionCount];
    // --hold and --move may stand before the --tap they belong to, so their values wait in these
    // locals until the whole line is read.
    int held = 0;
    bool moved = false;
    float move[2] = {};
    // Words after an engine option are its values; anywhere else they are a mistake.
    bool afterEngineOption = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        // An empty argument has no '-' either and counts as a word.
        if (argument[0] != '-')
        {
            if (!afterEngineOption)
                return Refuse(error, std::string("unexpected argument '") + argument + "'");
            continue;
        }
        // One dash starts an engine option, two dashes one of the player's own. In "-logFile
        // player.log --headless extra" the flag lets player.log pass, --headless clears it again,
        // and extra is refused. A lone "-" counts as an engine option.
        afterEngineOption = argument[1] != '-';
        if (afterEngineOption)
            continue;
        if (std::strcmp(argument, kHeadlessOption) == 0)
        {
            options->headless = true;
            continue;
        }
        if (std::strcmp(argument, kScriptedClockOption) == 0)
        {
            options->scriptedClock = true;
            continue;
        }
        if (std::strcmp(argument, kEditInPlaceOption) == 0)
        {
            options->editInPlace = true;
            continue;
        }
        if (std::strcmp(argument, kScreenOption) == 0)
        {
            // The parser stores no width below 1, so a width other than 0 shows that the option
            // was already read. frames and held use 0 in the same way.
            if (options->screenWidth != 0)
                return Refuse(error, std::string(argument) + " is given twice");
            // The test for a last argument comes first, so that argv is not read past its final
            // word. A leading '-' needs no test of its own here, because a negative or unreadable
            // width is refused by ParseScreenSize.
            if (i + 1 == argc || !ParseScreenSize(argv[i + 1], &options->screenWidth, &options->screenHeight))
                return Refuse(error, std::string(argument) + " needs WIDTHxHEIGHT in pixels");
            ++i;
            continue;
        }
        if (std::strcmp(argument, kFramesOption) == 0)
        {
            if (options->frames != 0)
                return Refuse(error, std::string(argument) + " is given twice");
            // Refusing a leading '-' keeps the next option from being swallowed as a value:
            // "--frames --headless" reports the missing COUNT.
            if (i + 1 == argc || argv[i + 1][0] == '-')
                return Refuse(error, std::string(argument) + " needs a COUNT");
            const char* count = argv[++i];
            char* end = nullptr;
            errno = 0;
            const long frames = std::strtol(count, &end, 10);
            // Requiring the end of the string refuses "60fps", which strtol alone would read as
            // 60.
            if (end == count || *end != '\0' || errno != 0 || frames < 1 || frames > INT_MAX)
                return Refuse(error, std::string(argument) + " needs a COUNT of 1 or more, not '" + count + "'");
            options->frames = static_cast<int>(frames);
            continue;
        }
        if (std::strcmp(argument, kTypeOption) == 0)
        {
            if (i + 1 == argc || argv[i + 1][0] == '-')
                return Refuse(error, std::string(argument) + " needs FRAME,TEXT");
            PlayerTyping typing;
            if (!ParseTyping(argv[i + 1], &typing))
                return Refuse(error, std::string(argument) + " needs FRAME,TEXT (a frame of 1 or more and some text), not '" +
                                         argv[i + 1] + "'");
            ++i;
            // The first typing always fills the optional and only later ones go to the list, so an
            // empty optional means an empty list as well. The check for --headless below relies on
            // this and looks at the optional alone; taps are stored the same way.
            if (options->typing)
                options->laterTypings.push_back(typing);
            else
                options->typing = typing;
            continue;
        }
        if (std::strcmp(argument, kKeyOption) == 0)
        {
            if (options->key)
                return Refuse(error, std::string(argument) + " is given twice");
            if (i + 1 == argc || argv[i + 1][0] == '-')
                return Refuse(error, std::string(argument) + " needs FRAME,KEY");
            PlayerKey key;
            if (!ParseKey(argv[i + 1], &key))
                return Refuse(error, std::string(argument) + " needs FRAME,KEY (a frame of 1 or more and left, right, up, "
                                                             "down, return or escape), not '" + argv[i + 1] + "'");
            ++i;
            options->key = key;
            continue;
        }
        if (std::strcmp(argument, kRotateOption) == 0)
        {
            if (i + 1 == argc || argv[i + 1][0] == '-')
                return Refuse(error, std::string(argument) + " needs FRAME,ORIENTATION");
            PlayerRotation rotation;
            if (!ParseRotation(argv[i + 1], &rotation))
                return Refuse(error, std::string(argument) + " needs FRAME,ORIENTATION (a frame of 1 or more and an orientation "
                                                             "from 1 to 4), not '" + argv[i + 1] + "'");
            ++i;
            // Turns are kept as given, neither sorted by frame nor checked for two in the same
            // frame.
            options->rotations.push_back(rotation);
            continue;
        }
        if (std::strcmp(argument, kWheelOption) == 0)
        {
            if (options->wheel)
                return Refuse(error, std::string(argument) + " is given twice");
            if (i + 1 == argc || argv[i + 1][0] == '-')
                return Refuse(error, std::string(argument) + " needs FRAME,DY");
            PlayerWheel wheel;
            if (!ParseWheel(argv[i + 1], &wheel))
                return Refuse(error, std::string(argument) + " needs FRAME,DY (a frame of 1 or more and a step other than 0), not '" +
                                         argv[i + 1] + "'");
            ++i;
            options->wheel = wheel;
            continue;
        }
        if (std::strcmp(argument, kMoveOption) == 0)
        {
            if (moved)
                return Refuse(error, std::string(argument) + " is given twice");
            // No test for a leading '-' here, unlike most other options, since a movement to the
            // left or up is negative: "--move -3,4" is valid. A following option such as
            // "--headless" is still refused, because it does not start with a number.
            if (i + 1 == argc)
                return Refuse(error, std::string(argument) + " needs DX,DY");
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            move[0] = std::strtof(text, &end);
            // The second number is read only if the first one is finite and ends at a comma.
            // Otherwise second falls back to the start of the text, so that no pointer is formed
            // past the end of a string without a comma, and the test below refuses the text
            // through first.
            const bool first = end != text && *end == ',' && std::isfinite(move[0]);
            const char* second = first ? end + 1 : text;
            move[1] = first ? std::strtof(second, &end) : 0.0f;
            if (!first || end == second || *end != '\0' || errno != 0 || !std::isfinite(move[1]))
                return Refuse(error, std::string(argument) + " needs DX,DY (two numbers), not '" + text + "'");
            moved = true;
            continue;
        }
        if (std::strcmp(argument, kHoldOption) == 0)
        {
            if (held != 0)
                return Refuse(error, std::string(argument) + " is given twice");
            if (i + 1 == argc || argv[i + 1][0] == '-')
                return Refuse(error, std::string(argument) + " needs FRAMES");
            const char* count = argv[++i];
            char* end = nullptr;
            errno = 0;
            const long frames = std::strtol(count, &end, 10);
            if (end == count || *end != '\0' || errno != 0 || frames < 1 || frames > INT_MAX)
                return Refuse(error, std::string(argument) + " needs FRAMES of 1 or more, not '" + count + "'");
            held = static_cast<int>(frames);
            continue;
        }
        if (std::strcmp(argument, kScreenshotOption) == 0)
        {
            if (options->screenshot)
                return Refuse(error, std::string(argument) + " is given twice");
            // An empty file name is refused at once here, while empty values of the table's
            // options are accepted at first and judged after the environment has been read.
            if (i + 1 == argc || argv[i + 1][0] == '-' || argv[i + 1][0] == '\0')
                return Refuse(error, std::string(argument) + " needs a FILE");
            options->screenshot = argv[++i];
            continue;
        }
        if (std::strcmp(argument, kCaptureOption) == 0)
        {
            // A capture has the same shape as typed text, a frame and a non-empty rest, so it goes
            // through the same parser: "30,menu.png" becomes frame 30 and the file menu.png.
            PlayerTyping capture;
            // The message quotes the value only when there is one; the condition inside it keeps
            // argv from being read past the last argument.
            if (i + 1 == argc || argv[i + 1][0] == '-' || !ParseTyping(argv[i + 1], &capture))
                return Refuse(error, std::string(argument) + " needs FRAME,FILE (a frame of 1 or more and a file name)" +
                                         (i + 1 == argc ? std::string() : std::string(", not '") + argv[i + 1] + "'"));
            ++i;
            // A frame is written to one file.
            for (const PlayerCapture& earlier : options->captures)
                if (earlier.frame == capture.frame)
                    return Refuse(error, std::string(argument) + " of frame " + std::to_string(capture.frame) + " is given twice");
            options->captures.push_back(PlayerCapture{capture.frame, std::move(capture.text)});
            continue;
        }
        if (std::strcmp(argument, kWaitOption) == 0)
        {
            PlayerTyping wait;
            if (i + 1 == argc || argv[i + 1][0] == '-' || !ParseTyping(argv[i + 1], &wait))
                return Refuse(error, std::string(argument) + " needs FRAME,TEXT (a frame of 1 or more and some text)" +
                                         (i + 1 == argc ? std::string() : std::string(", not '") + argv[i + 1] + "'"));
            ++i;
            // One frame can wait for one text only; waits for different frames may come in any
            // order.
            for (const PlayerWait& earlier : options->waits)
                if (earlier.frame == wait.frame)
                    return Refuse(error, std::string(argument) + " of frame " + std::to_string(wait.frame) + " is given twice");
            options->waits.push_back(PlayerWait{wait.frame, std::move(wait.text)});
            continue;
        }
        if (std::strcmp(argument, kTapOption) == 0)
        {
            if (i + 1 == argc || argv[i + 1][0] == '-')
                return Refuse(error, std::string(argument) + " needs FRAME,X,Y");
            PlayerTap tap;
            if (!ParseTap(argv[i + 1], &tap))
                return Refuse(error, std::string(argument) + " needs FRAME,X,Y (a frame of 1 or more and two "
                                                             "numbers), not '" + argv[i + 1] + "'");
            ++i;
            if (options->tap)
                options->laterTaps.push_back(tap);
            else
                options->tap = tap;
            continue;
        }
        // What is left at this point is either an option of the table or unknown.
        const int index = FindValueOption(argument);
        if (index < 0)
            return Refuse(error, std::string("unknown option '") + argument + "'");
        if (values[index])
            return Refuse(error, std::string(argument) + " is given twice");
        if (i + 1 == argc || argv[i + 1][0] == '-')
            return Refuse(error, std::string(argument) + " needs a " + kValueOptions[index].valueName);
        // Copied as it is, even when empty. The checks after the loop then serve values from the
        // command line and from the environment alike.
        values[index] = argv[++i];
    }
    // The frame written is the last one, so there must be a last one.
    if (options->screenshot && options->frames == 0)
        return Refuse(error, std::string(kScreenshotOption) + " needs " + kFramesOption);
    // Scripted input exists only without a window, whose own input would mix with it.
    if (options->tap && !options->headless)
        return Refuse(error, std::string(kTapOption) + " needs " + kHeadlessOption);
    // The checks from here on run after the loop because an option may precede the one it needs:
    // "--key 3,up --headless" is as good as the other order.
    if (options->key && !options->headless)
        return Refuse(error, std::string(kKeyOption) + " needs " + kHeadlessOption);
    if (options->wheel && !options->headless)
        return Refuse(error, std::string(kWheelOption) + " needs " + kHeadlessOption);
    if (options->typing && !options->headless)
        return Refuse(error, std::string(kTypeOption) + " needs " + kHeadlessOption);
    if (!options->waits.empty() && !options->headless)
        return Refuse(error, std::string(kWaitOption) + " needs " + kHeadlessOption);
    if (!options->rotations.empty() && !options->headless)
        return Refuse(error, std::string(kRotateOption) + " needs " + kHeadlessOption);
    // --hold and --move need no check for --headless of their own: they need a tap, and a tap
    // without --headless was refused above. Both change the first tap only; the later ones keep
    // the defaults of one frame and no movement.
    if (held != 0)
    {
        if (!options->tap)
            return Refuse(error, std::string(kHoldOption) + " needs " + kTapOption);
        options->tap->frames = held;
    }
    if (moved)
    {
        if (!options->tap)
            return Refuse(error, std::string(kMoveOption) + " needs " + kTapOption);
        options->tap->moveX = move[0];
        options->tap->moveY = move[1];
    }
    if (options->scriptedClock && !options->headless)
        return Refuse(error, std::string(kScriptedClockOption) + " needs " + kHeadlessOption);
    if (options->editInPlace && !options->headless)
        return Refuse(error, std::string(kEditInPlaceOption) + " needs " + kHeadlessOption);
    if (options->screenWidth != 0 && !options->headless)
        return Refuse(error, std::string(kScreenOption) + " needs " + kHeadlessOption);

    // Remembers for each value whether the option or the variable supplied it, so that an error
    // names the place where the user has to correct it.
    const char* sources[kValueOptionCount];
    for (int index = 0; index < kValueOptionCount; ++index)
    {
        sources[index] = kValueOptions[index].name;
        // The command line wins: with --bundle given, VORNA_BUNDLE is not even looked up.
        if (values[index])
            continue;
        // Null means the variable is not set. A variable set to an empty string does count as a
        // value, so an empty VORNA_CONTAINER is refused below instead of falling back to the
        // default.
        if (const char* value = environment(kValueOptions[index].variable))
        {
            values[index] = value;
            sources[index] = kValueOptions[index].variable;
        }
    }
    for (int index : {kContainerOption, kBundleOption})
        if (values[index] && values[index]->empty())
            return Refuse(error, std::string(sources[index]) + " names no folder (it is empty)");
    if (values[kPhotoLibraryOption] && values[kPhotoLibraryOption]->empty())
        return Refuse(error, std::string(sources[kPhotoLibraryOption]) + " names no file (it is empty)");

    // Only the pointer to the profile found is kept, not the name, so the profile must outlive the
    // options; ApplyPlayerOptions dereferences it later.
    if (values[kDeviceOption])
    {
        options->device = host::FindDeviceProfile(*values[kDeviceOption]);
        if (options->device == nullptr)
            return Refuse(error, std::string(sources[kDeviceOption]) + ": unknown device profile '" +
                                     *values[kDeviceOption] + "'");
    }
    // These fields are filled only after every check has passed. A value from neither source stays
    // unset, which ApplyPlayerOptions takes as "keep the host's setting".
    options->container = std::move(values[kContainerOption]);
    options->bundle = std::move(values[kBundleOption]);
    options->photoLibrary = std::move(values[kPhotoLibraryOption]);
    return true;
}

// The rows of kValueOptions appear by themselves in the first line and in the list. Each of the
// other options has its own AppendUsageLine call, so a new one has to be added by hand.
std::string PlayerUsage()
{
    std::string text = "Usage: player";
    for (const ValueOption& option : kValueOptions)
        text += std::string(" [") + option.name + " " + option.valueName + "]";
    // The nested brackets show what depends on what: --hold and --move stand inside --tap, which
    // stands inside --headless, and --screenshot stands inside --frames.
    text += std::string(" [") + kHeadlessOption + " [" + kTapOption + " FRAME,X,Y [" + kHoldOption + " FRAMES] [" + kMoveOption + " DX,DY]] [" + kScriptedClockOption + "]] [" + kFramesOption + " COUNT [" +
            kScreenshotOption + " FILE]] [-engine-option [VALUE]...]...\n       player --help\n\n";
    for (const ValueOption& option : kValueOptions)
        AppendUsageLine(text, std::string(option.name) + " " + option.valueName,
                        std::string(option.description) + "\nor the environment variable " + option.variable);
    AppendUsageLine(text, kHeadlessOption, "render off-screen, without a window (also where there is no display)");
    AppendUsageLine(text, std::string(kFramesOption) + " COUNT", "quit after COUNT frames");
    AppendUsageLine(text, std::string(kScreenshotOption) + " FILE", "write the last of those frames as a PNG file");
    AppendUsageLine(text, std::string(kCaptureOption) + " FRAME,FILE",
                    "write frame FRAME as a PNG file too; repeated, one file each");
    AppendUsageLine(text, std::string(kWaitOption) + " FRAME,TEXT",
                    "(headless) frame FRAME and the script after it wait until a log line\nhas held TEXT "
                    "(for a minute at most); repeated, one wait each");
    AppendUsageLine(text, std::string(kTapOption) + " FRAME,X,Y",
                    "(headless) a finger touches screen point X,Y (from the top left)\nbefore frame FRAME and "
                    "lifts before the next; repeated, one tap each");
    AppendUsageLine(text, std::string(kHoldOption) + " FRAMES", "(with --tap) the finger lifts FRAMES frames after it landed");
    AppendUsageLine(text, std::string(kKeyOption) + " FRAME,KEY",
                    "(headless) KEY (left, right, up, down, return or escape) goes\ndown before frame FRAME and up before the next");
    AppendUsageLine(text, std::string(kWheelOption) + " FRAME,DY",
                    "(headless) the mouse wheel turns DY steps in frame FRAME, where the\nlast touch left the pointer");
    AppendUsageLine(text, std::string(kTypeOption) + " FRAME,TEXT",
                    "(headless) TEXT is typed on the keyboard before frame FRAME");
    AppendUsageLine(text, std::string(kRotateOption) + " FRAME,ORIENTATION",
                    "(headless) the device turns to ORIENTATION (1 portrait, 2 upside down,\n3 landscape right, "
                    "4 landscape left) before frame FRAME; repeated, one turn each");
    AppendUsageLine(text, std::string(kMoveOption) + " DX,DY", "(with --tap) the held finger moves DX,DY points before each\nlater frame");
    AppendUsageLine(text, kScriptedClockOption,
                    "(headless) frames follow one display refresh apart on a clock that\nnever waits, so each "
                    "frame's time is known");
    AppendUsageLine(text, kEditInPlaceOption,
                    "(headless) the UI's input fields edit in place, as where there is\nno on-screen keyboard: "
                    "a press places the caret, a drag selects");
    AppendUsageLine(text, std::string(kScreenOption) + " WIDTHxHEIGHT",
                    "(headless) the device's screen is WIDTH by HEIGHT pixels, at scale 1");
    AppendUsageLine(text, kHelpOption, "show this text and exit");
    text += "\nArguments of the form -name, and the values after it (-logFile player.log), go to the engine.\n"
            "\nDevice profiles:\n";
    const host::DeviceProfile& defaultProfile = host::GetDefaultDeviceProfile();
    // Iterating by reference matters: the default profile is recognised by its address, and a copy
    // made by the loop would never match it.
    for (const host::DeviceProfile& profile : host::GetDeviceProfiles())
    {
        // snprintf cuts a description that is too long at 127 characters instead of writing past
        // the buffer.
        char description[128];
        std::snprintf(description, sizeof(description), "%-10s %s, %dx%d points at %gx, %s %s%s%s", profile.model,
                      profile.idiom == host::DeviceIdiom::kPad ? "pad" : "phone", profile.screenWidth,
                      profile.screenHeight, static_cast<double>(profile.scale), profile.systemName,
                      profile.systemVersion, profile.hasMetalGPU ? ", Metal GPU" : "",
                      &profile == &defaultProfile ? " (default)" : "");
        AppendUsageLine(text, profile.name, description);
    }
    return text;
}

namespace
{
// The engine enters its data folder while it loads, so a folder named relative to where the player was
// started must be made absolute before anything changes the current directory.
std::string AbsolutePath(const std::string& folder)
{
    // With an error code, std::filesystem::absolute reports a failure here instead of throwing;
    // the folder is then used as it was given.
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, failure);
    // The path is tidied as text only, so the folder need not exist yet and symbolic links are not
    // followed. Started in /srv/play, "saves/../game" becomes /srv/play/game.
    return failure ? folder : absolute.lexically_normal().string();
}
}

// Without a container option the current container's folders are made all the same, so a failure
// there is reported too. The steps after that change only what an option asks for.
bool ApplyPlayerOptions(const PlayerOptions& options, std::string* error)
{
    // The folders are made first, so that a refused container changes nothing.
    const std::string home = options.container ? AbsolutePath(*options.container) : host::CurrentAppContainer().GetHome();
    const host::AppContainer container(home);
    const platform::Status made = container.Create();
    if (!made.IsOk())
        return Refuse(error, "cannot use the container " + container.GetHome() + ": " + made.Text());
    if (options.container)
        host::SetAppContainer(home);
    if (options.bundle)
        host::SetBundlePath(AbsolutePath(*options.bundle));
    // Has to come before the screen size below, which edits the current profile; in the opposite
    // order the chosen device would overwrite the requested size.
    if (options.device != nullptr)
        host::SetDeviceProfile(*options.device);
    if (options.photoLibrary)
        host::SetPickedImageFile(AbsolutePath(*options.photoLibrary));
    // ParseScreenSize sets both sizes or neither, so this is skipped when --screen was not given.
    if (options.screenWidth > 0 && options.screenHeight > 0)
    {
        // Works on a copy, so the profile in the device list keeps its own size. The other
        // properties, such as model and system version, stay those of the current device, and the
        // scale of 1 makes points and pixels the same: 1280x720 pixels are also 1280x720 points.
        host::DeviceProfile profile = host::CurrentDeviceProfile();
        profile.screenWidth = options.screenWidth;
        profile.screenHeight = options.screenHeight;
        profile.scale = 1.0f;
        host::SetDeviceProfile(profile);
    }
    return true;
}
