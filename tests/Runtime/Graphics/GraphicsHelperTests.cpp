/*
 * Checks how GraphicsHelper turns property references into device calls, by comparing the texts
 * that a recording device keeps. The fixture makes that device current and installs a lookup whose
 * values follow from the property id, so expected numbers can be worked out by hand. The first
 * tests send colours, blend state, material and fog through the helper with a lookup, without one,
 * and while the device is recording. The rest cover clearing, where a quad is drawn through an
 * installable clear-shader hook if the device's own clear cannot be used. Calls pile up in the
 * device, so tests that need setup calls empty the log before the step they measure.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Property n has the float value n / 10 and the vector value (n, n + 1, n + 2, n + 3).
class NumberedProperties : public ShaderPropertyLookup
{
public:
    float LookupFloat(const Prismel::PropertySheet&, int id) const override { return float(id) / 10.0f; }
    Vector4f LookupVector(const Prismel::PropertySheet&, int id) const override
    {
        return Vector4f(float(id), float(id + 1), float(id + 2), float(id + 3));
    }
};

// An id of -1 marks a plain constant. Zero is a real property id, which the fog colour
// VectorColor(0) below relies on.
ShaderPropertyRef Constant(float value) { return ShaderPropertyRef{value, -1}; }
ShaderPropertyRef Property(int id) { return ShaderPropertyRef{0.0f, id}; }
// Leaves vectorId at its default, so the four components are resolved one by one and may mix
// constants with properties.
ShaderColorRef ColorOf(ShaderPropertyRef r, ShaderPropertyRef g, ShaderPropertyRef b, ShaderPropertyRef a)
{
    ShaderColorRef color;
    color.components[0] = r;
    color.components[1] = g;
    color.components[2] = b;
    color.components[3] = a;
    return color;
}
// Takes the whole colour from one vector property: id 7 gives (7 8 9 10). The components stay at
// their defaults.
ShaderColorRef VectorColor(int id)
{
    ShaderColorRef color;
    color.vectorId = id;
    return color;
}

// The order of the members matters. The scoped members hold pointers to device and properties, and
// C++ destroys members in reverse order, so the pointers go before the objects they point to.
class GraphicsHelperTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    ScopedGfxDevice current{&device};
    NumberedProperties properties;
    ScopedInstall<ShaderPropertyLookup> lookup{gShaderPropertyLookup, &properties};
    int sheetStandIn = 0; // never read: the lookup above answers without a sheet
    // Only needs to be non-null, so that the helper takes the path with a sheet. Code that
    // dereferences it would read an int as a PropertySheet.
    const Prismel::PropertySheet* sheet = reinterpret_cast<const Prismel::PropertySheet*>(&sheetStandIn);
};

TEST_F(GraphicsHelperTest, SettingsAreResolvedAgainstTheSheet)
{
    // Property 5 gives 0.5 and property 10 gives 1, so this colour resolves to (0.25 0.5 1 1).
    const ShaderColorRef mixed = ColorOf(Constant(0.25f), Property(5), Constant(1), Property(10));
    GraphicsHelper::SetColor(mixed, sheet);
    GraphicsHelper::SetColor(VectorColor(7), sheet);
    // The null first argument shows up as "false" in the recorded text, and property 3 resolves to
    // 0.3.
    GraphicsHelper::SetBlendState(nullptr, Property(3), sheet);
    GraphicsHelper::SetMaterial(VectorColor(1), VectorColor(2), mixed, VectorColor(4), Property(20), sheet);
    // The colour is the last reference passed here but comes second in the device's text, straight
    // after the mode.
    GraphicsHelper::EnableFog(kFogExp2, Property(1), Constant(50), Property(2), VectorColor(0), sheet);
    EXPECT_EQ(device.GetCallTexts(),
              (std::vector<std::string>{
                  "SetColor((0.25 0.5 1 1))",
                  "SetColor((7 8 9 10))",
                  "SetBlendState(false, 0.3)",
                  "SetMaterial((1 2 3 4), (2 3 4 5), (0.25 0.5 1 1), (4 5 6 7), 2)",
                  "EnableFog(3, (0 1 2 3), 0.1, 50, 0.2)",
              }));
}

TEST_F(GraphicsHelperTest, WithoutASheetOrALookupReferencesGiveTheirConstants)
{
    // Red carries both a constant and a property id. A lookup would give 4 / 10 = 0.4, so the 0.5
    // in the results shows that the constant was used.
    const ShaderColorRef color = ColorOf(ShaderPropertyRef{0.5f, 4}, Constant(1), Constant(0), Constant(1));
    GraphicsHelper::SetColor(color, nullptr);
    {
        // The sheet is passed this time but no lookup is installed, which must give the same
        // result as a null sheet.
        ScopedInstall<ShaderPropertyLookup> none(gShaderPropertyLookup, nullptr);
        GraphicsHelper::SetColor(color, sheet);
    }
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"SetColor((0.5 1 0 1))", "SetColor((0.5 1 0 1))"}));
}

TEST_F(GraphicsHelperTest, WhileRecordingTheReferencesAreRecordedUnresolved)
{
    // The sheet and the lookup are both present, yet the texts must hold ids such as #7 instead of
    // values. Constants are still written as plain numbers, as with the 8 and the 50.
    device.SetRecording(true);
    GraphicsHelper::SetColor(VectorColor(7), sheet);
    GraphicsHelper::SetBlendState(nullptr, Property(3), sheet);
    GraphicsHelper::SetMaterial(VectorColor(1), VectorColor(2), VectorColor(3), VectorColor(4), Constant(8), sheet);
    GraphicsHelper::EnableFog(kFogLinear, Property(1), Constant(50), Property(2), VectorColor(0), sheet);
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{
                                         "RecordSetColor(#7)",
                                         "RecordSetBlendState(false, #3)",
                                         "RecordSetMaterial(#1, #2, #3, #4, 8)",
                                         "RecordEnableFog(1, #1, 50, #2, #0)",
                                     }));
}

// Compares without a tolerance, because the matrices are expected to be put back as they were set
// and not computed again.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (a.Get(row, column) != b.Get(row, column))
                return false;
    return true;
}

// Kept outside the fixture because the hook is a plain function without access to it. Nothing
// empties it between tests, so a test that compares it has to clear it first.
std::vector<int> gAppliedClearPasses;
// Returning true reports a usable shader pass, after which the quad is drawn.
bool RecordClearPass(int pass)
{
    gAppliedClearPasses.push_back(pass);
    return true;
}
bool NoUsableClearShader(int) { return false; }

TEST_F(GraphicsHelperTest, ClearGoesToTheDeviceUnlessOnlyPartOfATargetCannotBeCleared)
{
    ScopedInstall<ApplyClearShaderPass> clearShader(gApplyClearShaderPass, &RecordClearPass);
    const bool savedFullClear = gGraphicsCaps.hasFullClear;
    const float color[4] = {1, 0, 0, 1};
    // The viewport is 320 x 480 in each case. Without hasFullClear the device clears only if the
    // back buffer has exactly that size: a height of 479 already leads to the quad. With
    // hasFullClear the back buffer size does not matter.
    const struct
    {
        bool fullClear;
        int backBufferWidth, backBufferHeight;
        bool deviceClear;
    } cases[] = {
        {false, 320, 480, true},
        {false, 0, 0, false},
        {false, 320, 479, false},
        {true, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        gGraphicsCaps.hasFullClear = c.fullClear;
        device.SetBackBufferSize(c.backBufferWidth, c.backBufferHeight);
        device.SetViewport(0, 0, 320, 480);
        // Emptied after the size and viewport calls, so that the counts below cover Clear alone.
        device.ClearCalls();
        gAppliedClearPasses.clear();
        GraphicsHelper::Clear(kGfxClearColor | kGfxClearStencil, color, 1.0f, 0);
        EXPECT_EQ(device.CountCalls("Clear"), c.deviceClear ? 1 : 0) << c.backBufferWidth;
        // One ImmediateEnd stands for one finished quad, so exactly one of the two ways of
        // clearing must have run.
        EXPECT_EQ(device.CountCalls("ImmediateEnd"), c.deviceClear ? 0 : 1) << c.backBufferWidth;
        EXPECT_EQ(gAppliedClearPasses, c.deviceClear ? std::vector<int>{} : std::vector<int>{5});
    }
    // The capabilities are global and would carry over into later tests. The loop uses EXPECT and
    // not ASSERT, so a failed case still reaches this line.
    gGraphicsCaps.hasFullClear = savedFullClear;
}

TEST_F(GraphicsHelperTest, TheClearQuadLeavesWireframeAndMatricesAsTheyWere)
{
    ScopedInstall<ApplyClearShaderPass> clearShader(gApplyClearShaderPass, &RecordClearPass);
    // Three different matrices, so that putting one back in the place of another would be noticed.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(0, 0, -5));
    projection.SetOrtho(-2, 2, -2, 2, 0.5f, 10);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // Wireframe starts switched on, so the quad has to turn it off for itself and on again
    // afterwards.
    device.SetWireframe(true);
    device.ClearCalls();

    const float color[4] = {0.5f, 0.5f, 0.5f, 1};
    DrawFullscreenQuadWithMaterial(kGfxClearAll, color);
    // State is changed first, then the unit square is sent with its colour ahead of the vertices,
    // and the old state follows in the same order. The text "matrix" hides the values, which is
    // why the matrices are also compared one by one below.
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{
                                         "SetWireframe(false)",
                                         "SetProjectionMatrix(matrix)",
                                         "SetViewMatrix(matrix)",
                                         "SetWorldMatrix(matrix)",
                                         "ImmediateBegin(2)",
                                         "ImmediateColor(0.5, 0.5, 0.5, 1)",
                                         "ImmediateVertex(0, 0, -100)",
                                         "ImmediateVertex(0, 1, -100)",
                                         "ImmediateVertex(1, 1, -100)",
                                         "ImmediateVertex(1, 0, -100)",
                                         "ImmediateEnd()",
                                         "SetWireframe(true)",
                                         "SetProjectionMatrix(matrix)",
                                         "SetViewMatrix(matrix)",
                                         "SetWorldMatrix(matrix)",
                                     }));
    EXPECT_TRUE(device.GetWireframe());
    EXPECT_TRUE(SameMatrix(device.GetWorldMatrix(), world));
    EXPECT_TRUE(SameMatrix(device.GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), projection));
}

TEST_F(GraphicsHelperTest, WithoutAUsableClearShaderTheQuadIsNotDrawn)
{
    const float color[4] = {0, 0, 0, 1};
    // The first call runs before this test installs a hook, the second with a hook that returns
    // false. Neither may reach the device, not even with a state change such as SetWireframe, so
    // the hook has to be asked before any state is touched.
    DrawFullscreenQuadWithMaterial(kGfxClearColor, color);
    ScopedInstall<ApplyClearShaderPass> clearShader(gApplyClearShaderPass, &NoUsableClearShader);
    DrawFullscreenQuadWithMaterial(kGfxClearColor, color);
    EXPECT_TRUE(device.GetCalls().empty());
}
} // namespace
