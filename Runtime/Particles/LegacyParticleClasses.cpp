/*
 * Calls AddToClassRegistry on seven particle classes in a fixed order, with ParticleEmitter ahead
 * of the ellipsoid and mesh emitters; it holds no state and leaves the details of registration to
 * each class.
 */
#include "Runtime/Particles/LegacyParticleClasses.h"

#include "Runtime/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/MeshParticleEmitter.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/Pipeline.h"
#include "Runtime/Particles/WorldParticleCollider.h"

void RegisterLegacyParticleClasses()
{
    ParticleEmitter::AddToClassRegistry();
    EllipsoidParticleEmitter::AddToClassRegistry();
    MeshParticleEmitter::AddToClassRegistry();
    ParticleAnimator::AddToClassRegistry();
    WorldParticleCollider::AddToClassRegistry();
    ParticleRenderer::AddToClassRegistry();
    Pipeline::AddToClassRegistry();
}
