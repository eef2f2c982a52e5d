/*
 * Adds four particle classes to the class registry through their own AddToClassRegistry; the
 * legacy emitter and animator are not among them.
 */
#include "Runtime/Particles/ParticleClasses.h"

#include "Runtime/Particles/LineRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/TrailRenderer.h"

void RegisterParticleClasses()
{
    ParticleSystem::AddToClassRegistry();
    ParticleSystemRenderer::AddToClassRegistry();
    LineRenderer::AddToClassRegistry();
    TrailRenderer::AddToClassRegistry();
}
