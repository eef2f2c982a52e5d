/*
 * Feeds a property sheet floats, vectors, arrays, buffers and textures through its setters, then
 * checks what the getters and the static lookups give back. The lookups also weigh the device's
 * built-in values and the global sheet, so tests write rival values there and compare the reported
 * source with the value. Texture tests follow raw pointers: an environment points at companion
 * vectors for scale-offset and texel size, which live in its own sheet or in the device's table.
 * Sheets and textures are also tied by a registration count, which has to follow assignments,
 * copies and destruction.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Prismel::PropertySheet;
using Prismel::PropertySource;
using Prismel::TexEnv;

namespace
{
    // Gives every test a fresh sheet; the recording device the tests write built-in values to
    // comes from the base. The sheet is a member, so textures declared in a test body are
    // destroyed before it.
    class PropertySheetTest : public ShaderStateTest
    {
    protected:
        // Copies the floats so that gtest can compare and print them as one value. The pointer has
        // to be valid for count floats; a null is not caught here.
        std::vector<float> Vector(const float* values, int count = 4) { return std::vector<float>(values, values + count); }
        // Reads all four components through the address of x, which relies on x, y, z and w lying
        // next to each other.
        std::vector<float> Vector(const Vector4f& value) { return Vector(&value.x); }

        PropertySheet sheet;
        FastPropertyName color{"_Color"};
        FastPropertyName mainTex{"_MainTex"};
    };
}

TEST_F(PropertySheetTest, SetVectorComponentStartsANewVectorFromZeros)
{
    // The name has no vector yet, so one is made from zeros and component 2 is written into it:
    // {0, 0, 5, 0}.
    sheet.SetVectorComponent(color, 2, 5.0f);
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(color)), (std::vector<float>{0, 0, 5, 0}));
    // Valid components are 0 to 3. Index 4 has to be dropped, or the write would land in whatever
    // follows the vector in the sheet's storage.
    sheet.SetVectorComponent(color, 4, 9.0f);
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(color)), (std::vector<float>{0, 0, 5, 0})) << "no fifth component";
    // An unknown name gives a pointer to a zero vector, not null, which is why the result can be
    // dereferenced without a check.
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(FastPropertyName("_Absent"))), (std::vector<float>{0, 0, 0, 0}));
    sheet.SetVectorComponents(color, 1, 2, 3, 4);
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(color)), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(PropertySheetTest, ArraysReuseTheirRegionUnlessTheyGrow)
{
    const FastPropertyName first("_First"), second("_Second");
    const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    sheet.SetArray(first, 4, values);
    sheet.SetArray(second, 2, values + 4);
    // Arrays share one float storage: 4 floats for the first and 2 for the second make 6.
    ASSERT_EQ(sheet.GetFloatStorageSize(), 6u);

    // Three floats fit in the region of four, so they overwrite its start and the size stays 6.
    // The reported count drops to 3, which keeps the stale fourth float out of sight.
    sheet.SetArray(first, 3, values + 8);
    EXPECT_EQ(sheet.GetFloatStorageSize(), 6u) << "a shorter array stays in place";
    int count = 0;
    EXPECT_EQ(Vector(sheet.GetMatrixArray(first, count), 3), (std::vector<float>{9, 10, 11}));
    EXPECT_EQ(count, 3);

    // Five floats do not fit the first array's region, so it moves to the end: 6 + 5 = 11. The old
    // region is not reclaimed and still counts towards the size.
    sheet.SetArray(first, 5, values);
    EXPECT_EQ(sheet.GetFloatStorageSize(), 11u) << "a longer array takes a new region at the end";
    EXPECT_EQ(Vector(sheet.GetMatrixArray(first, count), 5), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Vector(sheet.GetMatrixArray(second, count), 2), (std::vector<float>{5, 6})) << "others keep theirs";
    // Unlike the vector getter, the array getter answers null for an unknown name, so callers have
    // to check.
    EXPECT_EQ(sheet.GetMatrixArray(FastPropertyName("_Absent"), count), nullptr);

    // A copy takes the storage whole, abandoned region included, which keeps the offsets of the
    // arrays valid in it.
    const PropertySheet copy(sheet);
    EXPECT_EQ(copy.GetFloatStorageSize(), 11u);
    EXPECT_EQ(Vector(copy.GetMatrixArray(second, count), 2), (std::vector<float>{5, 6}));
}

TEST_F(PropertySheetTest, LookupsReadBuiltinsThenTheSheetThenTheGlobalSheet)
{
    const FastPropertyName local("_Local"), global("_Global"), absent("_Absent");
    // This value is read back below under the name "vorna_LightColor0", which resolves to the
    // built-in vector.
    device.GetBuiltinParamValues().SetVectorParam(kBuiltinVectorLightColor0, Vector4f(7, 8, 9, 10));
    // A float and a vector can be held under the same name at once; the two lookups below each
    // find their own.
    sheet.SetFloat(local, 1.0f);
    sheet.SetVector(local, Vector4f(1, 1, 1, 1));
    Prismel::GetGlobalProperties().SetFloat(global, 2.0f);
    // The local name also gets a rival value in the global sheet. Reading 1 and not 3 shows that
    // the sheet passed to the lookup wins.
    Prismel::GetGlobalProperties().SetFloat(local, 3.0f);
    Prismel::GetGlobalProperties().SetVector(global, Vector4f(2, 2, 2, 2));

    struct Case
    {
        FastPropertyName id;
        float floatValue;
        float vectorX;
        PropertySource source;
    };
    // Each row gives the expected float, the x of the expected vector and the source. The built-in
    // row expects 7 for both, because a float lookup of a built-in vector reads its first
    // component.
    const Case cases[] = {
        {local, 1.0f, 1.0f, Prismel::kPropertyFromSheet},
        {global, 2.0f, 2.0f, Prismel::kPropertyFromGlobalSheet},
        {FastPropertyName("vorna_LightColor0"), 7.0f, 7.0f, Prismel::kPropertyBuiltin},
        {FastPropertyName(), 0.0f, 0.0f, Prismel::kPropertyNoName},
        {absent, 0.0f, 0.0f, Prismel::kPropertyNotFound},
    };
    for (const Case& c : cases)
    {
        PropertySource source;
        // The pointer is dereferenced for the unnamed and the absent rows too: a failed lookup
        // points at zeros, and the source is what tells a miss from a stored zero.
        EXPECT_EQ(*PropertySheet::LookupFloat(&sheet, c.id, source), c.floatValue) << c.id.GetName();
        EXPECT_EQ(source, c.source) << c.id.GetName();
        EXPECT_EQ(PropertySheet::LookupVector(&sheet, c.id, source)->x, c.vectorX) << c.id.GetName();
        EXPECT_EQ(source, c.source) << c.id.GetName();
    }
}

TEST_F(PropertySheetTest, LookupMatrixTakesAnArrayOnlyWhenItIsLongEnough)
{
    const FastPropertyName matrix("_Matrix");
    const float nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    sheet.SetArray(matrix, 9, nine);

    int count = 0;
    PropertySource source;
    // One full matrix needs 16 floats and the array has 9, so it is passed over. The caller gets
    // the identity with a count of 16, and can upload that many floats without reading past the
    // end.
    const float* found = PropertySheet::LookupMatrix(&sheet, matrix, 16, count, source);
    EXPECT_EQ(source, Prismel::kPropertyNotFound);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(Vector(found, 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // A request for more than one matrix accepts the shorter array, and count falls from the 20
    // asked for to the 9 stored. A caller has to use count, not its own request, as the length.
    found = PropertySheet::LookupMatrix(&sheet, matrix, 20, count, source);
    EXPECT_EQ(source, Prismel::kPropertyFromSheet);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(found[8], 9.0f);

    // Here the request is the smaller number, so count is limited to 4 although 9 floats are
    // stored.
    found = PropertySheet::LookupMatrix(&sheet, matrix, 4, count, source);
    EXPECT_EQ(count, 4);

    // Even with 20 requested, the fallback is a single identity matrix, so count has to say 16.
    PropertySheet::LookupMatrix(&sheet, FastPropertyName(), 20, count, source);
    EXPECT_EQ(source, Prismel::kPropertyNoName);
    EXPECT_EQ(count, 16) << "the identity has 16 floats";

    // Writes one element of the device's own view matrix; finding 42 at the same index shows that
    // the lookup reads the built-in table.
    device.GetBuiltinParamValues().GetWritableMatrixParam(kBuiltinMatrixView)[3] = 42.0f;
    found = PropertySheet::LookupMatrix(&sheet, FastPropertyName("vorna_MatrixV"), 20, count, source);
    EXPECT_EQ(source, Prismel::kPropertyBuiltin);
    EXPECT_EQ(found[3], 42.0f);
}

TEST_F(PropertySheetTest, LookupBufferTreatsHandleZeroAsAbsent)
{
    const FastPropertyName buffer("_Buffer");
    // The name is present with handle 0, so the lookup goes on to the global sheet and finds 77.
    // Once the sheet holds 5, the global value is hidden.
    sheet.SetBuffer(buffer, 0);
    Prismel::GetGlobalProperties().SetBuffer(buffer, 77);
    PropertySource source;
    EXPECT_EQ(*PropertySheet::LookupBuffer(&sheet, buffer, source), 77u);
    EXPECT_EQ(source, Prismel::kPropertyFromGlobalSheet);
    sheet.SetBuffer(buffer, 5);
    EXPECT_EQ(*PropertySheet::LookupBuffer(&sheet, buffer, source), 5u);
    EXPECT_EQ(source, Prismel::kPropertyFromSheet);
    // With no name the result is again a readable zero rather than null.
    EXPECT_EQ(*PropertySheet::LookupBuffer(&sheet, FastPropertyName(), source), 0u);
    EXPECT_EQ(source, Prismel::kPropertyNoName);
    // Buffers count as properties as well, although no float, vector or texture exists under this
    // name.
    EXPECT_TRUE(sheet.HasProperty(buffer));
}

TEST_F(PropertySheetTest, TextureCompanionsLiveInTheSheetOrTheDeviceTable)
{
    const FastPropertyName mainTexST("_MainTex_ST");
    // The vector exists before the texture does, so the assignment has to adopt it instead of
    // adding a second one under the same name.
    sheet.SetVector(mainTexST, Vector4f(2, 3, 4, 5));
    FakeTexture texture(11, kTexDimCode2D, 4, 2);
    sheet.SetTexture(mainTex, &texture);
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(mainTexST)), (std::vector<float>{1, 1, 0, 0}))
        << "the existing vector became the companion and took the texture's scale-offset";
    // Compares addresses: the environment holds a pointer into the sheet's storage, so a change to
    // the vector is seen by both without copying.
    EXPECT_EQ(sheet.GetTexEnv(mainTex)->scaleOffset, &sheet.GetVectorPointer(mainTexST)->x);
    // Texel size is one over width, one over height, width, height: for 4 by 2 that is 0.25, 0.5,
    // 4, 2.
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(FastPropertyName("_MainTex_TexelSize"))),
              (std::vector<float>{0.25f, 0.5f, 4, 2}));

    // "_LightTextureB0_TexelSize" is a built-in vector: the device's table holds the companion.
    FakeTexture light(12, kTexDimCode2D, 8, 8);
    sheet.SetTexture(FastPropertyName("_LightTextureB0"), &light);
    int index = 0;
    ASSERT_TRUE(GetBuiltinParamIndexByName("_LightTextureB0_TexelSize", index));
    EXPECT_EQ(Vector(device.GetBuiltinParamValues().GetVectorParam(index)),
              (std::vector<float>{0.125f, 0.125f, 8, 8}));
    // The sheet must not keep a vector of its own under the built-in name, or there would be two
    // companions that could differ.
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName("_LightTextureB0_TexelSize")));

    sheet.SetTextureScale(mainTex, 2, 3);
    sheet.SetTextureOffset(mainTex, 0.5f, 0.25f);
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(mainTexST)), (std::vector<float>{2, 3, 0.5f, 0.25f}));
    // The stored scale is multiplied by the texture's UV scale: 2 * 0.5 = 1 and 3 * 1 = 3. The
    // offset is left alone.
    texture.SetUVScale(0.5f, 1.0f);
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(mainTexST)), (std::vector<float>{1, 3, 0.5f, 0.25f}))
        << "the texture's UV scale reaches the scale-offset of every environment showing it";
    // The component is given without the UV scale, which is applied on the way in: 4 * 0.5 = 2.
    sheet.SetTextureScaleOffsetComponent(mainTex, 0, 4.0f);
    EXPECT_EQ(sheet.GetVectorPointer(mainTexST)->x, 2.0f);
}

TEST_F(PropertySheetTest, AMismatchedDimensionIsReportedTwiceAndTheTextureStays)
{
    const FastPropertyName cube("_Cube");
    // The required dimension has to be set before the texture is assigned, since it is the
    // assignment that compares the two.
    sheet.GetOrCreateTexEnv(cube).texEnv->SetRequiredDimension(kTexDimCodeCube);
    FakeTexture texture(21, kTexDimCode2D);
    ConsoleCapture console;
    TexEnv& environment = sheet.SetTexture(cube, &texture);
    // Neither text contains the other, so a count of 1 for each means two separate reports, one of
    // which names the property.
    EXPECT_EQ(console.CountReports("Error assigning 2D texture to cubemap texture property: Dimensions must match"), 1);
    EXPECT_EQ(console.CountReports("Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match"), 1);
    // The mismatch is reported but does not block the assignment: ID and pointer both refer to the
    // 2D texture.
    EXPECT_EQ(environment.GetTextureID(), 21u);
    EXPECT_EQ(environment.GetTexture(), &texture);
}

TEST_F(PropertySheetTest, AssigningAnotherTextureMovesTheRegistrationAndNoneKeepsIt)
{
    FakeTexture first(1, kTexDimCode2D), second(2, kTexDimCode2D);
    // The reference is kept across the later assignments, which change this same environment
    // instead of replacing it.
    TexEnv& environment = sheet.SetTexture(mainTex, &first);
    EXPECT_EQ(first.GetMaterialUserCount(), 1u);
    sheet.SetTexture(mainTex, &second);
    EXPECT_EQ(first.GetMaterialUserCount(), 0u);
    EXPECT_EQ(second.GetMaterialUserCount(), 1u);
    // Assigning null sets the ID to 0 and the texel size to ones, yet the texture pointer and the
    // registration with the second texture remain. Code that asks whether a texture is shown has
    // to look at the ID.
    sheet.SetTexture(mainTex, nullptr);
    EXPECT_EQ(environment.GetTexture(), &second);
    EXPECT_EQ(environment.GetTextureID(), 0u);
    EXPECT_EQ(Vector(*sheet.GetVectorPointer(FastPropertyName("_MainTex_TexelSize"))), (std::vector<float>{1, 1, 1, 1}));
    {
        // The inner scope ends the copy's life before the last check, so the count can be seen
        // going from 1 to 2 and back to 1.
        const PropertySheet copy(sheet);
        EXPECT_EQ(second.GetMaterialUserCount(), 2u) << "the copy's environment registers too";
        EXPECT_EQ(copy.GetTexEnvByID(mainTex)->GetOwner(), &copy);
    }
    EXPECT_EQ(second.GetMaterialUserCount(), 1u) << "a destroyed sheet detaches its environments";
}

TEST_F(PropertySheetTest, CopiesOwnTheirEnvironmentsAndCompanions)
{
    FakeTexture texture(5, kTexDimCode2D, 16, 16);
    sheet.SetTextureWithTilingOffset(mainTex, &texture, 2, 2, 0.5f, 0);
    sheet.SetFloat(color, 3.0f);
    // Being a colour is a mark on the name, kept apart from the values. Here the name holds a
    // float, and the copy has to carry over both.
    sheet.AddColorPropertyName(color);
    const FastPropertyName lightTexture("_LightTextureB0");
    sheet.SetTexture(lightTexture, &texture);

    const PropertySheet copy(sheet);
    // This companion lives in the device's table, so the pointer is shared as it is and not
    // redirected.
    EXPECT_EQ(copy.GetTexEnv(lightTexture)->texelSize, sheet.GetTexEnv(lightTexture)->texelSize)
        << "both point at the device's built-in \"_LightTextureB0_TexelSize\"";
    const PropertySheet::TexEnvEntry* entry = copy.GetTexEnv(mainTex);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->texEnv.get(), sheet.GetTexEnvByID(mainTex));
    // The scale-offset pointer has to be redirected to the copy's own vector. Left as it was, it
    // would point into the source sheet and dangle once that sheet is gone.
    EXPECT_EQ(entry->scaleOffset, &copy.GetVectorPointer(FastPropertyName("_MainTex_ST"))->x);
    EXPECT_EQ(Vector(entry->scaleOffset), (std::vector<float>{2, 2, 0.5f, 0}));
    EXPECT_EQ(Vector(entry->texelSize), (std::vector<float>{1.0f / 16, 1.0f / 16, 16, 16}));
    EXPECT_EQ(*copy.GetFloatPointer(color), 3.0f);
    EXPECT_TRUE(copy.IsColorProperty(color));
    EXPECT_FALSE(copy.HasProperty(FastPropertyName("_NotThere")));
}

TEST_F(PropertySheetTest, TextureLookupFallsBackThroughBuiltinsSheetDefaultNameAndGlobalSheet)
{
    const int dimensionAny = kTexDimAny;
    PropertySource source;

    // A built-in environment without texture falls back to the sheets under the same id.
    const FastPropertyName white("white");
    FakeTexture sheetWhite(31, kTexDimCode2D);
    sheet.SetTexture(white, &sheetWhite);
    EXPECT_EQ(PropertySheet::LookupTexEnv(&sheet, white, dimensionAny, source).GetTextureID(), 31u);
    EXPECT_EQ(source, Prismel::kPropertyFromSheet);
    FakeTexture builtinWhite(32, kTexDimCode2D);
    // With a texture of its own the built-in environment comes before the sheet's, so the answer
    // for the same name changes from 31 to 32.
    Prismel::GetBuiltinTexEnv(white.BuiltinIndex()).SetTextureWithTexelSize(&builtinWhite, nullptr, -1);
    EXPECT_EQ(PropertySheet::LookupTexEnv(&sheet, white, dimensionAny, source).GetTextureID(), 32u);
    EXPECT_EQ(source, Prismel::kPropertyBuiltin);

    // An environment without texture tries its default-texture name in the global sheet.
    const FastPropertyName detail("_Detail"), fallback("_Fallback");
    PropertySheet::TexEnvEntry& entry = sheet.GetOrCreateTexEnv(detail);
    // This environment has texture ID 0 and names "_Fallback" as its default. That name is not in
    // the sheet, so texture 33 can come from the global sheet alone.
    entry.texEnv = std::make_unique<TexEnv>(kTexDimCode2D, 0, "_Fallback", "");
    FakeTexture globalFallback(33, kTexDimCode2D);
    Prismel::GetGlobalProperties().SetTexture(fallback, &globalFallback);
    EXPECT_EQ(PropertySheet::LookupTexEnv(&sheet, detail, kTexDimCode2D, source).GetTextureID(), 33u);
    EXPECT_EQ(source, Prismel::kPropertyFromGlobalSheet);
    // The 2D fallback does not fit a cube request. The lookup still returns a usable environment,
    // and the source is what marks it as a stand-by.
    EXPECT_EQ(PropertySheet::LookupTexEnv(&sheet, detail, kTexDimCodeCube, source).GetDimension(), kTexDimCodeCube)
        << "nothing fits a cube: the default environment of that dimension";
    EXPECT_EQ(source, Prismel::kPropertyNotFound);

    // Both outputs start at 0, so the -1 below shows that the lookup writes them on a miss too.
    int dimension = 0, texGen = 0;
    PropertySheet::LookupTextureDimension(&sheet, FastPropertyName("_Nowhere"), dimension, texGen);
    EXPECT_EQ(dimension, -1);
    EXPECT_EQ(texGen, -1);
    PropertySheet::LookupTextureDimension(&sheet, fallback, dimension, texGen);
    EXPECT_EQ(dimension, kTexDimCode2D);

    // A program's texture parameter takes an environment of any dimension by its name.
    const GpuProgramParameters::TextureParameter parameter{detail, 0, 0, kTexDimCodeCube};
    // The parameter declares a cube, yet the 2D texture 33 is returned: this path finds the
    // environment by name and does not filter by dimension.
    EXPECT_EQ(PropertySheet::FindTexEnv(parameter, &sheet, source).GetTextureID(), 33u);
    EXPECT_EQ(source, Prismel::kPropertyFromGlobalSheet);
    dimension = texGen = 0;
    PropertySheet::LookupTextureDimensionForParam(&sheet, parameter, dimension, texGen);
    EXPECT_EQ(dimension, kTexDimCode2D);
    EXPECT_EQ(texGen, 0);
}

TEST_F(PropertySheetTest, GraphicsHelpersResolveReferencesThroughTheSheetOnceStateIsInitialised)
{
    sheet.SetFloat(FastPropertyName("_Shininess"), 0.75f);
    sheet.SetVector(color, Vector4f(1, 0.5f, 0.25f, 1));
    // A reference carries a name ID and a constant. The constant, 9, is what comes back until a
    // lookup is installed.
    ShaderPropertyRef shininess;
    shininess.id = FastPropertyName("_Shininess").GetId();
    shininess.value = 9.0f;
    EXPECT_EQ(ResolveShaderProperty(shininess, &sheet), 9.0f) << "nothing installed before the global state exists";

    Prismel::InitializeGlobalState();
    // Initialising the global state installs the lookup, so the same reference now gives the
    // sheet's 0.75.
    EXPECT_EQ(ResolveShaderProperty(shininess, &sheet), 0.75f);
    ShaderColorRef colorRef;
    colorRef.vectorId = color.GetId();
    EXPECT_EQ(Vector(ResolveShaderColor(colorRef, &sheet)), (std::vector<float>{1, 0.5f, 0.25f, 1}));

    Prismel::CleanupGlobalState();
    // Clean-up has to take the hook out again, or references would go on being resolved through
    // state that has been freed.
    EXPECT_EQ(gShaderPropertyLookup.Get(), nullptr);
}

TEST(TextureDimensionSupportTest, OnlyVolumeTexturesDependOnTheDevice)
{
    // This test has no fixture to restore the global capabilities, so it saves and restores the
    // flag itself. The checks are EXPECT and not ASSERT, because a failing ASSERT would return
    // before the restore.
    const bool saved = gGraphicsCaps.has3DTexture;
    for (bool has3D : {false, true})
    {
        gGraphicsCaps.has3DTexture = has3D;
        // The expected value is true for every dimension except 3D, where it equals the flag.
        for (int dimension = kTexDimCodeNone; dimension < kTexDimCodeCount; ++dimension)
            EXPECT_EQ(IsTextureDimensionSupported(dimension), dimension != kTexDimCode3D || has3D)
                << "dimension " << dimension << ", 3D textures " << has3D;
    }
    gGraphicsCaps.has3DTexture = saved;
}
