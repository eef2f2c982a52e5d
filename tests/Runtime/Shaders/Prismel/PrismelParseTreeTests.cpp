/*
 * Checks the structures the parser fills before any pass is built: channel bindings, property
 * lists, subprogram parameters, keyword masks and the state a pass takes from its scope. Each test
 * calls the structure's own methods directly and then reads its public fields, so no shader text
 * is scanned here. The tests share no state. What matters throughout is where a value ends up and
 * whether a later call adds to an earlier one or replaces it.
 */
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Prismel;

namespace
{
// One source channel, the target it is bound to, and whether Bind should accept the pair. The raw
// integers let a row use targets that have no named constant here, such as 12, 16 and 28.
struct BindingCase
{
    int32_t source;
    int32_t target;
    bool valid;
};

TEST(PrismelParseTreeTest, ChannelBindingsAreValidatedAgainstTheMeshChannels)
{
    const BindingCase cases[] = {
        {kChannelVertex, kVertexCompVertex, true},
        {kChannelNormal, kVertexCompNormal, true},
        {kChannelColor, kVertexCompColor, true},
        {kChannelTexCoord0, kVertexCompTexCoord0, true},
        {kChannelTexCoord1, 12, true},
        {kChannelTangent, kVertexCompSpare, true},
        {kChannelNormal, kVertexCompTexCoord0, false},
        {kChannelVertex, kVertexCompNormal, false},
        {kChannelColor, kVertexCompVertex, false},
        {kShaderChannelNone, kVertexCompVertex, false},
        // Back-end attributes take any source.
        {kChannelNormal, 16, true},
        {kShaderChannelNone, 28, true},
    };
    for (const BindingCase& binding : cases)
    {
        // Fresh errors and channels for each row, because the checks below compare whole masks and
        // an exact error count; a leftover binding would break them.
        ShaderErrors errors;
        ParserChannels channels;
        // Clear has to come before Bind, so that the masks compared below hold this one binding
        // and nothing else.
        channels.Clear();
        channels.Bind(binding.source, binding.target, true, &errors);
        const std::string what = std::to_string(binding.source) + " to " + std::to_string(binding.target);
        if (binding.valid)
        {
            EXPECT_TRUE(errors.GetErrors().empty()) << what;
            EXPECT_EQ(channels.sourceForTarget[binding.target], binding.source) << what;
            EXPECT_EQ(channels.targetMask, 1u << binding.target) << what;
            // A negative source has no bit of its own, and shifting by it would be undefined. Such
            // a binding still records its target, for example 28, while the source mask stays 0.
            EXPECT_EQ(channels.sourceMask, binding.source >= 0 ? 1u << binding.source : 0u) << what;
        }
        else
        {
            // An ASSERT, since the lines below dereference begin() and need an element to be
            // there.
            ASSERT_EQ(errors.GetErrors().size(), 1u) << what;
            EXPECT_EQ(errors.GetErrors().begin()->message, "Invalid channel binding (" + std::to_string(binding.source) + " to " +
                                                               std::to_string(binding.target) + ")");
            EXPECT_EQ(errors.GetErrors().begin()->line, 0);
            // A refused binding must leave both masks untouched, so one bad pair costs the shader
            // nothing but the error.
            EXPECT_EQ(channels.targetMask, 0u) << what;
            EXPECT_EQ(channels.sourceMask, 0u) << what;
        }
    }
}

TEST(PrismelParseTreeTest, MergingCopiesEveryBoundTargetAndItsMasks)
{
    ParserChannels destination;
    destination.Clear();
    destination.Bind(kChannelColor, kVertexCompColor, true, nullptr);
    destination.Bind(kChannelTexCoord0, kVertexCompTexCoord0, true, nullptr);
    ParserChannels source;
    source.Clear();
    // This targets a slot the destination has already filled, so the merge has to choose: the
    // incoming TexCoord1 replaces TexCoord0 as the source of that target.
    source.Bind(kChannelTexCoord1, kVertexCompTexCoord0, true, nullptr);
    source.Bind(kChannelNormal, kVertexCompNone, true, nullptr);
    ParserChannels::Merge(destination, source);
    EXPECT_EQ(destination.sourceForTarget[kVertexCompColor], kChannelColor);
    EXPECT_EQ(destination.sourceForTarget[kVertexCompTexCoord0], kChannelTexCoord1);
    EXPECT_EQ(destination.targetMask, (1u << kVertexCompColor) | (1u << kVertexCompTexCoord0));
    // A binding to no target only marks its source used, and marks are only ever added.
    EXPECT_EQ(destination.sourceMask, (1u << kChannelColor) | (1u << kChannelTexCoord0) | (1u << kChannelTexCoord1));
}

TEST(PrismelParseTreeTest, FlagAttributesBecomeFlagsAndOthersAreKept)
{
    ParserPropertyList properties;
    // Two of the three attributes turn into flag bits and leave the list. "Foo" matches no flag
    // and stays as text.
    AddFloatProperty(properties, "_Cutoff", "Cutoff", {"HideInInspector", "PerRendererData", "Foo"}, 0.5f);
    // Flag names match in any letter case, and an attribute with an argument is kept whole,
    // parentheses included.
    AddTextureProperty(properties, "_MainTex", "Base", {"hideininspector", "Header(Main)"}, ParserTexEnv());
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].flags, kParserPropertyHideInInspector | kParserPropertyPerRendererData);
    EXPECT_EQ(properties[0].attributes, std::vector<std::string>{"Foo"});
    EXPECT_EQ(properties[0].type, kParserPropertyFloat);
    EXPECT_EQ(properties[0].defaults[0], 0.5f);
    EXPECT_EQ(properties[1].flags, static_cast<uint32_t>(kParserPropertyHideInInspector));
    EXPECT_EQ(properties[1].attributes, std::vector<std::string>{"Header(Main)"});
    // These are the defaults of a ParserTexEnv that no shader text has filled in. Dimension 5 is
    // the value the scanner gives for the word "Any".
    EXPECT_EQ(properties[1].texture.dimension, 5);
    EXPECT_EQ(properties[1].texture.texGenMode, 0);
}

