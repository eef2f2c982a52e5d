/*
 * Expands one row per engine class into declarations through a single macro, so the IDs, bases and
 * abstract flags of the animation classes stay in one table.
 */
#pragma once

// The Animation library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Player/PlayerClassList.h"

// Rows run by rising class ID, so a class can precede its base: AnimationClip (74) names Motion
// (207) seven rows early at most.
#define VORNA_ANIMATION_CLASS_LIST(X)                                    \
    X(AnimationClip, 74, Motion, false)                                  \
    X(Avatar, 90, NamedObject, false)                                    \
    X(AnimatorController, 91, RuntimeAnimatorController, false)          \
    X(RuntimeAnimatorController, 93, NamedObject, true)                  \
    X(Animator, 95, Behaviour, false)                                    \
    X(Animation, 111, Behaviour, false)                                  \
    X(Motion, 207, NamedObject, true)                                    \
    X(AnimatorOverrideController, 221, RuntimeAnimatorController, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_ANIMATION_CLASS_LIST)
