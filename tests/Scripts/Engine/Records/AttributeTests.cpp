/*
 * Checks how attributes declared on script classes are found along the base chain, how members are
 * invoked by name, and how attribute objects compare. Two small families of scripts carry the
 * cases: Plough with two classes below it, and Harrow with Sower below it. Their registration
 * blocks declare the attributes, and AttributeHelperEngine is then asked about each class through
 * its reflection type. The coroutine test reuses the members registered on Plough, reaching the
 * instance ones through a HeavyPlough.
 */
#include "Scripts/Engine/Records/Attributes.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using VornaEngine::AttributeHelperEngine;
using VornaEngine::RequiresComponentAttribute;

dorvan::ReflectionType* TypeOf(dorvan::Class* klass)
{
    return dorvan::GetReflectionType(klass);
}

// Scripts one and two levels below ScriptBehaviour, with the attributes the cases need.
class Plough : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Plough)
public:
    int32_t m_Furrows;
    void Dig() { ++m_Furrows; }
    // Returns the running total rather than the count passed in, so the result depends on earlier
    // calls.
    int32_t DigMany(int32_t count) { return m_Furrows += count; }
    static dorvan::String* Describe(dorvan::String* what) { return dorvan::NewStringUtf8("plough " + dorvan::ToUtf8(what)); }
};
class HeavyPlough : public Plough
{
    DORVAN_CLASS(HeavyPlough)
};
class PlainPlough : public Plough
{
    DORVAN_CLASS(PlainPlough)
};
class Harrow : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Harrow)
};
class Sower : public Harrow
{
    DORVAN_CLASS(Sower)
};

// Members are registered under the names that InvokeMember and InvokeStatic look up later. A
// method left out here could not be found by name, even though it exists in C++.
DORVAN_DEFINE_CLASS(Plough, "Game", "Plough", "Game", VornaEngine::ScriptBehaviour)
{
    c.Attribute<VornaEngine::SingleInstanceAttribute>();
    c.Field("m_Furrows", &Plough::m_Furrows);
    c.Method<&Plough::Dig>("Dig");
    c.Method<&Plough::DigMany>("DigMany");
    c.Method<&Plough::Describe>("Describe");
    RequiresComponentAttribute::Declare(c.GetClass(), {VornaEngine::Behaviour::StaticClass()});
}
// Repeats the single-instance attribute of its base, so a search up the chain has two candidates
// to choose from. The null between the two required types checks that an empty slot in the middle
// is skipped.
DORVAN_DEFINE_CLASS(HeavyPlough, "Game", "HeavyPlough", "Game", Plough)
{
    c.Attribute<VornaEngine::SingleInstanceAttribute>();
    c.Attribute<VornaEngine::RunsInEditModeAttribute>();
    RequiresComponentAttribute::Declare(c.GetClass(), {VornaEngine::GameObject::StaticClass(), nullptr,
                                                       VornaEngine::Component::StaticClass()});
}
// Declares nothing of its own, so whatever the helper finds for it comes from Plough.
DORVAN_DEFINE_CLASS(PlainPlough, "Game", "PlainPlough", "Game", Plough) {}
DORVAN_DEFINE_CLASS(Harrow, "Game", "Harrow", "Game", VornaEngine::ScriptBehaviour) {}
DORVAN_DEFINE_CLASS(Sower, "Game", "Sower", "Game", Harrow)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {VornaEngine::Behaviour::StaticClass()});
}

// Renders a type array as text for comparison: a null array gives "none", a null slot gives "-",
// and names are parted by blanks. Keeping the empty slots visible lets "Behaviour - -" (length
// three) differ from "Behaviour" (length one).
std::string Names(dorvan::Array<dorvan::ReflectionType*>* types)
{
    if (types == nullptr)
        return "none";
    std::string text;
    for (size_t i = 0; i < types->Length(); ++i)
        text += std::string(text.empty() ? "" : " ") + ((*types)[i] != nullptr ? (*types)[i]->m_Class->name : "-");
    return text;
}

