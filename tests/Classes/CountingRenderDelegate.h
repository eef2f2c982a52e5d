#pragma once

#include "Classes/PluginBase/RenderPluginDelegate.h"

// A render delegate that counts the frames it was told are resolved.
class CountingRenderDelegate : public RenderPluginDelegate
{
public:
    int framesResolved = 0;
    void OnFrameResolved() override { ++framesResolved; }
};
