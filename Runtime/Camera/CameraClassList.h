/*
 * Lists the library's engine classes once as an X-macro, so that code needing a line per class can
 * expand the same list with its own X.
 */
#pragma once

// The Camera library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Player/PlayerClassList.h"

// Entries run in ascending class ID, so a base can follow its subclasses: GUIElement, the only
// abstract entry, comes after GUITexture and GUIText. An ID must stay unique. Each line but the
// last needs its trailing backslash, or the macro ends early.
#define VORNA_CAMERA_CLASS_LIST(X)                    \
    X(Camera, 20, Behaviour, false)                   \
    X(SceneSettings, 29, LevelGameManager, false)     \
    X(GraphicsSettings, 30, GlobalGameManager, false) \
    X(OcclusionPortal, 41, Component, false)          \
    X(Skybox, 45, Behaviour, false)                   \
    X(GUILayer, 92, Behaviour, false)                 \
    X(RenderSettings, 104, LevelGameManager, false)   \
    X(Light, 108, Behaviour, false)                   \
    X(Projector, 119, Behaviour, false)               \
    X(Flare, 121, NamedObject, false)                 \
    X(Halo, 122, Behaviour, false)                    \
    X(LensFlare, 123, Behaviour, false)               \
    X(FlareLayer, 124, Behaviour, false)              \
    X(HaloLayer, 125, Behaviour, false)               \
    X(HaloManager, 127, LevelGameManager, false)      \
    X(GUITexture, 131, GUIElement, false)             \
    X(GUIText, 132, GUIElement, false)                \
    X(GUIElement, 133, Behaviour, true)               \
    X(LightmapSettings, 157, LevelGameManager, false) \
    X(WindZone, 182, Behaviour, false)                \
    X(OcclusionArea, 192, Component, false)           \
    X(LightProbes, 197, NamedObject, false)           \
    X(LODGroup, 205, Component, false)                \
    X(LightProbeGroup, 220, Behaviour, false)

// Expands the list once for the declarations; a class added above must also be registered in
// RegisterCameraClasses.
VORNA_DECLARE_ENGINE_CLASSES(VORNA_CAMERA_CLASS_LIST)
