#pragma once

// Animates particles through a texture sheet of tilesX by tilesY cells: each particle gets a position on
// the sheet in [0, 1), which the renderer turns into a cell.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

class ParticleArrays;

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

    enum : uint32_t
    {
        kFrameSeedOffset = 326370691u,
        kRowSeedOffset = 0u - 1353703356u,
    };

    static const char* GetTypeString() { return "UVModule"; }

    // The sheet position of the particles [first, end) into values.
    void Evaluate(const ParticleArrays& particles, float* values, size_t first, size_t end);
    void GetTiles(int32_t& x, int32_t& y) const
    {
        x = tilesX;
        y = tilesY;
    }
    // The number of cells, counted without overflow (both counts are stored values).
    int64_t GetFrameCount() const { return static_cast<int64_t>(tilesX) * static_cast<int64_t>(tilesY); }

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
