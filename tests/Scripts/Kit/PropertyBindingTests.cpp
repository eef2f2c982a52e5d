/*
 * Exercises PropertyReference, which reads and writes a member by name and converts the value, and
 * PropertyBinding, which copies values between two such references. The tests start with
 * conversion and comparison of single references, then cover the copying done by a binding, and
 * end with cloning. Two Probe components stand at the ends of the copying, and their fields are
 * inspected directly. A binding copies when a frame runs, or at once when UpdateTarget is called,
 * so the fields have to be set before either.
 */
#include "tests/Scripts/Kit/KitTestScene.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Events/PropertyBinding.h"

namespace kittest
{
namespace
{
using Kiru::PropertyBinding;
using Kiru::PropertyReference;

class PropertyBindingTest : public KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        from = Attach<Probe>(Make("from"));
        to = Attach<Probe>(Make("to"));
    }
    // Returns a new reference on each call, so comparing two results tests equality by content and
    // not by identity.
    PropertyReference* Ref(Probe* probe, const char* member)
    {
        return PropertyReference::New(probe, dorvan::NewStringUtf8(member));
    }
    static std::string Text(dorvan::String* text) { return text == nullptr ? "<none>" : dorvan::ToUtf8(text); }

    Probe* from = nullptr;
    Probe* to = nullptr;
};

TEST_F(PropertyBindingTest, ValuesAreConvertedToTheMembersType)
{
    struct Case
    {
        dorvan::Object* value;
        const char* member;
        bool stored;
        int32_t count;
    };
    // Text must parse as a whole, with outer spaces allowed. Floats round halves to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4. A boolean is refused.
    const Case toInt[] = {
        {dorvan::NewStringUtf8("42"), "count", true, 42},     {dorvan::NewStringUtf8("4x2"), "count", false, -1},
        {dorvan::BoxValue(2.5f), "count", true, 2},          {dorvan::BoxValue(3.5f), "count", true, 4},
        {dorvan::NewStringUtf8(" -7 "), "count", true, -7},  {dorvan::BoxValue(true), "count", false, -1},
    };
    for (const Case& c : toInt)
    {
        // The marker -1 survives a refused value, which shows that a failed Set leaves the member
        // as it was.
        to->count = -1;
        Reports().Clear();
        EXPECT_EQ(Ref(to, c.member)->Set(c.value), c.stored);
        EXPECT_EQ(to->count, c.count);
    }

    // Floats parse in the invariant form.
    EXPECT_TRUE(Ref(to, "ratio")->Set(dorvan::NewStringUtf8("0.25")));
    EXPECT_FLOAT_EQ(to->ratio, 0.25f);
    EXPECT_FALSE(Ref(to, "ratio")->Set(dorvan::NewStringUtf8("0,25")));

    // Anything goes into text, a missing value as its fixed text; a property is written the same way.
    EXPECT_TRUE(Ref(to, "label")->Set(dorvan::BoxValue(int32_t(12))));
    EXPECT_EQ(Text(to->label), "12");
    EXPECT_TRUE(Ref(to, "label")->Set(dorvan::BoxValue(0.5f)));
    EXPECT_EQ(Text(to->label), "0.5");
    EXPECT_TRUE(Ref(to, "title")->Set(dorvan::NewStringUtf8("Farm")));
    EXPECT_EQ(Text(to->m_Title), "Farm");
    EXPECT_EQ(Text(static_cast<dorvan::String*>(Ref(to, "title")->Get())), "Farm");
    EXPECT_TRUE(Ref(to, "label")->Set(nullptr));
    EXPECT_EQ(to->label, nullptr);
    dorvan::Object* none = nullptr;
    // Unlike Set, which stored null just above, Convert turns null into text. A null carries no
    // type of its own, so the source type is passed separately; the result replaces the first
    // argument.
    EXPECT_TRUE(PropertyReference::Convert(none, dorvan::ClassOf<int32_t>(), dorvan::ClassOf<dorvan::String>()));
    EXPECT_EQ(Text(static_cast<dorvan::String*>(none)), "null");
}

TEST_F(PropertyBindingTest, AFailedConversionInPlayIsReported)
{
    // The scene plays like the player: the error names both types.
    Reports().Clear();
    EXPECT_FALSE(Ref(to, "count")->Set(dorvan::NewStringUtf8("4x2")));
    EXPECT_EQ(CountContaining("Unable to convert System.String to System.Int32"), 1);
}

