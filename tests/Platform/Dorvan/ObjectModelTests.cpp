/*
 * Checks how managed objects lie in memory by reading raw bytes at fixed offsets and comparing
 * them with what the C++ templates and the dorvan_ C functions report. Strings, arrays, boxed
 * values and engine wrappers are built through the runtime's helpers or directly, then looked at
 * from both sides, so a layout change that reaches one side alone fails here. The numbers rest on
 * a 16-byte object header and a 32-byte array header. Other tests cover the managed exceptions
 * raised by checked access and the split between allocating an object and running its constructor.
 */
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dorvan;
using namespace dorvantest;

namespace
{
// Adds no fields, so offsets measured on a Wrapper are those of its base class.
class Wrapper : public EngineObjectWrapper
{
};

// Gives a char pointer so that the offsets added to it count bytes.
char* Bytes(void* object)
{
    return static_cast<char*>(object);
}

TEST(ObjectModel, StringLayoutHoldsUtf16UnitsAfterTheLength)
{
    // Seven UTF-8 bytes become four UTF-16 units: one for the letter a, one for U+00E9 and two for
    // U+1F331. The stored length counts units, not bytes or characters.
    String* string = NewStringUtf8("a\xC3\xA9\xF0\x9F\x8C\xB1");  // a, e-acute, seedling (a surrogate pair)
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(Bytes(string) + kStringLengthOffset), 4);
    const char16_t* units = reinterpret_cast<const char16_t*>(Bytes(string) + kStringCharsOffset);
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(units[1], u'\u00E9');
    EXPECT_EQ(units[2], 0xD83C);
    EXPECT_EQ(units[3], 0xDF31);
    EXPECT_EQ(units[4], 0) << "strings keep a terminating zero unit";
    EXPECT_EQ(ToUtf8(string), "a\xC3\xA9\xF0\x9F\x8C\xB1");
    EXPECT_EQ(dorvan_object_get_class(string), CoreClass(kTypeString));
}

TEST(ObjectModel, Utf8ConversionIsLenient)
{
    // A malformed sequence as a whole becomes one U+FFFD, not one per byte: the three overlong
    // bytes E0 80 80 give a single replacement, and the x after them survives.
    struct Case
    {
        const char* utf8;
        std::u16string units;
    } cases[] = {
        {"", u""},
        {"\xFF", u"\uFFFD"},                // never a lead byte
        {"\xC3", u"\uFFFD"},                // truncated sequence
        {"\xE0\x80\x80x", u"\uFFFDx"},      // overlong
        {"\xED\xA0\x80", u"\uFFFD"},        // encoded surrogate
    };
    for (const Case& test : cases)
        EXPECT_EQ(std::u16string(View(NewStringUtf8(test.utf8))), test.units) << test.utf8;
    // An unpaired high surrogate has no UTF-8 form, so it comes out as EF BF BD (U+FFFD) and the x
    // is kept. The length is passed explicitly because the array has no terminating zero.
    char16_t lone[] = {0xD800, u'x'};
    EXPECT_EQ(ToUtf8(NewString(std::u16string_view(lone, 2))), "\xEF\xBF\xBDx");
    EXPECT_EQ(ToUtf8(nullptr), "");
}

TEST(ObjectModel, ArrayElementsStartThirtyTwoBytesIn)
{
    Array<int32_t>* numbers = NewArrayOf<int32_t>(3);
    ASSERT_EQ(numbers->Length(), 3u);
    // The length is stored at pointer width, not as the 32-bit integer that strings use.
    EXPECT_EQ(*reinterpret_cast<uintptr_t*>(Bytes(numbers) + kArrayLengthOffset), 3u);
    (*numbers)[2] = 42;
    // Element 2 of an int32_t array lies at 32 + 2 * 4 = 40.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(Bytes(numbers) + 32 + 2 * 4), 42);

    Array<Plant*>* plants = NewArrayOf<Plant*>(2);
    // The member function takes the index and then the element size; the C function below takes
    // the size first. Both give 32 + 1 * 8 = 40.
    EXPECT_EQ(plants->ElementAddress(1, 8), Bytes(plants) + 40);
    EXPECT_EQ(dorvan_array_element_address(plants, 8, 1), Bytes(plants) + 40);
    EXPECT_EQ(dorvan_class_array_element_size(plants->GetClass()), 8);
    EXPECT_EQ(plants->GetClass()->elementClass, Plant::StaticClass());
    EXPECT_EQ(dorvan_class_get_element_class(plants->GetClass()), Plant::StaticClass());
    // A class that is not an array has no element class, and the lookup answers null instead of
    // failing.
    EXPECT_EQ(dorvan_class_get_element_class(Plant::StaticClass()), nullptr);
    EXPECT_EQ(dorvan_array_length(plants), 2u);
    EXPECT_EQ(dorvan_array_length(nullptr), 0u);

    Array<Vec2>* points = NewArrayOf<Vec2>(4);
    EXPECT_EQ(dorvan_class_array_element_size(points->GetClass()), static_cast<int32_t>(sizeof(Vec2)));
    // Vec2 is two floats without object pointers, so its array class is marked as holding no
    // references.
    EXPECT_FALSE(points->GetClass()->hasReferences);
}

// An array made from its element class alone is the typed array that C++ code names its class with, so
// that managed code may use it as one.
TEST(ObjectModel, ArraysMadeByElementClassAreTheTypedArrayOfTheirClass)
{
    (void)ClassOf<Array<Vec2>>();
    // This call knows the element class just at run time. The dynamic_cast below succeeds only if
    // the object also carries the vtable of the C++ type Array<Vec2>.
    Object* points = dorvan_new_array_of_element(Vec2::StaticClass(), 2);
    ASSERT_NE(points, nullptr);
    EXPECT_NE(dynamic_cast<Array<Vec2>*>(points), nullptr);
    EXPECT_EQ(dorvan_array_element_address(static_cast<ArrayBase*>(points), sizeof(Vec2), 1), Bytes(points) + 40);
}

