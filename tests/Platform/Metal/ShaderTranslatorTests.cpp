/*
 * Feeds small Metal shader sources to Translate and checks either the error text or the GLSL and
 * binding lists it returns. Rejected sources are table driven, while accepted ones are searched
 * for exact GLSL fragments, so a change in the generated spelling or spacing breaks these tests
 * even if the meaning stays the same.
 */
#include "Platform/Metal/ShaderTranslator.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(MetalShaderTranslator, TextsOutsideTheSubsetFailWithTheLine)
{
    struct Case
    {
        const char* source;
        int line;
        const char* message;
    };
    // Each message is a fragment to be found anywhere in the error. Sizes sit past a limit: 5000
    // float4 values take 80000 bytes against 65536, and a[2] is one past the last element of a
    // two-element array.
    const Case cases[] = {
        {"kernel void k() {}", 1, "compute functions are not supported"},
        {"\n#define X 1\n", 2, "unsupported preprocessor directive"},
        {"struct S { float a; };\nstruct S { float b; };", 2, "redefinition of 'S'"},
        {"struct S { float a; float a; };", 1, "duplicate member 'a'"},
        {"struct S { widget a; };", 1, "unknown type name 'widget'"},
        {"struct S { float a[0]; };", 1, "invalid array size"},
        {"struct S { float4 a[5000]; };", 1, "larger than 64 KiB"},
        {"/* open", 1, "unterminated /* comment"},
        {"fragment float4 f(device float4* p [[buffer(0)]]) { return *p; }", 1, "pointer parameters"},
        {"struct S { float4 a; };\nfragment float4 f(constant S& s [[buffer(0)]]) {\n return s.b; }", 3,
         "no member named 'b' in 'S'"},
        {"struct S { float4 a[2]; };\nfragment float4 f(constant S& s [[buffer(0)]]) { return s.a[2]; }", 2,
         "past the end"},
        {"fragment float4 f(texture2d<float> t [[texture(0)]], sampler s [[sampler(0)]]) { return t.read(s); }", 1,
         "no member named 'read'"},
        {"struct V { float4 p [[position]]; };\nvertex V v(texture2d<float> t [[texture(0)]], sampler s [[sampler(0)]]) {\n"
         " V o; o.p = t.sample(s, float2(0.5), bias(1.0)); return o; }",
         3, "a bias can only be given when sampling in a fragment function"},
        {"struct V { float4 p [[position]]; };\nvertex V v(uint id [[thread_position_in_grid]]) { V o; return o; }", 2,
         "unsupported parameter"},
        {"struct V { float4 p; };\nvertex V v() { V o; return o; }", 2, "must return a [[position]]"},
        {"fragment float4 f() { float x = (float)((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
         "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1.0)))))))))))))))))))))))))))))))))))))))))))))))))))"
         "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))); return x; }",
         1, ""},
    };
    for (const Case& c : cases)
    {
        const mtl::shader::TranslateResult result = mtl::shader::Translate(c.source);
        const std::string prefix = "program_source:" + std::to_string(c.line) + ": error: ";
        // An empty message marks the deeply nested parentheses, where either outcome is accepted.
        // Translate has already run by this point, so the case still requires that the call
        // returns.
        if (std::string(c.message).empty())
            continue;   // only: no fault
        EXPECT_FALSE(result.ok) << c.source;
        // Searching backwards from position 0 can match only at the very start, so this demands
        // that the error begins with the prefix.
        EXPECT_EQ(result.error.rfind(prefix, 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    }
}

// A vertex function samples its own textures: their combined samplers are not the fragment function's of
// the same slots, so the two link as different uniforms.
TEST(MetalShaderTranslator, VertexFunctionsSampleTheirOwnTextures)
{
    const char* const source = R"(
struct V { float4 p [[position]]; float4 c; };
vertex V v(texture2d<float> t [[texture(0)]], sampler s [[sampler(1)]]) { V o; o.p = float4(0, 0, 0, 1); o.c = t.sample(s, float2(0.5), level(0.0)) + t.sample(s, float2(0.25)); return o; }
fragment float4 f(V in [[stage_in]], texture2d<float> t [[texture(0)]], sampler s [[sampler(1)]]) { return in.c * t.sample(s, float2(0.5)); }
)";
    const mtl::shader::TranslateResult result = mtl::shader::Translate(source);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.entries.size(), 2u);
    // Entries are told apart by stage, not by position, so the test does not depend on their
    // order.
    for (const mtl::shader::EntryPoint& entry : result.entries)
    {
        const bool vertex = entry.stage == mtl::shader::Stage::kVertex;
        // The name ends in the texture index and then the sampler index, here 0 and 1. Both
        // functions use the same pair, so only the vts or ts part keeps their uniforms distinct.
        const std::string uniform = vertex ? "_mtl_vts0_1" : "_mtl_ts0_1";
        // The vertex function samples the same texture and sampler pair twice, and both calls must
        // share one entry.
        ASSERT_EQ(entry.textures.size(), 1u) << entry.name;
        EXPECT_EQ(entry.textures[0].uniform, uniform);
        EXPECT_EQ(entry.textures[0].textureIndex, 0u);
        EXPECT_EQ(entry.textures[0].samplerIndex, 1u);
        EXPECT_NE(entry.glsl.find("uniform sampler2D " + uniform + ";"), std::string::npos) << entry.glsl;
        // Neither stage may mention the uniform of the other.
        EXPECT_EQ(entry.glsl.find(vertex ? "_mtl_ts0_1" : "_mtl_vts0_1"), std::string::npos) << entry.glsl;
    }
}

