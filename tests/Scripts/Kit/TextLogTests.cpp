// The text log: entries wrapped to the label's width, the lines that fit shown from the scroll position, the
// oldest entries dropped, and the scroll bar, wheel and drag moving the position.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/UI/UITextLog.h"
#include "tests/Scripts/Kit/TextTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace kittextlog
{
using Kiru::UILabel;
using Kiru::UITextLog;

class TextLogTest : public kittest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        Kiru::KiruText::bitmapFont = nullptr;
    }
    // A log over a label ten block characters wide (80 units) and `rows` lines high (10 units a line).
    UITextLog* Log(int rows, UITextLog::LogStyle style = UITextLog::FromTop)
    {
        VornaEngine::GameObject* go = Make("log");
        label = Attach<UILabel>(Make("text", go));
        label->set_bitmapFont(font);
        label->set_fontSize(kittest::kBlockCharSize);
        label->SetDimensions(80, rows * 10);
        UITextLog* log = Attach<UITextLog>(go);
        log->logStyle = style;
        RunFrame();
        return log;
    }
    // Adds "L1" .. "Ln", one line each.
    static void AddLines(UITextLog* log, int n, int first = 1)
    {
        for (int i = first; i < first + n; ++i)
            log->Add(dorvan::NewStringUtf8(("L" + std::to_string(i)).c_str()));
    }
    static std::string Text(dorvan::String* text) { return text == nullptr ? "" : dorvan::ToUtf8(text); }
    std::string Shown() { return Text(label->get_text()); }

    UILabel* label = nullptr;
};

TEST_F(TextLogTest, TheLabelShowsTheLinesThatFitFromTheScrollPosition)
{
    UITextLog* log = Log(4);
    EXPECT_EQ(log->label, label) << "found among the children";
    EXPECT_EQ(label->get_overflowMethod(), UILabel::Overflow::TrimContent);
    EXPECT_EQ(label->GetPivot(), Kiru::Pivot::TopLeft);
    EXPECT_FLOAT_EQ(log->GetLineHeight(), 10.0f);
    AddLines(log, 10);
    EXPECT_EQ(log->GetHiddenLines(), 6);
    struct Case
    {
        float position;
        const char* shown;
    };
    // 10 lines, room for 4: the first shown line is nearest(position x 6), halves to even.
    const Case cases[] = {{0.0f, "L1\nL2\nL3\nL4"},
                          {0.5f, "L4\nL5\nL6\nL7"},
                          {1.0f, "L7\nL8\nL9\nL10"},
                          {0.25f, "L3\nL4\nL5\nL6"},
                          {5.0f, "L7\nL8\nL9\nL10"}};
    for (const Case& c : cases)
    {
        log->SetScrollPosition(c.position);
        EXPECT_EQ(Shown(), c.shown) << c.position;
    }

    // A long entry wraps into several lines of the label's width.
    log->Clear();
    EXPECT_EQ(Shown(), "");
    log->SetScrollPosition(0.0f);
    log->Add(dorvan::NewStringUtf8("aaaa bbbb cccc"));
    EXPECT_EQ(log->m_TotalLines, 2);
    EXPECT_EQ(Shown(), "aaaa bbbb\ncccc");

    // A label lower than one line shows nothing, and so do lines of no height.
    label->SetDimensions(80, 8);
    RunFrame();
    EXPECT_EQ(Shown(), "");
    label->SetDimensions(80, 40);
    label->set_spacingY(-10);
    log->Add(dorvan::NewStringUtf8("dddd"));
    EXPECT_EQ(Shown(), "");
    log->OnDragMove({0.0f, 20.0f});
    EXPECT_EQ(Shown(), "");
}

