/*
 * Checks which build and release steps a display surface runs, and in which order, when its
 * parameters, the screen size or the capabilities change. The steps are replaced by a recorder
 * that only notes their names, so no GL context is needed. RecreateDisplaySurface compares the
 * request with what the surface already stores, which is why a test first builds a surface and
 * then asks again with something changed.
 */
#include "Classes/Vorna/DisplaySurface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records the steps a recreation runs; a surface has layer buffers once they were built.
class RecordingSurfaceSteps : public DisplaySurfaceSteps
{
public:
    std::vector<std::string> steps;
    // Answers HasLayerBuffers. Building sets it and releasing clears it; a test may also clear it
    // by hand to act as if the layer had lost its buffers.
    bool hasLayerBuffers = false;

    bool HasLayerBuffers(const VornaDisplaySurfaceBase&) override { return hasLayerBuffers; }
    void BuildLayerBuffers(VornaDisplaySurfaceBase&) override
    {
        steps.push_back("BuildLayerBuffers");
        hasLayerBuffers = true;
    }
    void BuildOffscreenBuffers(VornaDisplaySurfaceBase&) override { steps.push_back("BuildOffscreenBuffers"); }
    void BuildDepthBuffer(VornaDisplaySurfaceBase&) override { steps.push_back("BuildDepthBuffer"); }
    void BuildEngineSurfaces(VornaDisplaySurfaceBase&) override { steps.push_back("BuildEngineSurfaces"); }
    void ReleaseLayerBuffers(VornaDisplaySurfaceBase&) override
    {
        steps.push_back("ReleaseLayerBuffers");
        hasLayerBuffers = false;
    }
    void ReleaseOffscreenBuffers(VornaDisplaySurfaceBase&) override { steps.push_back("ReleaseOffscreenBuffers"); }
    void ReleaseDepthBuffer(VornaDisplaySurfaceBase&) override { steps.push_back("ReleaseDepthBuffer"); }
    void ReleaseEngineSurfaces(VornaDisplaySurfaceBase&) override { steps.push_back("ReleaseEngineSurfaces"); }
};

using Steps = std::vector<std::string>;

// A full build in its required order. The partial rebuilds below keep this order and leave steps
// out.
const Steps kAll = {"BuildLayerBuffers", "BuildOffscreenBuffers", "BuildDepthBuffer", "BuildEngineSurfaces"};

class DisplaySurfaceTest : public testing::Test
{
protected:
    DisplaySurfaceCapabilities savedCapabilities = gDisplaySurfaceCapabilities;
    VornaDisplaySurfaceBase surface;
    RecordingSurfaceSteps steps;

    // All capabilities are on, so a test that needs one missing turns it off itself.
    void SetUp() override { gDisplaySurfaceCapabilities = {true, true, true}; }
    void TearDown() override { gDisplaySurfaceCapabilities = savedCapabilities; }
};

