/*
 * Registers EmptyMarker under the game's assembly name with a constructor and no further members.
 */
#include "Scripts/Game/Screens/EmptyMarker.h"

#include "Scripts/Game/GameAssembly.h"

namespace FarmGame
{
DORVAN_DEFINE_CLASS(EmptyMarker, "", "EmptyMarker", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&EmptyMarker::Ctor>();
}
}  // namespace FarmGame
