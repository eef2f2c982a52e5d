/*
 * Implements the matrix in two halves: element access, products, comparison and text are computed
 * here, while inversion, transposition and the building of transform and projection matrices are
 * forwarded to the engine. Row and column access goes through the checked operator[], and the
 * products read the fields directly. Each engine call is a thin public method over a private
 * wrapper that holds a static InternalCall bound to a managed signature. Everything depends on the
 * sixteen floats lying in column-major order.
 */
#include "Scripts/Engine/Math/Matrix4x4.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
namespace
{
const char* const kIndexMessage = "Invalid matrix index!";
// Placeholders run row by row, so the arguments must come in that order and not in storage order.
const char* const kMatrixText =
    "{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
    "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n";
// Has no number formats because its arguments arrive as finished text.
const char* const kMatrixFormattedText =
    "{0}\t{1}\t{2}\t{3}\n{4}\t{5}\t{6}\t{7}\n{8}\t{9}\t{10}\t{11}\n{12}\t{13}\t{14}\t{15}\n";
}

float Matrix4x4::operator[](int index) const
{
    if (index < 0 || index > 15)
        dorvan::Raise<dorvan::IndexOutOfRangeException>(kIndexMessage);
    // Indexes on from m00, so the fields must stay declared column by column: position 9 is m12.
    // Only the combined position is checked, so Get(4, 0) passes and reads m01.
    return (&m00)[index];
}

float& Matrix4x4::operator[](int index)
{
    if (index < 0 || index > 15)
        dorvan::Raise<dorvan::IndexOutOfRangeException>(kIndexMessage);
    return (&m00)[index];
}

