/*
 * Keeps the names, IDs, bases and abstract flags in one X-macro and hands it to the declaring
 * macro, so a class is added by adding a row.
 */
#pragma once

// The Particles library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Player/PlayerClassList.h"

// The two emitter classes derive from ParticleEmitter, the one abstract row; Component and
// Renderer are bases without a row here.
#define VORNA_PARTICLES_CLASS_LIST(X)                       \
    X(ParticleAnimator, 12, Component, false)               \
    X(EllipsoidParticleEmitter, 15, ParticleEmitter, false) \
    X(Pipeline, 17, Component, false)                       \
    X(ParticleRenderer, 26, Renderer, false)                \
    X(WorldParticleCollider, 76, Component, false)          \
    X(MeshParticleEmitter, 87, ParticleEmitter, false)      \
    X(ParticleEmitter, 88, Component, true)                 \
    X(TrailRenderer, 96, Renderer, false)                   \
    X(LineRenderer, 120, Renderer, false)                   \
    X(ParticleSystem, 198, Component, false)                \
    X(ParticleSystemRenderer, 199, Renderer, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_PARTICLES_CLASS_LIST)
