/*
 * Hands out process-wide seeds and works out the matrices between a module's space and the
 * particles' space, where each of the two is either world or local space.
 */
#include "Runtime/Particles/ParticleModuleOperations.h"

namespace
{
uint32_t s_FreshSeedCounter = 0;
}

uint32_t GetFreshRandomSeed()
{
    return ++s_FreshSeedCounter;
}

bool GetSpaceChangeMatrices(Matrix4x4f& moduleToParticle, Matrix4x4f& particleToModule, bool particlesInWorld,
                            bool moduleInWorld, const Matrix4x4f& localToWorld)
{
    // Both world or both local leaves nothing to convert, yet both outputs are still set, so a
    // caller may use them whatever is returned.
    if (particlesInWorld == moduleInWorld)
    {
        moduleToParticle.SetIdentity();
        particleToModule.SetIdentity();
        return false;
    }
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
    if (particlesInWorld)
    {
        moduleToParticle = localToWorld;
        particleToModule = worldToLocal;
    }
    else
    {
        moduleToParticle = worldToLocal;
        particleToModule = localToWorld;
    }
    return true;
}

bool GetSpaceChangeMatrix(Matrix4x4f& out, bool particlesInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld)
{
    Matrix4x4f unused;
    return GetSpaceChangeMatrices(out, unused, particlesInWorld, moduleInWorld, localToWorld);
}
