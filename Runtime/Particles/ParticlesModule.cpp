/*
 * Hands RegisterModule a function pointer that registers the particle system classes and then the
 * legacy ones, leaving the record's second entry null.
 */
#include "Runtime/Particles/ParticlesModule.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Particles/LegacyParticleClasses.h"
#include "Runtime/Particles/ParticleClasses.h"

namespace
{
void RegisterParticlesLibraryClasses()
{
    RegisterParticleClasses();
    RegisterLegacyParticleClasses();
}
}  // namespace

void InstallParticlesModule()
{
    RegisterModule({&RegisterParticlesLibraryClasses, nullptr});
}
