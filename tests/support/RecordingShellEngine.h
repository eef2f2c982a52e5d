/*
 * Stands in for the engine so that a test can drive shell code and compare what it did, in order,
 * with a list of strings. The test sets the public answer fields, hands this object over as a
 * ShellEngine, and reads the log from calls or Take. Operations append their line through Record,
 * while plain queries such as GetPlayerPause answer from a field and leave no trace. Create calls
 * hand out numbered handles from one counter, so a later line that says "#2" can be matched to the
 * call that made it. The log, the fields and the counter are shared without a lock.
 */
#pragma once

// A ShellEngine that records every call, one line each ("PlayerLoop", "SetPlayerPause(2)", ...), and
// answers as a healthy engine would unless told otherwise. Header-only: only the programs that test
// the shell link what it stands in for.

#include "Classes/Vorna/FrameStats.h"
#include "Classes/Vorna/ShellEngine.h"
#include "Platform/Metal/Metal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RecordingShellEngine : public ShellEngine
{
public:
    // The log in call order, oldest first. The texts are compared literally, so a change to the
    // format of a line here changes what tests must expect.
    std::vector<std::string> calls;

    // What the engine answers.
    bool scriptingStarts = true;
    bool engineStarts = true;
    int creatableRenderingAPI = 2;   // CreateRenderingInterface succeeds for this code only
    bool gfxDeviceCreated = true;
    bool graphicsStart = true;
    // Read afresh at each IsQuitRequested, so onPlayerLoop can set it in the middle of a run.
    bool quitRequested = false;
    // Not cleared by the call that reports it: while it is true, each RecreateSurfaceIfNeeded
    // answers that the surface is new.
    bool surfaceRecreated = false;   // RecreateSurfaceIfNeeded's answer: the surface was made anew
    int targetFrameRate = -1;
    int pauseState = 0;
    uint64_t frameCount = 0;   // PlayerLoop calls; the frame number of GetFrameStats

    // Runs inside each PlayerLoop, as the engine's frame would (scripts, the device's present ...).
    std::function<void()> onPlayerLoop;

    bool ScriptingInitializeRuntime(const std::string& managedFolder) override
    {
        // The line is written before the answer is given, so an attempt that is told to fail still
        // shows in the log. The other start-up steps do the same.
        Record("ScriptingInitializeRuntime(" + managedFolder + ")");
        return scriptingStarts;
    }
    bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath) override
    {
        Record("PlayerInitEngineNoGraphics(" + dataFolder + ", " + bundlePath + ")");
        return engineStarts;
    }
    bool CreateRenderingInterface(int renderingAPI) override
    {
        Record("CreateRenderingInterface(" + std::to_string(renderingAPI) + ")");
        // With the default of 2, a request for 3 fails and a request for 2 succeeds, which lets a
        // test watch a fallback from one code to the next. A value that the shell does not ask for
        // makes each attempt fail.
        return renderingAPI == creatableRenderingAPI;
    }
    bool InitializeGfxDevice(int renderingAPI) override
    {
        Record("InitializeGfxDevice(" + std::to_string(renderingAPI) + ")");
        // No device without a rendering interface.
        return gfxDeviceCreated && renderingAPI != 0;
    }
    bool PlayerInitEngineGraphics() override
    {
        Record("PlayerInitEngineGraphics");
        return graphicsStart;
    }
    void UpdateDisplayListInVorna() override { Record("UpdateDisplayListInVorna"); }
    void PlayerLoadFirstLevel() override { Record("PlayerLoadFirstLevel"); }
    void StartFrameStatsTiming() override { Record("StartFrameStatsTiming"); }

    // The order matters to the callback: the line is logged and the count raised first, so calls
    // made from onPlayerLoop appear after "PlayerLoop", and GetFrameStats called from there in the
    // first loop gives frame 1, not 0.
    void PlayerLoop() override
    {
        Record("PlayerLoop");
        ++frameCount;
        // An empty std::function throws when called, so a test that sets no callback depends on
        // this check.
        if (onPlayerLoop)
            onPlayerLoop();
    }
    bool IsQuitRequested() override { return quitRequested; }
    int GetTargetFrameRate() override { return targetFrameRate; }
    // The default argument belongs to this static type; a call through the base class uses
    // whatever default the base declares. The delegate does not appear in the line.
    bool RecreateSurfaceIfNeeded(RenderPluginDelegate* = nullptr) override
    {
        Record("RecreateSurfaceIfNeeded");
        return surfaceRecreated;
    }
    void PresentDisplays(RenderPluginDelegate*) override { Record("PresentDisplays"); }
    // Answers true with no field to change it, so a test that needs a refusal must override this
    // in a subclass.
    bool PresentMovieFrame() override
    {
        Record("PresentMovieFrame");
        return true;
    }
    VornaDisplaySurfaceBase* GetMainDisplaySurface() override { return mainDisplaySurface; }

    // Borrowed, not owned: the test keeps the surface alive for as long as the shell may ask for
    // it. Null until set.
    VornaDisplaySurfaceBase* mainDisplaySurface = nullptr;
    // Writes the frame number alone; the other members of stats keep what the caller put there.
    void GetFrameStats(VornaFrameStats& stats) override { stats.loop.frameNumber = frameCount; }

    void SetPlayerPause(int state) override
    {
        Record("SetPlayerPause(" + std::to_string(state) + ")");
        // Kept so that GetPlayerPause gives back the last state set. A test may also write the
        // field directly, which leaves no line in the log.
        pauseState = state;
    }
    int GetPlayerPause() override { return pauseState; }
    void PlayerSendApplicationStateMessage(bool focused) override
    {
        // Spelled out because std::to_string would turn a bool into 1 or 0.
        Record(std::string("PlayerSendApplicationStateMessage(") + (focused ? "true" : "false") + ")");
    }
    void SyncPlayerPrefs() override { Record("SyncPlayerPrefs"); }
    void PlayerCleanup(bool forceQuit) override
    {
        Record(std::string("PlayerCleanup(") + (forceQuit ? "true" : "false") + ")");
    }
    void PlayerShutdown() override { Record("PlayerShutdown"); }

    // Records are numbered handles ("#1", "#2" ...) that nothing dereferences.
    RenderSurfaceHandle CreateDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                        const DisplayBufferDesc& desc) override
    {
        return CreateRecord("CreateDisplayColorSurfaceForAPI", api, record, desc);
    }
    RenderSurfaceHandle CreateDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                        const DisplayBufferDesc& desc) override
    {
        return CreateRecord("CreateDisplayDepthSurfaceForAPI", api, record, desc);
    }
    void DestroyDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record) override
    {
        // Destroying null is a no-op here and is not logged, so a line stands for a real handle.
        // DestroyDisplaySurfaceMTL differs: it logs null as "null".
        if (record != nullptr)
            Record("DestroyDisplayColorSurfaceForAPI(" + std::to_string(api) + ", " + Name(record) + ")");
    }
    void DestroyDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record) override
    {
        if (record != nullptr)
            Record("DestroyDisplayDepthSurfaceForAPI(" + std::to_string(api) + ", " + Name(record) + ")");
    }
    // The last argument is left out of the line, so the log cannot tell two calls apart that
    // differ only in it.
    void SetRenderTargetsForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t) override
    {
        Record("SetRenderTargetsForAPI(" + std::to_string(api) + ", " + Name(color) + ", " + Name(depth) + ")");
    }
    void SetBackBufferForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        Record("SetBackBufferForAPI(" + std::to_string(api) + ", " + Name(color) + ", " + Name(depth) + ")");
    }
    // Target size first, then system size: "BlitTargetToSystemGLES(8x4 -> 16x8)". The leading
    // argument is not logged.
    void BlitTargetToSystemGLES(uint32_t, int targetWidth, int targetHeight, int systemWidth, int systemHeight) override
    {
        Record("BlitTargetToSystemGLES(" + Size(targetWidth, targetHeight) + " -> " + Size(systemWidth, systemHeight) +
               ")");
    }
    void ResetCamerasForDisplay(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        Record("ResetCamerasForDisplay(" + Name(color) + ", " + Name(depth) + ")");
    }
    void RecreateDisplayList(const std::vector<uint64_t>& displayIDs) override
    {
        std::string list;
        // The separator goes in only once the list has text, so the IDs 1 and 2 give "1, 2" and an
        // empty vector gives "RecreateDisplayList()".
        for (uint64_t id : displayIDs)
            list += (list.empty() ? "" : ", ") + std::to_string(id);
        Record("RecreateDisplayList(" + list + ")");
    }
    RenderSurfaceHandle CreateDisplayColorSurfaceMTL(RenderSurfaceHandle record, const mtl::TexturePtr& texture,
                                                     const mtl::TexturePtr& resolveTexture,
                                                     const DisplayBufferDesc& desc) override
    {
        // The arrow part appears only with a resolve texture: "color -> resolved" for two textures
        // with those labels, plain "color" for one.
        return CreateMetalRecord("CreateDisplayColorSurfaceMTL", record,
                                 TextureName(texture) + (resolveTexture ? " -> " + TextureName(resolveTexture) : ""), desc);
    }
    RenderSurfaceHandle CreateDisplayDepthSurfaceMTL(RenderSurfaceHandle record, const mtl::TexturePtr& depthTexture,
                                                     const mtl::TexturePtr& stencilTexture,
                                                     const DisplayBufferDesc& desc) override
    {
        return CreateMetalRecord("CreateDisplayDepthSurfaceMTL", record,
                                 TextureName(depthTexture) + " + " + TextureName(stencilTexture), desc);
    }
    RenderSurfaceHandle CreateDisplayPlaceholderSurfaceMTL(RenderSurfaceHandle record, bool color,
                                                           const DisplayBufferDesc& desc) override
    {
        return CreateMetalRecord("CreateDisplayPlaceholderSurfaceMTL", record, color ? "color" : "depth", desc);
    }
    void DestroyDisplaySurfaceMTL(RenderSurfaceHandle record) override
    {
        Record("DestroyDisplaySurfaceMTL(" + Name(record) + ")");
    }
    void SetBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        Record("SetBackBufferMTL(" + Name(color) + ", " + Name(depth) + ")");
    }
    void BeginFrameBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t frameNumber) override
    {
        Record("BeginFrameBackBufferMTL(" + Name(color) + ", " + Name(depth) + ", " + std::to_string(frameNumber) + ")");
    }
    void SetRenderTargetsMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        Record("SetRenderTargetsMTL(" + Name(color) + ", " + Name(depth) + ")");
    }
    void BlitTargetToSystemMTL(const mtl::TexturePtr& texture, int targetWidth, int targetHeight, int systemWidth,
                               int systemHeight) override
    {
        Record("BlitTargetToSystemMTL(" + TextureName(texture) + " " + Size(targetWidth, targetHeight) + " -> " +
               Size(systemWidth, systemHeight) + ")");
    }
    mtl::CommandBufferPtr GetMetalCommandBuffer() override { return commandBuffer; }
    mtl::CommandBufferPtr TakeMetalCommandBuffer() override
    {
        Record("TakeMetalCommandBuffer");
        // Moves the pointer out instead of copying it, so the caller takes over this object's
        // reference. GetMetalCommandBuffer leaves it in place and logs nothing.
        return std::move(commandBuffer);
    }
    // From the completion handler's thread, while the committing thread waits.
    void CompleteFrameMTL(uint32_t frameNumber) override
    {
        // Appends to the same unlocked vector as the other calls, so it relies on the waiting
        // thread not recording at that moment.
        Record("CompleteFrameMTL(" + std::to_string(frameNumber) + ")");
    }

    // The Metal device's current command buffer; null for none.
    mtl::CommandBufferPtr commandBuffer;

    bool HasPendingScreenshot() override { return screenshotPending; }
    void CaptureScreenshot() override
    {
        Record("CaptureScreenshot");
        // One request gives one capture: HasPendingScreenshot answers false afterwards until a
        // test sets the field again.
        screenshotPending = false;
    }

    bool screenshotPending = false;

    // The calls recorded since the last Take, which starts a new log.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    // Turns the handle's own value back into its number, with no lookup. It is public and static
    // so that a test can build the expected text from a handle it holds.
    static std::string Name(RenderSurfaceHandle record)
    {
        return record == nullptr ? "null" : "#" + std::to_string(reinterpret_cast<uintptr_t>(record));
    }

