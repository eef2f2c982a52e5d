// The typewriter effect on a block-font label, on real time while the game is paused: the reveal rate,
// pauses after sentence ends, tags shown whole, fading steps, Finish and Restart.

#include "Scripts/Kit/Interaction/UITypewriterEffect.h"
#include "tests/Scripts/Kit/TextTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kiru::UITypewriterEffect;

int& TypewriterFinishes()
{
    static int finishes = 0;
    return finishes;
}

void CountTypewriterFinish()
{
    if (UITypewriterEffect::s_Current != nullptr)
        ++TypewriterFinishes();
}

class TypewriterTest : public kittest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        for (dorvan::Class* klass : {UITypewriterEffect::StaticClass(), Kiru::UILabel::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        TypewriterFinishes() = 0;
        time->SetTimeScale(0.0f);
        for (int i = 0; i < 4; ++i)
            RunFrame(0.05);
    }
    void TearDown() override
    {
        time->SetTimeScale(1.0f);
        TextTest::TearDown();
    }
    UITypewriterEffect* Typed(const char16_t* text)
    {
        VornaEngine::GameObject* go = Make("typed");
        label = Attach<Kiru::UILabel>(go);
        label->set_bitmapFont(font);
        label->set_fontSize(kittest::kBlockCharSize);
        label->set_overflowMethod(Kiru::UILabel::Overflow::ResizeToFit);
        label->set_text(U(text));
        UITypewriterEffect* effect = Attach<UITypewriterEffect>(go);
        Kiru::EventDelegate::Add(effect->onFinished, Kiru::EventDelegate::Callback::Bind<&CountTypewriterFinish>());
        return effect;
    }
    std::u16string Shown() { return S(label->get_text()); }

    Kiru::UILabel* label = nullptr;
};

TEST_F(TypewriterTest, TenCharactersAtTwentyPerSecondTakeHalfASecond)
{
    UITypewriterEffect* effect = Typed(u"abcdefghij");
    struct Frame
    {
        double seconds;
        std::u16string shown;
        int finishes;
    };
    // One character every 0.05 s from the first update, which shows the first at once; the tenth is due
    // 0.45 s after it and the end is reported in that same update. Frames end between steps.
    const Frame frames[] = {{0.05, u"a", 0}, {0.225, u"abcde", 0}, {0.2, u"abcdefghi", 0}, {0.05, u"abcdefghij", 1},
                            {0.05, u"abcdefghij", 1}};
    for (const Frame& f : frames)
    {
        RunFrame(f.seconds);
        EXPECT_EQ(Shown(), f.shown);
        EXPECT_EQ(TypewriterFinishes(), f.finishes);
    }
    EXPECT_FALSE(effect->GetIsActive());
}

TEST_F(TypewriterTest, PausesAfterSentenceEndsAndShowsTagsWhole)
{
    UITypewriterEffect* effect = Typed(u"a. 1.5 [ff0000]b");
    effect->punctuationDelay = 1.0f;
    RunFrame(0.05);
    EXPECT_EQ(Shown(), u"a");
    RunFrame(0.05);
    EXPECT_EQ(Shown(), u"a.");
    RunFrame(0.05);
    EXPECT_EQ(Shown(), u"a.") << "a sentence end followed by a space pauses";
    RunFrame(1.0);
    EXPECT_EQ(Shown(), u"a. ");
    for (int i = 0; i < 3; ++i)
        RunFrame(0.05);
    EXPECT_EQ(Shown(), u"a. 1.5") << "a point between digits does not pause";
    RunFrame(0.05);
    RunFrame(0.05);
    EXPECT_EQ(Shown(), u"a. 1.5 [ff0000]b") << "the colour tag comes with the letter after it";

    // Finish while running shows everything and reports once; Restart starts over.
    effect->Restart();
    RunFrame(0.05);
    EXPECT_EQ(Shown(), u"a");
    const int before = TypewriterFinishes();
    effect->Finish();
    EXPECT_EQ(Shown(), u"a. 1.5 [ff0000]b");
    EXPECT_EQ(TypewriterFinishes(), before + 1);
    RunFrame(0.05);
    EXPECT_EQ(TypewriterFinishes(), before + 1);
}

TEST_F(TypewriterTest, StepsFadeInBehindAnAlphaCode)
{
    UITypewriterEffect* effect = Typed(u"ab");
    effect->fadeDuration = 0.5f;
    RunFrame(0.05);
    // The first step's alpha has grown by one frame: 0.05 / 0.5 of the way, 26 of 255.
    EXPECT_EQ(Shown(), u"[1A]a");
    RunFrame(0.05);
    EXPECT_EQ(Shown(), u"[33]a[1A]b");
    for (int i = 0; i < 9; ++i)
        RunFrame(0.05);
    EXPECT_EQ(Shown(), u"ab") << "faded in: printed plainly";
    EXPECT_EQ(TypewriterFinishes(), 0) << "the end comes in the update after the last fade";
    RunFrame(0.05);
    EXPECT_EQ(TypewriterFinishes(), 1);
}
}  // namespace
