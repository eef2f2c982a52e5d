#include "Classes/Vorna/PlayerShellEngine.h"

#include "tests/Runtime/Camera/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using DisplayCameraResetTest = CameraSceneTest;

RenderSurfaceHandle Handle(uintptr_t value)
{
    return reinterpret_cast<RenderSurfaceHandle>(value);
}

// A display that goes away takes its surfaces with it: cameras that draw into its colour or its depth
// surface draw into the back buffer again; the others keep their targets.
TEST_F(DisplayCameraResetTest, CamerasDrawingIntoTheDisplaysSurfacesGoBackToTheBackBuffer)
{
    device.SetBackBufferColorSurface(Handle(0x1));
    device.SetBackBufferDepthSurface(Handle(0x2));
    const RenderSurfaceHandle displayColor = Handle(0x10);
    const RenderSurfaceHandle displayDepth = Handle(0x20);
    const RenderSurfaceHandle otherColor = Handle(0x30);
    const RenderSurfaceHandle otherDepth = Handle(0x40);
    Camera& intoColor = MakeCamera();
    intoColor.SetTargetBuffers(1, &displayColor, otherDepth, nullptr);
    Camera& intoDepth = MakeCamera();
    intoDepth.SetTargetBuffers(1, &otherColor, displayDepth, nullptr);
    Camera& elsewhere = MakeCamera();
    elsewhere.SetTargetBuffers(1, &otherColor, otherDepth, nullptr);

    ResetCamerasTargetingSurfaces(displayColor, displayDepth);
    for (const Camera* camera : {&intoColor, &intoDepth})
    {
        EXPECT_EQ(camera->GetTargetColorSurface(0), Handle(0x1));
        EXPECT_EQ(camera->GetTargetDepthSurface(), Handle(0x2));
    }
    EXPECT_EQ(elsewhere.GetTargetColorSurface(0), otherColor);
    EXPECT_EQ(elsewhere.GetTargetDepthSurface(), otherDepth);

    // A display without a depth surface matches no camera by depth.
    elsewhere.SetTargetBuffers(1, &otherColor, nullptr, nullptr);
    ResetCamerasTargetingSurfaces(displayColor, nullptr);
    EXPECT_EQ(elsewhere.GetTargetColorSurface(0), otherColor);
}
}
