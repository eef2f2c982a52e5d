#pragma once

// The engine classes of the scripting bridge: the scripting manager and the assets and components that
// a bundle holds.
void RegisterScriptingClasses();

// The library's record in the module table: its classes (as above). Its managed calls are the engine's
// own (RegisterEngineInternalCalls).
void InstallScriptingModule();
