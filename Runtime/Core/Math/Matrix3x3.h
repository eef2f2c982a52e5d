#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

// 3x3 float matrix, column-major: row r, column c is at index c * 3 + r.
class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() : m_Data{} {}
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // Rows 0, 1, 2 become a, b, c.
    Matrix3x3f& SetAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix3x3f& SetScale(const Vector3f& s);

    Matrix3x3f& operator*=(const Matrix3x3f& b);
    Matrix3x3f& Transpose();

    // On a singular matrix both leave all zeros and return false.
    bool Invert();
    // Inverse transposed: the matrix that transforms normals.
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};

// Builds the rotation whose z axis is forward and whose y axis leans toward up. Returns false (out
// untouched in the last case) when forward or up are degenerate; out is then the identity.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);

// Euler angles (radians, z then x then y) of a rotation matrix, each wrapped into [0, 2pi).
// Returns false at the gimbal poles (see QuaternionToEuler).
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& angles);
