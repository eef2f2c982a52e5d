#pragma once

// The GUI manager's side of script components: a behaviour with OnGUI joins the manager's scripts
// through its GUI record, and its GUI call runs inside a clip event and a layout pass with the record's
// cache. Installed by InstallIMGUIModule for the life of the process.
void InstallGUIScriptHost();
void UninstallGUIScriptHost();

class GUIScriptReceiver;
class ScriptBehaviour;
// The behaviour's place among the GUI manager's scripts (made when missing); null without the host.
GUIScriptReceiver* GetGUIScriptReceiver(ScriptBehaviour& behaviour);
