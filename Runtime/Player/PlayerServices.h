#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <string>

class Object;

// What start-up, level loading and shutdown need of the subsystems above the player (graphics, GUI, the
// screen, the scripting runtime, the platform), and the shell's own part of a frame (its device frame, the
// game controllers, the platform's events and messages, the cameras' back buffer, the social services'
// completions); the engine's own frame steps are the player loop's hooks (PlayerLoop.h). The application
// installs one implementation when those subsystems exist; until then the neutral one stands in: every
// step does nothing and every question gets the answer of a headless engine. Main thread, except where a
// function says otherwise.
class PlayerServices
{
public:
    virtual ~PlayerServices() = default;

    // Start-up and shutdown.
    virtual void CreateNoGraphicsServices() {}          // render-texture pool, screen manager, GUI manager
    virtual void InitializeShaderLanguage() {}          // the shader language's global state
    virtual void CreateGraphicsServices() {}            // built-in textures, default shader
    virtual std::string GetGraphicsSupportError() { return std::string(); }
    virtual void SetDefaultGUIFont() {}
    virtual void FinishRendering() {}
    virtual void FlushTextMeshes() {}
    // While the objects are destroyed: the temporary render-texture pool destroys its textures (taken
    // ones too) and the grab passes forget theirs; later every material still there releases its
    // property sheet and the screenshot writer is waited for.
    virtual void DestroyTemporaryRenderTextures() {}
    virtual void ReleaseMaterialSheets() {}
    virtual void WaitForScreenshotWriter() {}
    // Shader language, render-texture pool, GUI manager; the screen manager goes last, on its own.
    virtual void DestroyServices() {}
    virtual void ReleaseScreenManager() {}
    virtual void ReleaseCursor() {}
    virtual void ResetScreenForQuit() {}
    virtual void ShutDownNetworkConnections() {}
    virtual void FlushPreferences() {}
    virtual void StopMotionServices() {}
    // The device generation code of the hardware model (0 when unknown).
    virtual int GetDeviceGeneration() { return 0; }

    // The shell's device frame.
    virtual void BeginFrameIfNeeded() {}
    virtual void EndFrame() {}
    virtual void PresentFrame() {}

    // Steps of a frame, in the order the player loop calls them.
    virtual void UpdateGameControllers() {}             // the platform's game controllers, before the input
    virtual void DeliverPlatformEvents() {}
    virtual void DeliverNativeMessages() {}
    virtual void RenderCameras() {}
    virtual void DeliverGameCenterCompletions() {}

    // Level loading.
    virtual void IntegratePendingTextureUploads() {}
    virtual void HideKeyboard() {}
    virtual void AfterLevelLoaded() {}                  // text meshes, idle render textures, device state
    virtual void CollectManagedGarbage() {}
    // The unused-asset collector's scan of the managed heap: mark (context, instance ID) for every engine
    // object that a managed static field, or a managed object reached from a script component (its
    // instance and its running coroutines), still references. One scan runs from BeginManagedScan to
    // EndManagedScan, each managed object visited once; marks may arrive as late as EndManagedScan.
    using MarkFunction = void(void* context, int instanceID);
    virtual void* BeginManagedScan(MarkFunction*, void*, int expectedObjects) { return nullptr; }
    virtual void ScanManagedStatics(void* scan) {}
    virtual void ScanManagedReferencesOf(void* scan, Object& scriptComponent) {}
    virtual void EndManagedScan(void* scan) {}
    // A script component the collector is about to destroy: a scriptable object is told it is disabled.
    virtual void WillUnloadScriptComponent(Object& scriptComponent) {}

    // The scripting runtime, for the loading thread: the main thread's domain is recorded before the
    // thread starts; the thread attaches itself to it (and detaches when it ends). The two thread
    // functions run on the loading thread.
    virtual void* GetCurrentDomain() { return nullptr; }
    virtual void AttachCurrentThread(void*) {}
    virtual void DetachCurrentThread() {}
};

extern InstallSlot<PlayerServices> gPlayerServices;
inline PlayerServices& GetPlayerServices()
{
    return *gPlayerServices.Get();
}
