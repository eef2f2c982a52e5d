/*
 * Checks that the engine's maths types look the same from the managed runtime as from C++. Classes
 * are looked up by name in the engine's image and compared with what each type's StaticClass
 * returns, then their sizes, field names, field types and offsets are compared with a table
 * written out by hand. The remaining tests box a value and read it back, provoke managed
 * exceptions with bad indices, and call the maths functions through their registered managed
 * names. Those last calls need the real implementations to be registered before the tests run.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

namespace VornaEngine
{
namespace
{
// Bytes in front of the value in a boxed object. The runtime reports field offsets and instance
// sizes with this header included, so z of a Vector3, at 8 in the bare value, is reported at 24.
constexpr int32_t kBoxHeader = 16;

DorvanImage* EngineImage()
{
    return dorvan_assembly_image(dorvan_open_assembly(dorvan_current_domain(), "VornaEngine.dll"));
}

// Offsets here leave the box header out; the comparison adds it.
struct ExpectedField
{
    const char* name;
    const char* typeName;
    size_t offset;  // in the unboxed value
};

struct ExpectedValueType
{
    const char* name;
    DorvanClass* klass;
    size_t size;
    std::vector<ExpectedField> fields;
};

// Lays out consecutive floats: each offset is the number of fields already added times four, so x,
// y, z get 0, 4 and 8.
std::vector<ExpectedField> Floats(std::initializer_list<const char*> names)
{
    std::vector<ExpectedField> fields;
    for (const char* name : names)
        fields.push_back({name, "Single", fields.size() * sizeof(float)});
    return fields;
}

TEST(EngineMathClasses, ValueTypesAreFoundByNameWithTheirFieldsInOrder)
{
    // The loops only produce sixteen consecutive float slots; the names are filled in afterwards
    // from the list below.
    std::vector<ExpectedField> matrix;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            matrix.push_back({nullptr, "Single", matrix.size() * sizeof(float)});
    // Memory order is column by column, the first digit being the row and the second the column.
    // m01 is therefore the fifth entry, at offset 16, and m10 the second, at offset 4.
    static const char* const kMatrixNames[] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                               "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i].name = kMatrixNames[i];

    // Sizes and offsets are literals and not sizeof or offsetof, so a change to a C++ struct shows
    // up as a mismatch instead of moving the expectation with it.
    const ExpectedValueType kTypes[] = {
        {"Vector2", Vector2::StaticClass(), 8, Floats({"x", "y"})},
        {"Vector3", Vector3::StaticClass(), 12, Floats({"x", "y", "z"})},
        {"Vector4", Vector4::StaticClass(), 16, Floats({"x", "y", "z", "w"})},
        {"Quaternion", Quaternion::StaticClass(), 16, Floats({"x", "y", "z", "w"})},
        {"Matrix4x4", Matrix4x4::StaticClass(), 64, matrix},
        {"Color", Color::StaticClass(), 16, Floats({"r", "g", "b", "a"})},
        {"Color32", Color32::StaticClass(), 4, {{"r", "Byte", 0}, {"g", "Byte", 1}, {"b", "Byte", 2}, {"a", "Byte", 3}}},
        {"Rect", Rect::StaticClass(), 16, Floats({"x", "y", "width", "height"})},
        {"Bounds", Bounds::StaticClass(), 24, {{"center", "Vector3", 0}, {"extents", "Vector3", 12}}},
        {"Ray", Ray::StaticClass(), 24, {{"origin", "Vector3", 0}, {"direction", "Vector3", 12}}},
        {"Plane", Plane::StaticClass(), 16, {{"normal", "Vector3", 0}, {"distance", "Single", 12}}},
    };
    DorvanImage* image = EngineImage();
    ASSERT_NE(image, nullptr);
    for (const ExpectedValueType& expected : kTypes)
    {
        SCOPED_TRACE(expected.name);
        DorvanClass* klass = dorvan_class_from_name(image, "VornaEngine", expected.name);
        // Both routes must give the very same class pointer, not merely an equal layout. The
        // ASSERT ends the test here, as checks on a different class would mean nothing.
        ASSERT_EQ(klass, expected.klass);
        EXPECT_TRUE(dorvan_class_is_valuetype(klass));
        EXPECT_EQ(dorvan_class_value_size(klass), static_cast<int32_t>(expected.size));
        // The boxed size is header plus value with no rounding up: 28 for a Vector3.
        EXPECT_EQ(dorvan_class_instance_size(klass), kBoxHeader + static_cast<int32_t>(expected.size));

        // The iterator must start as null; the runtime keeps its place in it between calls and
        // returns null after the last field.
        void* iterator = nullptr;
        size_t index = 0;
        while (DorvanField* field = dorvan_class_get_fields(klass, &iterator))
        {
            // Guards the indexing on the next line when the class has more fields than expected.
            // Too few fields are caught by the count check after the loop.
            ASSERT_LT(index, expected.fields.size()) << "extra field " << dorvan_field_get_name(field);
            const ExpectedField& want = expected.fields[index++];
            EXPECT_STREQ(dorvan_field_get_name(field), want.name);
            EXPECT_STREQ(dorvan_class_get_name(dorvan_type_get_class(dorvan_field_get_type(field))), want.typeName)
                << want.name;
            EXPECT_EQ(dorvan_field_get_offset(field), kBoxHeader + static_cast<int32_t>(want.offset)) << want.name;
        }
        EXPECT_EQ(index, expected.fields.size());
    }
}

TEST(EngineMathClasses, MathfIsAStaticClassWithoutFields)
{
    DorvanClass* klass = dorvan_class_from_name(EngineImage(), "VornaEngine", "Mathf");
    ASSERT_EQ(klass, Mathf::StaticClass());
    EXPECT_FALSE(dorvan_class_is_valuetype(klass));
    EXPECT_TRUE(dorvan_class_is_abstract(klass));
    void* iterator = nullptr;
    // A null on the very first step means that there are no fields at all.
    EXPECT_EQ(dorvan_class_get_fields(klass, &iterator), nullptr);
}

TEST(EngineMathClasses, BoxedVector3RoundTrips)
{
    const Vector3 value(1.5f, -2.0f, 1e30f);
    DorvanObject* boxed = dorvan_value_box(dorvan_current_domain(), Vector3::StaticClass(), &value);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(dorvan_object_get_class(boxed), Vector3::StaticClass());

    Vector3 unboxed;
    // Unboxing gives a pointer to the payload behind the header, so the bytes can be copied
    // straight into a Vector3.
    std::memcpy(&unboxed, dorvan_object_unbox(boxed), sizeof(unboxed));
    EXPECT_TRUE(unboxed.Equals(value));

    // Field access by reflection reads the boxed payload where the engine's field transfer does.
    DorvanField* z = dorvan_class_get_field_from_name(Vector3::StaticClass(), "z");
    ASSERT_NE(z, nullptr);
    float read;
    // The reported offset already includes the header, so it is added to the object's own address;
    // adding it to the unboxed pointer would count the header twice.
    std::memcpy(&read, reinterpret_cast<const char*>(boxed) + dorvan_field_get_offset(z), sizeof(read));
    EXPECT_EQ(read, value.z);
}

TEST(EngineMathClasses, IndexOutOfRangeRaisesTheManagedException)
{
    Vector3 v(1, 2, 3);
    // Valid indices are 0 to 2, so 3 is the first one past the end. The message is compared along
    // with the exception type.
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { (void)v[3]; }, "Invalid Vector3 index!"));
    Matrix4x4 m;
    // Covers the other end of the range, and an assignment through the index instead of a read.
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { m[-1] = 0; }, "Invalid matrix index!"));
}

// The engine registers the maths calls with their real implementations (the test's main registers
// them): called through their managed names, with the managed values by address, they answer as the
// members do.
TEST(EngineMathClasses, EngineCallsAnswerUnderTheirManagedNames)
{
    const Quaternion a = Quaternion::Euler(10, 20, 30);
    const Quaternion b = Quaternion::Euler(-40, 5, 90);
    dorvan::InternalCall<Quaternion(const Quaternion&, const Quaternion&, float)> slerp(
        "VornaEngine.Quaternion::INTERNAL_CALL_Slerp");
    EXPECT_TRUE(slerp(a, b, 0.25f).Equals(Quaternion::Slerp(a, b, 0.25f)));
    // A t of 7 is treated as 1, which gives the end rotation b.
    EXPECT_TRUE(slerp(a, b, 7.0f).Equals(b)) << "t is clamped";

    dorvan::InternalCall<Vector3(const Quaternion&)> toEuler("VornaEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad");
    EXPECT_TRUE(toEuler(a).Equals(Quaternion::Internal_ToEulerRad(a)));

    const Matrix4x4 trs = Matrix4x4::TRS(Vector3(1, 2, 3), a, Vector3(2, 2, 2));
    dorvan::InternalCall<Matrix4x4(const Vector3&, const Quaternion&, const Vector3&)> trsCall(
        "VornaEngine.Matrix4x4::INTERNAL_CALL_TRS");
    EXPECT_TRUE(trsCall(Vector3(1, 2, 3), a, Vector3(2, 2, 2)).Equals(trs));

    // The result comes back through the second reference, while the returned bool says whether an
    // inverse exists.
    dorvan::InternalCall<bool(const Matrix4x4&, Matrix4x4&)> invert("VornaEngine.Matrix4x4::INTERNAL_CALL_Invert");
    Matrix4x4 inverse;
    EXPECT_TRUE(invert(trs, inverse));
    EXPECT_TRUE((trs * inverse).isIdentity());
    // `inverse` still holds the previous result here, so the zero check after this call shows that
    // a failed inversion overwrites its output.
    EXPECT_FALSE(invert(Matrix4x4::zero(), inverse));
    EXPECT_TRUE(inverse.Equals(Matrix4x4::zero()));

    dorvan::InternalCall<bool(const Matrix4x4&)> isIdentity("VornaEngine.Matrix4x4::get_isIdentity");
    EXPECT_TRUE(isIdentity(Matrix4x4::identity()));
    EXPECT_FALSE(isIdentity(trs));

    // The second argument is the full size, so this box reaches from -1 to 1 on each axis.
    const Bounds box(Vector3(0, 0, 0), Vector3(2, 2, 2));
    dorvan::InternalCall<bool(const Bounds&, const Vector3&)> contains("VornaEngine.Bounds::INTERNAL_CALL_Internal_Contains");
    // y = -1 lies exactly on a face, and faces count as inside; 1.5 in the next check is beyond
    // one.
    EXPECT_TRUE(contains(box, Vector3(0.5f, -1, 0)));
    EXPECT_FALSE(contains(box, Vector3(0, 1.5f, 0)));
    dorvan::InternalCall<float(const Bounds&, const Vector3&)> sqrDistance(
        "VornaEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance");
    // The nearest point of the box is (1, 0, 0), two units away, and the distance is returned
    // squared: 4.
    EXPECT_EQ(sqrDistance(box, Vector3(3, 0, 0)), 4.0f);
    dorvan::InternalCall<bool(const Ray&, const Bounds&, float&)> intersect(
        "VornaEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay");
    float distance = 0;
    EXPECT_TRUE(intersect(Ray(Vector3(-5, 0, 0), Vector3(1, 0, 0)), box, distance));
    // Starting at x = -5 and moving along +x, the ray enters the box at x = -1, four units on.
    EXPECT_EQ(distance, 4.0f);
}
}  // namespace
}  // namespace VornaEngine