// The shape of the result matters as well as its content. A single declaration found directly
// below ScriptBehaviour comes back as three slots with the unused ones null, while the other
// non-empty results are packed. For HeavyPlough the walk takes GameObject and Component from its
// own declaration, drops the null between them, then adds Behaviour from Plough.
TEST(AttributeHelperTest, RequiredComponentsFollowTheDeclarationsBelowScriptBehaviour)
{
    struct Case
    {
        dorvan::Class* klass;
        const char* required;
    };
    const Case cases[] = {
        {Plough::StaticClass(), "Behaviour - -"},           // one attribute right below ScriptBehaviour
        {PlainPlough::StaticClass(), "Behaviour - -"},      // inherited from there, same fast path
        {Sower::StaticClass(), "Behaviour"},                // two levels below: empty entries dropped
        {HeavyPlough::StaticClass(), "GameObject Component Behaviour"},  // own ones first
        {Harrow::StaticClass(), "none"},
        {VornaEngine::ScriptBehaviour::StaticClass(), "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(AttributeHelperEngine::GetRequiredComponents(TypeOf(c.klass))), c.required) << c.klass->name;
    // A null type yields a null array, not a raise.
    EXPECT_EQ(Names(AttributeHelperEngine::GetRequiredComponents(nullptr)), "none");
}

TEST(AttributeHelperTest, SingleInstanceAndEditModeAreFoundOnTheClassOrItsBases)
{
    // HeavyPlough and Plough both carry the attribute; the answer is Plough, so the search may not
    // stop at the first match on its way up.
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(HeavyPlough::StaticClass())),
              TypeOf(Plough::StaticClass()))
        << "the one nearest to ScriptBehaviour";
    // Neither Sower nor Harrow carries the attribute, so a chain without a match answers null.
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(Sower::StaticClass())), nullptr);
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(
                  TypeOf(VornaEngine::ScriptBehaviour::StaticClass())),
              nullptr);
    // The attribute sits on HeavyPlough alone. Plough answers false because the search runs
    // towards the bases and not down to derived classes.
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(HeavyPlough::StaticClass())));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(Plough::StaticClass())));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(VornaEngine::ScriptBehaviour::StaticClass())));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(nullptr));
}

TEST(SetupCoroutineTest, MembersAreInvokedByNameWithOrWithoutAnArgument)
{
    auto* plough = dorvan::New<HeavyPlough>();
    // Dig returns void, which comes back as a null result. The call is still proved by the counter
    // going from 0 to 1.
    EXPECT_EQ(VornaEngine::SetupCoroutine::InvokeMember(plough, dorvan::NewStringUtf8("Dig"), nullptr), nullptr);
    EXPECT_EQ(plough->m_Furrows, 1) << "found on the base class";
    // The argument travels boxed and so does the result: one furrow from Dig plus 4 gives 5.
    dorvan::Object* result = VornaEngine::SetupCoroutine::InvokeMember(plough, dorvan::NewStringUtf8("DigMany"),
                                                                       dorvan::BoxValue<int32_t>(4));
    EXPECT_EQ(dorvan::UnboxValue<int32_t>(result), 5);
    // A static member is named by its type, so no instance is passed.
    dorvan::Object* text = VornaEngine::SetupCoroutine::InvokeStatic(TypeOf(Plough::StaticClass()),
                                                                     dorvan::NewStringUtf8("Describe"),
                                                                     dorvan::NewStringUtf8("field"));
    EXPECT_EQ(dorvan::ToUtf8(dorvan::Cast<dorvan::String>(text)), "plough field");
    // A null target and an unknown name raise different exceptions, so a caller can tell them
    // apart.
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>(
        [] { VornaEngine::SetupCoroutine::InvokeMember(nullptr, dorvan::NewStringUtf8("Dig"), nullptr); }));
    EXPECT_TRUE(mathtest::Raises<dorvan::MissingMethodException>(
        [&] { VornaEngine::SetupCoroutine::InvokeMember(plough, dorvan::NewStringUtf8("Fly"), nullptr); }));
}

TEST(AttributeClassesTest, ParameterDefaultsCompareByTheirText)
{
    // Builds a fresh attribute with its own string on each call, so equality below cannot come
    // from two attributes sharing one text object.
    auto make = [](const char* text) {
        auto* attribute = dorvan::New<VornaEngine::ParameterDefaultAttribute>();
        attribute->Ctor(text != nullptr ? dorvan::NewStringUtf8(text) : nullptr);
        return attribute;
    };
    // Two null texts are equal, and a null differs from a text whichever side it stands on.
    EXPECT_TRUE(make(nullptr)->Equals(make(nullptr)));
    EXPECT_FALSE(make(nullptr)->Equals(make("0")));
    EXPECT_FALSE(make("0")->Equals(make(nullptr)));
    EXPECT_TRUE(make("0")->Equals(make("0")));
    // The text's own hash, as the text itself answers it.
    EXPECT_EQ(make("0")->GetHashCode(), dorvan::StringHash(dorvan::NewStringUtf8("0")));
    EXPECT_EQ(make("Farm/Plough")->GetHashCode(), dorvan::StringHash(dorvan::NewStringUtf8("Farm/Plough")));
    // Equal text is not enough: the other object must be an attribute too, not the bare string.
    EXPECT_FALSE(make("0")->Equals(dorvan::NewStringUtf8("0")));

    // The constructor that takes only a path leaves the order at 0.
    auto* menu = dorvan::New<VornaEngine::ComponentMenuPathAttribute>();
    menu->Ctor(dorvan::NewStringUtf8("Farm/Plough"));
    EXPECT_EQ(menu->m_Order, 0);
    // Naming one type leaves the other two null, matching the empty slots seen in "Behaviour - -".
    auto* required = dorvan::New<RequiresComponentAttribute>();
    required->Ctor(TypeOf(VornaEngine::Behaviour::StaticClass()));
    EXPECT_EQ(required->m_Type1, nullptr);
    EXPECT_EQ(required->m_Type2, nullptr);
}
}  // namespace
