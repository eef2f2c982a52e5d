#pragma once

// Animates particles through a texture sheet of tilesX by tilesY cells. Its stored form is complete
// here; the renderer reads it when it prepares the particles' cells.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

enum UVAnimationType : int32_t
{
    kUVAnimationWholeSheet = 0,
    kUVAnimationSingleRow = 1,
};

class UVModule : public ParticleSystemModule
{
public:
    MinMaxCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = kUVAnimationWholeSheet;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;

    static const char* GetTypeString() { return "UVModule"; }

    void CheckConsistency()
    {
        animationType = std::clamp(animationType, 0, 1);
        if (tilesX < 2)
            tilesX = 1;
        if (tilesY < 2)
            tilesY = 1;
        // Whole numbers only; values up to 1, NaN and infinity become 1.
        const float whole = std::isfinite(cycles) ? std::trunc(cycles) : 1.0f;
        cycles = whole > 1.0f ? whole : 1.0f;
        rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
        frameOverTime.scalar = frameOverTime.scalar >= 0.0f ? std::min(frameOverTime.scalar, 1.0f) : 0.0f;
        frameOverTime.BuildOptimizedCurves();
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }
};

template<> struct SerializeTraits<UVModule> : RecordSerializeTraits<UVModule, 4, false> {};
