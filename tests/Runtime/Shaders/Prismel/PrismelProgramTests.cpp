/*
 * Checks how a program collects its variants, chooses one for a set of enabled keywords and
 * decides whether it is supported. Variants are made by hand around a GPU program whose support is
 * set directly, so no shader text or real device is involved. AddSubProgram takes each variant
 * over, including those it refuses. FindSubProgram then scores the accepted ones and remembers its
 * answer for later lookups. The device installed at the time decides whether refusals apply at
 * all.
 */
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Shaders/Prismel/PrismelProgram.h"
#include "Runtime/Shaders/SubProgram.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Prismel::Program;
using Prismel::SubProgram;

namespace
{
    // Carries nothing but its support state, which is all AddSubProgram needs to accept or refuse
    // a variant.
    class RunnableProgram : public GpuProgram
    {
    public:
        explicit RunnableProgram(bool supported) { m_NotSupported = !supported; }
    };

    ShaderKeywordSet Keywords(std::initializer_list<int> indices)
    {
        ShaderKeywordSet set;
        for (int index : indices)
            set.Enable(index);
        return set;
    }

    // Nothing in these tests frees the two objects made here: the variant takes the GPU program,
    // and the Program takes the variant when it is added.
    SubProgram* Variant(bool supported = true)
    {
        SubProgram* subProgram = new SubProgram(false);
        subProgram->SetGpuProgram(new RunnableProgram(supported));
        return subProgram;
    }

    // Holds the creator's reference and releases it at the end of the test.
    struct ProgramHandle
    {
        // The count is an expectation and not a limit; one test below adds a third variant to a
        // program made for two.
        explicit ProgramHandle(int expectedCount = 2) : program(new Program(expectedCount, kShaderVertex)) {}
        ~ProgramHandle() { program->Release(); }
        Program* operator->() const { return program; }
        Program* program;
    };

    class PrismelProgramTest : public ShaderStateTest
    {
    };
}

// A variant gains 1 for each of its keywords that is enabled and loses 16 for each that is not.
// With only A enabled, {A, B} scores 1 - 16 = -15 and loses to {A} with 1. An enabled keyword that
// a variant lacks costs nothing.
TEST_F(PrismelProgramTest, TheBestScoringVariantWinsAndTiesGoToTheFirst)
{
    // The first two indices after the built-in keywords, so the cases cannot collide with keywords
    // such as kKeywordSpot.
    constexpr int kA = kBuiltinShaderKeywordCount, kB = kBuiltinShaderKeywordCount + 1;
    struct Case
    {
        std::vector<ShaderKeywordSet> variants;
        ShaderKeywordSet enabled;
        size_t expected;
    };
    const Case cases[] = {
        {{Keywords({}), Keywords({kA})}, Keywords({kA}), 1},              // 1 against 0
        {{Keywords({}), Keywords({kA})}, Keywords({}), 0},                // 0 against -16
        {{Keywords({kA, kB}), Keywords({kA})}, Keywords({kA}), 1},        // -15 against 1
        {{Keywords({kA, kB}), Keywords({kA})}, Keywords({kA, kB}), 0},    // 2 against 1
        {{Keywords({kA}), Keywords({kA})}, Keywords({kA}), 0},            // equal masks: the first
        {{Keywords({kB}), Keywords({kA, kB})}, Keywords({kKeywordSpot}), 0},  // nothing matches: least bad
    };
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        // A new program for each case, since lookups are remembered inside it.
        ProgramHandle program;
        std::vector<SubProgram*> added;
        for (ShaderKeywordSet keywords : cases[c].variants)
        {
            added.push_back(Variant());
            program->AddSubProgram(added.back(), keywords);
        }
        // Asked twice: the first call scores the variants and the second must get the same one
        // from the cache. In the last case {B} has -16 and {A, B} has -32, so the first still wins
        // although nothing matches.
        EXPECT_EQ(program->FindSubProgram(cases[c].enabled), added[cases[c].expected]) << "case " << c;
        EXPECT_EQ(program->FindSubProgram(cases[c].enabled), added[cases[c].expected]) << "case " << c << ", cached";
    }
}

