#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

class Object;

// What level loading needs of the lighting subsystem to merge an added level's lightmaps into the
// current ones. The lighting subsystem installs it; while the slot is empty an added level's lightmap
// settings are dropped without merging.
class ILightmaps
{
public:
    virtual ~ILightmaps() = default;
    // Of a LightmapSettings object: the number of lightmaps it holds and its lightmaps mode (0 single,
    // 1 dual, 2 directional, 3 RNM).
    virtual int GetLightmapCount(Object& lightmapSettings) = 0;
    virtual int GetLightmapsMode(Object& lightmapSettings) = 0;
    // Appends the loaded settings' lightmaps to the current ones (refusing, with its own report, to
    // pass the limit).
    virtual void AppendLightmaps(Object& current, Object& loaded) = 0;
    // Of a renderer: its lightmap index, -1 for none; and the setter.
    virtual int GetLightmapIndex(Object& renderer) = 0;
    virtual void SetLightmapIndex(Object& renderer, int index) = 0;
};

extern InstallSlot<ILightmaps> gLightmapsModule;
