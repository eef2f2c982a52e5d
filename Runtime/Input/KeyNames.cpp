/*
 * Translates between key codes and key names through two maps that come out of one build.
 * MakeTables writes the code-to-name map block by block and then inverts it, so the two directions
 * cannot drift apart. Each lookup goes through Tables(), which builds the maps on its first call
 * and returns the same constant object afterwards. An unknown name or code is an ordinary result,
 * 0 or an empty string, and inserts nothing.
 */
#include "Runtime/Input/KeyNames.h"

#include "Runtime/Core/Utilities/FormatString.h"

#include <map>

namespace
{
struct KeyNameTables
{
    std::map<int32_t, std::string> nameByCode;
    std::map<std::string, int32_t> codeByName;
};

void AddRange(std::map<int32_t, std::string>& names, int32_t first, int32_t last)
{
    for (int32_t code = first; code <= last; ++code)
        names[code] = std::string(1, static_cast<char>(code));
}

KeyNameTables MakeTables()
{
    KeyNameTables tables;
    std::map<int32_t, std::string>& names = tables.nameByCode;
    names[8] = "backspace";
    names[9] = "tab";
    names[12] = "clear";
    names[13] = "return";
    names[19] = "pause";
    names[27] = "escape";
    names[32] = "space";
    // The printable characters name themselves; letters only in lower case.
    AddRange(names, 33, 36);
    // Code 37 is left out, as are 65 to 90, so KeyCodeToName gives an empty string for them.
    AddRange(names, 38, 64);
    AddRange(names, 91, 122);
    names[127] = "delete";
    for (int32_t code = 160; code <= 255; ++code)
        names[code] = FormatToString("world %d", code - 160);
    for (int32_t digit = 0; digit <= 9; ++digit)
        names[256 + digit] = FormatToString("[%d]", digit);
    const char* const keypadAndNavigation[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down",
                                               "right", "left", "insert", "home", "end", "page up", "page down"};
    // Sixteen names take codes 266 to 281, ending right before f1 at 282; the position in the
    // array is the code, so inserting a name shifts those after it.
    int32_t code = 266;
    for (const char* name : keypadAndNavigation)
        names[code++] = name;
    for (int32_t f = 1; f <= 15; ++f)
        names[281 + f] = FormatToString("f%d", f);
    const char* const modifiersAndSystem[] = {
        "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl", "left ctrl",
        "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr", "compose",
        "help", "print screen", "sys req", "break", "menu", "power", "euro", "undo"};
    // 23 names run from 300 to 322, ending just below the first mouse button code.
    code = 300;
    for (const char* name : modifiersAndSystem)
        names[code++] = name;
    for (int32_t button = 0; button <= 6; ++button)
        names[kFirstMouseButtonKeyCode + button] = FormatToString("mouse %d", button);
    // Joystick 0 stands for every joystick and has the short names.
    for (int32_t joystick = 0; joystick <= 11; ++joystick)
    {
        for (int32_t button = 0; button < 20; ++button)
        {
            // Each joystick owns 20 consecutive codes: joystick 3 button 7 is 330 + 60 + 7 = 397,
            // and joystick 11 button 19 is 569, the highest valid code.
            names[kFirstJoystickButtonKeyCode + 20 * joystick + button] =
                joystick == 0 ? FormatToString("joystick button %d", button)
                              : FormatToString("joystick %d button %d", joystick, button);
        }
    }
    // Ascending code order: were a name ever given twice, the higher code would win.
    for (const auto& [keyCode, name] : names)
        tables.codeByName[name] = keyCode;
    return tables;
}

const KeyNameTables& Tables()
{
    static const KeyNameTables tables = MakeTables();
    return tables;
}
}

void BuildKeyNameTables()
{
    Tables();
}

int32_t KeyNameToCode(const std::string& name)
{
    const auto& codes = Tables().codeByName;
    const auto found = codes.find(name);
    return found != codes.end() ? found->second : 0;
}

std::string KeyCodeToName(int32_t code)
{
    const auto& names = Tables().nameByCode;
    const auto found = names.find(code);
    return found != names.end() ? found->second : std::string();
}
