/*
 * Builds unit and perpendicular vectors, with fixed fallback directions for input too short to
 * give a direction.
 */
#include "Runtime/Core/Math/Vector3.h"

Vector3f AnyPerpendicularUnitVector(const Vector3f& n)
{
    // For a unit n, the pair of components chosen holds at least about half the squared length,
    // keeping the root away from zero. (0, 0, 1) gives (0, -1, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f& u, Vector3f& v)
{
    float uLength = Magnitude(u);
    if (uLength > 1e-5f)
        u = u / uLength;
    else
        u = Vector3f(1.0f, 0.0f, 0.0f);

    // Removing the part along u works only because u is already unit length. A v parallel to u
    // leaves almost nothing and takes the fallback.
    v = v - u * Dot(u, v);
    float vLength = Magnitude(v);
    if (vLength < 1e-5f)
        v = AnyPerpendicularUnitVector(u);
    else
        v = v / vLength;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invOriginalLength)
{
    float magnitudes[3];
    for (int i = 0; i < 3; ++i)
    {
        float m = std::fabs(v[i]);
        // Tiny components count as exactly zero, so a vector made only of them reaches the m == 0
        // exit.
        magnitudes[i] = m < 1e-5f ? 0.0f : m;
    }

    // Ties go to the earlier component.
    int largest = 0;
    if (magnitudes[1] > magnitudes[largest])
        largest = 1;
    if (magnitudes[2] > magnitudes[largest])
        largest = 2;

    float m = magnitudes[largest];
    if (m == 0.0f)
    {
        invOriginalLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    int other0 = (largest + 1) % 3;
    int other1 = (largest + 2) % 3;
    float a = magnitudes[other0] == 0.0f ? 0.0f : v[other0] / m;
    float b = magnitudes[other1] == 0.0f ? 0.0f : v[other1] / m;
    // Both ratios lie within -1 to 1, so the sum stays between 1 and 3. (3, 0, -4): m = 4, a =
    // 0.75, f = 0.8, result (0.6, 0, -0.8), inverse length 0.2.
    float f = static_cast<float>(1.0 / std::sqrt(1.0 + static_cast<double>(a) * a + static_cast<double>(b) * b));

    Vector3f result;
    result[largest] = v[largest] < 0.0f ? -f : f;
    result[other0] = a * f;
    result[other1] = b * f;
    invOriginalLength = f / m;
    return result;
}
