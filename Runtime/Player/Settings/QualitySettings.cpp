/*
 * Keeps the list of quality levels and the index of the current one, and sends the current level's
 * values to the installed QualityLevelTarget. CheckConsistency repairs every level and makes sure
 * that there is at least one. PostLoad then lets the player's saved choice replace the stored
 * index, clamps it and applies the level. GetCurrent clamps for itself, so it has an answer even
 * for an empty list or an index out of range.
 */
#include "Runtime/Player/Settings/QualitySettings.h"

#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"
#include "Runtime/Player/ManagerContext.h"

#include <algorithm>

// ApplySettings does nothing while no target is installed.
constinit InstallSlot<QualityLevelTarget> gQualityLevelTarget;

namespace
{
// 1, 2 or 4: 3 goes down to 2.
int32_t ClampToOneTwoOrFour(int32_t value)
{
    // So 0 becomes 1, 3 becomes 2 and 7 becomes 4.
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Rounds down to a supported sample count: 1 becomes 0 (off), 3 becomes 2, 6 becomes 4 and 16
// becomes 8.
int32_t ClampAntiAliasing(int32_t samples)
{
    if (samples <= 1)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}
}

// Brings numeric fields into the ranges the rest of the code expects. Repairing a level twice
// gives the same result as once. The name, the two soft flags and the particle raycast budget are
// not touched.
void QualitySetting::Repair()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ClampToOneTwoOrFour(shadowCascades);
    shadowDistance = std::max(shadowDistance, 0.0f);
    blendWeights = ClampToOneTwoOrFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 3);
    antiAliasing = ClampAntiAliasing(antiAliasing);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    // Also catches NaN.
    if (!(lodBias > 0.0f))
        lodBias = 0.0f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
}

void QualitySettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
}

void QualitySettings::RegisterClass()
{
    RegisterClassAfterBase<QualitySettings, GlobalGameManager>(&ProduceObjectOfClass<QualitySettings>, false);
}

IMPLEMENT_OBJECT_TRANSFER(QualitySettings)

template<class TransferFunction>
void QualitySettings::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", 0x800);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", 0x800);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

void QualitySettings::GetDefaultQualitySettings(QualitySetting levels[kDefaultLevelCount])
{
    struct Row
    {
        const char* name;
        int32_t pixelLightCount, shadows, shadowResolution, shadowCascades;
        float shadowDistance;
        int32_t blendWeights, textureQuality, anisotropicTextures, antiAliasing, vSyncCount;
        bool softParticles, softVegetation;
        float lodBias;
        int32_t particleRaycastBudget;
    };
    // shadowProjection 1 and maximumLODLevel 0 on every level, as in the default record.
    static const Row kRows[kDefaultLevelCount] = {
        {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    for (int i = 0; i < kDefaultLevelCount; ++i)
    {
        const Row& row = kRows[i];
        // Starts from a default record, so fields without a column in the table keep their default
        // values.
        QualitySetting level;
        level.name = row.name;
        level.pixelLightCount = row.pixelLightCount;
        level.shadows = row.shadows;
        level.shadowResolution = row.shadowResolution;
        level.shadowCascades = row.shadowCascades;
        level.shadowDistance = row.shadowDistance;
        level.blendWeights = row.blendWeights;
        level.textureQuality = row.textureQuality;
        level.anisotropicTextures = row.anisotropicTextures;
        level.antiAliasing = row.antiAliasing;
        level.vSyncCount = row.vSyncCount;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.lodBias = row.lodBias;
        level.particleRaycastBudget = row.particleRaycastBudget;
        levels[i] = level;
    }
}

void QualitySettings::ResetToDefaults()
{
    QualitySetting levels[kDefaultLevelCount];
    GetDefaultQualitySettings(levels);
    // Replaces the whole list and changes stored data only; the target sees the new level when
    // ApplySettings next runs.
    m_QualitySettings.assign(levels, levels + kDefaultLevelCount);
    m_CurrentQuality = kDefaultCurrentQuality;
}

const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_QualitySettings.empty())
    {
        // Built on the first call and kept for the life of the program, so the returned reference
        // stays valid. It is a copy of the default level, apart from the list.
        static const QualitySetting kFallback = [] {
            QualitySetting levels[kDefaultLevelCount];
            GetDefaultQualitySettings(levels);
            return levels[kDefaultCurrentQuality];
        }();
        return kFallback;
    }
    // With six levels an index of 9 gives level 5. The empty list has to be handled above, as the
    // upper bound would be -1 here, below the lower one.
    return m_QualitySettings[size_t(std::clamp(m_CurrentQuality, 0, int32_t(m_QualitySettings.size()) - 1))];
}

void QualitySettings::ClampCurrentQuality()
{
    // The size is made signed before 1 is taken off, so an empty list gives -1, which is raised to
    // 0 to keep the clamp's bounds in order.
    const int32_t last = std::max(static_cast<int32_t>(m_QualitySettings.size()) - 1, 0);
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, last);
}

void QualitySettings::CheckConsistency()
{
    if (m_QualitySettings.empty())
    {
        QualitySetting levels[kDefaultLevelCount];
        GetDefaultQualitySettings(levels);
        // Adds the one default level, not all six, so the index clamped below becomes 0.
        m_QualitySettings.push_back(levels[kDefaultCurrentQuality]);
    }
    for (QualitySetting& level : m_QualitySettings)
        level.Repair();
    ClampCurrentQuality();
}

void QualitySettings::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    // The stored index serves as the fallback when no preference is saved. A saved index may come
    // from content with more levels, hence the second clamp. The preference store must be
    // installed before this runs.
    m_CurrentQuality = gPlayerPreferenceStore.Get()->GetInt(kQualityPreferenceKey, m_CurrentQuality);
    ClampCurrentQuality();
    // There is no earlier level to compare with after a load, so no new resolution request is
    // made.
    ApplySettings(-1, false);
}

// The caller sets m_CurrentQuality first and passes the index it replaced. Both indices refer to
// the present list, so the list must not change between the two steps.
void QualitySettings::ApplySettings(int previousIndex, bool compareWithPrevious)
{
    QualityLevelTarget* target = gQualityLevelTarget.Get();
    // A list that was never repaired has no level to apply.
    if (target == nullptr || m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    target->SetGlobalAnisotropicMode(level.anisotropicTextures);
    target->SetGlobalMasterTextureLimit(level.textureQuality);
    int32_t maximumLODLevel = level.maximumLODLevel;
    if (IsPlayMode())
        maximumLODLevel = std::max(maximumLODLevel, m_StrippedMaximumLODLevel);
    target->SetLODSettings(level.lodBias, maximumLODLevel);
    if (compareWithPrevious && previousIndex >= 0 && previousIndex < static_cast<int>(m_QualitySettings.size()))
    {
        const QualitySetting& previous = m_QualitySettings[previousIndex];
        // Only a change in anti-aliasing or vertical sync needs the resolution requested again;
        // the values sent above take effect without it.
        if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
            target->RequestResolutionAgain();
    }
}

QualitySettings* GetQualitySettings()
{
    return GetManagerOfClass<QualitySettings>(kQualitySettings);
}
