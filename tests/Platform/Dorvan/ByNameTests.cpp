// Calls by name over the registered metadata: properties as accessor pairs, field values boxed, calls
// with boxed arguments, and the method a delegate bound in C++ stands for.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

namespace bynametest
{
// Carries one value field and one reference field, since the two are stored and boxed differently.
// The registered names below, not the C++ ones, are what the lookups use.
class Gauge : public dorvan::Object
{
    DORVAN_CLASS(Gauge)
public:
    int32_t m_Level;
    dorvan::Object* m_Tag;
    int32_t GetLevel() { return m_Level; }
    void SetLevel(int32_t level) { m_Level = level; }
    int32_t GetSecret() { return 7; }
    // The product is cut back to an integer: 4 scaled by 1.5 adds 6.
    void Add(int32_t amount, float scale) { m_Level += static_cast<int32_t>(static_cast<float>(amount) * scale); }
    // Left out of the registration below on purpose, so that a delegate can be bound to a method
    // without metadata.
    void Unregistered() {}
};

class Dial : public Gauge
{
    DORVAN_CLASS(Dial)
public:
    float m_Angle;
    void Turn() { m_Angle += 1.0f; }
};

// A property exists here only through its accessors' names: "get_" or "set_" followed by the
// property name. Renaming one of them breaks the lookup of "level".
DORVAN_DEFINE_CLASS(Gauge, "ByName", "Gauge", "Test.ByName", dorvan::Object)
{
    c.Field("level", &Gauge::m_Level);
    c.Field("tag", &Gauge::m_Tag);
    c.Method<&Gauge::GetLevel>("get_level");
    c.Method<&Gauge::SetLevel>("set_level");
    // Private and without a setter, so the property "secret" is found only when the search is not
    // limited to public accessors.
    c.Method<&Gauge::GetSecret>("get_secret", dorvan::kMethodPrivate);
    c.Method<&Gauge::Add>("Add");
}

DORVAN_DEFINE_CLASS(Dial, "ByName", "Dial", "Test.ByName", Gauge)
{
    c.Field("angle", &Dial::m_Angle);
    c.Method<&Dial::Turn>("Turn");
}

TEST(ByName, PropertiesAreAccessorPairsFoundOnBaseClasses)
{
    // Dial registers no accessors itself, so finding this pair means the search went on to Gauge.
    dorvan::Property level = dorvan::FindProperty(Dial::StaticClass(), "level", true);
    ASSERT_TRUE(level);
    EXPECT_EQ(level.getter->name, "get_level");
    EXPECT_EQ(level.setter->name, "set_level");
    EXPECT_EQ(level.type->klass, dorvan::ClassOf<int32_t>());
    EXPECT_FALSE(dorvan::FindProperty(Dial::StaticClass(), "secret", true));
    EXPECT_TRUE(dorvan::FindProperty(Dial::StaticClass(), "secret", false));
    EXPECT_FALSE(dorvan::FindProperty(Dial::StaticClass(), "missing", false));
}

TEST(ByName, FieldValuesAreBoxedAndCheckedOnStore)
{
    Dial* dial = dorvan::New<Dial>();
    const dorvan::Field* angle = dorvan::FindField(Dial::StaticClass(), "angle");
    const dorvan::Field* tag = dorvan::FindField(Dial::StaticClass(), "tag");
    // 2.5 is exact in binary, so the comparisons below can ask for equality.
    dorvan::SetFieldValue(dial, angle, dorvan::BoxValue(2.5f));
    EXPECT_EQ(dial->m_Angle, 2.5f);
    EXPECT_EQ(dorvan::UnboxValue<float>(dorvan::GetFieldValue(dial, angle)), 2.5f);
    // A value of another type is refused and leaves the field as it was; null stores a zero value.
    EXPECT_THROW(dorvan::SetFieldValue(dial, angle, dorvan::BoxValue(int32_t(3))), dorvan::ManagedThrow);
    EXPECT_EQ(dial->m_Angle, 2.5f);
    dorvan::SetFieldValue(dial, angle, nullptr);
    EXPECT_EQ(dial->m_Angle, 0.0f);
    dorvan::String* text = dorvan::NewStringUtf8("x");
    // The field is declared as a plain Object, so a String fits. A reference is stored and read
    // back as the same pointer, without a box around it.
    dorvan::SetFieldValue(dial, tag, text);
    EXPECT_EQ(dorvan::GetFieldValue(dial, tag), text);
    // A field of another class is not read from an object that lacks it.
    EXPECT_THROW(dorvan::GetFieldValue(dorvan::New<Gauge>(), angle), dorvan::ManagedThrow);
    EXPECT_THROW(dorvan::GetFieldValue(nullptr, angle), dorvan::ManagedThrow);
}

TEST(ByName, BoxedArgumentsAreConvertedToTheParameters)
{
    Gauge* gauge = dorvan::New<Gauge>();
    // The 2 is the parameter count, which is part of the lookup.
    const dorvan::Method* add = dorvan::FindMethod(Gauge::StaticClass(), "Add", 2, dorvan::kSearchInstanceOnly);
    ASSERT_NE(add, nullptr);
    dorvan::Object* arguments[2] = {dorvan::BoxValue(int32_t(4)), dorvan::BoxValue(1.5f)};
    dorvan::InvokeBoxed(add, gauge, arguments, 2);
    EXPECT_EQ(gauge->m_Level, 6);
    // The first parameter is an integer, and a string is not parsed into one, even when it holds
    // digits.
    dorvan::Object* wrong[2] = {dorvan::NewStringUtf8("4"), dorvan::BoxValue(1.5f)};
    EXPECT_THROW(dorvan::InvokeBoxed(add, gauge, wrong, 2), dorvan::ManagedThrow);
    EXPECT_THROW(dorvan::InvokeBoxed(add, gauge, arguments, 1), dorvan::ManagedThrow);
    // Still 6, so both refused calls threw before Add changed anything.
    EXPECT_EQ(gauge->m_Level, 6);
}

TEST(ByName, ADelegateBoundInCppNamesItsRegisteredMethod)
{
    using Action = dorvan::DelegateOf<void()>;
    Dial* dial = dorvan::New<Dial>();
    // Binding takes a C++ member pointer, so the runtime has to trace it back to the metadata
    // registered for Dial.
    const dorvan::Method* turn = dorvan::DelegateMethod(Action::Bind<&Dial::Turn>(dial));
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->name, "Turn");
    EXPECT_EQ(turn->declaringClass, Dial::StaticClass());
    EXPECT_EQ(dorvan::DelegateMethod(Action::Bind<&Gauge::Unregistered>(dial)), nullptr);
    const dorvan::Method* byDescriptor = dorvan::FindMethod(Dial::StaticClass(), "Turn", 0, 0);
    // A delegate made from a descriptor gives back that same descriptor, with no search by C++
    // function.
    EXPECT_EQ(dorvan::DelegateMethod(Action::FromMethod(dial, byDescriptor)), byDescriptor);
    EXPECT_EQ(dorvan::DelegateMethod(nullptr), nullptr);
}
}  // namespace bynametest
