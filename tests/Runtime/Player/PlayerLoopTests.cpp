/*
 * Drives the player loop through single frames on a scripted clock and checks which stages run,
 * how often and in what order. The services, the hook table and a behaviour append names to one
 * shared log, while one shared set of device answers steers the branches for a lost, restored or
 * busy device. The fixture installs these recorders, runs two frames to settle the clocks and
 * clears the log, so a test sees the stages of its own frames. A test sets its conditions first,
 * then advances the clock and runs the loop, then compares the log. The last test feeds a
 * hand-built archive to a stream and shows that a frame publishes its level.
 */
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ProceduralHooks.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The log is a function-local static so that the hooks, which are lambdas without captures, can
// reach it. It outlives the tests, hence the clearing in the fixture's set-up.
std::vector<std::string>& StageLog()
{
    static std::vector<std::string> log;
    return log;
}

void Log(const std::string& stage)
{
    StageLog().push_back(stage);
}

// The device's and the screen's answers to the frame, the test's to set.
struct DeviceAnswers
{
    bool valid = true;
    bool restores = true;
    bool restoreMakesValid = false;  // a restore that succeeds leaves the device valid
    bool frameReady = true;
    bool resolutionChanges = false;
};

// Shared for the same reason as the log. The hooks read the answers when they are called, so a
// change takes effect at the next check, even within a frame.
DeviceAnswers& Device()
{
    static DeviceAnswers answers;
    return answers;
}

