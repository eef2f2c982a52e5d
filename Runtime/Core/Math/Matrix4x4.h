#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
struct Quaternionf;

// 4x4 float matrix, column-major: row r, column c is at index c * 4 + r; the translation is at
// 12, 13, 14. Points are column vectors (M * (p, 1)) and (A * B) applies B first.
class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() : m_Data{} {}
    explicit Matrix4x4f(const float data[16]);
    // The 3x3 in the upper left, zero translation, bottom row (0, 0, 0, 1).
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    float Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    // Rows 0, 1, 2 of the 3x3 part become a, b, c.
    Matrix4x4f& SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Columns 0, 1, 2 are the axes, column 3 is (position, 1).
    Matrix4x4f& SetAxesAndPosition(const Vector3f& position, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // this = this * S and this = this * T.
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Transpose();
    Matrix4x4f& operator*=(const Matrix4x4f& b);

    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR(t, q), for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);

    // Gauss-Jordan with partial pivoting. On a zero pivot out is all zeros and false is returned.
    // in and out may be the same matrix.
    static bool Invert(const Matrix4x4f& in, Matrix4x4f& out);
    // For matrices whose bottom row is (0, 0, 0, 1). Fails (all zeros) when det^2 < 1e-25.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);

    double GetDeterminant() const;
    bool IsIdentity(float epsilon) const;

    enum ScaleKind { kNoScale = 0, kUniformScale = 1, kNonUniformScale = 2 };
    // How the first three columns are scaled; uniformScale receives the scale when it is uniform,
    // else 1.
    ScaleKind ClassifyScale(float& uniformScale, float epsilon) const;

    // Projections. SetFrustum's third argument is the top edge and its fourth the bottom edge.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float nearPlane, float farPlane);
    // fovY in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float nearPlane, float farPlane);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float nearPlane, float farPlane);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float nearPlane, float farPlane);

    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
};

// out = a * b; out must not alias a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Affine product: the bottom rows of a and b are taken as (0, 0, 0, 1). out must not alias.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// All 16 elements differ by strictly less than epsilon.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

// Batch transforms. The strided forms advance the element addresses by the strides in bytes.
void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPointsAffine(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
void TransformPointsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
