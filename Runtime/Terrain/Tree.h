#pragma once

#include "Runtime/Player/Component.h"
#include "Runtime/Terrain/TerrainClassList.h"

// Placed on a tree prefab's root: before its mesh renderer draws, hands it the scene's wind, in the tree's
// own space, as the renderer's one property "_Wind" (xyz force, w turbulence).
class Tree : public Component
{
public:
    VORNA_ENGINE_CLASS(Tree)

    explicit Tree(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    // The bit of "OnWillRenderObject".
    uint32_t GetCallbackMask() const override { return 16; }

    void OnWillRenderObject();

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()
};
