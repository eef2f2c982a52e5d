#pragma once

// The particle library's record in the module table: the particle system classes
// (RegisterParticleClasses), then the legacy particle classes (RegisterLegacyParticleClasses).
void InstallParticlesModule();