// Each row builds a fresh 64 x 32 surface with default parameters, then recreates it with one
// thing changed and compares the steps of that second call alone.
TEST_F(DisplaySurfaceTest, RebuildMatrix)
{
    struct Case
    {
        const char* change;
        RenderingSurfaceParams params;
        uint32_t screenWidth;
        uint32_t screenHeight;
        bool msaaSupported;
        bool layerBuffersLost;
        Steps expected;
    };
    // The defaults render at the screen's size with 32-bit colour and 24-bit depth, so a row has
    // to name only what differs from that.
    const RenderingSurfaceParams same;
    // Copies the defaults and applies one change to the copy, leaving the baseline untouched for
    // the other rows.
    auto with = [&](auto change) {
        RenderingSurfaceParams params = same;
        change(params);
        return params;
    };
    // What counts is the value in effect, not the one asked for. Render width 32 on a 64 x 32
    // screen makes the target 32 x 32, so the offscreen and depth buffers are rebuilt while the
    // layer buffers stay. Render size 64 x 32 equals the screen, and 4 samples without
    // multisampling come down to the 0 already stored, so neither rebuilds anything.
    const Case cases[] = {
        {"nothing", same, 64, 32, true, false, {}},
        {"screen size", same, 32, 64, true, false, kAll},
        {"layer buffers gone", same, 64, 32, true, true, {"BuildLayerBuffers", "BuildEngineSurfaces"}},
        {"samples", with([](auto& p) { p.msaaSampleCount = 4; }), 64, 32, true, false,
         {"BuildOffscreenBuffers", "BuildDepthBuffer", "BuildEngineSurfaces"}},
        {"samples without multisampling", with([](auto& p) { p.msaaSampleCount = 4; }), 64, 32, false, false, {}},
        {"render size", with([](auto& p) { p.renderWidth = 32; }), 64, 32, true, false,
         {"BuildOffscreenBuffers", "BuildDepthBuffer", "BuildEngineSurfaces"}},
        {"render size equal to the screen", with([](auto& p) { p.renderWidth = 64, p.renderHeight = 32; }), 64, 32,
         true, false, {}},
        {"render height 0 (the screen's)", with([](auto& p) { p.renderHeight = 0; }), 64, 32, true, false, {}},
        {"video texture cache", with([](auto& p) { p.useCVTextureCache = true; }), 64, 32, true, false,
         {"BuildOffscreenBuffers", "BuildEngineSurfaces"}},
        // A new depth precision alone rebuilds the depth buffer and leaves the engine surfaces.
        {"depth precision only", with([](auto& p) { p.use24BitDepth = false; }), 64, 32, true, false,
         {"BuildDepthBuffer"}},
        {"colour precision only", with([](auto& p) { p.use32BitColor = false; }), 64, 32, true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        // Both the surface and the recorder start anew, so no row depends on the one before it.
        surface = VornaDisplaySurfaceBase();
        steps = RecordingSurfaceSteps();
        RecreateDisplaySurface(surface, same, 64, 32, steps);
        EXPECT_EQ(steps.steps, kAll) << "a new surface builds everything";

        steps.steps.clear();
        // The first build set this flag; only the row with lost layer buffers clears it again.
        steps.hasLayerBuffers = !c.layerBuffersLost;
        // Changed only after the first build, so that the second call alone sees it, and set back
        // below for the next row.
        gDisplaySurfaceCapabilities.msaaSupported = c.msaaSupported;
        RecreateDisplaySurface(surface, c.params, c.screenWidth, c.screenHeight, steps);
        EXPECT_EQ(steps.steps, c.expected);
        gDisplaySurfaceCapabilities.msaaSupported = true;
    }
}

TEST_F(DisplaySurfaceTest, StoresTheSizesAndSamplesInEffect)
{
    // Each axis is resolved by itself: width 100 is above 0 and is kept, while height -1 falls
    // back to the screen's 1136, which gives a 100 x 1136 target on a 640 x 1136 screen.
    RenderingSurfaceParams params;
    params.msaaSampleCount = 4;
    params.renderWidth = 100;
    params.renderHeight = -1;
    params.use32BitColor = false;
    RecreateDisplaySurface(surface, params, 640, 1136, steps);
    EXPECT_EQ(surface.systemWidth, 640u);
    EXPECT_EQ(surface.systemHeight, 1136u);
    EXPECT_EQ(surface.targetWidth, 100u);
    EXPECT_EQ(surface.targetHeight, 1136u) << "a render extent of 0 or less is the screen's, per axis";
    EXPECT_EQ(surface.msaaSamples, 4);
    EXPECT_EQ(surface.use32BitColor, 0);
    EXPECT_EQ(surface.use24BitDepth, 1);

    // The same parameters still ask for 4 samples; with the capability gone the stored count drops
    // to 0.
    gDisplaySurfaceCapabilities.msaaSupported = false;
    RecreateDisplaySurface(surface, params, 640, 1136, steps);
    EXPECT_EQ(surface.msaaSamples, 0) << "no multisampling where it is not supported";
}

TEST_F(DisplaySurfaceTest, ReleaseRunsTheStepsInOrder)
{
    // The surface was never built, yet all four steps run: release does not check what exists, so
    // each step has to cope with having nothing to free. The order is that of the build, not its
    // reverse.
    ReleaseDisplaySurface(surface, steps);
    EXPECT_EQ(steps.steps, (Steps{"ReleaseLayerBuffers", "ReleaseOffscreenBuffers", "ReleaseDepthBuffer",
                                  "ReleaseEngineSurfaces"}));
}
}
