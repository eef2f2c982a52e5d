#pragma once

#include <cstdint>
#include <string>

// Key codes are the values of the managed VornaEngine.KeyCode enumeration; input axes store keys by name
// ("left ctrl", "mouse 0", "joystick 3 button 7"). The two tables are built once per process and are
// constant afterwards, so lookups from any thread are safe once BuildKeyNameTables has run.

constexpr int32_t kKeyCodeCount = 570;  // valid codes are 0 to 569
constexpr int32_t kFirstMouseButtonKeyCode = 323;  // "mouse 0"; mouse button n is 323 + n, n = 0-6
constexpr int32_t kFirstJoystickButtonKeyCode = 330;  // "joystick button 0"

// Fills both tables; later calls do nothing. The lookups call it themselves.
void BuildKeyNameTables();
// The code of that exact name (case-sensitive); 0 for an unknown name and for the empty string.
int32_t KeyNameToCode(const std::string& name);
// The name of that code; the empty string for a code without a name.
std::string KeyCodeToName(int32_t code);
