/*
 * Exercises lights from scene to shader: culling into active-light records and per-object lists,
 * ring order, clamping and derived values, serialization of lights, cameras and render settings,
 * and the constants and records handed to the device. Each test builds a small scene through the
 * fixture, usually by placing lights, then either culls with a camera and inspects the CullResults
 * or queries the light directly. Creation order matters because lights join the manager's ring in
 * that order and culling breaks ties by it. Some tests also touch global state, namely the light
 * manager's ring, the shader keyword mask and the device's parameter values.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class LightTest : public CameraSceneTest
{
protected:
    // Attaches a Light component to a new game object at the position, then looks the component up
    // by its exact class, so the attach has to come first. The range is set for directional lights
    // too, although the directional cases here do not depend on it. The default of 10 does enter
    // some expected values, such as the fade and the attenuation.
    Light& MakeLight(int type, const Vector3f& position, float range = 10.0f)
    {
        GameObject& gameObject = MakeGameObject({}, position);
        AddComponentWithScriptClass(gameObject, Light::kClassID);
        auto& light = *static_cast<Light*>(gameObject.FindComponentOfExactClass(Light::kClassID));
        light.SetType(type);
        light.SetRange(range);
        return light;
    }
    // The lights of each visible node, as Light pointers, in node order.
    static std::vector<std::vector<Light*>> LightsPerNode(const CullResults& results)
    {
        std::vector<std::vector<Light*>> lists;
        // Offsets hold one entry more than there are nodes, so node n owns the index range from
        // offsets[n] up to but excluding offsets[n + 1]. Writing the test as n + 1 < size also
        // copes with an empty vector, where size - 1 would wrap around. Offsets {0, 0} give one
        // empty list.
        for (size_t n = 0; n + 1 < results.perObjectLightOffsets.size(); ++n)
        {
            std::vector<Light*> list;
            // The stored values are positions in activeLights.lights, not pointers, so they are
            // meaningful only together with the same CullResults.
            for (int i = results.perObjectLightOffsets[n]; i < results.perObjectLightOffsets[n + 1]; ++i)
                list.push_back(results.activeLights.lights[static_cast<size_t>(results.perObjectLightIndices[i])].light);
            lists.push_back(list);
        }
        return lists;
    }
};

TEST_F(LightTest, ZeroLightsGiveEmptyActiveLightsAndEmptyLists)
{
    Camera& camera = MakeCamera();
    MakeQuad(Vector3f(0, 0, 5));
    CullResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.activeLights.lights.empty());
    EXPECT_FALSE(results.activeLights.hasMainLight);
    for (uint64_t count : results.activeLights.counts)
        EXPECT_EQ(count, 0u);
    // The single visible quad still needs a start and an end offset, hence two zeros rather than
    // an empty vector.
    EXPECT_EQ(results.perObjectLightOffsets, (std::vector<int>{0, 0}));
}

TEST_F(LightTest, ActiveLightsAreOrderedByGroupWithTheBrightestDirectionalFirst)
{
    Camera& camera = MakeCamera();
    Light& dim = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    // The dim light is created first, so ring order alone would make it the main light.
    dim.SetIntensity(0.5f);
    Light& bright = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    Light& equal = MakeLight(kLightDirectional, Vector3f(0, 0, 0));  // same score as bright, later in the ring
    Light& point = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 10));
    Light& behind = MakeLight(kLightPoint, Vector3f(0, 0, -100));  // far outside: culled
    Light& faint = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    faint.SetIntensity(0.001f);
    CullResults results;
    camera.Cull(results);
    const ActiveLights& active = results.activeLights;
    ASSERT_TRUE(active.hasMainLight);
    std::vector<Light*> order;
    for (const ActiveLight& record : active.lights)
        order.push_back(record.light);
    // Only the brightest directional light moves to the front. The others keep their ring order,
    // which is why dim at 0.5 precedes equal at full intensity. A tie goes to the earlier light,
    // so bright beats equal. The spot precedes the point light although it was created later,
    // because groups are ordered before ring position. The light behind the camera and the faint
    // one get no record at all.
    EXPECT_EQ(order, (std::vector<Light*>{&bright, &dim, &equal, &spot, &point}));
    EXPECT_EQ(active.counts[ActiveLights::kDirectional], 3u);
    EXPECT_EQ(active.counts[ActiveLights::kOnscreenSpot], 1u);
    EXPECT_EQ(active.counts[ActiveLights::kOnscreenPoint], 1u);
    (void)behind;
}

TEST_F(LightTest, PointLightJustOutsideAPlaneFadesOffScreen)
{
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);  // planes x = +-5 at aspect 1
    // The centre lies 15 beyond the plane x = 5 and the radius is 10: half a radius past touching.
    Light& light = MakeLight(kLightPoint, Vector3f(20, 0, 10), 10.0f);
    CullResults results;
    camera.Cull(results);
    ASSERT_EQ(results.activeLights.lights.size(), 1u);
    const ActiveLight& record = results.activeLights.lights[0];
    EXPECT_EQ(record.light, &light);
    EXPECT_EQ(record.offScreen, 1);
    // The sphere would touch the plane at distance 10 and lies at 15, so it is 5 past touching;
    // against the radius of 10 that leaves 1 - 5 / 10 = 0.5.
    EXPECT_NEAR(record.fade, 0.5f, 1e-4f);
    // Off-screen point lights are counted in a group of their own, apart from kOnscreenPoint.
    EXPECT_EQ(results.activeLights.counts[ActiveLights::kOffscreenPoint], 1u);
}

TEST_F(LightTest, ScreenRectangleIsThePartOfTheVolumeInFrontOfTheNearPlane)
{
    Camera& camera = MakeCamera();
    // Box x 0.2 .. 2.2, z -0.8 .. 1.2: reaches behind the camera beside it. In front of the near plane its
    // leftmost point on screen is (0.2, z 1.2), so the rectangle starts right of the centre.
    Light& beside = MakeLight(kLightPoint, Vector3f(1.2f, 0, 0.2f), 1.0f);
    Light& enclosing = MakeLight(kLightPoint, Vector3f(0, 0, 1), 5.0f);
    CullResults results;
    camera.Cull(results);
    const float aspect = camera.GetAspect();
    // Perspective projection by hand: x / (z tan(half angle) aspect) gives a coordinate from -1 to
    // 1, and (v + 1) / 2 maps it to 0 to 1. The 30 degrees are half of a 60 degree vertical field
    // of view. At aspect 1 this is 0.2 / 0.6928 = 0.2887, so the rectangle starts at about 0.644.
    const float expectedX = (0.2f / (1.2f * std::tan(30.0f * 3.14159265f / 180.0f) * aspect) + 1.0f) * 0.5f;
    // The flags make the test fail if a light has no record; without them the loop would simply
    // skip its checks.
    bool sawBeside = false, sawEnclosing = false;
    for (const ActiveLight& record : results.activeLights.lights)
    {
        if (record.light == &beside)
        {
            sawBeside = true;
            EXPECT_EQ(record.onScreen, 1);
            EXPECT_NEAR(record.screenRect.x, expectedX, 1e-3f);
            // Close to the near plane the box extends past the right, top and bottom of the view,
            // so the rectangle is cut at the screen's border.
            EXPECT_NEAR(record.screenRect.x + record.screenRect.width, 1.0f, 1e-5f);
            EXPECT_NEAR(record.screenRect.height, 1.0f, 1e-5f);
        }
        if (record.light == &enclosing)
        {
            sawEnclosing = true;
            // The sphere of radius 5 around (0, 0, 1) contains the camera, so it crosses the near
            // plane and no tighter rectangle than the full width is possible.
            EXPECT_EQ(record.intersectsNear, 1);
            EXPECT_EQ(record.screenRect.x, 0.0f);
            EXPECT_EQ(record.screenRect.width, 1.0f);
        }
    }
    EXPECT_TRUE(sawBeside);
    EXPECT_TRUE(sawEnclosing);
}

TEST_F(LightTest, PerObjectListsFollowRangeAndLayers)
{
    Camera& camera = MakeCamera();
    MeshRenderer& near = MakeQuad(Vector3f(0, 0, 10), 0);
    MeshRenderer& far = MakeQuad(Vector3f(0, 0, 60), 0);
    MeshRenderer& other = MakeQuad(Vector3f(1, 0, 10), 4);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    // The mask holds layer 0 alone, so the sun must be missing from the list of the quad on layer
    // 4.
    sun.SetCullingMask(1u << 0);
    // The lamp reaches from z = 7 to z = 17 along the axis: both quads at z = 10 are lit, the one
    // at z = 60 is not.
    Light& lamp = MakeLight(kLightPoint, Vector3f(0, 0, 12), 5.0f);
    CullResults results;
    camera.Cull(results);
    // The loop below finds nodes by renderer and assumes no node order. It has no branch for an
    // unmatched node, so the count is what proves that the three quads are present.
    ASSERT_EQ(results.nodes.size(), 3u);
    const auto lists = LightsPerNode(results);
    for (size_t n = 0; n < results.nodes.size(); ++n)
    {
        const BaseRenderer* renderer = results.nodes[n].renderer;
        if (renderer == &near)
        {
            EXPECT_EQ(lists[n], (std::vector<Light*>{&sun, &lamp}));
        }
        else if (renderer == &far)
        {
            EXPECT_EQ(lists[n], (std::vector<Light*>{&sun}));
        }
        else if (renderer == &other)
        {
            EXPECT_EQ(lists[n], (std::vector<Light*>{&lamp}));
        }
    }
}

TEST_F(LightTest, ConsistencyClampsAndFinalColour)
{
    Light& light = MakeLight(kLightSpot, Vector3f(0, 0, 0));
    struct Case
    {
        float angle, expected;
    } cases[] = {{200.0f, 179.0f}, {0.0f, 1.0f}, {45.0f, 45.0f}};
    // Spot angles are held between 1 and 179 degrees, so 200 becomes 179 and 0 becomes 1, while 45
    // passes through unchanged.
    for (const Case& c : cases)
    {
        light.SetSpotAngle(c.angle);
        light.CheckConsistency();
        EXPECT_FLOAT_EQ(light.GetSpotAngle(), c.expected);
    }
    // No CheckConsistency follows, so the derived values must already be current after the setter.
    // Half of 30 degrees is 15: the cotangent is 3.7320508 and 1 / cos is 1.0352762.
    light.SetSpotAngle(30.0f);
    EXPECT_NEAR(light.GetCotanHalfSpotAngle(), 3.7320508f, 1e-5f);
    EXPECT_NEAR(light.GetInvCosHalfSpotAngle(), 1.0352762f, 1e-5f);
    light.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    light.SetIntensity(2.0f);
    // Intensity multiplies alpha as well as the colour, without a cap at 1: 0.5 x 2 = 1 for red
    // and 1 x 2 = 2 for alpha. A gamma-to-linear conversion would give about 0.428 for red
    // instead.
    EXPECT_FLOAT_EQ(light.GetFinalColor().r, 1.0f);
    EXPECT_FLOAT_EQ(light.GetFinalColor().a, 2.0f);
    EXPECT_NEAR(GammaToLinearChannel(0.5f) * 2.0f, 0.4280f, 1e-4f);
    // The argument is a squared distance. At the default range of 10, 100 is exactly the squared
    // range, so 1 / (1 + 25 x 100 / 100) = 1 / 26.
    EXPECT_FLOAT_EQ(light.GetAttenuation(100.0f), 1.0f / 26.0f);
}

TEST_F(LightTest, DisabledLightsLeaveTheRingAndReturnAtTheEnd)
{
    Light& a = MakeLight(kLightPoint, Vector3f(0, 0, 0));
    Light& b = MakeLight(kLightPoint, Vector3f(0, 0, 0));
    Light& c = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    // Walks the manager again on each call, so every comparison sees the current ring. The exact
    // comparisons need a ring that holds no lights besides these three.
    auto ring = [] {
        std::vector<Light*> lights;
        GetLightManager().ForEach([&](Light& light) { lights.push_back(&light); });
        return lights;
    };
    EXPECT_EQ(ring(), (std::vector<Light*>{&a, &b, &c}));
    a.SetEnabled(false);
    EXPECT_EQ(ring(), (std::vector<Light*>{&b, &c}));
    a.SetEnabled(true);
    // Enabling appends the light at the end instead of restoring its old place, so toggling a
    // light can change which one wins an order-based tie.
    EXPECT_EQ(ring(), (std::vector<Light*>{&b, &c, &a}));
    // The query drops the directional light and keeps the ring's order for the rest.
    EXPECT_EQ(GetLightManager().GetLightsInLayer(kLightPoint, 3), (std::vector<Light*>{&b, &a}));
}

// Render settings written by the serialized-file writer read back with every value.
TEST_F(LightTest, RenderSettingsRoundTripThroughTheFileWriter)
{
    auto* settings = Produce<RenderSettings>();
    settings->SetUseFog(true);
    settings->SetFogMode(1);
    settings->SetFogDensity(0.25f);
    settings->SetLinearFog(5.0f, 50.0f);
    settings->SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    settings->SetAmbientLight(ColorRGBAf(0.7f, 0.6f, 0.5f, 1.0f));
    settings->SetHaloStrength(0.75f);
    settings->SetFlareStrength(2.0f);

    SerializedFileWriter writer("level0");
    writer.AddObject(1, *settings);
    std::vector<uint8_t> bytes = writer.Write();
    // The block is at least 102400 bytes, with zeros after the written data, but the reader is
    // still given the true size, bytes.size().
    std::vector<uint8_t> block(std::max<size_t>(bytes.size(), 102400));
    std::memcpy(block.data(), bytes.data(), bytes.size());
    uint8_t* blocks[] = {block.data()};
    SerializedFile file;
    ASSERT_TRUE(file.InitializeReadFromMemory(blocks, bytes.size(), 0, 0));
    Object* read = nullptr;
    // The id 1 must match the one passed to AddObject. The cast below relies on that object being
    // a RenderSettings.
    file.ReadObject(1, 0, kCreateObjectDefault, false, read);
    ASSERT_NE(read, nullptr);
    auto& copy = static_cast<RenderSettings&>(*read);
    EXPECT_TRUE(copy.GetUseFog());
    EXPECT_EQ(copy.GetFogMode(), 1);
    EXPECT_FLOAT_EQ(copy.GetFogDensity(), 0.25f);
    EXPECT_FLOAT_EQ(copy.GetLinearFogStart(), 5.0f);
    EXPECT_FLOAT_EQ(copy.GetLinearFogEnd(), 50.0f);
    EXPECT_FLOAT_EQ(copy.GetFogColor().b, 0.3f);
    EXPECT_FLOAT_EQ(copy.GetAmbientLight().r, 0.7f);
    EXPECT_FLOAT_EQ(copy.GetHaloStrength(), 0.75f);
    EXPECT_FLOAT_EQ(copy.GetFlareStrength(), 2.0f);
    // This value was not set above, so it shows the default surviving the round trip.
    EXPECT_FLOAT_EQ(copy.GetFlareFadeSpeed(), 3.0f);

    // Out-of-range values are clamped; fog off sends the far fog values to the device.
    copy.SetFogDensity(3.0f);
    copy.SetHaloStrength(-1.0f);
    copy.CheckConsistency();
    EXPECT_FLOAT_EQ(copy.GetFogDensity(), 1.0f);
    EXPECT_FLOAT_EQ(copy.GetHaloStrength(), 0.0f);
    // Switching fog off wins over the stored mode: mode 2 is set afterwards, yet the effective
    // mode and the density at distance 10 are both zero.
    copy.SetUseFog(false);
    copy.SetFogMode(2);
    EXPECT_EQ(copy.GetEffectiveFogMode(), 0);
    EXPECT_FLOAT_EQ(copy.GetFogDensityAtDistance(10.0f), 0.0f);
}

TEST_F(LightTest, CameraAndLightFieldsRoundTrip)
{
    Camera& camera = MakeCamera();
    camera.SetFieldOfView(75.0f);
    camera.SetCullingMask(0x00ff00ffu);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0, 0.5f, 1));
    Light& light = MakeLight(kLightSpot, Vector3f(0, 0, 0), 7.0f);
    light.SetCullingMask(0x5u);
    light.SetShadowType(2);

    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(camera, bytes, 0);
    // A newly produced object receives the bytes, so the non-default values checked below can only
    // have come from the stream.
    auto& cameraCopy = *Produce<Camera>();
    ReadObjectFromMemory(cameraCopy, bytes, 0);
    EXPECT_FLOAT_EQ(cameraCopy.GetFieldOfView(), 75.0f);
    EXPECT_EQ(cameraCopy.GetCullingMask(), 0x00ff00ffu);
    EXPECT_EQ(cameraCopy.GetClearFlags(), uint32_t(Camera::kClearSolidColor));
    EXPECT_FLOAT_EQ(cameraCopy.GetNormalizedViewportRect().x, 0.25f);

    DynamicArray<uint8_t> lightBytes(kMemTempAlloc);
    WriteObjectToMemory(light, lightBytes, 0);
    auto& lightCopy = *Produce<Light>();
    ReadObjectFromMemory(lightCopy, lightBytes, 0);
    EXPECT_EQ(lightCopy.GetType(), int(kLightSpot));
    EXPECT_FLOAT_EQ(lightCopy.GetRange(), 7.0f);
    EXPECT_EQ(lightCopy.GetCullingMask(), 0x5u);
    EXPECT_EQ(lightCopy.GetShadowType(), 2);

    // A float colour's node carries the small-struct flag, its channels meta flag 1.
    TypeTree tree;
    GenerateTypeTree(light, tree, 0);
    const TypeTree* color = TypeTree::FindChildByPath(tree, "m_Color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->m_Type, "ColorRGBA");
    EXPECT_EQ(color->m_MetaFlag & 0x200000u, 0x200000u);
    // Checked before the loop, since a node without children would pass it without testing
    // anything.
    ASSERT_EQ(color->m_Children.size(), 4u);
    for (const TypeTree& channel : color->m_Children)
        EXPECT_EQ(channel.m_MetaFlag & 0x1u, 0x1u) << channel.m_Name;
}

// Keywords and light matrices by type: the matrix maps the light's range to the unit range, a spot
// light's w grows with 2 tan(half angle) z / range, a directional light without cookie writes none.
TEST_F(LightTest, ShaderValuesByLightType)
{
    Light& point = MakeLight(kLightPoint, Vector3f(0, 0, 0), 4.0f);
    EXPECT_EQ(point.GetLightKeyword(), kKeywordPoint);
    Matrix4x4f matrix;
    ASSERT_TRUE(point.ComputeLightMatrix(point.GetWorldToLightMatrix(), matrix));
    EXPECT_NEAR(matrix.MultiplyPoint3(Vector3f(4, 0, 0)).x, 1.0f, 1e-5f);

    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 0), 10.0f);
    spot.SetSpotAngle(90.0f);
    EXPECT_EQ(spot.GetLightKeyword(), kKeywordSpot);
    ASSERT_TRUE(spot.ComputeLightMatrix(spot.GetWorldToLightMatrix(), matrix));
    // MultiplyPoint3 yields three components, so w is summed from the matrix's fourth row by hand.
    const float in[4] = {0, 0, 10, 1};
    float w = 0;
    for (int c = 0; c < 4; ++c)
        w += matrix.Get(3, c) * in[c];
    EXPECT_NEAR(w, 2.0f, 1e-4f); // 2 x tan(45 degrees) x 10 / 10

    Light& directional = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    EXPECT_EQ(directional.GetLightKeyword(), kKeywordDirectional);
    EXPECT_EQ(directional.GetLightTexture(), nullptr);
    EXPECT_FALSE(directional.ComputeLightMatrix(directional.GetWorldToLightMatrix(), matrix));

    // Sets up a stale light keyword and a shadow keyword. SetLightKeyword must replace the first
    // with the spot's and leave the second alone.
    g_ShaderKeywords.Enable(kKeywordPoint);
    g_ShaderKeywords.Enable(kKeywordShadowsOff);
    spot.SetLightKeyword();
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(kKeywordSpot));
    EXPECT_FALSE(g_ShaderKeywords.IsEnabled(kKeywordPoint));
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(kKeywordShadowsOff));
    // The keyword mask is global, so it is cleared to keep these bits out of later tests.
    g_ShaderKeywords.SetMask(0);

    point.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    // The fade scales alpha along with the colour: green 0.5 x 0.5 = 0.25, and w 1 x 0.5 = 0.5.
    point.SetLightColorAndTexture(0.5f);
    int colorIndex = -1;
    ASSERT_TRUE(GetBuiltinParamIndexByName("_LightColor0", colorIndex));
    const Vector4f color = device.GetBuiltinParamValues().GetVectorParam(colorIndex);
    EXPECT_FLOAT_EQ(color.y, 0.25f);
    EXPECT_FLOAT_EQ(color.w, 0.5f);
}

// Vertex-light records by type, handed to the device's slot with the faded colour; an unknown type is
// reported.
TEST_F(LightTest, VertexLightRecords)
{
    Light& point = MakeLight(kLightPoint, Vector3f(1, 2, 3), 5.0f);
    const GfxVertexLight& record = point.GetVertexLightRecord();
    EXPECT_EQ(record.position, Vector3f(1, 2, 3));
    // Consistent with 25 / range squared, which is 25 / 25 = 1 at range 5. The spot angle of -1
    // below marks a light that has no cone.
    EXPECT_FLOAT_EQ(record.quadAtten, 1.0f);
    EXPECT_FLOAT_EQ(record.spotAngle, -1.0f);
    EXPECT_EQ(record.type, kLightPoint);

    Light& directional = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    const GfxVertexLight& sun = directional.GetVertexLightRecord();
    // For a directional light the position field carries its direction, here +z for an unrotated
    // light, not its place at the origin. A quadratic attenuation of 0 means no falloff with
    // distance.
    EXPECT_EQ(sun.position, Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(sun.quadAtten, 0.0f);

    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 0), 10.0f);
    spot.SetSpotAngle(40.0f);
    EXPECT_FLOAT_EQ(spot.GetVertexLightRecord().spotAngle, 40.0f);
    EXPECT_EQ(spot.GetVertexLightRecord().spotDirection, Vector3f(0, 0, 1));

    point.SetColor(ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
    point.SetupVertexLight(2, 0.5f);
    EXPECT_EQ(device.LastArguments("SetLight"), "2, 2");
    // Slot 2 selects the vector two after the first light colour. The fade of 0.5 halves the
    // colour, 0.8 to 0.4 and 0.2 to 0.1, but w stays 1, unlike in SetLightColorAndTexture.
    const Vector4f color = device.GetBuiltinParamValues().GetVectorParam(kBuiltinVectorLightColor0 + 2);
    EXPECT_FLOAT_EQ(color.x, 0.4f);
    EXPECT_FLOAT_EQ(color.z, 0.1f);
    EXPECT_FLOAT_EQ(color.w, 1.0f);

    // Changed last because the earlier checks need a point light; 7 is a type the record code does
    // not handle.
    point.SetType(7);
    point.GetVertexLightRecord();
    EXPECT_TRUE(reports.HasReport("Unsupported light type"));
}
}
