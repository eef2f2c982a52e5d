/*
 * Does the shell's share of the engine's frame, level loading, clean-up and unused-asset
 * collection, mostly by forwarding to the shell engine or to runtime managers. The device's frame
 * goes through the engine reference, the only state the class holds, while managers are looked up
 * at each call because some may not exist yet or any more. The managed heap scan is the one job
 * spread over several calls: BeginManagedScan returns a handle, the statics and component scans
 * use it, and EndManagedScan closes and frees it.
 */
#include "Classes/Vorna/ShellPlayerServices.h"

#include "Classes/Social/GameCenterPlatform.h"

#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/MotionSensors.h"
#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/ScreenshotCapture.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Runtime/Camera/Rendering/CameraFrameSteps.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Preferences/PlayerPrefs.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/BuiltinTextureSetup.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Shader.h"

#include <vector>

void ShellPlayerServices::UpdateGameControllers()
{
    ::UpdateGameControllers();
}

void ShellPlayerServices::HideKeyboard()
{
    HideTouchKeyboard();
}

void ShellPlayerServices::StopMotionServices()
{
    ShutdownPlatformServices();
}

int ShellPlayerServices::GetDeviceGeneration()
{
    return ::GetDeviceGeneration();
}

void ShellPlayerServices::DeliverPlatformEvents()
{
    m_Engine.DeliverPlatformEvents();
}

// One queued result of the social services a frame.
void ShellPlayerServices::DeliverGameCenterCompletions()
{
    GameCenterPlatform::DeliverQueuedCallbacks();
}

void ShellPlayerServices::DeliverNativeMessages()
{
    m_Engine.DeliverNativeMessages();
}

void ShellPlayerServices::SetDefaultGUIFont()
{
    GUIStyle::SetDefaultFont(nullptr);
}

void ShellPlayerServices::PresentFrame()
{
    // Without a graphics device there is no device frame to present, so the engine presents a
    // cleared one instead.
    if (m_Engine.HasGfxDevice())
        m_Engine.PresentDeviceFrame();
    else
        m_Engine.PresentClearedFrame();
}

void ShellPlayerServices::CreateNoGraphicsServices()
{
    // These are undone in two places: DestroyServices releases the render buffer manager and shuts
    // down the GUI manager, while the screen manager lasts until ReleaseScreenManager.
    CreateRenderBufferManager();
    CreateScreenManager();
    GUIManager::Initialize();
}

void ShellPlayerServices::InitializeShaderLanguage()
{
    Prismel::InitializeGlobalState();
}

void ShellPlayerServices::CreateGraphicsServices()
{
    // The default textures of the texture environments and the ones the lights and halos read
    // (attenuation, falloff): without them every halo draws as a flat square.
    InitBuiltinTextures();
    Shader::InitDefaultShader();
}

std::string ShellPlayerServices::GetGraphicsSupportError()
{
    return GraphicsStartupStub(gGraphicsCaps);
}

void ShellPlayerServices::FlushTextMeshes()
{
    TextMeshGenerator::FlushAll();
}

void ShellPlayerServices::DestroyTemporaryRenderTextures()
{
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->Cleanup();
    // Done even without a pool. After a clean-up, a remembered grab-pass texture could name one
    // that the pool has just let go.
    ForgetGrabPassTextures();
}

void ShellPlayerServices::ReleaseMaterialSheets()
{
    std::vector<Object*> materials;
    // The search is by Material's class ID, which is what makes the unchecked downcast in the loop
    // valid.
    FindObjectsOfClass(Material::kClassID, &materials, false);
    for (Object* material : materials)
        static_cast<Material*>(material)->ReleaseSheet();
}

void ShellPlayerServices::WaitForScreenshotWriter()
{
    ::WaitForScreenshotWriter();
}

// Runs while the object registry still exists.
void ShellPlayerServices::DestroyServices()
{
    ShaderSystem::Cleanup();
    // The pool is emptied while its manager still exists; once the manager is released there is
    // nothing left to call Cleanup on.
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->Cleanup();
    ReleaseRenderBufferManager();
    GetGUIManager().Shutdown();
    GetGUIState().Reset();
}

void ShellPlayerServices::ReleaseScreenManager()
{
    ::ReleaseScreenManager();
}

void ShellPlayerServices::FinishRendering()
{
    m_Engine.FinishDeviceRendering();
}

void ShellPlayerServices::BeginFrameIfNeeded()
{
    m_Engine.BeginDeviceFrame();
}

void ShellPlayerServices::EndFrame()
{
    m_Engine.EndDeviceFrame();
}

// What no camera's viewport covers is black. The OpenGL ES 3 device clears the whole back buffer when
// its frame begins; the OpenGL ES 2 device's pending clear keeps to the first camera's scissor, and a
// Metal drawable comes back with what an earlier frame left in it, so there it is cleared first.
void ShellPlayerServices::RenderCameras()
{
    // Device presence is tested first because the renderer can only be asked of an existing
    // device. OpenGL ES 3 with clearAtFrameStart set skips the extra clear; OpenGL ES 3 without
    // it, OpenGL ES 2, Metal and having no device all take it.
    const bool clearedAtFrameStart = IsGfxDevicePresent() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES30 &&
                                     gGraphicsCapsGLES.clearAtFrameStart;
    if (!clearedAtFrameStart)
        m_Engine.ClearBackBuffer();
    // The cameras must come after the clear, or it would wipe out what they drew.
    RenderAllCameras();
}

