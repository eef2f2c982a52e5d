#pragma once

#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include <atomic>
#include <string>
#include <vector>

class Object;

// How a loaded level joins the running game.
enum LevelLoadMode
{
    kLoadReplacingLevel = 0,  // the current level is unloaded first
    kLoadAdditiveLevel = 1,   // the level's objects join the current ones; its level managers are left out
    kLoadMainData = 2         // start-up: "mainData" with the first level and the global managers' file
};

// A level (or only its shared assets) read on the loading thread and integrated on the main thread.
// Progress is 0.9 once the thread's part is done and 1 when the level is integrated.
class PreloadLevelOperation : public AsyncOperation
{
public:
    PreloadLevelOperation(const std::string& levelPath, const std::string& assetsPath, int levelIndex,
                          LevelLoadMode mode, bool mustCompleteNextFrame);

    bool IsDone() const override { return m_Done.load(std::memory_order_acquire); }
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() const override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }
    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow); }

    void Perform() override;
    void IntegrateMainThread() override;
    bool HasIntegration() const override { return !m_LevelPath.empty(); }
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }

private:
    // The level file's loadable objects that this mode loads, in file order.
    std::vector<int32_t> ListLevelObjects();
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }

    int m_Priority = 0;
    std::atomic<bool> m_Done{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<bool> m_AllowSceneActivation{true};
    std::vector<int> m_PreloadIDs;
    int m_LevelIndex;
    std::string m_LevelPath;
    std::string m_AssetsPath;
    LevelLoadMode m_Mode;
    bool m_MustCompleteNextFrame;
    ObjectAwakeQueue m_AwakeQueue;
};

// Queues a level load on the preload manager; the caller holds the returned operation's first
// reference.
PreloadLevelOperation* LoadLevelAsyncOperation(const std::string& levelPath, const std::string& assetsPath,
                                               int levelIndex, LevelLoadMode mode, bool mustCompleteNextFrame);

// The files of a level given by name (index -1) or by build index. False, with an error report, for a
// level that is neither an in-memory "BuildPlayer-" file nor in the build settings.
bool GetLevelFilesForLoad(const std::string& name, int index, std::string& levelPath, std::string& assetsPath,
                          int& levelIndex);

// The loaded level: its index, its name when loaded by name, and the objects kept across replacing loads.
void ResetLoadedLevel(int levelIndex);
int GetLoadedLevelIndex();
std::string GetLoadedLevelName();
void DontDestroyOnLoad(Object* object);

// Main thread: the integration of a replacing load, and the unloading of the current level.
void PlayerLoadLevel(int levelIndex, const std::string& levelPath, ObjectAwakeQueue& queue);
void UnloadCurrentLevel();

// An added level's lightmaps join the current ones: when the first queued LightmapSettings holds
// lightmaps, the queued renderers and "Terrain" script components are moved past the current lightmaps
// and the lightmaps are appended (a different lightmaps mode is reported; the current one stays). The
// loaded settings are then destroyed. Without the lighting module they are only destroyed.
void MergeLoadedLightmapSettings(ObjectAwakeQueue& queue);
// Adds shift to the lightmap index of every queued renderer that uses a lightmap, and sends
// "ShiftLightmapIndex" with it to every queued component of the built-in "Terrain" script.
void ShiftLightmapIndices(ObjectAwakeQueue& queue, int shift);

// The script asset instance ID of a script component (0 without one). The scripting layer installs it;
// lightmap merging uses it to find the components of the built-in "Terrain" script.
using ScriptOfComponentFunction = int(Object& scriptComponent);
extern InstallSlot<ScriptOfComponentFunction> gScriptOfComponent;
