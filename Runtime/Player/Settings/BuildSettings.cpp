/*
 * Holds the list of levels of the built content and answers questions about it by index or by
 * name. PostLoad derives two things from the transferred fields: the data file of each level and
 * the numeric form of the version text. GetLevelCount and GetLevelDataFile read the derived list,
 * so they know of no level until PostLoad has run, whereas GetLevelName and GetLevelIndex read the
 * stored paths directly.
 */
#include "Runtime/Player/Settings/BuildSettings.h"

#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Player/ManagerContext.h"

#include <cstdlib>

BuildSettings::BuildSettings(MemoryLabel label) : GlobalGameManager(label)
{
    // Makes the number match the default version text even in an object that is never loaded.
    versionNumber = VersionStringToNumber(m_Version.c_str());
}

void BuildSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &BuildSettings::RegisterClass, nullptr, nullptr, nullptr);
}

void BuildSettings::RegisterClass()
{
    RegisterClassAfterBase<BuildSettings, GlobalGameManager>(&ProduceObjectOfClass<BuildSettings>, false);
}

IMPLEMENT_OBJECT_TRANSFER(BuildSettings)

template<class TransferFunction>
void BuildSettings::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(levels, "levels");
    transfer.Transfer(hasRenderTexture, "hasRenderTexture");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasOculusPlugin, "hasOculusPlugin");
    // Closes the run of eight flags before the string; a flag added to the run belongs above this
    // call.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
}

void BuildSettings::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    // The placeholder keeps element 0 valid for the assignment of "mainData" below.
    if (levels.empty())
        levels.emplace_back();
    m_LevelDataFiles.assign(levels.size(), std::string());
    m_LevelDataFiles[0] = "mainData";
    // Three levels give "mainData", "level0" and "level1".
    for (size_t i = 1; i < levels.size(); ++i)
        m_LevelDataFiles[i] = FormatToString("level%d", static_cast<int>(i - 1));
    versionNumber = VersionStringToNumber(m_Version.c_str());
}

std::string BuildSettings::GetLevelDataFile(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return std::string();
    return m_LevelDataFiles[index];
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= static_cast<int>(levels.size()))
        return std::string();
    return DeletePathNameExtension(GetLastPathNameComponent(levels[index]));
}

int BuildSettings::GetLevelIndex(const std::string& name) const
{
    for (int i = 0; i < static_cast<int>(levels.size()); ++i)
    {
        // Folders play no part in the comparison, so of two scenes with the same file name in
        // different folders only the earlier can be found.
        if (StrICmp(GetLevelName(i).c_str(), name.c_str()) == 0)
            return i;
    }
    return -1;
}

BuildSettings* GetBuildSettingsIfExists()
{
    return GetManagerOfClass<BuildSettings>(kBuildSettings);
}

BuildSettings& GetBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsIfExists();
    if (settings == nullptr)
    {
        ReportAssert("GetBuildSettings: the build settings are not loaded yet", __LINE__);
        std::abort();
    }
    return *settings;
}