TEST(PrismelParseTreeTest, SubProgramParametersGoToTheLastConstantBuffer)
{
    ParserSubProgram program;
    // With no constant buffer added yet, the parameter lands in the program's own list. After
    // AddConstantBuffer the same call writes to the newest buffer, so the order of calls decides
    // where a parameter belongs.
    program.AddValueParam(kParserParamFloat, 0, 4, "_Before");
    program.AddConstantBuffer("First", 16);
    program.AddValueParam(kParserParamHalf, 1, 2, "_InFirst");
    program.AddConstantBuffer("Second", 32);
    program.AddMatrixParam(kParserParamFloat, 2, "_InSecond", 4);
    ASSERT_EQ(program.valueParams.size(), 1u);
    EXPECT_EQ(program.valueParams[0].name, "_Before");
    // The one matrix went to "Second", so the program's own matrix list must still be empty.
    EXPECT_TRUE(program.matrixParams.empty());
    ASSERT_EQ(program.constantBuffers.size(), 2u);
    ASSERT_EQ(program.constantBuffers[0].valueParams.size(), 1u);
    EXPECT_EQ(program.constantBuffers[0].valueParams[0].name, "_InFirst");
    ASSERT_EQ(program.constantBuffers[1].matrixParams.size(), 1u);
    EXPECT_EQ(program.constantBuffers[1].matrixParams[0].size, 4);
}

TEST(PrismelParseTreeTest, KeywordsReplaceTheEarlierMask)
{
    ParserSubProgram program;
    program.SetKeywords({"SPOT", "HDR_LIGHT_PREPASS_ON"});
    // The 1 is widened to 64 bits before the shift, because a keyword index above 31 would not fit
    // in a plain int.
    EXPECT_EQ(program.keywordMask, (uint64_t(1) << kKeywordSpot) | (uint64_t(1) << kKeywordHdrLightPrepassOn));
    program.SetKeywords({"POINT"});
    // The second call assigns the mask. Were it to add bits instead, SPOT and HDR_LIGHT_PREPASS_ON
    // would still be set here.
    EXPECT_EQ(program.keywordMask, uint64_t(1) << kKeywordPoint);
}

TEST(PrismelParseTreeTest, APassCopiesItsScope)
{
    ParserState state;
    // The defaults go in first and the changes on top, so the pass can be checked for both kinds
    // of value: cull is overridden with 0 and depthTest keeps its default of 4.
    state.SetDefaults();
    state.name = "BASE";
    state.lod = 300;
    state.tags[1] = 2;
    state.values.cull = FloatVal::Literal(0.0f);
    const ParserPass pass(state);
    EXPECT_EQ(pass.kind, kParserPassNormal);
    EXPECT_EQ(pass.name, "BASE");
    EXPECT_EQ(pass.lod, 300);
    EXPECT_EQ(pass.tags, state.tags);
    EXPECT_EQ(pass.values.cull.value, 0.0f);
    EXPECT_EQ(pass.values.depthTest.value, 4.0f);
    EXPECT_TRUE(pass.stages.empty());
    // A pass takes names, tags and values from its scope but starts with no stages and no programs
    // of its own.
    for (const auto& programs : pass.programs)
        EXPECT_EQ(programs, nullptr);
}
}  // namespace