private:
    void Record(std::string call) { calls.push_back(std::move(call)); }

    static std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

    // "Create...(3, new, renderbuffer 8x8 x4) -> #1": the record given (or new), what stands behind it, its
    // size and sample count, and the record answered.
    RenderSurfaceHandle CreateRecord(const char* operation, int api, RenderSurfaceHandle record,
                                     const DisplayBufferDesc& desc)
    {
        // The texture wins if the description carries both; "none" means that neither is set.
        const char* storage = desc.texture != 0 ? "texture" : desc.renderbuffer != 0 ? "renderbuffer" : "none";
        // Counts up before use, so the first handle is 1; a handle of 0 would be null and read as
        // no record at all.
        RenderSurfaceHandle answer =
            record != nullptr ? record : reinterpret_cast<RenderSurfaceHandle>(static_cast<uintptr_t>(++m_Records));
        Record(std::string(operation) + "(" + std::to_string(api) + ", " + (record ? Name(record) : "new") + ", " +
               storage + " " + Size(desc.width, desc.height) + " x" + std::to_string(desc.samples) + ") -> " +
               Name(answer));
        return answer;
    }

    static std::string TextureName(const mtl::TexturePtr& texture)
    {
        // Tells a missing texture ("null") from one without a label ("texture"), so an unlabelled
        // texture is not mistaken for an absent one.
        if (texture == nullptr)
            return "null";
        return texture->GetLabel().empty() ? "texture" : texture->GetLabel();
    }

    // "Create...MTL(new, targetColorRT, 8x4 x1) -> #1"
    RenderSurfaceHandle CreateMetalRecord(const char* operation, RenderSurfaceHandle record, const std::string& what,
                                          const DisplayBufferDesc& desc)
    {
        RenderSurfaceHandle answer =
            record != nullptr ? record : reinterpret_cast<RenderSurfaceHandle>(static_cast<uintptr_t>(++m_Records));
        Record(std::string(operation) + "(" + (record ? Name(record) : "new") + ", " + what + ", " +
               Size(desc.width, desc.height) + " x" + std::to_string(desc.samples) + ") -> " + Name(answer));
        return answer;
    }

    // The last number handed out, shared by both create helpers. Destroying a surface does not
    // give its number back, so within one engine object a number is not issued twice.
    uintptr_t m_Records = 0;
};
