// Progress bars, sliders and scroll bars: stepped values and their change lists, the foreground's fill or draw
// region, the thumb, keys, and a slider pressed and dragged through the event camera.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Kit/ScrollSceneTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace kitprogress
{
using Kiru::UIProgress;
using Kiru::UIScroller;
using Kiru::UISpriteBase;
using Kiru::UISlider;
using VornaEngine::GameObject;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// The log is a function-local static, so it is built on first use and outlives each test.
// RecordChange appends to it, and the tests empty it to look at one stretch of notifications at a
// time.
std::vector<float>& Changes()
{
    static std::vector<float> changes;
    return changes;
}

// While this is set, RecordChange writes 0 to it from inside a running change list. Null means no
// nested write.
UIProgress* g_Other = nullptr;

// Stores the value of the bar that is notifying. If no bar is current it stores -1, which lies
// outside the clamped 0 to 1 range and so fails the list comparisons.
void RecordChange()
{
    Changes().push_back(UIProgress::current != nullptr ? UIProgress::current->GetValue() : -1.0f);
    // A bar set from inside a change list updates but runs no list of its own.
    if (g_Other != nullptr)
        g_Other->SetValue(0.0f);
}

class ProgressTest : public kittest::ScrollSceneTest
{
protected:
    // The base set-up runs first because the script asset lookup below uses the manager it leaves
    // ready.
    void SetUp() override
    {
        ScrollSceneTest::SetUp();
        if (manager->FindScriptAssetForClass(Kiru::UITextureWidget::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Kiru::UITextureWidget::StaticClass());
        // These three are statics, so a value or a bar pointer left by an earlier test would
        // otherwise reach this one.
        Changes().clear();
        g_Other = nullptr;
        UIProgress::current = nullptr;
    }
    // A horizontal bar 100 x 20 at the origin: its background widget catches the pointer, its foreground is
    // drawn over it.
    template<class T>
    T* Bar(const char* name, Kiru::UIElement** foreground = nullptr)
    {
        Kiru::UIElement* back = Widget(name, root, 0, 0, 100, 20);
        GameObject* front = Make("front", back->GetGameObject());
        Kiru::UIElement* fg = Attach<Kiru::UIElement>(front);
        fg->SetDimensions(100, 20);
        T* bar = Attach<T>(back->GetGameObject());
        bar->SetBackgroundWidget(back);
        bar->SetForegroundWidget(fg);
        // The callback is added before the test runs a frame, so the notification sent when the
        // bar starts is logged too.
        Kiru::EventDelegate::Add(bar->onChange, Kiru::EventDelegate::Callback::Bind<&RecordChange>());
        if (foreground != nullptr)
            *foreground = fg;
        return bar;
    }
};

TEST_F(ProgressTest, StepsQuantiseTheValueAndAChangeInsideAStepTellsNobody)
{
    UIProgress* bar = Bar<UIProgress>("bar");
    RunFrame();
    ASSERT_EQ(Changes(), (std::vector<float>{1.0f})) << "the start publishes the initial value";
    Changes().clear();
    // Five steps leave four intervals of 0.25. 0.3 * 4 = 1.2 and 0.32 * 4 = 1.28 both round to 1,
    // so both read as 0.25: the first write notifies, the second only replaces the stored number.
    bar->numberOfSteps = 5;
    bar->SetValue(0.3f);
    bar->SetValue(0.32f);
    EXPECT_EQ(Changes(), (std::vector<float>{0.25f}));
    EXPECT_FLOAT_EQ(bar->m_Value, 0.32f);
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.25f);

    // Halves go to the even step.
    struct Case
    {
        int steps;
        float stored;
        float value;
    };
    // With n steps the stored value is rounded to a multiple of 1 / (n - 1). For 3 steps, 0.25 * 2
    // = 0.5 rounds to 0 and 0.75 * 2 = 1.5 rounds to 2, giving 1. For 11 steps, 0.34 * 10 = 3.4
    // gives 0.3. Counts of 0 and 1 leave the value as stored.
    const Case cases[] = {{3, 0.25f, 0.0f}, {3, 0.75f, 1.0f}, {0, 0.37f, 0.37f}, {1, 0.37f, 0.37f}, {11, 0.34f, 0.3f}};
    for (const Case& c : cases)
    {
        bar->numberOfSteps = c.steps;
        // Writing the field directly bypasses the setter, so only the rounding done by the getter
        // is tested.
        bar->m_Value = c.stored;
        EXPECT_FLOAT_EQ(bar->GetValue(), c.value) << c.steps << " steps, stored " << c.stored;
    }

    // Values are clamped; a list that sets another bar runs only once.
    bar->numberOfSteps = 0;
    Changes().clear();
    UIProgress* other = Bar<UIProgress>("other");
    RunFrame();
    // The second bar publishes its own initial value during that frame, so the log is emptied
    // again before the nested write.
    Changes().clear();
    g_Other = other;
    // 7 is clamped to 1 and logged, then the callback sets the other bar to 0. That bar carries
    // the same callback, so running its list would add a second entry.
    bar->SetValue(7.0f);
    EXPECT_EQ(Changes(), (std::vector<float>{1.0f}));
    EXPECT_FLOAT_EQ(other->GetValue(), 0.0f) << "the inner bar still took its value";
    EXPECT_EQ(UIProgress::current, nullptr);
}

TEST_F(ProgressTest, TheForegroundIsCutOrFilledAndTheThumbFollows)
{
    Kiru::UIElement* fg = nullptr;
    UIProgress* bar = Bar<UIProgress>("bar", &fg);
    GameObject* thumb = Make("thumb", root);
    bar->thumb = thumb->GetTransform();
    RunFrame();
    struct Case
    {
        UIProgress::FillDirection direction;
        float value;
        Vector4 region;
        float thumbX;
        float thumbY;
    };
    // The region holds left, bottom, right and top as fractions of the foreground. The thumb sits
    // at the moving edge of the 100 x 20 bar: -50 + 25 = -25 left to right, 50 - 25 = 25 right to
    // left, and 10 - 15 = -5 for 0.75 from the top.
    const Case cases[] = {
        {UIProgress::LeftToRight, 0.25f, Vector4(0, 0, 0.25f, 1), -25, 0},
        {UIProgress::RightToLeft, 0.25f, Vector4(0.75f, 0, 1, 1), 25, 0},
        {UIProgress::BottomToTop, 0.5f, Vector4(0, 0, 1, 0.5f), 0, 0},
        {UIProgress::TopToBottom, 0.75f, Vector4(0, 0.25f, 1, 1), 0, -5},
    };
    for (const Case& c : cases)
    {
        bar->SetFillDirection(c.direction);
        bar->SetValue(c.value);
        const Vector4 r = fg->GetDrawRegion();
        EXPECT_EQ((std::vector<float>{r.x, r.y, r.z, r.w}), (std::vector<float>{c.region.x, c.region.y, c.region.z, c.region.w}))
            << "direction " << c.direction;
        const Vector3 t = thumb->GetTransform()->GetLocalPosition();
        EXPECT_EQ(t.x, c.thumbX) << "direction " << c.direction;
        EXPECT_EQ(t.y, c.thumbY) << "whole units, halves to even; direction " << c.direction;
    }
    bar->SetValue(0.001f);
    EXPECT_FALSE(fg->GetEnabled()) << "a cut foreground showing nothing is off";
    bar->SetValue(0.002f);
    EXPECT_TRUE(fg->GetEnabled());

    // A filled sprite takes the amount and a linear direction but keeps a radial one and its enabled state.
    GameObject* spriteObject = Make("filled", root);
    Kiru::UITextureWidget* sprite = Attach<Kiru::UITextureWidget>(spriteObject);
    sprite->SetSpriteType(UISpriteBase::Type::Filled);
    sprite->SetFillDirection(UISpriteBase::FillDirection::Radial360);
    bar->SetForegroundWidget(sprite);
    bar->SetFillDirection(UIProgress::LeftToRight);
    // At zero a filled sprite stays enabled and just has no fill, unlike the cut foreground above,
    // which is switched off.
    bar->SetValue(0.0f);
    EXPECT_EQ(sprite->GetFillDirection(), UISpriteBase::FillDirection::Radial360);
    EXPECT_FLOAT_EQ(sprite->GetFillAmount(), 0.0f);
    EXPECT_TRUE(sprite->GetEnabled());
    // From a linear direction the bar may choose the axis itself: top to bottom becomes a vertical
    // fill with the invert flag set.
    sprite->SetFillDirection(UISpriteBase::FillDirection::Horizontal);
    bar->SetFillDirection(UIProgress::TopToBottom);
    bar->SetValue(0.6f);
    EXPECT_EQ(sprite->GetFillDirection(), UISpriteBase::FillDirection::Vertical);
    EXPECT_TRUE(sprite->GetInvert());
    EXPECT_FLOAT_EQ(sprite->GetFillAmount(), 0.6f);
}

TEST_F(ProgressTest, AScrollBarDrawsItsBarAlongTheTrackAndMapsATouchToTheBarCentre)
{
    Kiru::UIElement* fg = nullptr;
    UIScroller* bar = Bar<UIScroller>("scroll", &fg);
    RunFrame();
    struct Case
    {
        float size;
        float value;
        float lo;
        float hi;
    };
    // The bar covers its size as a fraction of the track and the value moves it through the rest:
    // low end = value * (1 - size), high end = low end + size. Size 0.5 at 0.5 gives 0.25 to 0.75,
    // and size 1 fills the track at any value.
    const Case cases[] = {{1.0f, 0.3f, 0.0f, 1.0f}, {0.2f, 0.0f, 0.0f, 0.2f}, {0.2f, 1.0f, 0.8f, 1.0f}, {0.5f, 0.5f, 0.25f, 0.75f}};
    for (const Case& c : cases)
    {
        bar->SetBarSize(c.size);
        bar->SetValue(c.value);
        // The forced refresh lets the draw region be read without running another frame.
        bar->ForceUpdate();
        EXPECT_NEAR(fg->GetDrawRegion().x, c.lo, 1e-6) << c.size << " at " << c.value;
        EXPECT_NEAR(fg->GetDrawRegion().z, c.hi, 1e-6) << c.size << " at " << c.value;
        EXPECT_TRUE(fg->GetEnabled());
    }
    // With a bar of 0.5 its centre travels from -25 to 25.
    bar->SetBarSize(0.5f);
    // Half of the 100-unit track leaves the centre 50 units of travel, so the value is (x + 25) /
    // 50: 0 gives 0.5, -25 gives 0 and 50 gives 75 / 50 = 1.5.
    EXPECT_FLOAT_EQ(bar->LocalToValue({0, 0}), 0.5f);
    EXPECT_FLOAT_EQ(bar->LocalToValue({-25, 0}), 0.0f);
    EXPECT_FLOAT_EQ(bar->LocalToValue({50, 0}), 1.5f) << "clamped by the value setter, not here";

    // A changed bar size runs the change list before the refresh.
    Changes().clear();
    // No value is written here, so the single entry comes from the size change alone.
    bar->SetBarSize(0.25f);
    EXPECT_EQ(Changes().size(), 1u);
}

TEST_F(ProgressTest, ASliderTakesTheValueUnderThePointerAndNotifiesOncePerStep)
{
    UISlider* slider = Bar<UISlider>("slider");
    slider->numberOfSteps = 5;
    Kiru::UIElement* labelWidget = nullptr;
    {
        GameObject* l = Make("readout", root);
        Kiru::UILabel* label = Attach<Kiru::UILabel>(l);
        // This delegate names its target method as a string, unlike the bound callback in Bar, so
        // the readout check below also covers the lookup by name.
        Kiru::EventDelegate::Add(slider->onChange, Kiru::EventDelegate::New(label, dorvan::NewStringUtf8("ShowProgressValue")));
        labelWidget = label;
    }
    RunFrame();
    Changes().clear();

    // Pressed three quarters along: the value there.
    Mouse(25, 0, true);
    // The bar spans x from -50 to 50, so 25 maps to (25 + 50) / 100 = 0.75, which is already a
    // step.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
    EXPECT_EQ(dorvan::ToUtf8(static_cast<Kiru::UILabel*>(labelWidget)->get_text()), "0.75");
    // Dragged within the step, then into the next two.
    Mouse(28, 0, true);
    // 28 and 31 map to 0.78 and 0.81, which still round to 0.75. 40 maps to 0.9, and 0.9 * 4 = 3.6
    // rounds to the last step, 1. 49 stays on that step and adds no entry.
    Mouse(31, 0, true);
    Mouse(40, 0, true);
    Mouse(49, 0, true);
    Mouse(49, 0, false);
    EXPECT_EQ(Changes(), (std::vector<float>{0.75f, 1.0f})) << "one notification per step";
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);

    // Keys step the stored value; other keys and a disabled slider do nothing.
    struct Case
    {
        int steps;
        int key;
        float from;
        float to;
    };
    // Without steps a key moves the value by 0.125, so 0.5 becomes 0.375. With 11 steps it moves
    // by 1 / 10, so 0.5 becomes 0.6. Key 273 works along the other axis and has no effect on a
    // horizontal slider.
    const Case cases[] = {{0, 276, 0.5f, 0.375f}, {11, 275, 0.5f, 0.6f}, {0, 273, 0.5f, 0.5f}, {0, 97, 0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        slider->numberOfSteps = c.steps;
        slider->m_Value = c.from;
        slider->OnKey(c.key);
        EXPECT_NEAR(slider->m_Value, c.to, 1e-6) << "key " << c.key;
    }
    slider->SetFillDirection(UIProgress::BottomToTop);
    slider->m_Value = 0.5f;
    slider->numberOfSteps = 0;
    slider->OnKey(273);
    EXPECT_FLOAT_EQ(slider->m_Value, 0.625f) << "up on a vertical slider";
    slider->SetEnabled(false);
    slider->OnKey(274);
    EXPECT_FLOAT_EQ(slider->m_Value, 0.625f);
}

TEST_F(ProgressTest, ThumbDragKeepsItsGrabOffsetAndTheControllerSchemeChangesNothing)
{
    Kiru::UIElement* fg = nullptr;
    UISlider* slider = Bar<UISlider>("slider", &fg);
    Kiru::UIElement* knob = Widget("knob", root, 0, 0, 10, 30, 5);
    slider->thumb = knob->GetCachedTransform();
    // A value of 0.5 belongs at x = 0, where the knob already stands, so the press at 3 lands
    // inside its 10-unit width.
    slider->m_Value = 0.5f;
    RunFrame();
    // Grabbed 3 units right of its centre, moved 10: the value moves by 0.1 only.
    Mouse(3, 0, true);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f) << "a grab does not jump";
    Mouse(8, 0, true);
    Mouse(13, 0, true);
    // The grab offset of 3 is taken off the pointer: 13 - 3 = 10, and (10 + 50) / 100 = 0.6.
    // Without it the press alone would have moved the value to 0.53.
    EXPECT_NEAR(slider->GetValue(), 0.6f, 1e-5);
    EXPECT_EQ(knob->GetCachedTransform()->GetLocalPosition().x, 10.0f);
    Mouse(13, 0, false);

    Kiru::UICamera::inputScheme = Kiru::UICamera::kSchemeController;
    // The background handlers are called directly, without a pointer event, to show that under
    // this scheme they leave the value where the drag put it.
    slider->OnPressBackground(nullptr, true);
    slider->OnDragBackground(nullptr, {});
    EXPECT_NEAR(slider->GetValue(), 0.6f, 1e-5);
}

