// The fixed-function key and the GLSL text generated for it.

#include "Runtime/GfxDevice/GLES/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Packs one combiner word: source B from bit 0, its modifier from bit 2, the operation from bit 8,
// source A from bit 16, its modifier from bit 18 and the scale from bit 24. Word(1, 1, 0, 0, 0) is
// 0x01010100. Arguments are not masked, so one too large for its field spills into the next.
constexpr uint32_t Word(uint32_t operation, uint32_t sourceA, uint32_t modifierA, uint32_t sourceB, uint32_t modifierB,
                        uint32_t scale = 1)
{
    return (scale << 24) | (sourceA << 16) | (modifierA << 18) | (operation << 8) | sourceB | (modifierB << 2);
}

struct KeyBuilder
{
    FixedFunctionStateGLES state;
    TextureUnitCacheGLES units[8];
    int lightTypes[8] = {1, 1, 1, 1, 1, 1, 1, 1};

    // The state points at this object's own arrays, so a copied builder would still read the
    // original's units and light types.
    KeyBuilder() { state.units = units, state.lightTypes = lightTypes; }
    // Starts from a new key each time, so a test can change the state between calls and compare
    // the results.
    FixedFunctionKeyGLES Build()
    {
        FixedFunctionKeyGLES key;
        BuildFixedFunctionKeyGLES(state, key);
        return key;
    }
    void AddUnit(uint32_t color, uint32_t alpha)
    {
        // Fills the next free unit and raises the count in one step. The array has eight units and
        // the index is not checked.
        TextureUnitCacheGLES& unit = units[state.stageCount++];
        unit.dimension = 2;
        unit.colorCombine = int32_t(color);
        unit.alphaCombine = int32_t(alpha);
        unit.SetTexGen(0);
    }
};

TEST(FixedFunctionGLES, PlainVertexColourProgramTexts)
{
    KeyBuilder builder;
    const FixedFunctionKeyGLES key = builder.Build();
    // Compares the whole text, so the order of declarations and the white space are fixed as well.
    // With no units and no lights, v_color is the one value passed between the stages.
    EXPECT_EQ(GenerateFixedFunctionVertexGLSL(key, 200),
              "    uniform highp mat4 glstate_matrix_mvp;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "attribute lowp vec4 _glesColor;\n"
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    v_color = vertexColor;\n"
              "}\n");
    EXPECT_EQ(GenerateFixedFunctionFragmentGLSL(key, 200),
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    gl_FragColor = color;\n"
              "}\n");
}

TEST(FixedFunctionGLES, CombinerStatements)
{
    // In the expected texts source 0 is the previous result, 1 the texture, 2 the unit's constant
    // colour and 3 the vertex colour. Modifier 1 reads alpha, 2 inverts, and 3 inverts and reads
    // alpha. When both words describe the same operation, one statement covers all four channels;
    // the third row differs and is split into rgb and a.
    const struct
    {
        uint32_t color, alpha;
        const char* expected;
    } cases[] = {
        {Word(1, 1, 0, 0, 0), Word(1, 1, 0, 0, 0), "        color = (texture).rgba * (prev).rgba;\n"},
        {Word(1, 1, 0, 0, 0, 2), Word(1, 1, 0, 0, 0, 2), "        color = (texture).rgba * (prev).rgba * float(2.0);\n"},
        {Word(2, 1, 0, 2, 0), Word(0, 3, 1, 0, 0),
         "        color.rgb = ((texture).rgb + (_glesTextureEnvColor0).rgb);\n"
         "        color.a = (v_color).a;\n"},
        {Word(4, 1, 2, 0, 3), Word(4, 1, 2, 0, 3), "        color = ((vec4(1.0) - texture).rgba - (vec4(1.0) - prev).aaaa);\n"},
    };
    for (const auto& c : cases)
    {
        KeyBuilder builder;
        builder.AddUnit(c.color, c.alpha);
        const std::string text = GenerateFixedFunctionFragmentGLSL(builder.Build(), 200);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_NE(text.find("texture2D(u_sampler0, v_texCoord0)"), std::string::npos);
    }
}

TEST(FixedFunctionGLES, AlphaTestWritesTheFailingComparison)
{
    KeyBuilder builder;
    builder.state.alphaFunc = 5; // greater
    std::string text = GenerateFixedFunctionFragmentGLSL(builder.Build(), 200);
    // The shader discards what fails, so the comparison is inverted: "greater" passes above the
    // reference and discards at or below it.
    EXPECT_NE(text.find("    if (color.a <=_glesAlphaTestReference)\n        discard;\n"), std::string::npos) << text;
    builder.state.alphaFunc = 1; // never
    text = GenerateFixedFunctionFragmentGLSL(builder.Build(), 200);
    // Nothing can pass "never", so the discard stands without a condition.
    EXPECT_EQ(text.find("if (color.a"), std::string::npos);
    EXPECT_NE(text.find("        discard;\n"), std::string::npos);
    builder.state.alphaFunc = 8; // always: no test at all
    // The key stores 0, as it does with no alpha test, so both states share one program.
    EXPECT_EQ(builder.Build().alphaFunc, 0);
}

