#pragma once

// Registers the particle system classes; their class hooks install the per-frame particle update into
// the player loop.
void RegisterParticleClasses();
