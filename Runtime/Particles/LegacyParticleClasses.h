#pragma once

// Registers the legacy particle classes (the emitters, animator, world collider and renderer, and the
// Pipeline component); the emitters' class hook puts their frame walk into the player loop.
void RegisterLegacyParticleClasses();
