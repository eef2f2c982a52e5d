/*
 * Checks how built-in shader parameter names map to table indices and packed ids, and how vertex
 * channels are bound to slots. The table tests go both ways, from index to name and from name back
 * to index, then pin chosen positions and ids, since a moved entry would change the numbers of
 * others. BuiltinParamIndices takes per-draw names and stores where a shader keeps them, and
 * refuses a global name such as vorna_MatrixV. The tests that bind channels follow the source and
 * target masks through Bind, Unbind and Init.
 */
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using NameAt = const char* (*)(int);
using IndexOf = bool (*)(const char*, int&);

// Pairs the two directions of one lookup, so that a single loop can check every table. Valid
// indices run from 0 to count - 1.
struct BuiltinTable
{
    const char* label;
    NameAt nameAt;
    IndexOf indexOf;
    int count;
};

const BuiltinTable kTables[] = {
    {"per-draw matrices", GetFFShaderParamName, GetFFMatrixParamIndexByName, kBuiltinFFMatrixCount},
    {"global matrices", GetBuiltinShaderParamNameA, GetBuiltinMatrixParamIndexByName, kBuiltinMatrixParamCount},
    {"global vectors", GetBuiltinShaderParamNameB, GetBuiltinParamIndexByName, kBuiltinVectorParamCount},
    {"default textures", GetBuiltinShaderParamNameC, GetBuiltinTexEnvParamIndexByName, kBuiltinTexEnvParamCount},
};

TEST(BuiltinShaderParams, EveryTableIsFullAndEveryBaseNameFindsItsOwnIndex)
{
    for (const BuiltinTable& table : kTables)
    {
        SCOPED_TRACE(table.label);
        std::set<std::string> seen;
        for (int i = 0; i < table.count; ++i)
        {
            const char* name = table.nameAt(i);
            // Stops the test at a gap, because a null name cannot be turned into the std::string
            // that the set stores.
            ASSERT_NE(name, nullptr) << i;
            EXPECT_TRUE(seen.insert(name).second) << name << " appears twice";
            // Starts outside the valid range, so a lookup that returns true without writing the
            // index fails the comparison, even for entry 0.
            int index = -1;
            EXPECT_TRUE(table.indexOf(name, index)) << name;
            EXPECT_EQ(index, i) << name;
        }
        EXPECT_EQ(table.nameAt(-1), nullptr);
        EXPECT_EQ(table.nameAt(table.count), nullptr);
    }
}

