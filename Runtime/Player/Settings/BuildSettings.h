#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Utilities/VersionNumber.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The global manager of slot 10: the levels in build order, switches fixed when the content was built,
// the version text of the engine that built it, and a hash per class ID. Loaded once from "mainData"
// and read-only afterwards.
//
// Level i's data file: "mainData" for level 0 (together with the global managers), "level%d" with
// i - 1 for every later level. There is always a level 0, even when the stored list is empty.
class BuildSettings : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(BuildSettings)

    explicit BuildSettings(MemoryLabel label);
    ~BuildSettings() override {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The empty string for an index outside the levels.
    std::string GetLevelDataFile(int index) const;
    // The level's scene name: the last path component without its extension.
    std::string GetLevelName(int index) const;
    // The first level whose name equals the given one ignoring ASCII case; -1 when none does.
    int GetLevelIndex(const std::string& name) const;
    int GetLevelCount() const { return static_cast<int>(m_LevelDataFiles.size()); }

    std::vector<std::string> levels;
    bool hasRenderTexture = true;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;  // the player loop sends mouse events to scripts only when set
    bool hasOculusPlugin = false;
    std::string m_Version = "1.6.0";
    std::map<int32_t, uint32_t> runtimeClassHashes;  // by class ID
    VersionNumber versionNumber;                     // of m_Version; refreshed after every load

private:
    std::vector<std::string> m_LevelDataFiles;
};

// The manager of slot 10, for code that runs once the global managers are loaded; asking earlier is a
// programming error, reported before the process stops.
BuildSettings& GetBuildSettings();
// The manager of slot 10, or null while the slot is empty (early in start-up).
BuildSettings* GetBuildSettingsIfExists();
