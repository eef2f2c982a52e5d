// The argument-type check of typed listener calls, and the rule-name form of the type-inference attribute.

#include "Scripts/Engine/Events/ListenerCallBase.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

namespace
{
using VornaEngine::ListenerCallBase;

TEST(ListenerArgumentTest, NullAndDerivedArgumentsPassAndAnUnrelatedOneNamesBothClasses)
{
    // These three calls have no expectation around them: an exception would leave the test body
    // and fail it. Null passes for a reference type, a Transform passes as a Component, and a
    // boxed float matches float exactly.
    ListenerCallBase::CheckArgumentType<VornaEngine::Component>(nullptr);
    ListenerCallBase::CheckArgumentType<VornaEngine::Component>(dorvan::New<VornaEngine::Transform>());
    ListenerCallBase::CheckArgumentType<float>(dorvan::BoxValue(1.5f));
    // Caught by hand because the order of the two names in the message is checked as well as the
    // exception class.
    try
    {
        ListenerCallBase::CheckArgumentType<VornaEngine::Component>(dorvan::NewStringUtf8("hay"));
        ADD_FAILURE() << "raised nothing";
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        EXPECT_EQ(thrown.Get()->GetClass(), dorvan::ArgumentException::StaticClass());
        const std::string message = dorvan::ToUtf8(thrown.Get()->GetMessage());
        const size_t actual = message.find("System.String");
        const size_t expected = message.find("VornaEngine.Component");
        // Both searches must succeed before the positions are compared. A missing name gives npos,
        // the largest size_t, and a missing expected type would then satisfy the less-than check
        // below.
        ASSERT_NE(actual, std::string::npos) << message;
        ASSERT_NE(expected, std::string::npos) << message;
        EXPECT_LT(actual, expected) << "the actual type first";
    }
    // A boxed float is not converted for an int parameter; the classes have to match.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>(
        [] { ListenerCallBase::CheckArgumentType<int32_t>(dorvan::BoxValue(1.5f)); }));
}

TEST(TypeInferenceAttributeTest, ARuleIsStoredByItsName)
{
    auto* attribute = dorvan::New<VornaEngine::TypeInferenceAttribute>();
    attribute->CtorWithRule(VornaEngine::TypeInferenceRules::ArrayOfTypeReferencedByFirstArgument);
    EXPECT_EQ(dorvan::ToUtf8(attribute->ToString()), "ArrayOfTypeReferencedByFirstArgument");
    // The second call on the same attribute replaces the stored name.
    attribute->CtorWithRule(static_cast<VornaEngine::TypeInferenceRules>(9));
    EXPECT_EQ(dorvan::ToUtf8(attribute->ToString()), "9") << "a value without a name is its number";
}
}  // namespace