TEST(BuiltinShaderParams, NamesSitAtTheirFixedPositions)
{
    // A row with an enumerator ties that constant to its name; a row with a plain number fixes the
    // position itself.
    const struct
    {
        NameAt nameAt;
        int index;
        const char* name;
    } cases[] = {
        {GetFFShaderParamName, 0, "glstate_matrix_mvp"},
        {GetFFShaderParamName, 6, "glstate_matrix_texture0"},
        {GetFFShaderParamName, 14, "_glesNormalMatrix"},
        {GetBuiltinShaderParamNameA, kBuiltinMatrixView, "vorna_MatrixV"},
        {GetBuiltinShaderParamNameA, kBuiltinMatrixProjection, "glstate_matrix_projection"},
        {GetBuiltinShaderParamNameA, 14, "_LightMatrix0"},
        {GetBuiltinShaderParamNameB, kBuiltinVectorLightColor0, "vorna_LightColor0"},
        {GetBuiltinShaderParamNameB, kBuiltinVectorLightPosition0, "vorna_LightPosition0"},
        {GetBuiltinShaderParamNameB, kBuiltinVectorSpotDirection0, "vorna_SpotDirection0"},
        {GetBuiltinShaderParamNameB, kBuiltinVectorLightAtten0, "vorna_LightAtten0"},
        {GetBuiltinShaderParamNameB, kBuiltinVectorLightModelAmbient, "glstate_lightmodel_ambient"},
        {GetBuiltinShaderParamNameB, kBuiltinVectorProjectionParams, "_ProjectionParams"},
        {GetBuiltinShaderParamNameB, 41, "vorna_LightmapFade"},
        {GetBuiltinShaderParamNameB, 49, "_LightSplitsFar"},
        {GetBuiltinShaderParamNameB, 56, "vorna_SHAr"},
        {GetBuiltinShaderParamNameB, 63, "_Time"},
        {GetBuiltinShaderParamNameB, 68, "vorna_4LightPosX0"},
        {GetBuiltinShaderParamNameB, 73, "vorna_FogStart"},
        {GetBuiltinShaderParamNameB, 77, "vorna_ColorSpaceGrey"},
        {GetBuiltinShaderParamNameB, 85, "white_TexelSize"},
        {GetBuiltinShaderParamNameB, 100, "vorna_RandomRotation16_TexelSize"},
        {GetBuiltinShaderParamNameB, 101, "_glesFFColor"},
        {GetBuiltinShaderParamNameB, 117, "_glesFogParams"},
        {GetBuiltinShaderParamNameC, 0, "white"},
        {GetBuiltinShaderParamNameC, 13, "vorna_RandomRotation16"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.nameAt(c.index), c.name) << c.index;
}

// Aliases intern to the id of the entry they stand for: vorna_LightPosition2 and
// glstate_light2_position share 0x4000000A, and a World2Shadow name without a number means number
// 0.
TEST(BuiltinShaderParams, NamesInternToTheirTableAndIndex)
{
    const struct
    {
        const char* name;
        // The top two bits give the table, 01 for vectors, 10 for matrices and 11 for textures,
        // and the low bits hold the index. _glesFogParams is vector 117, or 0x75, hence
        // 0x40000075. Light vectors are grouped by property, eight apart: positions begin at 8, so
        // light 2 is 8 + 2 = 0x0A, and attenuations at 24, so light 3 is 27 = 0x1B.
        uint32_t id;
    } cases[] = {
        {"vorna_LightColor0", 0x40000000u},
        {"vorna_LightPosition2", 0x4000000Au},
        {"glstate_light2_position", 0x4000000Au},
        {"glstate_light3_attenuation", 0x4000001Bu},
        {"glstate_light1_diffuse", 0x40000001u},
        {"glstate_light0_spotDirection", 0x40000010u},
        {"_glesFogParams", 0x40000075u},
        {"vorna_MatrixV", 0x80000000u},
        {"_World2Shadow", 0x80000005u},
        {"vorna_World2Shadow", 0x80000005u},
        {"vorna_World2Shadow0", 0x80000005u},
        {"vorna_World2Shadow3", 0x80000008u},
        {"white", 0xC0000000u},
        {"vorna_RandomRotation16", 0xC000000Du},
    };
    for (const auto& c : cases)
    {
        uint32_t id = 0;
        EXPECT_TRUE(GetBuiltinPropertyId(c.name, id)) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

TEST(BuiltinShaderParams, OtherNamesAreNotBuiltIn)
{
    // Per-draw values are set by the device, not interned as global properties; case matters.
    for (const char* name : {"_MainTex", "", "glstate_matrix_mvp", "vorna_Scale", "White", "vorna_LightColor8",
                             "glstate_light4_position", "vorna_LightColor0 "})
    {
        // An arbitrary start value shows that a failed lookup leaves the caller's id untouched.
        uint32_t id = 123;
        EXPECT_FALSE(GetBuiltinPropertyId(name, id)) << name;
        EXPECT_EQ(id, 123u);
    }
}

// The slot is the name's index in the per-draw table: _Object2World is matrix 2 and vorna_Scale is
// vector 0. A matrix name given to SetVector, or a vector name given to SetMatrix, is refused.
TEST(BuiltinParamIndices, OnlyPerDrawNamesFillSlots)
{
    BuiltinParamIndices indices;
    for (const BuiltinParamIndices::MatrixSlot& slot : indices.matrices)
    {
        EXPECT_EQ(slot.location, -1);
        EXPECT_EQ(slot.rows, 0);
        EXPECT_EQ(slot.columns, 0);
        EXPECT_EQ(slot.constantBuffer, -1);
    }
    EXPECT_EQ(indices.vectors[0].location, -1);
    EXPECT_EQ(indices.vectors[0].dimension, 0);
    EXPECT_EQ(indices.vectors[0].constantBuffer, -1);

    EXPECT_TRUE(indices.SetMatrix("_Object2World", 7, 4, 3, 2));
    EXPECT_EQ(indices.matrices[2].location, 7);
    EXPECT_EQ(indices.matrices[2].rows, 4);
    EXPECT_EQ(indices.matrices[2].columns, 3);
    EXPECT_EQ(indices.matrices[2].constantBuffer, 2);
    EXPECT_TRUE(indices.SetVector("vorna_Scale", 9, 4, -1));
    EXPECT_EQ(indices.vectors[0].location, 9);
    EXPECT_EQ(indices.vectors[0].dimension, 4);

    EXPECT_FALSE(indices.SetMatrix("vorna_MatrixV", 1, 4, 4, -1));
    EXPECT_FALSE(indices.SetMatrix("vorna_Scale", 1, 4, 4, -1));
    EXPECT_FALSE(indices.SetVector("glstate_matrix_mvp", 1, 4, -1));
    // Slot 0 belongs to glstate_matrix_mvp, so it would show a write by the refused calls,
    // including one that fell back to index 0.
    EXPECT_EQ(indices.matrices[0].location, -1);
}

// Names are matched whole, so one letter more or less gives kShaderChannelNone. The first texture
// coordinate is written without a number: TEXCOORD0 is not recognised, though TexCoord1 is.
TEST(ChannelAssignments, SemanticNamesIgnoreASCIICase)
{
    const struct
    {
        const char* name;
        int channel;
    } cases[] = {
        {"VERTEX", kChannelVertex}, {"normal", kChannelNormal},   {"Color", kChannelColor},
        {"texcoord", kChannelTexCoord0}, {"TexCoord1", kChannelTexCoord1},
        {"Tangent", kChannelTangent},  {"tangent", kChannelTangent}, {"TEXCOORD2", kShaderChannelNone},
        {"TEXCOORD0", kShaderChannelNone},   {"", kShaderChannelNone},          {"VERTEXX", kShaderChannelNone},
        {"VERTE", kShaderChannelNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetVertexComponentFromName(c.name), c.channel) << c.name;
}

// An empty set counts as direct. The tangent's default slot is texture coordinate 2, so binding
// those two keeps it direct, while channel texcoord 0 in the slot of texcoord 1 breaks it until
// that slot is unbound.
TEST(ChannelAssignments, DirectOnlyWhileEveryBoundSlotTakesItsDefaultChannel)
{
    ChannelAssignments assignments;
    EXPECT_TRUE(assignments.IsDirect());
    EXPECT_EQ(assignments.GetTargetMask(), 0u);
    EXPECT_EQ(assignments.GetSourceForTarget(kVertexCompTexCoord1), ChannelAssignments::kNoSource);

    assignments.Bind(kChannelVertex, kVertexCompVertex);
    assignments.Bind(kChannelTangent, kVertexCompTexCoord2);
    EXPECT_TRUE(assignments.IsDirect());

    assignments.Bind(kChannelTexCoord0, kVertexCompTexCoord1);
    EXPECT_FALSE(assignments.IsDirect());
    // Target bits are slot numbers and source bits are channel numbers, so one binding sets
    // different bits in the two masks: the vertex is slot 1 but channel 0, and the tangent slot 7
    // but channel 5.
    EXPECT_EQ(assignments.GetTargetMask(), (1u << 1) | (1u << 7) | (1u << 6));
    EXPECT_EQ(assignments.GetSourceMask(), (1u << 0) | (1u << 5) | (1u << 3));
    EXPECT_EQ(assignments.GetSourceForTarget(kVertexCompTexCoord1), kChannelTexCoord0);

    assignments.Unbind(kVertexCompTexCoord1);
    EXPECT_TRUE(assignments.IsDirect());
    EXPECT_EQ(assignments.GetTargetMask(), (1u << 1) | (1u << 7));
    EXPECT_EQ(assignments.GetSourceForTarget(kVertexCompTexCoord1), ChannelAssignments::kNoSource);
    // The source mask keeps every channel ever bound.
    EXPECT_EQ(assignments.GetSourceMask(), (1u << 0) | (1u << 5) | (1u << 3));
}

TEST(ChannelAssignments, BindingWithoutASlotOnlyMarksTheChannelUsed)
{
    ChannelAssignments assignments;
    assignments.Bind(kChannelNormal, kVertexCompNone);
    EXPECT_EQ(assignments.GetTargetMask(), 0u);
    EXPECT_EQ(assignments.GetSourceMask(), 1u << kChannelNormal);
    EXPECT_FALSE(assignments.IsDirect());

    // Without this reset the binding above would already keep IsDirect false and hide the result
    // for channel 7.
    assignments.Init();
    assignments.Bind(7, kVertexCompVertex);
    EXPECT_FALSE(assignments.IsDirect());
}

// Each of the five bad calls logs one line and changes neither mask. Channel 32 is the first that
// a 32-bit mask could not hold, and kVertexCompCount is refused by both Bind and Unbind.
TEST(ChannelAssignments, OutOfRangeBindingsAreReportedAndIgnored)
{
    ConsoleCapture capture;
    ChannelAssignments assignments;
    assignments.Bind(kShaderChannelNone, kVertexCompVertex);
    assignments.Bind(kChannelVertex, kVertexCompCount);
    assignments.Bind(32, kVertexCompVertex);
    assignments.Unbind(-1);
    assignments.Unbind(kVertexCompCount);
    EXPECT_EQ(capture.LinesContaining("Invalid vertex channel binding"), 5);
    EXPECT_EQ(assignments.GetTargetMask(), 0u);
    EXPECT_EQ(assignments.GetSourceMask(), 0u);
    EXPECT_TRUE(assignments.IsDirect());
}
} // namespace