Vector4 Matrix4x4::GetColumn(int i) const
{
    const Matrix4x4& m = *this;
    // Column i fills four neighbouring positions, so an i of 4 starts at 16 and fails at once.
    return Vector4(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
}

void Matrix4x4::SetColumn(int i, const Vector4& v)
{
    // Element by element, so an invalid index stops at the first element out of range.
    Matrix4x4& m = *this;
    m[4 * i] = v.x;
    m[4 * i + 1] = v.y;
    m[4 * i + 2] = v.z;
    m[4 * i + 3] = v.w;
}

Vector4 Matrix4x4::GetRow(int i) const
{
    const Matrix4x4& m = *this;
    // Elements of a row lie four positions apart; row 1 is at 1, 5, 9 and 13.
    return Vector4(m[i], m[i + 4], m[i + 8], m[i + 12]);
}

void Matrix4x4::SetRow(int i, const Vector4& v)
{
    Matrix4x4& m = *this;
    // Writes happen in order, so with i = 4 positions 4, 8 and 12 are already changed when
    // position 16 raises the error.
    m[i] = v.x;
    m[i + 4] = v.y;
    m[i + 8] = v.z;
    m[i + 12] = v.w;
}

Matrix4x4 Matrix4x4::identity()
{
    Matrix4x4 m;
    m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v)
{
    Matrix4x4 m;
    m.m00 = v.x;
    m.m11 = v.y;
    m.m22 = v.z;
    // Leaves w untouched, so the scaled point still picks up the translation of a matrix applied
    // after it.
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const
{
    const float* A = &m00;
    const float* B = &b.m00;
    // Writing to a separate result keeps both operands intact while they are read, so m = m * m
    // works.
    Matrix4x4 result;
    float* R = &result.m00;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            R[r + 4 * c] = A[r] * B[4 * c] + A[r + 4] * B[4 * c + 1] + A[r + 8] * B[4 * c + 2] + A[r + 12] * B[4 * c + 3];
    return result;
}

Vector4 Matrix4x4::operator*(const Vector4& v) const
{
    return Vector4(m00 * v.x + m01 * v.y + m02 * v.z + m03 * v.w,
                   m10 * v.x + m11 * v.y + m12 * v.z + m13 * v.w,
                   m20 * v.x + m21 * v.y + m22 * v.z + m23 * v.w,
                   m30 * v.x + m31 * v.y + m32 * v.z + m33 * v.w);
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const
{
    float x = ((m00 * p.x + m01 * p.y) + m02 * p.z) + m03;
    float y = ((m10 * p.x + m11 * p.y) + m12 * p.z) + m13;
    float z = ((m20 * p.x + m21 * p.y) + m22 * p.z) + m23;
    float w = ((m30 * p.x + m31 * p.y) + m32 * p.z) + m33;
    // For an affine matrix w is 1 and this changes nothing. A w of 0 makes s infinite, and the
    // result then holds infinities or NaN.
    float s = 1.0f / w;
    return Vector3(x * s, y * s, z * s);
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const
{
    // Ignores the bottom row, so it agrees with MultiplyPoint only when that row is 0, 0, 0, 1.
    return Vector3(((m00 * p.x + m01 * p.y) + m02 * p.z) + m03,
                   ((m10 * p.x + m11 * p.y) + m12 * p.z) + m13,
                   ((m20 * p.x + m21 * p.y) + m22 * p.z) + m23);
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& p) const
{
    // Leaves out the fourth column, so directions are rotated and scaled but not moved.
    return Vector3(m00 * p.x + m01 * p.y + m02 * p.z, m10 * p.x + m11 * p.y + m12 * p.z, m20 * p.x + m21 * p.y + m22 * p.z);
}

bool Matrix4x4::operator==(const Matrix4x4& b) const
{
    for (int i = 0; i < 4; ++i)
        if (!(GetColumn(i) == b.GetColumn(i)))
            return false;
    return true;
}

bool Matrix4x4::Equals(const Matrix4x4& other) const
{
    // Uses Vector4::Equals where operator== uses the approximate Vector4 operator, so the two can
    // give different answers for nearly equal matrices.
    for (int i = 0; i < 4; ++i)
        if (!GetColumn(i).Equals(other.GetColumn(i)))
            return false;
    return true;
}

int32_t Matrix4x4::GetHashCode() const
{
    // The differing shifts make column order count; with a plain XOR two equal columns would
    // cancel out.
    return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

std::string Matrix4x4::ToString() const
{
    std::vector<StringFormat::Argument> elements;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            elements.push_back(Get(r, c));
    return StringFormat::Format(kMatrixText, elements);
}

std::string Matrix4x4::ToString(const std::string& format) const
{
    std::vector<StringFormat::Argument> elements;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            elements.push_back(StringFormat::FormatSingle(Get(r, c), format));
    return StringFormat::Format(kMatrixFormattedText, elements);
}

Matrix4x4 Matrix4x4::inverse() const { return INTERNAL_CALL_Inverse(*this); }
Matrix4x4 Matrix4x4::transpose() const { return INTERNAL_CALL_Transpose(*this); }
bool Matrix4x4::isIdentity() const { return INTERNAL_get_isIdentity(*this); }

Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    return INTERNAL_CALL_TRS(position, rotation, scale);
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    return INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar);
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float zNear, float zFar)
{
    return INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar);
}

// Engine calls: the engine's implementations, registered under these managed names. The engine's
// maths types share the layouts of these value types.

bool Matrix4x4::INTERNAL_CALL_Invert(const Matrix4x4& in, Matrix4x4& out)
{
    // Being a function-local static, the call object is built once, on first use, and reused. The
    // string is the lookup name and must match the engine's registration exactly, parameter types
    // included; the wrappers below follow the same pattern.
    static dorvan::InternalCall<bool(const Matrix4x4&, Matrix4x4&)> s_Call(
        "VornaEngine.Matrix4x4::INTERNAL_CALL_Invert(VornaEngine.Matrix4x4&,VornaEngine.Matrix4x4&)");
    return s_Call(in, out);
}

Matrix4x4 Matrix4x4::INTERNAL_CALL_Inverse(const Matrix4x4& m)
{
    static dorvan::InternalCall<Matrix4x4(const Matrix4x4&)> s_Call(
        "VornaEngine.Matrix4x4::INTERNAL_CALL_Inverse(VornaEngine.Matrix4x4&)");
    return s_Call(m);
}

Matrix4x4 Matrix4x4::INTERNAL_CALL_Transpose(const Matrix4x4& m)
{
    static dorvan::InternalCall<Matrix4x4(const Matrix4x4&)> s_Call(
        "VornaEngine.Matrix4x4::INTERNAL_CALL_Transpose(VornaEngine.Matrix4x4&)");
    return s_Call(m);
}

bool Matrix4x4::INTERNAL_get_isIdentity(const Matrix4x4& m)
{
    // Bound under the property getter's name, which lists no parameters although the matrix is
    // passed as an argument.
    static dorvan::InternalCall<bool(const Matrix4x4&)> s_Call("VornaEngine.Matrix4x4::get_isIdentity()");
    return s_Call(m);
}

Matrix4x4 Matrix4x4::INTERNAL_CALL_TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    static dorvan::InternalCall<Matrix4x4(const Vector3&, const Quaternion&, const Vector3&)> s_Call(
        "VornaEngine.Matrix4x4::INTERNAL_CALL_TRS(VornaEngine.Vector3&,VornaEngine.Quaternion&,VornaEngine.Vector3&)");
    return s_Call(position, rotation, scale);
}

Matrix4x4 Matrix4x4::INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    // Registered under the public method's name, without the INTERNAL_CALL prefix; Perspective
    // does the same.
    static dorvan::InternalCall<Matrix4x4(float, float, float, float, float, float)> s_Call(
        "VornaEngine.Matrix4x4::Ortho(System.Single,System.Single,System.Single,System.Single,System.Single,System.Single)");
    return s_Call(left, right, bottom, top, zNear, zFar);
}

Matrix4x4 Matrix4x4::INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar)
{
    static dorvan::InternalCall<Matrix4x4(float, float, float, float)> s_Call(
        "VornaEngine.Matrix4x4::Perspective(System.Single,System.Single,System.Single,System.Single)");
    return s_Call(fov, aspect, zNear, zFar);
}

DORVAN_DEFINE_VALUE_TYPE(Matrix4x4, "VornaEngine", "Matrix4x4", kEngineAssemblyName)
{
    // Listed in declaration order, column by column, matching the memory layout that operator[]
    // and the engine rely on.
    c.Field("m00", &Matrix4x4::m00);
    c.Field("m10", &Matrix4x4::m10);
    c.Field("m20", &Matrix4x4::m20);
    c.Field("m30", &Matrix4x4::m30);
    c.Field("m01", &Matrix4x4::m01);
    c.Field("m11", &Matrix4x4::m11);
    c.Field("m21", &Matrix4x4::m21);
    c.Field("m31", &Matrix4x4::m31);
    c.Field("m02", &Matrix4x4::m02);
    c.Field("m12", &Matrix4x4::m12);
    c.Field("m22", &Matrix4x4::m22);
    c.Field("m32", &Matrix4x4::m32);
    c.Field("m03", &Matrix4x4::m03);
    c.Field("m13", &Matrix4x4::m13);
    c.Field("m23", &Matrix4x4::m23);
    c.Field("m33", &Matrix4x4::m33);
}
}
