#pragma once

// The displays the engine renders to. The engine rebuilds the list by name (RecreateDisplayList) and
// announces changes (FireDisplaysUpdated); until then there is one display with handle 0.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
// A display's colour or depth surface: the engine writes the surface handle into the second field.
struct RenderBuffer
{
    DORVAN_CLASS(RenderBuffer)
public:
    int32_t m_RenderTextureInstanceID;
    void* m_BufferPtr;
};

class Display : public dorvan::Object
{
    DORVAN_CLASS(Display)
public:
    // No arguments, no result.
    using DisplaysUpdatedDelegate = dorvan::DelegateOf<void()>;

    void* m_NativeDisplay;

    void Ctor() { m_NativeDisplay = nullptr; }
    void CtorWithHandle(void* nativeDisplay) { m_NativeDisplay = nativeDisplay; }
    static Display* New(void* nativeDisplay);

    int32_t GetRenderingWidth();
    int32_t GetRenderingHeight();
    int32_t GetSystemWidth();
    int32_t GetSystemHeight();
    RenderBuffer GetColorBuffer();
    RenderBuffer GetDepthBuffer();
    void Activate();
    void SetRenderingResolution(int32_t width, int32_t height);

    static Display* GetMain();
    static dorvan::Array<Display*>* GetDisplays();
    static void AddDisplaysUpdated(DisplaysUpdatedDelegate* handler);
    static void RemoveDisplaysUpdated(DisplaysUpdatedDelegate* handler);
    // Called by the engine: one display per native handle, the first becomes the main display.
    static void RecreateDisplayList(dorvan::Array<void*>* nativeDisplays);
    static void FireDisplaysUpdated();

    static dorvan::Array<Display*>* s_Displays;
    static Display* s_MainDisplay;
    static DisplaysUpdatedDelegate* s_OnDisplaysUpdated;

    // Class initialisation: one display with handle 0. Runs on first use of the display statics.
    static void EnsureInitialized();
};
}  // namespace VornaEngine
