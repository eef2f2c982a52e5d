#pragma once

namespace VornaEngine
{
// Lists every managed class of the engine API's assembly ("VornaEngine.dll"), the maths types
// included, so that the runtime finds them by name and the metadata file holds them; every program
// that starts the runtime or writes the metadata file calls it first.
void RegisterEngineClasses();
}  // namespace VornaEngine
