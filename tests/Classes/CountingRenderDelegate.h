#pragma once

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/DisplaySurface.h"

// A render delegate that counts the frames it was told are resolved and the main surface's recreations
// around which it was told, with the render size of the last one.
class CountingRenderDelegate : public RenderPluginDelegate
{
public:
    int framesResolved = 0;
    int beforeRecreate = 0;
    int afterRecreate = 0;
    int lastRenderWidth = 0;
    void OnFrameResolved() override { ++framesResolved; }
    void OnBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams* params) override
    {
        ++beforeRecreate;
        lastRenderWidth = params->renderWidth;
    }
    void OnAfterMainDisplaySurfaceRecreate() override { ++afterRecreate; }
};
