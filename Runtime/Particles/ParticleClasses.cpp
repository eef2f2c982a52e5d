#include "Runtime/Particles/ParticleClasses.h"

#include "Runtime/Particles/ParticleSystem.h"

void RegisterParticleClasses()
{
    ParticleSystem::AddToClassRegistry();
}