TEST_F(PropertyBindingTest, ReferencesCompareByTargetAndName)
{
    EXPECT_TRUE(Ref(to, "count")->Equals(Ref(to, "count")));
    EXPECT_FALSE(Ref(to, "count")->Equals(Ref(from, "count")));
    EXPECT_FALSE(Ref(to, "count")->Equals(Ref(to, "ratio")));
    EXPECT_TRUE(PropertyReference::New()->Equals(nullptr));
    // Equal hashes for a different target and member mean that the hash cannot tell references
    // apart; Equals has to decide.
    EXPECT_EQ(Ref(to, "count")->GetHashCode(), Ref(from, "label")->GetHashCode());
    EXPECT_EQ(Text(Ref(to, "count")->ToString()), "Probe.count");
    EXPECT_FALSE(Ref(to, "")->GetIsValid());
    EXPECT_EQ(Ref(to, "missing")->Get(), nullptr);
    EXPECT_FALSE(Ref(to, "missing")->Set(dorvan::BoxValue(int32_t(1))));
    EXPECT_EQ(Ref(to, "missing")->GetPropertyType(), dorvan::ClassOf<void>());
}

TEST_F(PropertyBindingTest, BindingsCopyOneWayOrBothWays)
{
    auto* binding = Attach<PropertyBinding>(Make("binding"));
    EXPECT_EQ(binding->update, PropertyBinding::OnUpdate);
    binding->source = Ref(from, "count");
    binding->target = Ref(to, "label");
    from->count = 5;
    // The update mode is still OnUpdate, so running a frame is enough to copy 5 and convert it to
    // text.
    RunFrame();
    EXPECT_EQ(Text(to->label), "5");

    binding->direction = PropertyBinding::TargetUpdatesSource;
    to->label = dorvan::NewStringUtf8("9");
    binding->UpdateTarget();
    EXPECT_EQ(from->count, 9);

    // Two ways: the side that changed wins; when both changed in one frame, the source does.
    binding->direction = PropertyBinding::BiDirectional;
    binding->target = Ref(to, "count");
    from->count = 1;
    // Both sides stand at 1 after this call, so the next one can tell that the target alone has
    // moved to 2.
    binding->UpdateTarget();
    EXPECT_EQ(to->count, 1);
    to->count = 2;
    binding->UpdateTarget();
    EXPECT_EQ(from->count, 2);
    from->count = 3;
    to->count = 4;
    binding->UpdateTarget();
    EXPECT_EQ(to->count, 3);
    EXPECT_EQ(from->count, 3);

    // Members of different types are not bound both ways.
    binding->target = Ref(to, "label");
    to->label = nullptr;
    // The source has just changed to 6, so a copy would show up as text in the label.
    from->count = 6;
    binding->UpdateTarget();
    EXPECT_EQ(to->label, nullptr);
}

// The references are saved with the binding: a copy of its object binds the same members of the same
// components (the references were once left out of the saved fields, so copies and loaded scenes lost them).
TEST_F(PropertyBindingTest, ACopiedBindingKeepsItsReferences)
{
    auto* binding = Attach<PropertyBinding>(Make("binding"));
    binding->source = Ref(from, "count");
    binding->target = Ref(to, "label");
    auto* copy = dorvan::Cast<VornaEngine::GameObject>(VornaEngine::Object::Clone(binding->GetGameObject()));
    ASSERT_NE(copy, nullptr);
    PropertyBinding* copied = copy->GetComponent<PropertyBinding>();
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied->source, nullptr);
    ASSERT_NE(copied->target, nullptr);
    EXPECT_NE(copied->source, binding->source) << "a reference of its own";
    EXPECT_EQ(copied->source->GetTarget(), from);
    EXPECT_EQ(Text(copied->source->GetName()), "count");
    EXPECT_EQ(copied->target->GetTarget(), to);
    EXPECT_EQ(Text(copied->target->GetName()), "label");
    // With the original off, the 7 can reach the label only through the copy.
    binding->SetEnabled(false);
    from->count = 7;
    RunFrame();
    EXPECT_EQ(Text(to->label), "7") << "the copy binds";
}
}  // namespace
}  // namespace kittest
