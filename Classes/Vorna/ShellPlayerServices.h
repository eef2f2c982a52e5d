#pragma once

#include "Runtime/Player/PlayerServices.h"

class PlayerShellEngine;

// What the engine's frame asks of the shell: the input manager's frame steps (its axes before the
// scripts, what lasts one frame after rendering), the scripts' mouse messages, the messages native code
// queued for scripts, the pending platform events, the on-screen keyboard at a level load, the platform
// input at clean-up, the immediate-mode GUI (queued events after the fixed step, the repaint after the
// cameras, its default font), and the graphics device's frame and, while the subsystems that will own it
// are not built, the clear of the back buffer.
class ShellPlayerServices : public PlayerServices
{
public:
    explicit ShellPlayerServices(PlayerShellEngine& engine) : m_Engine(engine) {}

    void UpdateInput() override;
    bool IsInputResetRequested() override;
    void ResetInputFrameState() override;
    void ResetInputAxes() override;
    void HideKeyboard() override;
    void StopMotionServices() override;
    void DeliverPlatformEvents() override;
    void ProcessGUIInputEvents() override;
    void RepaintGUI() override;
    // The built-in "Arial.ttf".
    void SetDefaultGUIFont() override;
    // The scripts' mouse messages, told whether the GUI used the mouse this frame.
    void SendMouseEventsToScripts() override;
    void DeliverNativeMessages() override;
    void DeliverGameCenterCompletions() override;
    void PresentFrame() override;
    void UpdateQueuedRenderers() override;
    void UpdateSkinning() override;
    void NotifyInvisibleRenderers() override;
    void RenderCameras() override;
    void DestroyIntermediateRenderers() override;
    // Text meshes unused for more than 5 frames.
    void CollectFrameGarbage() override;

    // The graphics device's part of the frame: whether it is usable (and its restore when it is not),
    // whether a frame can begin, and its statistics cleared for the next frame. Without a device each
    // answers as the base does.
    bool IsDeviceValid() override;
    bool RestoreDevice() override;
    bool CanBeginFrame() override;
    void ResetFrameStats() override;
    // The screen manager's pending resolution or full-screen request.
    bool ApplyPendingResolutionChange() override;
    // Textures the loading thread read, uploaded on the main thread.
    void IntegratePendingTextureUploads() override;
    // After a level load: the text meshes flushed, every idle temporary render texture destroyed, the
    // device's cached state forgotten and the queued renderers brought into the scene.
    void AfterLevelLoaded() override;

    // The GUI manager with the services, shut down with them; the graphics device: the default shader with
    // graphics, the shader system's globals freed with the services, and the device's frame (cleared while
    // no camera renders).
    void CreateNoGraphicsServices() override;
    void CreateGraphicsServices() override;
    void DestroyServices() override;
    void FinishRendering() override;
    void BeginFrameIfNeeded() override;
    void EndFrame() override;

    // After a level load the managed heap is collected; the unused-asset collector keeps what the managed
    // static fields still reach (and what is reachable from them).
    void CollectManagedGarbage() override;
    void MarkManagedReferences(MarkFunction* mark, void* context) override;

    // The loading thread creates script instances and runs their constructors and field transfers: it is
    // attached to the managed runtime while it runs, or the collector would meet a thread it does not know.
    void* GetCurrentDomain() override;
    void AttachCurrentThread(void* domain) override;
    void DetachCurrentThread() override;

private:
    PlayerShellEngine& m_Engine;
};
