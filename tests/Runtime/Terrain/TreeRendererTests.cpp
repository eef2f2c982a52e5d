/*
 * Checks the arithmetic behind tree drawing on its own, without building a renderer: draw
 * distances, fade and squash, instance colour, wind bend, tree light globals, scaled bounds and
 * the property block of a mesh tree. The values feed one another: the distances give the fade, the
 * fade gives the squash and weakens the bend, and FillMeshTreeProperties writes the results out
 * for one material slot. Most tests are plain calls with worked numbers. The light and property
 * tests use the camera scene fixture, and the light test also relies on global shader properties
 * that persist between calls.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Core/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One row of the table: the inputs, then the distances wanted after clamping or replacement.
struct DistanceCase
{
    const char* name;
    bool imposters;
    float billboard, tree, crossFade;
    float wantBillboard, wantTree, wantCrossFade;
};

TEST(TreeRendererMathTest, DistancesAreClampedOrReplacedDependingOnImposterSupport)
{
    // With imposters the tree distance is the upper limit: a billboard distance of 3000 is cut to
    // 2000, which leaves no room for a cross-fade, and a cross-fade of 5000 is cut to 2000 - 50 =
    // 1950. Without imposters the billboard distance becomes the tree distance and the cross-fade
    // is 0.
    const DistanceCase cases[] = {
        {"plain", true, 50, 2000, 5, 50, 2000, 5},
        {"billboard beyond tree distance is clamped", true, 3000, 2000, 5, 2000, 2000, 0},
        {"negative cross-fade", true, 50, 2000, -3, 50, 2000, 0},
        {"cross-fade cut to the remaining range", true, 50, 2000, 5000, 50, 2000, 1950},
        {"no imposters end trees at the billboard distance", false, 50, 2000, 5, 50, 50, 0},
        {"no imposters replace the tree distance", false, 3000, 2000, 5, 3000, 3000, 0},
    };
    for (const DistanceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeDrawDistances d = ComputeTreeDrawDistances(c.imposters, c.billboard, c.tree, c.crossFade);
        EXPECT_FLOAT_EQ(d.billboardDistance, c.wantBillboard);
        EXPECT_FLOAT_EQ(d.treeDistance, c.wantTree);
        EXPECT_FLOAT_EQ(d.crossFadeLength, c.wantCrossFade);
        // The squared values have to agree with the final distances, not with the inputs. For the
        // plain row the mesh range is 50 + 5 = 55 and its square 3025.
        EXPECT_FLOAT_EQ(d.maxDistanceSqr, c.wantTree * c.wantTree);
        EXPECT_FLOAT_EQ(d.meshRange, c.wantBillboard + c.wantCrossFade);
        EXPECT_FLOAT_EQ(d.meshRangeSqr, d.meshRange * d.meshRange);
    }
}

TEST(TreeRendererMathTest, MeshFadeAndSquashAcrossTheCrossFadeRange)
{
    TreeDrawDistances d = ComputeTreeDrawDistances(true, 50, 2000, 5);
    // The fade function takes a squared distance, which is why every argument here is a product.
    EXPECT_FLOAT_EQ(ComputeTreeMeshFade(d, 40 * 40), 1.0f);
    EXPECT_FLOAT_EQ(ComputeTreeMeshFade(d, 50 * 50), 1.0f);
    EXPECT_NEAR(ComputeTreeMeshFade(d, 52.5f * 52.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(ComputeTreeSquashAmount(ComputeTreeMeshFade(d, 52.5f * 52.5f)), 0.52f, 1e-5f);
    EXPECT_FLOAT_EQ(ComputeTreeMeshFade(d, 55 * 55), 0.0f);
    EXPECT_FLOAT_EQ(ComputeTreeSquashAmount(0.0f), 0.04f);
    EXPECT_FLOAT_EQ(ComputeTreeSquashAmount(1.0f), 1.0f);
    // Smooth ease: a quarter of the way in keeps more than three quarters of the mesh.
    EXPECT_NEAR(ComputeTreeMeshFade(d, 51.25f * 51.25f), 3 * 0.5625f - 2 * 0.421875f, 1e-5f);

    // Without a cross-fade every tree in mesh range is fully a mesh.
    TreeDrawDistances none = ComputeTreeDrawDistances(true, 50, 2000, 0);
    EXPECT_FLOAT_EQ(ComputeTreeMeshFade(none, 49.9f * 49.9f), 1.0f);
}

TEST(TreeRendererMathTest, InstanceColourIsModulatedByTheLightmapColourIn8BitSteps)
{
    // Channel by channel, a x b / 255: red 255 x 127 / 255 = 127, green 128 x 255 / 255 = 128, and
    // blue stays 0 whatever the lightmap holds.
    ColorRGBAf c = ComputeTreeInstanceColor(ColorRGBA32(255, 128, 0, 255), ColorRGBA32(127, 255, 255, 255));
    EXPECT_FLOAT_EQ(c.r, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

void ExpectIdentity(const Matrix4x4f& m)
{
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(m.Get(r, col), r == col ? 1.0f : 0.0f, 1e-6f) << r << "," << col;
}

TEST(TreeRendererMathTest, BendMatrixLeansDownwindAndWobblesWithTurbulence)
{
    // The same matrix is passed to every call below, so each call has to overwrite all of the
    // previous result.
    Matrix4x4f m;
    // No wind: no lean and no wobble, whatever the time and place.
    ComputeTreeBendMatrix(Vector4f(0, 0, 0, 0), Vector3f(12.3f, 4, 56.7f), 1.0f, 1.0f, 3.25f, m);
    ExpectIdentity(m);

    // Wind of strength 1 along +x at full fade and bend factor 1 tilts the tree's up axis 7 degrees
    // towards +x; half the fade halves the angle.
    const float rad7 = 7.0f * 0.017453292f;
    // The arguments after the wind and the position are the fade, the bend factor and the time.
    // The wind's w component is the turbulence, 0 here, so only the lean remains.
    ComputeTreeBendMatrix(Vector4f(1, 0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, 0.0f, m);
    // Column 1 is where the up axis ends up. A 7 degree lean towards +x turns (0, 1, 0) into about
    // (0.122, 0.993, 0).
    EXPECT_NEAR(m.Get(0, 1), std::sin(rad7), 1e-5f);
    EXPECT_NEAR(m.Get(1, 1), std::cos(rad7), 1e-5f);
    EXPECT_NEAR(m.Get(2, 1), 0.0f, 1e-6f);
    // The bend adds no translation, so the foot of the tree stays where it is.
    EXPECT_FLOAT_EQ(m.Get(0, 3), 0.0f);
    ComputeTreeBendMatrix(Vector4f(0, 0, 2, 0), Vector3f(0, 0, 0), 0.5f, 1.0f, 0.0f, m);
    EXPECT_NEAR(m.Get(2, 1), std::sin(rad7), 1e-5f); // 2 × 0.5: again 7 degrees, now towards +z
    EXPECT_NEAR(m.Get(0, 1), 0.0f, 1e-6f);

    // Turbulence alone rotates (an orthonormal matrix other than identity) but a fully faded or
    // unbendable tree stays straight.
    ComputeTreeBendMatrix(Vector4f(0, 0, 0, 20), Vector3f(3.1f, 0, 7.7f), 1.0f, 1.0f, 1.5f, m);
    // The sum measures how far the up axis has moved from (0, 1, 0). For an identity matrix it is
    // 0.
    EXPECT_GT(std::fabs(m.Get(1, 1) - 1.0f) + std::fabs(m.Get(0, 1)) + std::fabs(m.Get(2, 1)), 1e-5f);
    for (int col = 0; col < 3; ++col)
    {
        // Squared column lengths of 1 mean that the bend does not stretch or shrink the tree along
        // an axis.
        float len = m.Get(0, col) * m.Get(0, col) + m.Get(1, col) * m.Get(1, col) + m.Get(2, col) * m.Get(2, col);
        EXPECT_NEAR(len, 1.0f, 1e-5f);
    }
    // Fade and bend factor scale lean and wobble alike, so a 0 in either one cancels even this
    // strong, turbulent wind.
    ComputeTreeBendMatrix(Vector4f(3, 0, 1, 20), Vector3f(3.1f, 0, 7.7f), 0.0f, 1.0f, 1.5f, m);
    ExpectIdentity(m);
    ComputeTreeBendMatrix(Vector4f(3, 0, 1, 20), Vector3f(3.1f, 0, 7.7f), 1.0f, 0.0f, 1.5f, m);
    ExpectIdentity(m);
}

class TreeLightGlobalsTest : public CameraSceneTest
{
protected:
    // An unset property reads as -9 in each component, which cannot be mistaken for a cleared
    // colour of 0 or a direction of -1.
    Vector4f Global(const char* name)
    {
        const Vector4f* v = Prismel::GetGlobalProperties().GetVectorPointer(FastPropertyName(name));
        return v != nullptr ? *v : Vector4f(-9, -9, -9, -9);
    }
    static void ExpectVector(const Vector4f& v, float x, float y, float z, float w)
    {
        EXPECT_NEAR(v.x, x, 1e-5f);
        EXPECT_NEAR(v.y, y, 1e-5f);
        EXPECT_NEAR(v.z, z, 1e-5f);
        EXPECT_NEAR(v.w, w, 1e-5f);
    }
};

TEST_F(TreeLightGlobalsTest, FirstFourLightsArePublishedAndUnusedColoursCleared)
{
    std::vector<Light*> lights;
    // Five lights are one more than the four slots. Red rises by 0.1 from light to light, so a
    // colour in the wrong slot would show.
    for (int i = 0; i < 5; ++i)
    {
        Light& light = AddLight(kLightDirectional, Vector3f(0, 0, 0));
        light.SetColor(ColorRGBAf(0.1f * float(i + 1), 0.5f, 1.0f, 1.0f));
        light.SetIntensity(0.5f);
        lights.push_back(&light);
    }
    // A quarter turn about y makes the second light shine along +x.
    const float h = std::sqrt(0.5f);
    // The quaternion (0, h, 0, h) has a half angle of 45 degrees, hence a turn of 90 degrees about
    // y.
    lights[1]->GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, h, 0.0f, h));

    SetTerrainTreeLightGlobals(lights.data(), 5);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const ColorRGBAf& c = lights[i]->GetFinalColor();
        ExpectVector(Global(("_TerrainTreeLightColors" + std::to_string(i)).c_str()), c.r, c.g, c.b, c.a);
        EXPECT_GT(c.b, 0.0f);
    }
    // The published direction points back towards the light: an unrotated light shines along +z
    // and gives (0, 0, -1), the turned one gives (-1, 0, 0).
    ExpectVector(Global("_TerrainTreeLightDirections0"), 0, 0, -1, 0);
    ExpectVector(Global("_TerrainTreeLightDirections1"), -1, 0, 0, 0);
    ExpectVector(Global("_TerrainTreeLightDirections3"), 0, 0, -1, 0);

    // Three lights: colour 3 goes black, direction 3 keeps the value of the previous call.
    lights[1]->GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // Light 3 is turned too, so publishing it would change direction 3 to (-1, 0, 0). That the old
    // value is still there shows that lights past the count are not read.
    lights[3]->GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, h, 0.0f, h));
    SetTerrainTreeLightGlobals(lights.data(), 3);
    ExpectVector(Global("_TerrainTreeLightDirections1"), 0, 0, -1, 0);
    ExpectVector(Global("_TerrainTreeLightColors3"), 0, 0, 0, 0);
    ExpectVector(Global("_TerrainTreeLightDirections3"), 0, 0, -1, 0);

    // No lights clear every colour.
    SetTerrainTreeLightGlobals(nullptr, 0);
    for (int i = 0; i < 4; ++i)
        ExpectVector(Global(("_TerrainTreeLightColors" + std::to_string(i)).c_str()), 0, 0, 0, 0);
}

TEST(TreeRendererMathTest, InstanceBoundsScaleAroundTheBottomOfThePrototypeBox)
{
    AABB box(Vector3f(1, 4, -2), Vector3f(2, 4, 3)); // bottom at y 0
    // The arguments are width scale and height scale. The half height 4 becomes 8 and the centre
    // rises from y 4 to 8, so the bottom stays at 0 and the top reaches 16. The width scale
    // applies to both x and z, 2 x 1.5 = 3 and 3 x 1.5 = 4.5, around an unchanged centre.
    AABB b = ComputeTreeInstanceBounds(box, 1.5f, 2.0f);
    EXPECT_FLOAT_EQ(b.m_Center.x, 1.0f);
    EXPECT_FLOAT_EQ(b.m_Center.z, -2.0f);
    EXPECT_FLOAT_EQ(b.GetMin().y, 0.0f);
    EXPECT_FLOAT_EQ(b.GetMax().y, 16.0f);
    EXPECT_FLOAT_EQ(b.m_Extents.x, 3.0f);
    EXPECT_FLOAT_EQ(b.m_Extents.z, 4.5f);
    AABB same = ComputeTreeInstanceBounds(box, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(same.m_Center.y, 4.0f);
    EXPECT_FLOAT_EQ(same.m_Extents.y, 4.0f);
}

class MeshTreePropertiesTest : public CameraSceneTest
{
};

TEST_F(MeshTreePropertiesTest, SlotPropertiesInOrderWithColourCutoffScaleSquashAndWind)
{
    TreeDatabase::Prototype record;
    record.materialColors = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f)};
    // The record stores 0.5 / cut-off for each slot. Slot 1 holds 0.5 / 0.3, from which the fill
    // has to get back 0.3; an entry of 1 stands for 0.5.
    record.halfOverCutoff = {1.0f, 0.5f / 0.3f};
    record.treeWidth = 8.0f;

    Matrix4x4f bend;
    ComputeTreeBendMatrix(Vector4f(1, 0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, 0.0f, bend);
    MeshTreeFrameValues v;
    // Only a pointer is stored, so the matrix has to live until the properties are filled.
    v.bend = &bend;
    v.color = ComputeTreeInstanceColor(ColorRGBA32(255, 128, 0, 255), ColorRGBA32(127, 255, 255, 255));
    v.widthScale = 1.5f;
    v.heightScale = 2.0f;
    v.squashPlane = ComputeTreeSquashPlane(Vector3f(0, 0, 1), record.treeWidth, v.widthScale, 0.5f);
    v.squashAmount = ComputeTreeSquashAmount(0.5f);
    v.wind = Vector4f(1, 0, 0, 0.25f);

    MaterialPropertyBlock block;
    // A leftover property shows that filling clears the block first: with it there would be eight
    // entries instead of seven.
    block.AddPropertyFloat(FastPropertyName("_Stale"), 3.0f);
    FillMeshTreeProperties(block, record, 1, v);

    const char* order[] = {"_TerrainEngineBendTree", "_Color", "_Cutoff", "_Scale", "_SquashPlaneNormal",
                           "_SquashAmount", "_Wind"};
    ASSERT_EQ(block.GetPropertyCount(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(block.GetProperties()[i].name, FastPropertyName(order[i]).GetId()) << order[i];

    const float* m = block.FindProperty(FastPropertyName("_TerrainEngineBendTree"), 4, 4);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], bend.m_Data[i]);
    const float* c = block.FindVector(FastPropertyName("_Color"));
    ASSERT_NE(c, nullptr);
    // The instance colour is multiplied by the colour of the slot: red 127 / 255 x 0.5, green 128
    // / 255 x 0.25.
    EXPECT_NEAR(c[0], 127.0f / 255.0f * 0.5f, 1e-5f);
    EXPECT_NEAR(c[1], 128.0f / 255.0f * 0.25f, 1e-5f);
    EXPECT_NEAR(c[2], 0.0f, 1e-6f);
    EXPECT_NEAR(*block.FindFloat(FastPropertyName("_Cutoff")), 0.3f, 1e-6f);
    const float* scale = block.FindVector(FastPropertyName("_Scale"));
    // The width scale goes to x and z, the height scale to y, and w is 1.
    EXPECT_FLOAT_EQ(scale[0], 1.5f);
    EXPECT_FLOAT_EQ(scale[1], 2.0f);
    EXPECT_FLOAT_EQ(scale[2], 1.5f);
    EXPECT_FLOAT_EQ(scale[3], 1.0f);
    const float* plane = block.FindVector(FastPropertyName("_SquashPlaneNormal"));
    EXPECT_FLOAT_EQ(plane[2], 1.0f);
    EXPECT_FLOAT_EQ(plane[3], 3.0f); // 8 x 1.5 x 0.5 x 0.5
    EXPECT_NEAR(*block.FindFloat(FastPropertyName("_SquashAmount")), 0.52f, 1e-6f);
    EXPECT_FLOAT_EQ(block.FindVector(FastPropertyName("_Wind"))[3], 0.25f);

    // A slot beyond the record's lists: untinted, cut-off 0.5; no bend matrix gives identity.
    v.bend = nullptr;
    // The record has two entries per list and slot 5 lies past both, so defaults are used instead
    // of an out-of-range read.
    FillMeshTreeProperties(block, record, 5, v);
    EXPECT_NEAR(block.FindVector(FastPropertyName("_Color"))[0], 127.0f / 255.0f, 1e-5f);
    EXPECT_FLOAT_EQ(*block.FindFloat(FastPropertyName("_Cutoff")), 0.5f);
    const float* id = block.FindProperty(FastPropertyName("_TerrainEngineBendTree"), 4, 4);
    ASSERT_NE(id, nullptr);
    EXPECT_FLOAT_EQ(id[0], 1.0f);
    EXPECT_FLOAT_EQ(id[1], 0.0f);
}
} // namespace
