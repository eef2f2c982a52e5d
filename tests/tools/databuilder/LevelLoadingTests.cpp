// Levels of a bundle made by the builder, loaded through the preload manager's real thread: the main
// data at start-up, then the second level replacing, added, and held back until activation.

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ProceduralHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/tools/databuilder/BundleTestSupport.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What the engine's level callback arrays were called for, in order.
std::vector<std::string>& LevelCallbacks()
{
    static std::vector<std::string> calls;
    return calls;
}
void OnLevelObjectsDestroyed()
{
    LevelCallbacks().push_back("unloaded");
}
void OnLevelLoaded()
{
    LevelCallbacks().push_back("loaded");
}

// The steps after a load that the player's services and the particle modules take, in order.
std::vector<std::string>& AfterLoadSteps()
{
    static std::vector<std::string> steps;
    return steps;
}
void ParticlesBegin()
{
    AfterLoadSteps().push_back("particles begin");
}
void ParticlesEnd()
{
    AfterLoadSteps().push_back("particles end");
}
void LegacyEmitters()
{
    AfterLoadSteps().push_back("emitters");
}

// What a level load's operation showed as its progress when it came to wait for its procedural
// materials, that is after every object of it was read; the watched operation is handed over by the
// test once the load is queued.
std::atomic<PreloadLevelOperation*> gWatchedLoad{nullptr};
std::atomic<float> gProgressAtProceduralWait{-1.0f};
std::atomic<int> gProceduralWaits{0};
void RecordProgressAtProceduralWait(LoadProgress*)
{
    PreloadLevelOperation* watched = nullptr;
    while ((watched = gWatchedLoad.load()) == nullptr)
        std::this_thread::yield();
    gProgressAtProceduralWait.store(watched->GetProgress());
    ++gProceduralWaits;
}

class RecordingServices : public PlayerServices
{
public:
    void AfterLevelLoaded() override { AfterLoadSteps().push_back("after load"); }
    void CollectManagedGarbage() override { AfterLoadSteps().push_back("managed collection"); }
};

class LevelLoadingTest : public BundleTest
{
protected:
    // The sample's first level holds shaders, textures and meshes, which load onto the graphics device;
    // like a real one, it frees the shaders' sub-programs they hand back.
    ProgramOwningGfxDevice device;
    ScopedGfxDevice installedDevice{&device};

    void SetUp() override
    {
        BundleTest::SetUp();
        OpenBundle(kSampleBundle);
        ASSERT_EQ("", PreloadGlobalManagers("mainData"));
        ASSERT_EQ("", PlayerLoadGlobalManagers("mainData"));
        ResetLoadedLevel(0);
        Release(LoadLevelAsyncOperation("mainData", "sharedassets0.assets", 0, kLoadMainData, true));
        WaitForAllAsyncOperations();
        reports.Clear();
        GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed].Register(&OnLevelObjectsDestroyed);
        GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Register(&OnLevelLoaded);
        LevelCallbacks().clear();
    }
    void TearDown() override
    {
        GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed].Unregister(&OnLevelObjectsDestroyed);
        GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Unregister(&OnLevelLoaded);
        DestroyPreloadManager();
        BundleTest::TearDown();
    }

    static void Release(AsyncOperation* operation) { operation->Release(); }

    static GameObject* FindGameObject(const std::string& name)
    {
        std::vector<Object*> gameObjects;
        FindObjectsOfClass(GameObject::kClassID, &gameObjects, false);
        for (Object* object : gameObjects)
            if (name == object->GetName())
                return static_cast<GameObject*>(object);
        return nullptr;
    }

    // Queues the "Shop" level by name.
    PreloadLevelOperation* LoadShop(LevelLoadMode mode)
    {
        std::string levelPath;
        std::string assetsPath;
        int index = -1;
        EXPECT_TRUE(GetLevelFilesForLoad("Shop", -1, levelPath, assetsPath, index));
        EXPECT_EQ("level0", levelPath);
        EXPECT_EQ("sharedassets1.assets", assetsPath);
        EXPECT_EQ(1, index);
        return LoadLevelAsyncOperation(levelPath, assetsPath, index, mode, false);
    }
};

TEST_F(LevelLoadingTest, TheMainDataBringsTheFirstLevel)
{
    EXPECT_EQ((std::vector<std::string>{"Crate", "Farm", "Field", "Main Camera", "Sun", "Sunflower"}), LiveGameObjectNames());
    EXPECT_EQ("Farm", GetLoadedLevelName());
    EXPECT_FALSE(IsLoadingOrQueued());
}

TEST_F(LevelLoadingTest, AReplacingLoadKeepsOnlyTheObjectsKeptAcrossLoads)
{
    GameObject* kept = FindGameObject("Farm");
    ASSERT_NE(nullptr, kept);
    DontDestroyOnLoad(kept);
    PreloadLevelOperation* load = LoadShop(kLoadReplacingLevel);
    WaitForAllAsyncOperations();

    EXPECT_TRUE(load->IsDone());
    EXPECT_FLOAT_EQ(1.0f, load->GetProgress());
    load->Release();
    EXPECT_EQ((std::vector<std::string>{"Farm", "Shop"}), LiveGameObjectNames());
    // The keep mark lasts only through the unload.
    EXPECT_EQ(0, kept->GetHideFlags() & 4);
    EXPECT_EQ("Shop", GetLoadedLevelName());
    EXPECT_EQ(1, GetLoadedLevelIndex());
    EXPECT_EQ(1, reports.LinesContaining("UnloadTime: "));
    EXPECT_EQ((std::vector<std::string>{"unloaded", "loaded"}), LevelCallbacks());
}

