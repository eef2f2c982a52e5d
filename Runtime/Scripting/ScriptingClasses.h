#pragma once

// The engine classes of the scripting bridge: the scripting manager and the assets and components that
// a bundle holds. Hand RegisterScriptingClasses to AddModuleClassRegistration before RegisterAllClasses.
void RegisterScriptingClasses();
