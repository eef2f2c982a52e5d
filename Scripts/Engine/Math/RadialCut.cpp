/*
 * Trims a quad and its texture coordinates, in place, for a radial fill about one corner.
 * CutQuadRadially settles the empty and full cases and turns the fill into an angle. It then gives
 * the same cosine and sine to CutCorners for both arrays, which keeps the texture aligned with the
 * shape.
 */
#include "Scripts/Engine/Math/RadialCut.h"

#include <algorithm>
#include <cmath>

namespace VornaEngine
{
namespace
{
float CutLerp(float a, float b, float t)
{
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// Moves the corners of q for the angle's cosine c and sine s.
void CutCorners(Vector2* q, float c, float s, bool invert, int32_t corner)
{
    const int i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
    // Parity tells where the neighbours lie: from an even corner i1 is reached along y, from an
    // odd one along x.
    if ((corner & 1) == 1)
    {
        if (s > c)
        {
            c /= s;
            s = 1.0f;
            if (invert)
            {
                q[i1].x = CutLerp(q[i0].x, q[i2].x, c);
                q[i2].x = q[i1].x;
            }
        }
        else if (c > s)
        {
            s /= c;
            c = 1.0f;
            if (!invert)
            {
                q[i2].y = CutLerp(q[i0].y, q[i2].y, s);
                q[i3].y = q[i2].y;
            }
        }
        else
            c = s = 1.0f;
        if (invert)
            q[i1].y = CutLerp(q[i0].y, q[i2].y, s);
        else
            q[i3].x = CutLerp(q[i0].x, q[i2].x, c);
    }
    else
    {
        if (c > s)
        {
            // Scaling the larger value to 1 puts the hand's end on the quad's border. On a unit
            // quad with corner 0, fill 0.25 and no inversion, s goes from 0.383 to 0.414; i1 and
            // i2 both land on (1, 0.414), leaving a triangle.
            s /= c;
            c = 1.0f;
            if (!invert)
            {
                q[i1].y = CutLerp(q[i0].y, q[i2].y, s);
                q[i2].y = q[i1].y;
            }
        }
        else if (s > c)
        {
            c /= s;
            s = 1.0f;
            if (invert)
            {
                q[i2].x = CutLerp(q[i0].x, q[i2].x, c);
                q[i3].x = q[i2].x;
            }
        }
        else
            c = s = 1.0f;
        if (invert)
            q[i3].y = CutLerp(q[i0].y, q[i2].y, s);
        else
            q[i1].x = CutLerp(q[i0].x, q[i2].x, c);
    }
}
}  // namespace

bool CutQuadRadially(Vector2* positions, Vector2* uvs, float fill, bool invert, int32_t corner)
{
    if (fill < 0.001f)
        return false;
    // Flipping the flag at odd corners makes the hand turn the same way about each corner.
    if ((corner & 1) == 1)
        invert = !invert;
    if (!invert && fill > 0.999f)
        return true;
    float angle = std::clamp(fill, 0.0f, 1.0f);
    if (invert)
        angle = 1.0f - angle;
    angle *= 1.5707964f;
    const float c = std::cos(angle), s = std::sin(angle);
    CutCorners(positions, c, s, invert, corner);
    CutCorners(uvs, c, s, invert, corner);
    return true;
}
}  // namespace VornaEngine