TEST_F(TextLogTest, TheOldestEntriesGoAndALimitBelowOneKeepsOne)
{
    UITextLog* log = Log(4);
    AddLines(log, 51);
    EXPECT_EQ(log->entries->count, 50);
    EXPECT_EQ(dorvan::ToUtf8((*log->entries)[0]->text), "L2");

    struct Case
    {
        int limit;
        int kept;
        const char* shown;
    };
    const Case cases[] = {{0, 1, "N3"}, {-5, 1, "N3"}, {1, 1, "N3"}, {2, 2, "N2\nN3"}};
    for (const Case& c : cases)
    {
        log->Clear();
        log->maxEntries = c.limit;
        log->Add(dorvan::NewStringUtf8("N1"));
        log->Add(dorvan::NewStringUtf8("N2"));
        log->Add(dorvan::NewStringUtf8("N3"));
        EXPECT_EQ(log->entries->count, c.kept) << c.limit;
        EXPECT_EQ(Shown(), c.shown) << c.limit;
    }
}

TEST_F(TextLogTest, FromTheBottomTheNewestLinesShowAndTheWheelAndDragScroll)
{
    UITextLog* log = Log(4, UITextLog::FromBottom);
    EXPECT_EQ(label->GetPivot(), Kiru::Pivot::BottomLeft);
    EXPECT_FLOAT_EQ(log->GetScrollPosition(), 1.0f);
    AddLines(log, 10);
    EXPECT_EQ(Shown(), "L7\nL8\nL9\nL10");
    // One wheel step moves a line height over the six hidden lines: 10 / 6 of the range, clamped.
    log->OnScrolled(0.3f);
    EXPECT_FLOAT_EQ(log->GetScrollPosition(), 0.5f);
    EXPECT_EQ(Shown(), "L4\nL5\nL6\nL7");
    // A drag of 20 units up is two lines of the six.
    log->OnDragMove({0.0f, 20.0f});
    EXPECT_FLOAT_EQ(log->GetScrollPosition(), 0.5f + 2.0f / 6.0f);
    EXPECT_EQ(Shown(), "L6\nL7\nL8\nL9");
}

TEST_F(TextLogTest, WithAScrollBarThePositionGoesThroughTheBar)
{
    UITextLog* log = Log(4);
    VornaEngine::GameObject* barObject = Make("bar");
    Kiru::UIScroller* bar = Attach<Kiru::UIScroller>(barObject);
    bar->m_Value = 0.0f;
    log->scrollBar = bar;
    log->Start();
    log->Start();
    EXPECT_EQ(bar->onChange->Count(), 1) << "added once";
    RunFrame();
    AddLines(log, 10);
    EXPECT_FLOAT_EQ(bar->GetBarSize(), 0.4f) << "4 of 10 lines seen";
    log->SetScrollPosition(1.0f);
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(log->GetScrollPosition(), 1.0f) << "stored by the bar's change callback";
    EXPECT_EQ(Shown(), "L7\nL8\nL9\nL10");
    bar->SetValue(0.5f);
    EXPECT_EQ(Shown(), "L4\nL5\nL6\nL7");
    log->Clear();
    AddLines(log, 2);
    EXPECT_FLOAT_EQ(bar->GetBarSize(), 1.0f) << "nothing hidden";
}

TEST_F(TextLogTest, WithoutALabelOrFontTheLogStaysInert)
{
    VornaEngine::GameObject* go = Make("bare log");
    UITextLog* log = Attach<UITextLog>(go);
    RunFrame();
    EXPECT_FALSE(log->GetIsReady());
    AddLines(log, 3);
    log->SetScrollPosition(1.0f);
    EXPECT_FLOAT_EQ(log->GetScrollPosition(), 0.0f);
    EXPECT_EQ(log->GetHiddenLines(), 0);
    EXPECT_FLOAT_EQ(log->GetLineHeight(), 20.0f);

    UILabel* fontless = Attach<UILabel>(Make("fontless", go));
    log->label = fontless;
    AddLines(log, 1);
    EXPECT_FALSE(log->GetIsReady());
    EXPECT_EQ(Text(fontless->get_text()), "");
}
}  // namespace kittextlog
