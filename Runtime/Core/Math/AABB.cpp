/*
 * Implements point, distance and ray queries on boxes stored as center and extents, working axis
 * by axis.
 */
#include "Runtime/Core/Math/AABB.h"

#include <limits>

bool AABB::ContainsPoint(const Vector3f& p) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (p[i] < m_Center[i] - m_Extents[i] || p[i] > m_Center[i] + m_Extents[i])
            return false;
    }
    return true;
}

void AABB::Encapsulate(const Vector3f& p)
{
    // Both limits are taken before either member changes, since each depends on center and
    // extents. On one axis, center 0 and extent 1 with p = 3 give limits -1 and 3, hence center 1
    // and extent 2.
    const Vector3f newMin = Min(GetMin(), p);
    const Vector3f newMax = Max(GetMax(), p);
    m_Center = (newMax + newMin) * 0.5f;
    m_Extents = (newMax - newMin) * 0.5f;
}

// Corner 5 has bits 0 and 2 set, so it takes +x, -y, +z.
void AABB::GetCorners(Vector3f corners[8]) const
{
    for (int k = 0; k < 8; ++k)
    {
        corners[k] = Vector3f(m_Center.x + ((k & 1) ? m_Extents.x : -m_Extents.x),
                              m_Center.y + ((k & 2) ? m_Extents.y : -m_Extents.y),
                              m_Center.z + ((k & 4) ? m_Extents.z : -m_Extents.z));
    }
}

// For center 0, extents 1 and p = (3, 0.5, -2), the axes add 4, 0 and 1, giving 5.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float d = p[i] - box.m_Center[i];
        float e = box.m_Extents[i];
        if (d < -e)
            sum += (d + e) * (d + e);
        else if (d > e)
            sum += (d - e) * (d - e);
    }
    return sum;
}

// Intersects the ray's intervals inside the three slabs. Results are in multiples of the
// direction's length: origin (-5, 0, 0) and direction (2, 0, 0) against center 0, extents 1 give
// entry 2 and exit 3. On a miss the outputs are left unwritten.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& entry, float& exit)
{
    float tEntry = -std::numeric_limits<float>::infinity();
    float tExit = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        float inverse = 1.0f / ray.m_Direction[i];
        float toCenter = box.m_Center[i] - ray.m_Origin[i];
        float t1 = inverse * (toCenter + box.m_Extents[i]);
        float t2 = inverse * (toCenter - box.m_Extents[i]);
        float nearT = t1 < t2 ? t1 : t2;
        float farT = t1 > t2 ? t1 : t2;
        tExit = farT < tExit ? farT : tExit;
        tEntry = nearT > tEntry ? nearT : tEntry;
        // Fails once the intervals no longer overlap or the box lies wholly behind the origin.
        if (tExit < tEntry || tExit < 0.0f)
            return false;
    }
    entry = tEntry;
    exit = tExit;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& entry)
{
    float exit;
    return IntersectRayAABB(ray, box, entry, exit);
}
