#pragma once

// The script-field transfer's native values of RectOffset and GUIStyle fields, so that skins and
// scripts holding styles load and save. A managed RectOffset or GUIStyle keeps its record in its first
// field; a managed object without a record gets a new one when a value is stored into it.

class ScriptEngineValueType;

const ScriptEngineValueType& GetRectOffsetValueType();
const ScriptEngineValueType& GetGUIStyleValueType();
// Installs both into the script-field transfer (start-up).
void InstallGUIStyleValueTypes();