void* ShellPlayerServices::GetCurrentDomain()
{
    // Passed around as an untyped pointer, so the caller can hand it to AttachCurrentThread on
    // another thread without knowing the scripting types.
    return ScriptingGetDomain();
}

void ShellPlayerServices::AttachCurrentThread(void* domain)
{
    // A null domain means there is no managed runtime to join, and the thread carries on
    // unattached.
    if (domain != nullptr)
        ScriptingThreadAttach(static_cast<ScriptingDomainPtr>(domain));
}

void ShellPlayerServices::DetachCurrentThread()
{
    // Acts on the calling thread, so it must run on the same thread that was attached. When the
    // runtime reports no current thread, nothing happens.
    if (ScriptingThreadPtr thread = dorvan_thread_current())
        ScriptingThreadDetach(thread);
}

// Unlocks and shows the cursor.
void ShellPlayerServices::ReleaseCursor()
{
    // At quit the screen manager may not exist, and there is then no cursor state to restore.
    if (ScreenManager* screen = GetScreenManager())
    {
        screen->SetCursorLocked(false);
        screen->SetCursorVisible(true);
    }
}

void ShellPlayerServices::ResetScreenForQuit()
{
    ReleaseCursor();
}

void ShellPlayerServices::FlushPreferences()
{
    PlayerPrefs::Sync();
}

namespace
{
// What the untyped scan handle points at. The mark function and its context belong to the caller
// and must stay valid until EndManagedScan; the liveness state belongs to the scripting runtime.
struct ManagedScan
{
    PlayerServices::MarkFunction* mark;
    void* context;
    DorvanLivenessState* state;
};

void MarkReachedWrappers(DorvanObject** objects, int count, void* userData)
{
    // The runtime reports reached objects in batches, with the scan record as user data. Each
    // wrapper is turned into its instance ID, since the caller's mark function works on IDs and
    // not on managed pointers.
    const ManagedScan& scan = *static_cast<const ManagedScan*>(userData);
    for (int i = 0; i < count; ++i)
        scan.mark(scan.context, ScriptingObjectToInstanceID(objects[i]));
}

void BeginHeapScanHook()
{
    GetMemoryManager().BeginHeapScan();
}

void EndHeapScanHook()
{
    GetMemoryManager().EndHeapScan();
}
}

void* ShellPlayerServices::BeginManagedScan(MarkFunction* mark, void* context, int expectedObjects)
{
    // Without a managed runtime, or without the engine object class, the answer is a null handle.
    // The other scan calls accept null and do nothing, so the caller need not treat this case
    // apart.
    const DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr)
        return nullptr;
    ScriptingClassPtr engineObjectClass = manager->GetScriptingClassForClassID(0);
    if (engineObjectClass == nullptr)
        return nullptr;
    // The record is made before the liveness call because its address is the callback's user data;
    // the state can only be filled in from that call's result.
    auto* scan = new ManagedScan{mark, context, nullptr};
    scan->state = ScriptingLivenessBegin(engineObjectClass, expectedObjects, &MarkReachedWrappers, scan,
                                         &EndHeapScanHook, &BeginHeapScanHook);
    // A failed begin frees the record here, since the caller gets only null and EndManagedScan
    // would have nothing to delete.
    if (scan->state == nullptr)
    {
        delete scan;
        return nullptr;
    }
    return scan;
}

void ShellPlayerServices::ScanManagedStatics(void* scan)
{
    if (scan != nullptr)
        ScriptingLivenessFromStatics(static_cast<ManagedScan*>(scan)->state);
}

void ShellPlayerServices::ScanManagedReferencesOf(void* scan, Object& scriptComponent)
{
    if (scan == nullptr)
        return;
    // The component must really be a ScriptBehaviour, as the cast is not checked. Each of its
    // managed roots starts a walk of its own, all sharing the one liveness state.
    for (ScriptingObjectPtr root : static_cast<ScriptBehaviour&>(scriptComponent).GetManagedRoots())
        ScriptingLivenessFromRoot(root, static_cast<ManagedScan*>(scan)->state);
}

void ShellPlayerServices::EndManagedScan(void* scan)
{
    if (scan == nullptr)
        return;
    auto* managed = static_cast<ManagedScan*>(scan);
    // The state ends first: until then the runtime still holds the record's address as callback
    // data, so deleting the record earlier would leave it dangling.
    ScriptingLivenessEnd(managed->state);
    delete managed;
}

void ShellPlayerServices::WillUnloadScriptComponent(Object& scriptComponent)
{
    static_cast<ScriptBehaviour&>(scriptComponent).WillUnloadScriptableObject();
}

void ShellPlayerServices::AfterLevelLoaded()
{
    TextMeshGenerator::FlushAll();
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GarbageCollect(0);
    // A level can also load without a graphics device, and then there is no cached state to
    // forget.
    if (IsGfxDevicePresent())
        GetGfxDevice().InvalidateState();
}

void ShellPlayerServices::CollectManagedGarbage()
{
    ScriptingNoOpBeforeCollect();
    ScriptingCollectGarbage();
}

void ShellPlayerServices::IntegratePendingTextureUploads()
{
    Texture2D::IntegratePendingUploads();
}