TEST(FixedFunctionGLES, KeyCarriesLightsPointsAndColours)
{
    KeyBuilder builder;
    builder.state.lightingOn = true;
    builder.state.lightCount = 2;
    builder.lightTypes[0] = 1;
    builder.lightTypes[1] = 2;
    builder.state.primitiveType = 5;
    builder.state.vertexColorsAvailable = false;
    const FixedFunctionKeyGLES key = builder.Build();
    EXPECT_EQ(key.lightCount, 2);
    // Each light takes four bits, the first one lowest: types 1 and 2 give 0x21.
    EXPECT_EQ(key.lightTypes & 0xFF, 0x21u);
    // The six unused places hold 0xF. The builder's array has 1 there, so this shows that types
    // past the light count are not copied.
    EXPECT_EQ(key.lightTypes >> 8, 0xFFFFFFu);
    EXPECT_TRUE(key.flags & FixedFunctionKeyGLES::kLighting);
    EXPECT_FALSE(key.flags & FixedFunctionKeyGLES::kAllDirectional);
    EXPECT_TRUE(key.flags & FixedFunctionKeyGLES::kPoints);
    EXPECT_TRUE(key.flags & FixedFunctionKeyGLES::kNoVertexColor);
    const std::string vertex = GenerateFixedFunctionVertexGLSL(key, 200);
    EXPECT_NE(vertex.find("    gl_PointSize = 1.0;\n"), std::string::npos);
    EXPECT_NE(vertex.find("computePointLight(light1, eyePosition"), std::string::npos);
    EXPECT_NE(vertex.find("uniform lowp vec4 _glesFFColor;\n"), std::string::npos);

    // Every light of the cache counts, the fifth and later included.
    KeyBuilder six;
    six.state.lightingOn = true;
    six.state.lightCount = 6;
    six.lightTypes[5] = 0;
    const FixedFunctionKeyGLES many = six.Build();
    EXPECT_EQ(many.lightCount, 6);
    // Read from the lowest digit: five lights of type 1, then the sixth of type 0, then two unused
    // places as F.
    EXPECT_EQ(many.lightTypes, 0xFF011111u);
    EXPECT_FALSE(many.flags & FixedFunctionKeyGLES::kAllDirectional);
    EXPECT_NE(GenerateFixedFunctionVertexGLSL(many, 200).find("eyePosition"), std::string::npos);

    KeyBuilder noLights;
    noLights.state.lightingOn = true;
    const FixedFunctionKeyGLES unlit = noLights.Build();
    // With no lights, none breaks the rule, so the flag is set. The shader still takes the lit
    // colour path but declares no light parameters.
    EXPECT_TRUE(unlit.flags & FixedFunctionKeyGLES::kAllDirectional);
    const std::string text = GenerateFixedFunctionVertexGLSL(unlit, 200);
    EXPECT_EQ(text.find("LightSourceParameters"), std::string::npos);
    EXPECT_NE(text.find("    v_color = vec4(color, alpha);\n"), std::string::npos);
}

TEST(FixedFunctionGLES, Version300UsesInOutAndTexture)
{
    KeyBuilder builder;
    builder.AddUnit(Word(0, 1, 0, 0, 0), Word(0, 1, 0, 0, 0));
    const FixedFunctionKeyGLES key = builder.Build();
    const std::string fragment = GenerateFixedFunctionFragmentGLSL(key, 300);
    // Searching backwards from position 0 can match only at the start, which is where GLSL
    // requires the version line.
    EXPECT_EQ(fragment.rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(fragment.find("in lowp vec4 v_color;"), std::string::npos);
    EXPECT_NE(fragment.find("texture(u_sampler0"), std::string::npos);
    EXPECT_NE(fragment.find("    _glesFragColor = color;\n"), std::string::npos);
    EXPECT_NE(GenerateFixedFunctionVertexGLSL(key, 300).find("out lowp vec4 v_color;"), std::string::npos);
}

TEST(FixedFunctionGLES, CacheOrdersIgnoreTheFieldsTheirStageDoesNotRead)
{
    KeyBuilder builder;
    builder.AddUnit(Word(1, 1, 0, 0, 0), Word(1, 1, 0, 0, 0));
    const FixedFunctionKeyGLES base = builder.Build();
    builder.state.alphaFunc = 5;
    const FixedFunctionKeyGLES alphaTested = builder.Build();
    // Put back to its first value, so the next key differs from the base in the primitive type
    // alone.
    builder.state.alphaFunc = 0;
    builder.state.primitiveType = 5;
    const FixedFunctionKeyGLES points = builder.Build();

    const auto equal = [](auto less, const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b) {
        // Two keys are equivalent when neither sorts before the other, which is how an ordered
        // container decides that a key is already present.
        return !less(a, b) && !less(b, a);
    };
    // The alpha test shows up in the fragment text alone and the point size in the vertex text
    // alone, so each stage's order ignores the other's field and one shader can serve both keys.
    // The program order has to separate both.
    EXPECT_TRUE(equal(FFVertexKeyLess(), base, alphaTested));
    EXPECT_FALSE(equal(FFFragmentKeyLess(), base, alphaTested));
    EXPECT_FALSE(equal(FFProgramKeyLess(), base, alphaTested));
    EXPECT_TRUE(equal(FFFragmentKeyLess(), base, points));
    EXPECT_FALSE(equal(FFVertexKeyLess(), base, points));
    EXPECT_FALSE(equal(FFProgramKeyLess(), base, points));

    // Units beyond the unit count never separate keys; the unit count is compared first.
    FixedFunctionKeyGLES stale = base;
    // The base key has one unit, so slot 5 is unused and its leftover value must not lead to a
    // second program.
    stale.colorCombiners[5] = 1234;
    EXPECT_TRUE(equal(FFProgramKeyLess(), base, stale));
    KeyBuilder empty;
    // 0 units sort before 1 whatever the combiner words hold.
    EXPECT_TRUE(FFProgramKeyLess()(empty.Build(), base));
}
} // namespace