TEST(MetalShaderTranslator, ConstantBufferMembersReadAtPlatformOffsets)
{
    // half at 0, packed_float3 at 4, float3 at 16, float2x2 at 32, a nested struct at 48 and an array.
    const char* const source = R"(
struct Inner { half2 h; float f; };
struct U { half a; packed_float3 b; float3 c; float2x2 m; Inner inner; float4 list[3]; bool flag; };
fragment float4 f(constant U& u [[buffer(2)]]) { int i = 1; return float4(u.a) + float4(u.b, 0) + float4(u.c, u.m[1].y) + u.list[i] + float4(u.inner.f) + float4(u.flag ? 1.0 : 0.0); }
)";
    const mtl::shader::TranslateResult result = mtl::shader::Translate(source);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.entries.size(), 1u);
    const mtl::shader::EntryPoint& entry = result.entries[0];
    ASSERT_EQ(entry.buffers.size(), 1u);
    // The buffer index reappears in the GLSL array name, _mtl_fb2.
    EXPECT_EQ(entry.buffers[0].index, 2u);
    // 48 + 8 (inner) = 56, aligned to 16 for the list: 64 + 48 = 112, flag at 112, size 128.
    EXPECT_EQ(entry.buffers[0].vec4Count, 8u);
    // The buffer is read as an array of four-word vectors: byte offset divided by 16 picks the
    // element, and the remainder divided by 4 picks x, y, z or w. The packed_float3 at byte 4
    // therefore fills y, z and w of element 0, and the float3 at 16 starts element 1.
    const std::string& glsl = entry.glsl;
    // A half fills 16 bits, so it is unpacked from the low part of its word.
    EXPECT_NE(glsl.find("unpackHalf2x16(_mtl_fb2[0].x).x"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("vec3(uintBitsToFloat(_mtl_fb2[0].y), uintBitsToFloat(_mtl_fb2[0].z), uintBitsToFloat(_mtl_fb2[0].w))"),
              std::string::npos);
    EXPECT_NE(glsl.find("uintBitsToFloat(_mtl_fb2[1].xyz)"), std::string::npos);
    // Each column takes 8 bytes, so both fit in element 2: the first at byte 32 in xy, the second
    // at byte 40 in zw.
    EXPECT_NE(glsl.find("mat2(uintBitsToFloat(_mtl_fb2[2].xy), "
                        "vec2(uintBitsToFloat(_mtl_fb2[2].z), uintBitsToFloat(_mtl_fb2[2].w)))"),
              std::string::npos);
    EXPECT_NE(glsl.find("uintBitsToFloat(_mtl_fb2[3].y)"), std::string::npos);   // inner.f at 52
    // Byte 64 is word 16, and each float4 spans 4 words, so i = 1 reads from word 20. The clamp
    // keeps a runtime index within the three elements, whereas a constant index past the end is
    // rejected during translation.
    EXPECT_NE(glsl.find("(16 + clamp(int(i), 0, 2) * 4)"), std::string::npos);   // list at word 16
    // The bool is one byte, so the other 24 bits of the word are masked off before the comparison
    // with zero. Byte 112 divided by 16 gives element 7.
    EXPECT_NE(glsl.find("((_mtl_fb2[7].x >> 0u) & 255u) != 0u"), std::string::npos);
    EXPECT_NE(glsl.find("layout(location = 0) out vec4 _mtl_out0;"), std::string::npos);
}
} // namespace