TEST(ObjectModel, CheckedAccessRaisesManagedExceptions)
{
    // With a length of 1, index 1 is the first one out of range.
    Array<int32_t>* numbers = NewArrayOf<int32_t>(1);
    try
    {
        (*numbers)[1] = 5;
        FAIL() << "index past the end was accepted";
    }
    catch (const ManagedThrow& thrown)
    {
        EXPECT_EQ(thrown.Get()->GetClass(), IndexOutOfRangeException::StaticClass());
    }
    Plant* nothing = nullptr;
    EXPECT_THROW(NullCheck(nothing), ManagedThrow);
    Object* plant = New<Plant>();
    // Cast and As differ on a mismatch: As returns null, while Cast raises InvalidCastException
    // with both type names in its message.
    EXPECT_EQ(Cast<Plant>(plant), plant);
    EXPECT_EQ(As<Tree>(plant), nullptr);
    try
    {
        Cast<Tree>(plant);
        FAIL() << "a Plant was cast to a Tree";
    }
    catch (const ManagedThrow& thrown)
    {
        EXPECT_EQ(thrown.Get()->GetClass(), InvalidCastException::StaticClass());
        EXPECT_EQ(ToUtf8(thrown.Get()->GetMessage()), "Unable to cast object of type 'Test.Game.Plant' to type 'Test.Game.Tree'.");
    }
}

TEST(ObjectModel, BoxedValuesKeepThePayloadAfterTheHeader)
{
    Object* boxed = BoxValue(Vec2{1.5f, -2.0f});
    EXPECT_EQ(boxed->GetClass(), Vec2::StaticClass());
    // The payload starts right after the 16-byte header, so unboxing yields an address inside the
    // box.
    EXPECT_EQ(dorvan_object_unbox(boxed), Bytes(boxed) + 16);
    EXPECT_EQ(UnboxValue<Vec2>(boxed).y, -2.0f);
    Object* number = BoxValue<int32_t>(9);
    // 16 header bytes plus 4 for the int32_t; the size is not rounded up to a multiple of 8.
    EXPECT_EQ(number->GetClass()->instanceSize, 20u);
    // Unboxing compares types, not sizes: float is four bytes wide too, yet it is refused.
    EXPECT_THROW(UnboxValue<float>(number), ManagedThrow);
    EXPECT_EQ(dorvan_object_unbox(New<Plant>()), nullptr) << "a reference object has no payload";
}

TEST(ObjectModel, EngineWrapperFieldsSitAtFixedOffsets)
{
    Wrapper wrapper;
    wrapper.m_InstanceID = -12;
    int marker;
    wrapper.m_CachedPtr = &marker;
    // The 32-bit id takes bytes 16 to 19. The pointer needs 8-byte alignment, so it starts at 24
    // and leaves 20 to 23 as padding.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(Bytes(&wrapper) + 16), -12);
    EXPECT_EQ(*reinterpret_cast<void**>(Bytes(&wrapper) + 24), &marker);
}

TEST(ObjectModel, ValueTypeFieldOffsetsCountTheBoxHeader)
{
    // Field offsets of a value type are those inside a box: x is at 16 and y at 20, though in a
    // bare Vec2 they are at 0 and 4. Code that holds an unboxed value must subtract 16.
    EXPECT_EQ(dorvan_field_get_offset(dorvan_class_get_field_from_name(Vec2::StaticClass(), "x")), 16);
    EXPECT_EQ(dorvan_field_get_offset(dorvan_class_get_field_from_name(Vec2::StaticClass(), "y")), 20);
    EXPECT_EQ(dorvan_class_value_size(Vec2::StaticClass()), 8);
    // The boxed size: 16 header bytes plus the 8 of the value.
    EXPECT_EQ(dorvan_class_instance_size(Vec2::StaticClass()), 24);
    Plant* plant = New<Plant>();
    plant->m_Position = Vec2{3, 4};
    Field* position = dorvan_class_get_field_from_name(Plant::StaticClass(), "m_Position");
    // A Vec2 embedded in a Plant has no header of its own, so y is 4 bytes past the field's
    // offset, not 20.
    EXPECT_EQ(*reinterpret_cast<float*>(Bytes(plant) + dorvan_field_get_offset(position) + 4), 4.0f);
}

TEST(ObjectModel, ObjectNewRunsNoConstructorAndObjectInitRunsIt)
{
    // Allocation alone leaves the fields zeroed; the stage becomes 100 once
    // dorvan_runtime_object_init has run the constructor.
    Tree* tree = static_cast<Tree*>(dorvan_object_new(dorvan_current_domain(), Tree::StaticClass()));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->m_Stage, 0);
    EXPECT_EQ(tree->m_Seedling, nullptr);
    EXPECT_EQ(tree->Grow(1), 2) << "the C++ vtable is in place";
    // Starts as a non-null value, so the null check below proves that a successful init writes the
    // out parameter instead of leaving it alone.
    DorvanException* exception = reinterpret_cast<DorvanException*>(1);
    dorvan_runtime_object_init(tree, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(tree->m_Stage, 100);
    EXPECT_EQ(dorvan_object_new(dorvan_current_domain(), IGrowable::StaticClass()), nullptr) << "interfaces have no instances";
    EXPECT_EQ(dorvan_object_new(dorvan_current_domain(), nullptr), nullptr);
}
}  // namespace
