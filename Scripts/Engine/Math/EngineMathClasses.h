#pragma once

namespace VornaEngine
{
// The engine API's assembly ("VornaEngine.dll"), which holds the engine's managed classes.
inline constexpr const char* kEngineAssemblyName = "VornaEngine";

// Lists the maths value types (and Mathf) of the engine API's assembly so that the runtime finds them
// by name; the host calls it before starting the runtime, with the other assemblies' registrations.
void RegisterEngineMathClasses();
}  // namespace VornaEngine