// The shell as a frame reaches it: each action is logged.
class RecordingServices : public PlayerServices
{
public:
// The macro turns the method's name into its log text, so the two cannot drift apart, and the
// override keyword makes the compiler reject a name that the base class does not declare.
#define RECORDED(name) \
    void name() override { Log(#name); }
    RECORDED(BeginFrameIfNeeded)
    RECORDED(EndFrame)
    RECORDED(PresentFrame)
    RECORDED(UpdateGameControllers)
    RECORDED(DeliverPlatformEvents)
    RECORDED(DeliverNativeMessages)
    RECORDED(RenderCameras)
    RECORDED(DeliverGameCenterCompletions)
    RECORDED(IntegratePendingTextureUploads)
#undef RECORDED
};

// A behaviour in all three update lists; it logs its calls and runs the action given for Update.
class StageBehaviour : public Behaviour
{
public:
    // The behaviour is built directly and not through the object factory, so the fixture owns it
    // and must destroy it.
    StageBehaviour() : Behaviour(kMemBaseObject) {}

    void Update() override
    {
        // The name is logged before the action runs, so whatever the action logs or asks for comes
        // after it. The other two callbacks keep the same order.
        Log("Update");
        if (onUpdate)
            onUpdate();
    }
    void FixedUpdate() override
    {
        Log("FixedUpdate");
        if (onFixedUpdate)
            onFixedUpdate();
    }
    void LateUpdate() override
    {
        Log("LateUpdate");
        if (onLateUpdate)
            onLateUpdate();
    }

    std::function<void()> onUpdate;
    std::function<void()> onFixedUpdate;
    std::function<void()> onLateUpdate;

protected:
    // The three lists are separate, so the behaviour enters each with a node of its own, at order
    // 0. RemoveFromManager has to take the same node out of the same list.
    void AddToManager() override
    {
        GetBehaviourManager().AddBehaviour(m_Update, 0);
        GetFixedBehaviourManager().AddBehaviour(m_Fixed, 0);
        GetLateBehaviourManager().AddBehaviour(m_Late, 0);
    }
    void RemoveFromManager() override
    {
        GetBehaviourManager().RemoveBehaviour(m_Update);
        GetFixedBehaviourManager().RemoveBehaviour(m_Fixed);
        GetLateBehaviourManager().RemoveBehaviour(m_Late);
    }

private:
    // Each node carries a pointer back to this object, so the nodes must leave their lists before
    // the object dies.
    BehaviourListNode m_Update{this};
    BehaviourListNode m_Fixed{this};
    BehaviourListNode m_Late{this};
};

// Every hook of the table installed, each logging its name.
class RecordingHooks
{
public:
    RecordingHooks()
    {
// The member's name serves both as the slot to fill and as the text to log. Each install is held
// by a unique_ptr and stays in place until the fixture is destroyed.
#define HOOK(member) \
    m_Installs.push_back(std::make_unique<ScopedInstall<PlayerLoopHook>>(gPlayerLoopHooks.member, [] { Log(#member); }))
        HOOK(AnimatorFixedUpdateBegin);
        HOOK(AnimatorFixedUpdateEnd);
        HOOK(AnimatorUpdateBegin);
        HOOK(AnimatorUpdateEnd);
        HOOK(AnimationUpdate);
        HOOK(PhysicsFixedUpdate);
        HOOK(PhysicsInterpolate);
        HOOK(PhysicsSimulateZeroStep);
        HOOK(PhysicsClothUpdate);
        HOOK(LegacyEmitterUpdate);
        HOOK(PhysicsRestorePoses);
        HOOK(Physics2DFixedUpdate);
        HOOK(Physics2DInterpolate);
        HOOK(NavMeshUpdate);
        HOOK(CanvasFrameUpdate);
        HOOK(CanvasFitCameraCanvases);
        HOOK(CanvasSendWillRender);
        HOOK(CanvasBatchWorldCanvases);
        HOOK(CanvasBatchCameraCanvases);
        HOOK(CanvasRenderOverlays);
        HOOK(NotifyInvisibleRenderers);
        HOOK(UpdateQueuedRenderers);
        HOOK(DestroyIntermediateRenderers);
        HOOK(UpdateSkinning);
        HOOK(ReleaseQueuedShaders);
        HOOK(ResetInputFrameState);
        HOOK(ResetInputAxes);
        HOOK(ResetFrameStats);
        HOOK(ProcessGUIInputEvents);
        HOOK(SendMouseEventsToScripts);
        HOOK(RepaintGUI);
        HOOK(UpdateMouseInsideScreen);
        HOOK(UpdateInput);
        HOOK(CollectIdleRenderTextures);
        HOOK(CollectUnusedTextMeshes);
        HOOK(RunPendingFinalizers);
#undef HOOK
    }

private:
    std::vector<std::unique_ptr<ScopedInstall<PlayerLoopHook>>> m_Installs;
    ScopedInstall<bool()> m_Valid{gPlayerLoopHooks.IsDeviceValid, [] { return Device().valid; }};
    ScopedInstall<bool()> m_Restore{gPlayerLoopHooks.RestoreDevice, [] {
                                        Log("RestoreDevice");
                                        // Success and validity are separate answers: with restores
                                        // true and restoreMakesValid false the hook reports
                                        // success, yet the next validity check still fails.
                                        if (Device().restores && Device().restoreMakesValid)
                                            Device().valid = true;
                                        return Device().restores;
                                    }};
    ScopedInstall<bool()> m_Ready{gPlayerLoopHooks.CanBeginFrame, [] { return Device().frameReady; }};
    ScopedInstall<bool()> m_Resolution{gPlayerLoopHooks.ApplyPendingResolutionChange, [] {
                                           Log("ApplyPendingResolutionChange");
                                           return Device().resolutionChanges;
                                       }};
    ScopedInstall<void(bool)> m_Procedural{gProceduralMaterialHooks.update,
                                           [](bool) { Log("UpdateProceduralMaterials"); }};
};

// The user data is the text itself and is not copied here, so it must still exist when the delayed
// call runs. The tests pass string literals.
void LogDelayedCall(Object*, void* userData)
{
    Log(static_cast<const char*>(userData));
}

// The fixture gives this step to the time manager and Frame measures its clock advances in it, so
// the two must use the same value.
constexpr float kFixedStep = 0.02f;

class PlayerLoopTest : public ScriptedTimeTest
{
protected:
    void SetUp() override
    {
        // The answers are static and would otherwise carry over from the test before.
        Device() = DeviceAnswers{};
        ScriptedTimeTest::SetUp();
        delayed = &InstallManager<DelayedCallManager>(kDelayedCallManager);
        build = &InstallManager<BuildSettings>(kBuildSettings);
        owner = Produce<StandInGameObject>();
        // The step is set before the reset, and both come before the first loop, so the clocks
        // start with the step that Frame counts in.
        time->SetFixedDeltaTime(kFixedStep);
        time->Reset();
        behaviour = std::make_unique<StageBehaviour>();
        behaviour->UpdateEnabledState(true);
        // The first frames after a reset settle the clocks; the recorded frames come after them.
        PlayerLoop(false, true);
        // The call above runs with the clock where the reset left it; this one is the first with
        // time passing. Their stages and reports are dropped below, so a test may compare the
        // whole log and count its own reports.
        Frame(1);
        StageLog().clear();
        reports.Clear();
    }
    void TearDown() override
    {
        // The behaviour goes first, while the object model and the managers still stand; the base
        // tear-down takes those away.
        behaviour.reset();
        ScriptedTimeTest::TearDown();
    }

    // The mode picks the point of the frame at which the name shows up in the log. The const_cast
    // only fits the untyped parameter; LogDelayedCall reads the text and does not write it.
    void CallDelayed(const char* name, int32_t mode)
    {
        delayed->CallDelayed(&LogDelayedCall, owner, const_cast<char*>(name), nullptr, mode, 0.0f, 0.0f);
    }

    // Advances the clock by a number of fixed steps (and a little more) and runs one loop.
    bool Frame(int fixedSteps, bool headless = false)
    {
        // The extra quarter step keeps rounding from dropping a step at the boundary: two steps
        // advance the clock by 0.04 + 0.005 = 0.045 seconds. The quarters add up, so after four
        // calls the clock is one whole step ahead of the sum of the counts. Keep this in mind
        // before checking step counts over a long run of frames.
        ScriptedNow() += kFixedStep * static_cast<double>(fixedSteps) + kFixedStep / 4;
        return PlayerLoop(headless, true);
    }

    // Declared before its install, which keeps its address: members are destroyed in reverse, so
    // the pointer is taken out before the object goes.
    RecordingServices services;
    ScopedInstall<PlayerServices> installServices{gPlayerServices, &services};
    RecordingHooks hooks;
    DelayedCallManager* delayed = nullptr;
    BuildSettings* build = nullptr;
    Object* owner = nullptr;
    std::unique_ptr<StageBehaviour> behaviour;
};

// One frame with two fixed steps, a ready device, a window (not headless) and rendering.
TEST_F(PlayerLoopTest, StagesRunInTheFrameOrder)
{
    CallDelayed("delayed at frame start", DelayedCallManager::kAtFrameStart);
    CallDelayed("delayed after update list", DelayedCallManager::kAfterUpdateLists);
    CallDelayed("delayed at end of frame", DelayedCallManager::kAtEndOfFrame);
    // Asked for anew in each FixedUpdate, so two fixed steps give two entries, one at the end of
    // each step.
    behaviour->onFixedUpdate = [&] { CallDelayed("delayed after fixed step", DelayedCallManager::kAfterFixedStep); };
    // Uses the same mode as the call asked for before the frame. That one runs after Update; this
    // one does not exist yet at that point and shows that the mode is served a second time after
    // LateUpdate.
    behaviour->onLateUpdate = [&] { CallDelayed("delayed after late update", DelayedCallManager::kAfterUpdateLists); };

    ASSERT_TRUE(Frame(2));

    // One fixed step as a block. It is inserted twice below, which proves that a step finishes
    // completely, delayed call included, before the next one begins.
    const std::vector<std::string> fixedStep = {"FixedUpdate", "AnimatorFixedUpdateBegin", "AnimationUpdate",
                                                "PhysicsFixedUpdate", "Physics2DFixedUpdate", "AnimatorFixedUpdateEnd",
                                                "delayed after fixed step"};
    std::vector<std::string> expected = {
        "UpdateProceduralMaterials", "UpdateMouseInsideScreen",
        // The preload manager's step.
        "IntegratePendingTextureUploads", "UpdateProceduralMaterials",
        "NotifyInvisibleRenderers", "CollectIdleRenderTextures", "CollectUnusedTextMeshes", "RunPendingFinalizers",
        "CanvasFrameUpdate", "UpdateGameControllers", "UpdateInput",
        "delayed at frame start", "DeliverPlatformEvents", "PhysicsRestorePoses"};
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    // AnimationUpdate returns here, between the animator's Update hooks, after having run in each
    // fixed step as well.
    const std::vector<std::string> rest = {
        "PhysicsInterpolate", "Physics2DInterpolate", "ProcessGUIInputEvents", "SendMouseEventsToScripts",
        "NavMeshUpdate", "Update", "delayed after update list", "AnimatorUpdateBegin", "AnimationUpdate",
        "AnimatorUpdateEnd", "LateUpdate", "delayed after late update",
        "LegacyEmitterUpdate", "PhysicsClothUpdate", "UpdateQueuedRenderers", "UpdateSkinning",
        "DeliverNativeMessages", "CanvasFitCameraCanvases", "CanvasSendWillRender", "CanvasBatchWorldCanvases",
        "CanvasBatchCameraCanvases",
        // The render step.
        "BeginFrameIfNeeded", "RenderCameras", "CanvasRenderOverlays", "RepaintGUI", "delayed at end of frame",
        "EndFrame", "PresentFrame",
        // End-of-frame housekeeping.
        "DestroyIntermediateRenderers", "ApplyPendingResolutionChange", "ResetInputFrameState",
        "ReleaseQueuedShaders", "DeliverGameCenterCompletions", "ResetFrameStats"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Comparing whole lists also proves absence: the zero-length physics step, the input axes
    // reset and the device restore are hooked too, and would show up here if they ran.
    EXPECT_EQ(expected, StageLog());
}

TEST_F(PlayerLoopTest, HeadlessFramesSkipTheScreenAndDrawingButRunEndOfFrameCalls)
{
    CallDelayed("delayed at end of frame", DelayedCallManager::kAtEndOfFrame);
    // The second argument makes the frame headless. Two steps give a count that a default of zero
    // or one could not imitate.
    ASSERT_TRUE(Frame(2, true));
    // Nothing was presented, so the record still holds this loop's count.
    EXPECT_EQ(2, GetPlayerLoopTimings().fixedStepCount);
    const std::vector<std::string>& log = StageLog();
    for (const char* absent : {"UpdateMouseInsideScreen", "RenderCameras", "EndFrame", "PresentFrame"})
        EXPECT_EQ(0, std::count(log.begin(), log.end(), absent)) << absent;
    // These calls run in the render step of a windowed frame, between RepaintGUI and EndFrame, so
    // a headless frame has to serve them without drawing.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "delayed at end of frame"));
}

TEST_F(PlayerLoopTest, ANestedCallIsRefusedAndTheOuterFrameGoesOn)
{
    // Starts as false, so a true value can only come from the nested call: a refused call still
    // returns true, and the single report is what tells it apart.
    bool nestedResult = false;
    behaviour->onUpdate = [&] { nestedResult = PlayerLoop(false, true); };
    ASSERT_TRUE(Frame(1));
    EXPECT_TRUE(nestedResult);
    EXPECT_EQ(1u, reports.Reports().size());
    EXPECT_EQ(1, reports.CountReports("PlayerLoop called recursively!"));
    const std::vector<std::string>& log = StageLog();
    // One Update means that the nested call ran no list of its own; one LateUpdate means that the
    // outer frame went on past the refusal.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "Update"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "LateUpdate"));
}

TEST_F(PlayerLoopTest, ALostDeviceSkipsTheWholeFrame)
{
    // The device is invalid and the restore fails, so the loop returns false after the attempt.
    // The log holds nothing but that attempt, and the frame count stands still.
    Device().valid = false;
    Device().restores = false;
    const int frames = time->GetFrameCount();
    EXPECT_FALSE(Frame(1));
    EXPECT_EQ(std::vector<std::string>{"RestoreDevice"}, StageLog());
    EXPECT_EQ(frames, time->GetFrameCount());
    EXPECT_EQ(1u, reports.Reports().size());
    EXPECT_EQ(1, reports.CountReports("Skipped frame because GfxDevice is in invalid state (device lost)"));

    // A device that comes back (valid again after its restore) lets the frame run.
    Device().restores = true;
    // Both answers are needed: a restore that reports success without making the device valid is a
    // different case.
    Device().restoreMakesValid = true;
    StageLog().clear();
    EXPECT_TRUE(Frame(1));
    EXPECT_EQ(frames + 1, time->GetFrameCount());
    Device().restoreMakesValid = false;
}

// The render step begins the frame again after the device was restored, and checks it again.
TEST_F(PlayerLoopTest, TheRenderStepBeginsItsFrameAgainAfterARestore)
{
    // The step is called directly. A full loop would restore the device at its start, and the
    // render step would then find it valid.
    Device().valid = false;
    Device().restoreMakesValid = true;
    StageLog().clear();
    PlayerRenderFrame(false);
    const std::vector<std::string>& log = StageLog();
    // The entries before RenderCameras are begin, restore, begin. Without the assertion below, a
    // missing RenderCameras would make the slice cover the whole log.
    const auto render = std::find(log.begin(), log.end(), "RenderCameras");
    ASSERT_NE(log.end(), render);
    EXPECT_EQ((std::vector<std::string>(log.begin(), render)),
              (std::vector<std::string>{"BeginFrameIfNeeded", "RestoreDevice", "BeginFrameIfNeeded"}));
    Device().restoreMakesValid = false;
}

TEST_F(PlayerLoopTest, ATimeScaleNearZeroTakesAZeroStepAndNoFixedStep)
{
    // The second scale is above zero but small enough to count as zero, so the loop must not
    // compare with exactly zero. Three steps' worth of time passes, yet no FixedUpdate may run.
    for (float scale : {0.0f, 0.0000005f})
    {
        time->SetTimeScale(scale);
        StageLog().clear();
        ASSERT_TRUE(Frame(3));
        const std::vector<std::string>& log = StageLog();
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "PhysicsSimulateZeroStep")) << scale;
        EXPECT_EQ(0, std::count(log.begin(), log.end(), "FixedUpdate")) << scale;
    }
    // Back at normal speed the zero step must disappear again, which shows that it depends on the
    // current scale and does not stick.
    time->SetTimeScale(1.0f);
    StageLog().clear();
    ASSERT_TRUE(Frame(1));
    EXPECT_EQ(0, std::count(StageLog().begin(), StageLog().end(), "PhysicsSimulateZeroStep"));
}

TEST_F(PlayerLoopTest, MouseEventsReachScriptsOnlyWhenTheBuildAsksForThem)
{
    // With the settings as installed, the frame-order test expects this stage; clearing the flag
    // alone takes it away.
    build->usesOnMouseEvents = false;
    ASSERT_TRUE(Frame(1));
    EXPECT_EQ(0, std::count(StageLog().begin(), StageLog().end(), "SendMouseEventsToScripts"));
}

// A device that is not ready at the start of a loop keeps the drawn frame pending, and the next loop
// presents it before anything else; a resolution change makes the next frame present at its end.
TEST_F(PlayerLoopTest, FramesDrawnWhileTheDeviceIsNotReadyArePresentedByTheNextLoop)
{
    Device().frameReady = false;
    // Presents are counted on both sides of RenderCameras: those before it belong to an earlier
    // frame, those after it to the frame just drawn.
    struct Case
    {
        bool resolutionChanges;
        int presentsBeforeDrawing;
        int presentsAfterDrawing;
    };
    const Case cases[] = {
        {false, 0, 0},  // the previous frame was presented: this one waits
        {false, 1, 0},  // the waiting frame goes first; this one waits
        {true, 1, 0},   // the change drops the pending mark ...
        {false, 0, 1},  // ... so this frame is presented at once
    };
    // The rows are consecutive frames and cannot be reordered or run alone, because each starts
    // with the pending mark that the one before left. Row 1 presents the frame drawn in row 0, and
    // row 3 presents its own although the device is still not ready.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        Device().resolutionChanges = cases[i].resolutionChanges;
        StageLog().clear();
        ASSERT_TRUE(Frame(1));
        const std::vector<std::string>& log = StageLog();
        const auto render = std::find(log.begin(), log.end(), "RenderCameras");
        ASSERT_NE(log.end(), render) << i;
        EXPECT_EQ(cases[i].presentsBeforeDrawing, std::count(log.begin(), render, "PresentFrame")) << i;
        EXPECT_EQ(cases[i].presentsAfterDrawing, std::count(render, log.end(), "PresentFrame")) << i;
    }
}
}

namespace
{
// The added 1 copies the terminating zero as well, so "a" takes two bytes.
void PutText(std::vector<uint8_t>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

// Writes the highest byte first whatever the machine's own order: 14 becomes 0, 0, 0, 14.
void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

// A plain web archive of one level holding one file of four bytes.
std::vector<uint8_t> OneLevelArchive()
{
    std::vector<uint8_t> body;
    PutWord(body, 1);
    PutText(body, "a");
    // The file's data starts 14 bytes into the body: 4 for the first word, 2 for the name, and 4
    // each for this word and the size. A longer name would move it.
    PutWord(body, 14);
    PutWord(body, 4);
    body.insert(body.end(), {1, 2, 3, 4});
    std::vector<uint8_t> header;
    PutText(header, "VornaRaw");
    PutWord(header, 3);
    PutText(header, "3.x");
    PutText(header, "1.0");
    PutWord(header, 0);
    // Two totals are not known until the header is finished. Their positions are remembered, zeros
    // hold the room, and the loop below fills them in.
    const size_t headerSizeAt = header.size();
    PutWord(header, 0);
    PutWord(header, 1);  // levels needed
    PutWord(header, 1);  // level count
    PutWord(header, 0);
    PutWord(header, uint32_t(body.size()));
    const size_t fileSizeAt = header.size();
    PutWord(header, 0);
    PutWord(header, 0);
    const uint32_t headerSize = uint32_t(header.size());
    for (int i = 0; i < 4; ++i)
    {
        // Uses the byte order of PutWord. The header comes to 53 bytes and the body to 18, so the
        // two patched words become 53 and 71.
        header[headerSizeAt + i] = uint8_t(headerSize >> (24 - 8 * i));
        header[fileSizeAt + i] = uint8_t((headerSize + body.size()) >> (24 - 8 * i));
    }
    header.insert(header.end(), body.begin(), body.end());
    return header;
}
}  // namespace

// The frame's web-archive step publishes the levels a download completed.
TEST_F(PlayerLoopTest, TheWebArchiveStepPublishesCompleteLevels)
{
    const std::vector<uint8_t> archive = OneLevelArchive();
    auto* stream = new WebArchiveStream(std::string(), 0, 0);
    // The test holds its own reference until the Release at the end, so the stream can still be
    // queried after the frame has run.
    stream->Retain();
    stream->FeedData(archive.data(), archive.size(), true);
    // The stream may complete some time after FeedData has returned, so the test polls for it. The
    // deadline turns a stream that never completes into a failed assertion instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stream->IsComplete() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(stream->IsComplete());
    ASSERT_EQ(stream->GetError(), "");
    // Complete data alone does not raise the published count. The change from 0 to 1 across the
    // single frame below is therefore the frame's doing.
    EXPECT_EQ(stream->GetLevelsComplete(), 0) << "nothing has updated the stream yet";
    ASSERT_TRUE(Frame(1));
    EXPECT_EQ(stream->GetLevelsComplete(), 1);
    EXPECT_TRUE(stream->IsDone());
    stream->Release();
}