TEST_F(LevelLoadingTest, AnAdditiveLoadKeepsTheCurrentLevel)
{
    Release(LoadShop(kLoadAdditiveLevel));
    WaitForAllAsyncOperations();
    EXPECT_EQ((std::vector<std::string>{"Crate", "Farm", "Field", "Main Camera", "Shop", "Sun", "Sunflower"}), LiveGameObjectNames());
    EXPECT_EQ("Farm", GetLoadedLevelName());
    EXPECT_EQ(0, reports.LinesContaining("UnloadTime: "));
    EXPECT_TRUE(LevelCallbacks().empty());
}

// The objects read move the operation's progress as they come, up to 0.9 before the main thread's part;
// a load of an assets file alone waits for its procedural materials too.
TEST_F(LevelLoadingTest, ProgressMovesWithEveryObjectReadAndEveryLoadWaitsForItsMaterials)
{
    ScopedInstall<void(LoadProgress*)> wait(gProceduralMaterialHooks.waitUntilProcessed, &RecordProgressAtProceduralWait);
    gProceduralWaits = 0;
    gWatchedLoad = nullptr;
    PreloadLevelOperation* load = LoadShop(kLoadReplacingLevel);
    gWatchedLoad = load;
    WaitForAllAsyncOperations();
    EXPECT_FLOAT_EQ(0.9f, gProgressAtProceduralWait.load());
    EXPECT_EQ(1, gProceduralWaits.load());
    EXPECT_TRUE(load->IsDone());
    load->Release();

    gWatchedLoad = nullptr;
    PreloadLevelOperation* assetsOnly = LoadLevelAsyncOperation("", "sharedassets1.assets", -1, kLoadAdditiveLevel, false);
    gWatchedLoad = assetsOnly;
    WaitForAllAsyncOperations();
    EXPECT_EQ(2, gProceduralWaits.load());
    EXPECT_TRUE(assetsOnly->IsDone());
    EXPECT_FLOAT_EQ(1.0f, assetsOnly->GetProgress());
    assetsOnly->Release();
    gWatchedLoad = nullptr;
}

// Read on the thread, the level waits at 0.9 until scene activation is allowed; the frame step then
// integrates it.
TEST_F(LevelLoadingTest, AnAsynchronousLoadWaitsForActivation)
{
    PreloadLevelOperation* load = LoadShop(kLoadReplacingLevel);
    load->SetAllowSceneActivation(false);
    while (load->GetProgress() < 0.9f)
    {
        UpdatePreloadManager();
        Thread::Sleep(0.001);
    }
    for (int frame = 0; frame < 3; ++frame)
        UpdatePreloadManager();
    EXPECT_FALSE(load->IsDone());
    EXPECT_FLOAT_EQ(0.9f, load->GetProgress());
    EXPECT_EQ((std::vector<std::string>{"Crate", "Farm", "Field", "Main Camera", "Sun", "Sunflower"}), LiveGameObjectNames());

    load->SetAllowSceneActivation(true);
    while (!load->IsDone())
    {
        UpdatePreloadManager();
        Thread::Sleep(0.001);
    }
    load->Release();
    EXPECT_EQ((std::vector<std::string>{"Shop"}), LiveGameObjectNames());
}

// A replacing load takes the steps that bring the new level's services, particles and renderers up;
// an additive one and the main data do not.
TEST_F(LevelLoadingTest, OnlyAReplacingLoadRefreshesTheServicesParticlesAndRenderers)
{
    RecordingServices services;
    ScopedInstall<PlayerServices> installServices(gPlayerServices, &services);
    ScopedInstall<PlayerLoopHook> begin(gPlayerLoopHooks.ParticleUpdateBegin, &ParticlesBegin);
    ScopedInstall<PlayerLoopHook> end(gPlayerLoopHooks.ParticleUpdateEnd, &ParticlesEnd);
    ScopedInstall<PlayerLoopHook> emitters(gPlayerLoopHooks.LegacyEmitterUpdate, &LegacyEmitters);
    ScopedInstall<PlayerLoopHook> renderers(gPlayerLoopHooks.UpdateQueuedRenderers,
                                            [] { AfterLoadSteps().push_back("queued renderers"); });
    struct Case
    {
        const char* name;
        LevelLoadMode mode;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"replacing", kLoadReplacingLevel,
         {"after load", "managed collection", "particles begin", "particles end", "emitters", "queued renderers"}},
        {"additive", kLoadAdditiveLevel, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AfterLoadSteps().clear();
        Release(LoadShop(c.mode));
        WaitForAllAsyncOperations();
        EXPECT_EQ(c.steps, AfterLoadSteps());
    }
    AfterLoadSteps().clear();
    Release(LoadLevelAsyncOperation("mainData", "sharedassets0.assets", 0, kLoadMainData, true));
    WaitForAllAsyncOperations();
    EXPECT_TRUE(AfterLoadSteps().empty());
}

TEST_F(LevelLoadingTest, ALevelOutsideTheBuildIsRefused)
{
    std::string levelPath = "x";
    std::string assetsPath = "y";
    int index = 7;
    EXPECT_FALSE(GetLevelFilesForLoad("Barn", -1, levelPath, assetsPath, index));
    EXPECT_EQ("", levelPath);
    EXPECT_EQ("", assetsPath);
    EXPECT_EQ(-1, index);
    // The loaded scripting manager installs its own log-entry hook: the console shows the report.
    EXPECT_TRUE(reports.Contains("Level 'Barn' (-1) couldn't be loaded because it has not been added to the build "
                                  "settings.\nAdd the level to the build settings' level list to load it."));
    EXPECT_FALSE(IsLoadingOrQueued());
}
}
