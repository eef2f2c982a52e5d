/*
 * Enters eight classes in the class registry, each through its own static registration call. The
 * function keeps no state and is the middle step of the player module's registration, after the
 * game object classes and before the asset bundles.
 */
#include "Runtime/Player/PlayerManagerClasses.h"

#include "Runtime/Player/Behaviour.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"

void RegisterPlayerManagerClasses()
{
    Behaviour::AddToClassRegistry();
    PlayerSettings::AddToClassRegistry();
    BuildSettings::AddToClassRegistry();
    QualitySettings::AddToClassRegistry();
    TimeManager::AddToClassRegistry();
    DelayedCallManager::AddToClassRegistry();
    ResourceManager::AddToClassRegistry();
    PreloadData::AddToClassRegistry();
}
