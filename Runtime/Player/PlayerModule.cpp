/*
 * Gives the module table a pointer to the function that registers the player's classes, instead of
 * registering them on the spot. The record's second entry stays null.
 */
#include "Runtime/Player/PlayerModule.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Loading/AssetBundle.h"
#include "Runtime/Player/PlayerManagerClasses.h"

namespace
{
void RegisterPlayerClasses()
{
    RegisterGameObjectClasses();
    RegisterPlayerManagerClasses();
    AssetBundle::AddToClassRegistry();
}
}  // namespace

void InstallPlayerModule()
{
    RegisterModule({&RegisterPlayerClasses, nullptr});
}
