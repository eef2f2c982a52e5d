/*
 * Checks that the runtime's class descriptions can be searched and read through the dorvan_ C
 * functions as the test classes declare them. Lookups go from a domain to an assembly, its image,
 * a class and then its methods and fields, and the results are compared by pointer with what
 * StaticClass() returns, so a class must have one descriptor however it is reached. The cases also
 * fix what a failed search gives, which is null and not an exception, and who frees the strings
 * that are handed out.
 */
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include <gtest/gtest.h>

#include <string>

using namespace dorvan;
using namespace dorvantest;

namespace
{
DorvanImage* GameImage()
{
    // Looks the image up by name at each call and keeps nothing between calls.
    return dorvan_assembly_image(dorvan_open_assembly(dorvan_current_domain(), "Test.Game.dll"));
}

TEST(Reflection, ClassesAreFoundByNamePerImage)
{
    ASSERT_NE(GameImage(), nullptr) << "the .dll ending is ignored";
    // Pointer equality matters here: the search must return the very descriptor that C++ code
    // uses, not an equal copy.
    EXPECT_EQ(dorvan_class_from_name(GameImage(), "Test.Game", "Tree"), Tree::StaticClass());
    EXPECT_EQ(dorvan_class_from_name(GameImage(), "Test.Game", "Oak"), nullptr);
    EXPECT_EQ(dorvan_class_from_name(GameImage(), "System", "Object"), nullptr) << "core classes live in the core image";
    DorvanImage* core = dorvan_get_core_library_image();
    EXPECT_EQ(dorvan_class_from_name(core, "System", "Int32"), CoreClass(kTypeInt32));
    EXPECT_EQ(dorvan_class_from_name(core, "System", "NullReferenceException"), NullReferenceException::StaticClass());
    // An unknown assembly gives null, as does a class search on a null image further down.
    EXPECT_EQ(dorvan_open_assembly(dorvan_current_domain(), "Missing.dll"), nullptr);
    EXPECT_STREQ(dorvan_class_get_assembly_name(Tree::StaticClass()), "Test.Game");
    EXPECT_EQ(dorvan_class_from_name(nullptr, "Test.Game", "Tree"), nullptr);
}

TEST(Reflection, MethodSearchFollowsTheFlags)
{
    Class* tree = Tree::StaticClass();
    // Tree declares an Update with one parameter, and Plant one with none. The table below depends
    // on this pair to tell the class's own method from the inherited one.
    const Method* treeUpdate = FindMethod(tree, "Update", 1, 0);
    const Method* plantUpdate = FindMethod(Plant::StaticClass(), "Update", 0, 0);
    const Method* count = FindMethod(Plant::StaticClass(), "Count", 0, 0);
    // A missing method would be null and could match a failed search in the table, so the three
    // must exist before they serve as expected values.
    ASSERT_TRUE(treeUpdate && plantUpdate && count);
    ASSERT_NE(treeUpdate, plantUpdate);
    struct Case
    {
        const char* name;
        // The value -1 accepts any number of parameters; other values must match exactly. Asking
        // for 0 therefore passes over Tree's own Update and finds Plant's.
        int parameters;
        // The flags combine. Without parameters and declared only together find nothing for
        // Update, since Tree's own takes a parameter and Plant's is out of reach. Count is static
        // and declared in Plant, so declared only hides it as well.
        int flags;
        const Method* expected;
    } cases[] = {
        {"Update", -1, 0, treeUpdate},                     // first in the class itself
        {"Update", -1, kSearchNoParameters, plantUpdate},  // skips the one with a parameter, finds the base's
        {"Update", -1, kSearchNoParameters | kSearchDeclaredOnly, nullptr},
        {"Update", 0, 0, plantUpdate},
        {"Update", 2, 0, nullptr},
        {"Update", -1, kSearchStaticOnly, nullptr},
        {"Count", -1, kSearchInstanceOnly, nullptr},
        {"Count", -1, kSearchStaticOnly, count},
        {"Count", -1, kSearchDeclaredOnly, nullptr},
        {"update", -1, 0, nullptr},  // names compare exactly
    };
    // The searches all start at Tree, so a Plant method in the expected column means that the base
    // class was searched.
    for (const Case& test : cases)
        EXPECT_EQ(dorvan_class_get_method_from_name_flags(tree, test.name, test.parameters, test.flags), test.expected)
            << test.name << " " << test.parameters << " " << test.flags;
    EXPECT_EQ(dorvan_class_get_method_from_name(nullptr, "Update", -1), nullptr);
}

TEST(Reflection, SubclassTestsIncludeTheClassItselfAndInterfaces)
{
    EXPECT_TRUE(dorvan_class_is_subclass_of(Tree::StaticClass(), Tree::StaticClass(), true));
    EXPECT_TRUE(dorvan_class_is_subclass_of(Tree::StaticClass(), Plant::StaticClass(), true));
    // The last argument decides whether interfaces count. Tree gets IGrowable from Plant, and the
    // same question with false is answered no.
    EXPECT_TRUE(dorvan_class_is_subclass_of(Tree::StaticClass(), IGrowable::StaticClass(), true)) << "through the base";
    EXPECT_FALSE(dorvan_class_is_subclass_of(Tree::StaticClass(), IGrowable::StaticClass(), false));
    EXPECT_FALSE(dorvan_class_is_subclass_of(Plant::StaticClass(), Tree::StaticClass(), true));
    // Arrays of reference types follow their elements: a Tree is a Plant, so an array of trees
    // passes as an array of plants. Arrays of primitives need the same element type, and equal
    // width, as with int32_t and uint32_t, is not enough.
    EXPECT_TRUE(dorvan_class_is_subclass_of(ClassOf<Array<Tree*>>(), ClassOf<Array<Plant*>>(), true));
    EXPECT_FALSE(dorvan_class_is_subclass_of(ClassOf<Array<int32_t>>(), ClassOf<Array<uint32_t>>(), true));
    EXPECT_TRUE(dorvan_class_is_interface(IGrowable::StaticClass()));
    EXPECT_TRUE(dorvan_class_is_valuetype(Vec2::StaticClass()));
    // Value types still have a parent class, the core value type class.
    EXPECT_EQ(dorvan_class_get_parent(Vec2::StaticClass()), CoreValueTypeClass());
}

TEST(Reflection, VirtualAndInterfaceMethodsResolveToTheOverride)
{
    Tree* tree = New<Tree>();
    Method* plantGrow = dorvan_class_get_method_from_name(Plant::StaticClass(), "Grow", 1);
    Method* interfaceGrow = dorvan_class_get_method_from_name(IGrowable::StaticClass(), "Grow", 1);
    // Declared only makes sure that this is Tree's own override; if Tree lacked one, the search
    // would otherwise return Plant's method and the comparisons below would prove nothing.
    Method* treeGrow = dorvan_class_get_method_from_name_flags(Tree::StaticClass(), "Grow", 1, kSearchDeclaredOnly);
    // The object's run-time class decides: a Plant method asked of a Tree gives Tree's override.
    EXPECT_EQ(dorvan_object_get_virtual_method(tree, plantGrow), treeGrow);
    EXPECT_EQ(dorvan_object_get_virtual_method(tree, interfaceGrow), treeGrow)
        << "the interface maps to a virtual method that the subclass overrides";
    // Without an override the method resolves to itself.
    EXPECT_EQ(dorvan_object_get_virtual_method(New<Plant>(), plantGrow), plantGrow);
    // Calculator is not a Plant, so there is no method to resolve to and the result is null.
    EXPECT_EQ(dorvan_object_get_virtual_method(New<Calculator>(), plantGrow), nullptr);
    // The class-based form gives the same answers without needing an object.
    EXPECT_EQ(dorvan_class_get_virtual_method(Tree::StaticClass(), interfaceGrow), treeGrow);
    EXPECT_EQ(dorvan_class_get_virtual_method(Calculator::StaticClass(), interfaceGrow), nullptr);
    EXPECT_TRUE(dorvan_method_is_abstract(interfaceGrow));
    EXPECT_FALSE(dorvan_method_is_abstract(treeGrow));
}

TEST(Reflection, FieldsKeepDeclarationOrderTypesAndAttributes)
{
    std::string names;
    // The iterator must start as null and be passed back unchanged, because the function keeps its
    // place in it. A null field ends the loop.
    void* iterator = nullptr;
    while (Field* field = dorvan_class_get_fields(Plant::StaticClass(), &iterator))
        names += std::string(dorvan_field_get_name(field)) + ";";
    EXPECT_EQ(names, "m_Stage;m_Name;m_Position;");

    // The search starts at Tree, finds the field in Plant although it is private there, and
    // reports Plant as its parent.
    Field* name = dorvan_class_get_field_from_name(Tree::StaticClass(), "m_Name");
    ASSERT_NE(name, nullptr) << "base classes are searched";
    EXPECT_EQ(dorvan_field_get_parent(name), Plant::StaticClass());
    // The access level shares the flags with other bits, such as the static one tested below, so
    // it has to be masked before comparing.
    EXPECT_EQ(dorvan_field_get_flags(name) & kFieldAccessMask, kFieldPrivate);
    EXPECT_EQ(dorvan_type_get_type(dorvan_field_get_type(name)), kTypeString);
    EXPECT_TRUE(dorvan_field_has_attribute(name, SerializeFieldAttribute::StaticClass()));
    // Asserted, not just expected, because the next line indexes the first entry.
    ASSERT_EQ(name->formerNames.size(), 1u);
    EXPECT_EQ(name->formerNames[0], "name");

    Field* position = dorvan_class_get_field_from_name(Plant::StaticClass(), "m_Position");
    EXPECT_EQ(dorvan_type_get_type(dorvan_field_get_type(position)), kTypeValueType);
    Field* seedling = dorvan_class_get_field_from_name(Tree::StaticClass(), "m_Seedling");
    // The kind separates a struct field, a class reference and an array: Vec2 is a value type,
    // m_Seedling a class and m_More a one-dimensional array.
    EXPECT_EQ(dorvan_type_get_type(dorvan_field_get_type(seedling)), kTypeClass);
    Field* more = dorvan_class_get_field_from_name(AssetHolder::StaticClass(), "m_More");
    EXPECT_EQ(dorvan_type_get_type(dorvan_field_get_type(more)), kTypeSZArray);
    // For an array type this gives the element class, Asset, and not the class of the array
    // itself.
    EXPECT_EQ(dorvan_type_get_class_or_element_class(dorvan_field_get_type(more)), Asset::StaticClass());
    // The name comes in memory that the caller owns and must give back with dorvan_free_memory.
    char* typeName = dorvan_type_get_name(dorvan_field_get_type(more));
    EXPECT_STREQ(typeName, "Test.Game.Asset[]");
    dorvan_free_memory(typeName);
    Field* current = dorvan_class_get_field_from_name(AssetHolder::StaticClass(), "s_Current");
    EXPECT_TRUE(dorvan_field_get_flags(current) & kFieldStatic);

    // Tree carries the attribute and its base Plant does not, so the answer belongs to the class
    // that was asked about.
    EXPECT_TRUE(dorvan_class_has_attribute(Tree::StaticClass(), SerializeFieldAttribute::StaticClass()));
    EXPECT_FALSE(dorvan_class_has_attribute(Plant::StaticClass(), SerializeFieldAttribute::StaticClass()));
}

TEST(Reflection, ReflectionTypeObjectsRoundTrip)
{
    DorvanReflectionType* type = dorvan_type_get_object(dorvan_class_get_type(Tree::StaticClass()));
    ASSERT_NE(type, nullptr);
    // Asking twice must return the same object, so managed code can compare types by reference.
    EXPECT_EQ(type, dorvan_type_get_object(dorvan_class_get_type(Tree::StaticClass()))) << "one object per class";
    EXPECT_EQ(dorvan_class_from_system_type(type), Tree::StaticClass());
    // Null passes through both directions as null.
    EXPECT_EQ(dorvan_class_from_system_type(nullptr), nullptr);
    EXPECT_EQ(dorvan_type_get_object(nullptr), nullptr);
    EXPECT_STREQ(dorvan_class_get_name(dorvan_object_get_class(type)), "Type");
}

TEST(Reflection, MethodDescriptorsCarryTheSignature)
{
    // Add is found by name alone, since -1 leaves the number of parameters open.
    Method* add = dorvan_class_get_method_from_name(Calculator::StaticClass(), "Add", -1);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(dorvan_method_get_param_count(add), 2u);
    EXPECT_EQ(dorvan_type_get_type(dorvan_method_get_param(add, 1)), kTypeInt32);
    // Add has parameters 0 and 1. Index 2 is one past the end and gives null.
    EXPECT_EQ(dorvan_method_get_param(add, 2), nullptr);
    EXPECT_EQ(dorvan_type_get_type(dorvan_method_get_return_type(add)), kTypeInt32);
    EXPECT_TRUE(dorvan_method_is_instance(add));
    Method* stretch = dorvan_class_get_method_from_name(Calculator::StaticClass(), "Stretch", 1);
    // Passing by reference is a property of the parameter's type, and the signature shows it as an
    // ampersand after the type name.
    EXPECT_TRUE(dorvan_type_is_byref(dorvan_method_get_param(stretch, 0)));
    EXPECT_EQ(MethodSignature(stretch), "Test.Game.Calculator:Stretch(Test.Game.Vec2&)");
    // This is the same text as MethodSignature returns, but in a buffer that the caller must free.
    char* signature = dorvan_method_get_signature(stretch);
    EXPECT_STREQ(signature, "Test.Game.Calculator:Stretch(Test.Game.Vec2&)");
    dorvan_free_memory(signature);
    // PassPointer is static, so it is not an instance method.
    EXPECT_FALSE(dorvan_method_is_instance(dorvan_class_get_method_from_name(Calculator::StaticClass(), "PassPointer", 1)));
    EXPECT_TRUE(dorvan_method_has_attribute(dorvan_class_get_method_from_name(Plant::StaticClass(), "Update", 0),
                                            SerializeFieldAttribute::StaticClass()));
    EXPECT_FALSE(dorvan_method_has_attribute(stretch, SerializeFieldAttribute::StaticClass()));
}
}  // namespace
