#pragma once

#include "Runtime/Player/PlayerServices.h"

class PlayerShellEngine;

// What the engine's frame asks of the shell: the game controllers before the input manager reads the
// frame's input, the messages native code queued for scripts, the pending platform events, the on-screen
// keyboard at a level load, the platform input at clean-up, the immediate-mode GUI's default font, and the
// graphics device's frame and, while the subsystems that will own it are not built, the clear of the back
// buffer.
class ShellPlayerServices : public PlayerServices
{
public:
    explicit ShellPlayerServices(PlayerShellEngine& engine) : m_Engine(engine) {}

    void UpdateGameControllers() override;
    void HideKeyboard() override;
    void StopMotionServices() override;
    int GetDeviceGeneration() override;
    void DeliverPlatformEvents() override;
    // The built-in "Arial.ttf".
    void SetDefaultGUIFont() override;
    void DeliverNativeMessages() override;
    void DeliverGameCenterCompletions() override;
    void PresentFrame() override;
    void RenderCameras() override;

    // The GUI manager with the services, shut down with them; the graphics device: the default shader with
    // graphics, the shader system's globals freed with the services, and the device's frame (cleared while
    // no camera renders).
    void CreateNoGraphicsServices() override;
    void InitializeShaderLanguage() override;
    void CreateGraphicsServices() override;
    // Why the device's GPU cannot run the player, from its capability record; empty when it can.
    std::string GetGraphicsSupportError() override;
    void FlushTextMeshes() override;
    void DestroyTemporaryRenderTextures() override;
    void ReleaseMaterialSheets() override;
    void WaitForScreenshotWriter() override;
    void DestroyServices() override;
    void ReleaseScreenManager() override;
    void FinishRendering() override;
    void BeginFrameIfNeeded() override;
    void EndFrame() override;

    // The textures that the loading thread read, uploaded on the main thread.
    void IntegratePendingTextureUploads() override;

    // The screen manager: the cursor released at a pause and at quit.
    void ReleaseCursor() override;
    void ResetScreenForQuit() override;
    void FlushPreferences() override;

    // After a replacing level load: the text meshes flushed, every idle temporary render texture
    // destroyed, the device's cached state forgotten; then a managed collection.
    void AfterLevelLoaded() override;
    void CollectManagedGarbage() override;

    // The unused-asset collector's scan of the managed heap, for the managed engine objects (the managed
    // class of class ID 0).
    void* BeginManagedScan(MarkFunction* mark, void* context, int expectedObjects) override;
    void ScanManagedStatics(void* scan) override;
    void ScanManagedReferencesOf(void* scan, Object& scriptComponent) override;
    void EndManagedScan(void* scan) override;
    void WillUnloadScriptComponent(Object& scriptComponent) override;

    // The loading thread creates script instances and runs their constructors and field transfers: it is
    // attached to the managed runtime while it runs, or the collector would meet a thread it does not know.
    void* GetCurrentDomain() override;
    void AttachCurrentThread(void* domain) override;
    void DetachCurrentThread() override;

private:
    PlayerShellEngine& m_Engine;
};
