#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
// 4x4 matrix, column-major: row r, column c at position r + 4c, as the engine's Matrix4x4f. Column
// vectors; (a * b) applies b first.
struct Matrix4x4
{
    DORVAN_CLASS(Matrix4x4)
public:
    float m00 = 0, m10 = 0, m20 = 0, m30 = 0;
    float m01 = 0, m11 = 0, m21 = 0, m31 = 0;
    float m02 = 0, m12 = 0, m22 = 0, m32 = 0;
    float m03 = 0, m13 = 0, m23 = 0, m33 = 0;

    // Storage positions 0..15; others raise the index error.
    float operator[](int index) const;
    float& operator[](int index);
    float Get(int row, int column) const { return (*this)[row + column * 4]; }
    float& Get(int row, int column) { return (*this)[row + column * 4]; }
    Vector4 GetColumn(int i) const;
    void SetColumn(int i, const Vector4& v);
    Vector4 GetRow(int i) const;
    void SetRow(int i, const Vector4& v);

    static Matrix4x4 identity();
    static Matrix4x4 zero() { return Matrix4x4(); }
    static Matrix4x4 Scale(const Vector3& v);

    Matrix4x4 operator*(const Matrix4x4& b) const;
    Vector4 operator*(const Vector4& v) const;
    // With the projective divide (one reciprocal).
    Vector3 MultiplyPoint(const Vector3& p) const;
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    Vector3 MultiplyVector(const Vector3& p) const;

    // Column by column with the Vector4 operator; stops at the first unequal column.
    bool operator==(const Matrix4x4& b) const;
    bool operator!=(const Matrix4x4& b) const { return !(*this == b); }
    bool Equals(const Matrix4x4& other) const;
    int32_t GetHashCode() const;
    // The sixteen elements row by row.
    std::string ToString() const;
    std::string ToString(const std::string& format) const;

    // All zeros for a singular matrix.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    bool isIdentity() const;
    static bool INTERNAL_CALL_Invert(const Matrix4x4& in, Matrix4x4& out);
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    void SetTRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale) { *this = TRS(position, rotation, scale); }
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // fov in degrees.
    static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar);

private:
    static Matrix4x4 INTERNAL_CALL_Inverse(const Matrix4x4& m);
    static Matrix4x4 INTERNAL_CALL_Transpose(const Matrix4x4& m);
    static bool INTERNAL_get_isIdentity(const Matrix4x4& m);
    static Matrix4x4 INTERNAL_CALL_TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar);
};
}