// Older managed callers still reach the slider's and the scroll bar's value and the slider's inverted flag.
TEST_F(ProgressTest, TheObsoletePropertiesForwardToTheValueAndTheFillDirection)
{
    UISlider* slider = Bar<UISlider>("slider");
    UIScroller* bar = Bar<UIScroller>("scroll");
    struct Case
    {
        UIProgress* target;
        const char* property;
    };
    for (const Case& c : {Case{slider, "sliderValue"}, Case{bar, "scrollValue"}})
    {
        // The lookup uses the object's runtime class, because the table holds both bars as
        // UIProgress while each property name belongs to its own kind of bar.
        const dorvan::Property property = dorvan::FindProperty(c.target->GetClass(), c.property, true);
        ASSERT_TRUE(property.getter != nullptr && property.setter != nullptr) << c.property;
        dorvan::Object* quarter = dorvan::BoxValue(0.25f);
        // The setter takes its arguments as an array of boxed objects, so the address of the one
        // boxed value serves as an array of length 1.
        dorvan::InvokeBoxed(property.setter, c.target, &quarter, 1);
        EXPECT_FLOAT_EQ(c.target->GetValue(), 0.25f) << c.property;
        EXPECT_FLOAT_EQ(dorvan::UnboxValue<float>(dorvan::InvokeBoxed(property.getter, c.target, nullptr, 0)), 0.25f)
            << c.property;
    }
    const dorvan::Property inverted = dorvan::FindProperty(UISlider::StaticClass(), "inverted", true);
    ASSERT_TRUE(inverted.getter != nullptr && inverted.setter != nullptr);
    // The flag is read from the fill direction: right to left counts as inverted.
    slider->SetFillDirection(UIProgress::RightToLeft);
    EXPECT_TRUE(dorvan::UnboxValue<bool>(dorvan::InvokeBoxed(inverted.getter, slider, nullptr, 0)));
    dorvan::Object* no = dorvan::BoxValue(false);
    dorvan::InvokeBoxed(inverted.setter, slider, &no, 1);
    EXPECT_EQ(slider->GetFillDirection(), UIProgress::RightToLeft) << "writing the obsolete flag changes nothing";
}
}  // namespace kitprogress
