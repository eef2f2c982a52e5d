#pragma once

#include <vector>

// The native rendering plug-ins, in registration order. Nothing in the engine adds one; the plug-in
// layer does when it loads a plug-in. The graphics device hands every render event to the plug-ins
// that have a render-event callback (GfxDevice::IssueRenderEvent). Main thread.

typedef void (*RenderingPluginEventFunction)(int eventID);

// Three words, as the plug-in layer records them: its two own words, then the render-event callback
// (null when the plug-in has none).
struct RenderingPlugin
{
    void* module = nullptr;
    void* userData = nullptr;
    RenderingPluginEventFunction renderEvent = nullptr;
};

void AddRenderingPlugin(const RenderingPlugin& plugin);
void ClearRenderingPlugins();
const std::vector<RenderingPlugin>& GetRenderingPlugins();