// A set with all 64 bits on is a legal key, so the cache must not take it for an empty entry or
// any other marker. Alternating it with the empty set over three rounds tests both fresh and
// remembered answers.
TEST_F(PrismelProgramTest, EveryKeywordOnIsAKeywordSetLikeAnyOther)
{
    ProgramHandle program;
    SubProgram* plain = Variant();
    SubProgram* everything = Variant();
    program->AddSubProgram(plain, Keywords({}));
    program->AddSubProgram(everything, ShaderKeywordSet(~uint64_t(0)));
    const ShaderKeywordSet all(~uint64_t(0));
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(program->FindSubProgram(all), everything) << "round " << round;
        EXPECT_EQ(program->FindSubProgram(Keywords({})), plain) << "round " << round;
    }
}

// Null, unsupported and GPU-less variants are all refused here. One refusal marks the program for
// good, even if a usable variant follows.
TEST_F(PrismelProgramTest, RefusedVariantsMakeTheProgramUnsupportedAndAreDestroyed)
{
    // Keeps the fixture's own device within reach, to show that no destruction goes there while
    // the other one is installed.
    RecordingGfxDevice* recording = &device;
    ShaderTestDevice gles(kGfxRendererOpenGLES20);
    ScopedGfxDevice installGles(&gles);
    {
        // The inner block ends the program before the calls are counted, because its accepted
        // variant is destroyed along with it.
        ProgramHandle program;
        EXPECT_FALSE(program->IsSupported()) << "a program that was offered nothing";
        program->AddSubProgram(nullptr, Keywords({}));
        EXPECT_FALSE(program->IsSupported());
        program->AddSubProgram(Variant(false), Keywords({}));
        // With a device of a known kind, a variant without a GPU program is refused. On the
        // fixture's own device the same variant is accepted, as the next test shows.
        program->AddSubProgram(new SubProgram(false), Keywords({}));  // the device made no GPU program
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(program->GetSubProgramCount(), 0u);
        EXPECT_EQ(program->FindSubProgram(Keywords({})), nullptr);

        program->SetGpuProgramId(3);
        program->AddSubProgram(Variant(), Keywords({}));
        EXPECT_FALSE(program->IsSupported()) << "one refusal is enough";
    }
    // Three variants were destroyed but one call is expected: the two refused ones never got as
    // far as the device.
    EXPECT_EQ(gles.CountCalls("DestroySubProgram"), 1) << "only the accepted variant reaches the device";
    EXPECT_EQ(recording->CountCalls("DestroySubProgram"), 0);

    // Declared after the scoped device, so it is destroyed while that device is still installed.
    ProgramHandle accepted;
    accepted->AddSubProgram(Variant(), Keywords({}));
    EXPECT_TRUE(accepted->IsSupported());
}

TEST_F(PrismelProgramTest, WithoutADeviceKindEveryVariantIsKept)
{
    ProgramHandle program;
    program->AddSubProgram(new SubProgram(false), Keywords({}));
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetSubProgramCount(), 1u);
}

// The mask is the union over all variants, not that of a chosen one. Both bind the vertex channel,
// which gives one bit, and each adds one channel of its own. SPOT alone does not count as a shadow
// keyword.
TEST_F(PrismelProgramTest, UsedChannelsAndShadowVariantsCoverEveryVariant)
{
    ProgramHandle program;
    EXPECT_EQ(program->GetUsedChannelsMask(), 0u);
    SubProgram* lit = Variant();
    lit->GetChannels().Bind(kChannelVertex, kVertexCompVertex);
    lit->GetChannels().Bind(kChannelNormal, kVertexCompNormal);
    SubProgram* textured = Variant();
    textured->GetChannels().Bind(kChannelVertex, kVertexCompVertex);
    textured->GetChannels().Bind(kChannelTexCoord0, kVertexCompTexCoord0);
    program->AddSubProgram(lit, Keywords({kKeywordSpot}));
    program->AddSubProgram(textured, Keywords({}));
    EXPECT_EQ(program->GetUsedChannelsMask(),
              (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelTexCoord0));
    EXPECT_FALSE(program->HasShadowVariants());

    program->AddSubProgram(Variant(), Keywords({kKeywordShadowsScreen}));
    // The mask is not needed here. The call goes over the variants again, now with the new one
    // among them, before HasShadowVariants is asked.
    program->GetUsedChannelsMask();
    EXPECT_TRUE(program->HasShadowVariants());
}
