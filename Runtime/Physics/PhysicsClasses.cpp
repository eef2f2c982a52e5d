#include "Runtime/Physics/PhysicsClasses.h"

#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"

void RegisterPhysicsClasses()
{
    PhysicsManager::AddToClassRegistry();
    PhysicMaterial::AddToClassRegistry();
}
