#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <vector>

class LightProbes;
class Texture2D;

// One lightmap: its texture and its indirect texture. The third reference is never stored and stays
// empty.
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
    PPtr<Texture2D> m_ThirdLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

// The level's baked lighting: the lightmaps that renderers address by their lightmap index, the
// lightmaps mode and the level's light probes.
class LightmapSettings : public LevelGameManager
{
public:
    VORNA_ENGINE_CLASS(LightmapSettings)
    // A lightmap index is 8 bits and 255 means none.
    static constexpr int kMaxLightmaps = 254;

    enum LightmapsMode
    {
        kSingleLightmaps = 0,
        kDualLightmaps = 1,
        kDirectionalLightmaps = 2,
        kRNM = 3,
    };

    explicit LightmapSettings(MemoryLabel label) : LevelGameManager(label) {}
    ~LightmapSettings() override {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);
    void RebuildTextureTable();
    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(std::vector<LightmapData> lightmaps);
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    void SetUseDualLightmapsInForward(bool value) { m_UseDualLightmapsInForward = value; }
    bool GetUseDualLightmapsInForward() const { return m_UseDualLightmapsInForward; }
    PPtr<Object> GetLightProbesReference() const { return m_LightProbes; }
    void SetLightProbesReference(PPtr<Object> probes) { m_LightProbes = probes; }
    // The referenced probe set, or null when there is none or the reference is not a probe set.
    LightProbes* GetLightProbes() const;
    // Three graphics texture IDs per lightmap; 0 where a reference is missing.
    const std::vector<uint32_t>& GetTextureTable() const { return m_TextureTable; }
    int GetTableLightmapCount() const { return static_cast<int>(m_TextureTable.size() / 3); }
    // True when the renderer's lightmap index names an entry with a lightmap texture.
    bool IsLightmapIndexUsable(int index) const;

private:
    PPtr<Object> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode = kDualLightmaps;
    int m_BakedColorSpace = 0;
    bool m_UseDualLightmapsInForward = false;
    std::vector<uint32_t> m_TextureTable;
};

// The level's lightmap settings (manager slot 20), or null.
LightmapSettings* GetLightmapSettings();
// Dual lightmaps mode with dual lightmaps in the forward path.
bool HasDualLightmaps();
const char* GetLightmapsModeName(int mode);
