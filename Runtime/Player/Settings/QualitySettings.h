#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <string>
#include <vector>

// One graphics quality level. The subsystems that use a value read it here; the quality settings only
// store the level and keep each value in its range.
struct QualitySetting
{
    std::string name = "Fastest";
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;  // 0 none, 1 hard only, 2 all
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;  // 1, 2 or 4
    float shadowDistance = 15.0f;
    int32_t blendWeights = 1;  // bones per vertex: 1, 2 or 4
    int32_t textureQuality = 1;  // the master texture limit
    int32_t anisotropicTextures = 0;  // 0 off, 1 per texture, 2 forced
    int32_t antiAliasing = 0;  // samples: 0, 2, 4 or 8
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    // The stream holds the two bools before vSyncCount.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "name", 0x800);
        transfer.Transfer(pixelLightCount, "pixelLightCount", 0x800);
        transfer.Transfer(shadows, "shadows", 0x800);
        transfer.Transfer(shadowResolution, "shadowResolution", 0x800);
        transfer.Transfer(shadowProjection, "shadowProjection", 0x800);
        transfer.Transfer(shadowCascades, "shadowCascades", 0x800);
        transfer.Transfer(shadowDistance, "shadowDistance", 0x800);
        transfer.Transfer(blendWeights, "blendWeights", 0x800);
        transfer.Transfer(textureQuality, "textureQuality", 0x800);
        transfer.Transfer(anisotropicTextures, "anisotropicTextures", 0x800);
        transfer.Transfer(antiAliasing, "antiAliasing", 0x800);
        transfer.Transfer(softParticles, "softParticles", 0x800);
        transfer.Transfer(softVegetation, "softVegetation", 0x801);
        transfer.Align();
        transfer.Transfer(vSyncCount, "vSyncCount", 0x800);
        transfer.Transfer(lodBias, "lodBias", 0x800);
        transfer.Transfer(maximumLODLevel, "maximumLODLevel", 0x800);
        transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", 0x800);
        transfer.Align();
    }
    // Brings every value into its range (see QualitySettings::CheckConsistency).
    void Repair();
};

template<>
struct SerializeTraits<QualitySetting>
{
    static const char* GetTypeString() { return QualitySetting::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    // The name's length and the sixteen 4-byte values (the two bools share one aligned word).
    static constexpr size_t kMinimumSerializedSize = 4 + 16 * 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(QualitySetting& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Where a quality level takes effect: the texture settings of the graphics layer, the level-of-detail
// manager of the cameras and the screen. Those layers install it; while nothing is installed, applying
// a level changes nothing outside the quality settings.
class QualityLevelTarget
{
public:
    virtual ~QualityLevelTarget() = default;
    // Does nothing when the mode is unchanged.
    virtual void SetGlobalAnisotropicMode(int mode) = 0;
    // Uploads every texture again when the limit changes.
    virtual void SetGlobalMasterTextureLimit(int limit) = 0;
    // Only when a level-of-detail manager exists.
    virtual void SetLODSettings(float bias, int maximumLevel) = 0;
    // Creates the rendering surface again with the pending (else current) resolution.
    virtual void RequestResolutionAgain() = 0;
};
extern InstallSlot<QualityLevelTarget> gQualityLevelTarget;

// The global manager of slot 11: the graphics quality levels and the index of the level in force.
class QualitySettings : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(QualitySettings)
    static constexpr int kDefaultLevelCount = 6;
    static constexpr int kDefaultCurrentQuality = 3;
    // The player preference that chooses the start level; the engine only reads it.
    static constexpr const char* kQualityPreferenceKey = "VornaGraphicsQuality";

    explicit QualitySettings(MemoryLabel label) : GlobalGameManager(label) {}
    ~QualitySettings() override {}
    int GetClassID() const override { return kClassID; }
    // Selects the start level from the preference (the loaded index by default) and applies it.
    void PostLoad(int awakeMode) override;
    // An empty list gets one "Good" level; every value and the current index are clamped.
    void CheckConsistency() override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    static void GetDefaultQualitySettings(QualitySetting levels[kDefaultLevelCount]);

    // Pushes the current level into the installed target. With compareWithPrevious, a change of
    // anti-aliasing or vertical sync from the level at previousIndex also asks for the surface again.
    void ApplySettings(int previousIndex, bool compareWithPrevious);

    // The level in force; the list is never empty once CheckConsistency has run.
    // The current level; the default "Good" level while the stored list is empty (settings written without
    // levels), so that readers never index an empty list.
    const QualitySetting& GetCurrent() const;
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;  // floor of every level's maximumLODLevel in play mode
    int32_t m_CurrentQuality = 0;           // within the list after start

private:
    void ClampCurrentQuality();
};

// The manager of slot 11; null while the global managers are not loaded.
QualitySettings* GetQualitySettings();
