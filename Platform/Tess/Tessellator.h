#pragma once

// The polygon tessellator: closed contours in, triangles out. A tessellator collects contours
// (TessAddContour), tessellates them once (TessTessellate) and is then read: the output vertices, and
// for each element (polygon) polySize indices into them. Our own layer over the system's GLU tessellator.

struct Tessellator;

enum TessWindingRule
{
    kTessWindingOdd = 0,
    kTessWindingNonZero = 1,   // inside where the winding number is not 0
};

enum TessElementType
{
    kTessPolygons = 0,
};

Tessellator* TessNew();
void TessDelete(Tessellator* tess);
// count vertices of size components each (2 or 3; the third is ignored), the next vertex stride bytes
// after the previous.
void TessAddContour(Tessellator* tess, int size, const void* vertices, int stride, int count);
// Tessellates what was added. Only polygons of at most 3 vertices (triangles) of 2 components are made
// here; normal (null: the z axis) is not used. False when the contours could not be tessellated or
// another kind of output was asked for; the output is then empty.
bool TessTessellate(Tessellator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                    const float* normal);
// vertexSize floats per vertex, the contours' vertices first, then any made where edges cross.
const float* TessGetVertices(const Tessellator* tess);
int TessGetVertexCount(const Tessellator* tess);
int TessGetElementCount(const Tessellator* tess);
// polySize vertex indices per element.
const int* TessGetElements(const Tessellator* tess);
