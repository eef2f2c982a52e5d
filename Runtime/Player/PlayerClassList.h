/*
 * Names the classes of the player library in one table and passes it to the macro that declares
 * them. The table is itself a macro over X, so other code can expand the same rows in its own way.
 */
#pragma once

// The Player library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"

// A base that is itself a row here stands above the rows derived from it, as Transform does above
// RectTransform. EditorExtension and GlobalGameManager have no row and must be declared before the
// list is expanded.
#define VORNA_PLAYER_CLASS_LIST(X)                      \
    X(GameObject, 1, EditorExtension, false)            \
    X(Component, 2, EditorExtension, false)             \
    X(Transform, 4, Component, false)                   \
    X(TimeManager, 5, GlobalGameManager, false)         \
    X(Behaviour, 8, Component, true)                    \
    X(QualitySettings, 47, GlobalGameManager, false)    \
    X(TagManager, 78, GlobalGameManager, false)         \
    X(DelayedCallManager, 98, GlobalGameManager, false) \
    X(PlayerSettings, 129, GlobalGameManager, false)    \
    X(NamedObject, 130, EditorExtension, true)          \
    X(BuildSettings, 141, GlobalGameManager, false)     \
    X(AssetBundle, 142, NamedObject, false)             \
    X(ResourceManager, 147, GlobalGameManager, false)   \
    X(PreloadData, 150, NamedObject, false)             \
    X(RectTransform, 224, Transform, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_PLAYER_CLASS_LIST)
