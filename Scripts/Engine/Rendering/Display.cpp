/*
 * Wraps the engine's displays as managed objects that each hold just a native handle. Size,
 * buffer, activation and resolution requests check the object for null, then pass that handle to a
 * named native call, so nothing about a display is cached here. The list and the main display are
 * shared statics: GetMain and GetDisplays create a default entry on demand, and
 * RecreateDisplayList replaces both with fresh objects. Change subscribers sit in one combined
 * delegate that FireDisplaysUpdated invokes, and rebuilding the list does not fire it.
 */
#include "Scripts/Engine/Rendering/Display.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <cstdint>

namespace VornaEngine
{
using dorvan::InternalCall;

// Null in s_Displays is the mark of "not initialised yet", so read the list and the main display
// through their getters. A null s_OnDisplaysUpdated simply means that there is nobody to notify.
dorvan::Array<Display*>* Display::s_Displays = nullptr;
Display* Display::s_MainDisplay = nullptr;
Display::DisplaysUpdatedDelegate* Display::s_OnDisplaysUpdated = nullptr;

namespace
{
// The native side names a display by its handle as a pointer-sized integer (System.IntPtr).
intptr_t Handle(void* display)
{
    return reinterpret_cast<intptr_t>(display);
}

struct Extent
{
    int32_t width = 0;
    int32_t height = 0;
};

// The native call writes both sides through its two reference parameters, so the width and height
// getters each make a full call and drop the other half. The zeros set in Extent are what a caller
// would see if the call wrote nothing.
Extent RenderingExtent(void* display)
{
    static InternalCall<void(intptr_t, int32_t*, int32_t*)> s_Call(
        "VornaEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    Extent extent;
    s_Call(Handle(display), &extent.width, &extent.height);
    return extent;
}

Extent SystemExtent(void* display)
{
    static InternalCall<void(intptr_t, int32_t*, int32_t*)> s_Call(
        "VornaEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    Extent extent;
    s_Call(Handle(display), &extent.width, &extent.height);
    return extent;
}

// Colour comes first and depth second, matching the order in the native signature; swapping the
// pointers would compile, since both have the same type.
void RenderingBuffers(void* display, RenderBuffer* color, RenderBuffer* depth)
{
    static InternalCall<void(intptr_t, RenderBuffer*, RenderBuffer*)> s_Call(
        "VornaEngine.Display::GetRenderingBuffersImpl(System.IntPtr,VornaEngine.RenderBuffer&,"
        "VornaEngine.RenderBuffer&)");
    s_Call(Handle(display), color, depth);
}
}  // namespace

Display* Display::New(void* nativeDisplay)
{
    Display* display = dorvan::New<Display>();
    display->CtorWithHandle(nativeDisplay);
    return display;
}

void Display::EnsureInitialized()
{
    // Later calls return here, so a list set by RecreateDisplayList is never overwritten with the
    // default one.
    if (s_Displays != nullptr)
        return;
    dorvan::Array<Display*>* displays = dorvan::NewArrayOf<Display*>(1);
    displays->Data()[0] = New(nullptr);
    // The statics are assigned only after the array and its display exist, so an exception while
    // creating them leaves s_Displays null and the next call tries again.
    s_Displays = displays;
    s_MainDisplay = displays->Data()[0];
}

int32_t Display::GetRenderingWidth()
{
    return RenderingExtent(dorvan::NullCheck(this)->m_NativeDisplay).width;
}

int32_t Display::GetRenderingHeight()
{
    return RenderingExtent(dorvan::NullCheck(this)->m_NativeDisplay).height;
}

int32_t Display::GetSystemWidth()
{
    return SystemExtent(dorvan::NullCheck(this)->m_NativeDisplay).width;
}

int32_t Display::GetSystemHeight()
{
    return SystemExtent(dorvan::NullCheck(this)->m_NativeDisplay).height;
}

RenderBuffer Display::GetColorBuffer()
{
    // Both buffers must be supplied although one is returned. They start zeroed, so neither holds
    // stale stack data if the engine leaves a field unwritten.
    RenderBuffer color{};
    RenderBuffer depth{};
    RenderingBuffers(dorvan::NullCheck(this)->m_NativeDisplay, &color, &depth);
    return color;
}

RenderBuffer Display::GetDepthBuffer()
{
    RenderBuffer color{};
    RenderBuffer depth{};
    RenderingBuffers(dorvan::NullCheck(this)->m_NativeDisplay, &color, &depth);
    return depth;
}

void Display::Activate()
{
    static InternalCall<void(intptr_t)> s_Call("VornaEngine.Display::ActivateDisplayImpl(System.IntPtr)");
    s_Call(Handle(dorvan::NullCheck(this)->m_NativeDisplay));
}

void Display::SetRenderingResolution(int32_t width, int32_t height)
{
    static InternalCall<void(intptr_t, int32_t, int32_t)> s_Call(
        "VornaEngine.Display::SetRenderingResolutionImpl(System.IntPtr,System.Int32,System.Int32)");
    s_Call(Handle(dorvan::NullCheck(this)->m_NativeDisplay), width, height);
}

Display* Display::GetMain()
{
    EnsureInitialized();
    return s_MainDisplay;
}

dorvan::Array<Display*>* Display::GetDisplays()
{
    EnsureInitialized();
    return s_Displays;
}

// Needs no EnsureInitialized, because the handler has no default value to set up and subscribing
// does not touch the list.
void Display::AddDisplaysUpdated(DisplaysUpdatedDelegate* handler)
{
    // On an exception the stored handler stays as it was.
    s_OnDisplaysUpdated = dorvan::Cast<DisplaysUpdatedDelegate>(dorvan::CombineDelegates(s_OnDisplaysUpdated, handler));
}

void Display::RemoveDisplaysUpdated(DisplaysUpdatedDelegate* handler)
{
    s_OnDisplaysUpdated = dorvan::Cast<DisplaysUpdatedDelegate>(dorvan::RemoveDelegates(s_OnDisplaysUpdated, handler));
}

// Builds new Display objects even for handles already listed, so a Display pointer kept from
// before keeps its old handle but is no longer an element of the list.
void Display::RecreateDisplayList(dorvan::Array<void*>* nativeDisplays)
{
    // Runs before the null check on the argument, so the default list and main display exist even
    // when a null array raises on the next line.
    EnsureInitialized();
    const size_t count = dorvan::NullCheck(nativeDisplays)->Length();
    dorvan::Array<Display*>* displays = dorvan::NewArrayOf<Display*>(count);
    for (size_t i = 0; i < count; ++i)
        displays->Data()[i] = New(nativeDisplays->Data()[i]);
    // Replaced only once each slot is filled, so an exception while creating a wrapper leaves the
    // previous list in use.
    s_Displays = displays;
    // An empty list raises here, before the main display changes.
    s_MainDisplay = (*displays)[0];
}

void Display::FireDisplaysUpdated()
{
    // The local copy makes the delegate that was tested the same one that is invoked, even if a
    // handler subscribes or unsubscribes during the call.
    if (DisplaysUpdatedDelegate* handler = s_OnDisplaysUpdated)
        handler->Invoke();
}

DORVAN_DEFINE_VALUE_TYPE(RenderBuffer, "VornaEngine", "RenderBuffer", kEngineAssemblyName)
{
    c.Field("m_RenderTextureInstanceID", &RenderBuffer::m_RenderTextureInstanceID, dorvan::kFieldPrivate);
    c.Field("m_BufferPtr", &RenderBuffer::m_BufferPtr, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_CLASS(Display, "VornaEngine", "Display", kEngineAssemblyName, dorvan::Object)
{
    // The strings are the managed names and differ from the C++ ones, as with nativeDisplay and
    // m_NativeDisplay. Renaming a C++ member is harmless to lookups by name; changing a string is
    // not.
    c.Field("nativeDisplay", &Display::m_NativeDisplay, dorvan::kFieldPrivate);
    c.StaticField("displays", &Display::s_Displays);
    c.StaticField("_mainDisplay", &Display::s_MainDisplay, dorvan::kFieldPrivate);
    c.StaticField("onDisplaysUpdated", &Display::s_OnDisplaysUpdated, dorvan::kFieldPrivate);
    // Both constructors share the name .ctor and are told apart by their parameters.
    c.Method<&Display::Ctor>(".ctor");
    c.Method<&Display::CtorWithHandle>(".ctor");
    c.Method<&Display::GetRenderingWidth>("get_renderingWidth");
    c.Method<&Display::GetRenderingHeight>("get_renderingHeight");
    c.Method<&Display::GetSystemWidth>("get_systemWidth");
    c.Method<&Display::GetSystemHeight>("get_systemHeight");
    c.Method<&Display::GetColorBuffer>("get_colorBuffer");
    c.Method<&Display::GetDepthBuffer>("get_depthBuffer");
    c.Method<&Display::Activate>("Activate");
    c.Method<&Display::SetRenderingResolution>("SetRenderingResolution");
    c.Method<&Display::GetMain>("get_main");
    c.Method<&Display::AddDisplaysUpdated>("add_onDisplaysUpdated");
    c.Method<&Display::RemoveDisplaysUpdated>("remove_onDisplaysUpdated");
    c.Method<&Display::RecreateDisplayList>("RecreateDisplayList");
    c.Method<&Display::FireDisplaysUpdated>("FireDisplaysUpdated");
}
}  // namespace VornaEngine
