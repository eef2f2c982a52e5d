/*
 * Contours are copied into one vertex store, handed to GLU as pointers into that store, and come
 * back through callbacks as triangle indices. Those callbacks receive the Tessellator as GLU's
 * polygon data, so they append to its elements, add crossing vertices or record an error. The flat
 * float output is built last, once GLU has succeeded, because only then are all vertices known.
 * The getters read the results of the latest TessTessellate.
 */
#include "Platform/Tess/Tessellator.h"

#include <GL/glu.h>

#include <cstring>
#include <deque>
#include <vector>

#ifndef GLAPIENTRY
#define GLAPIENTRY
#endif

struct Tessellator
{
    // Vertices by index; GLU keeps pointers to their coordinates, so they live in a deque.
    struct Vertex
    {
        double coords[3];
        int index;
    };
    // push_back on a deque leaves references to existing elements valid. A vector could move them
    // while GLU still holds their addresses, since OnCombine adds vertices in the middle of a run.
    std::deque<Vertex> vertices;
    std::vector<std::vector<int>> contours;
    std::vector<float> output;
    std::vector<int> elements;
    bool failed = false;

    Vertex& Add(double x, double y)
    {
        // The index is the size before the push, so it equals the vertex's position here and later
        // in output.
        vertices.push_back(Vertex{{x, y, 0.0}, int(vertices.size())});
        return vertices.back();
    }
};

namespace
{
void GLAPIENTRY OnBegin(GLenum, void*) {}
// Asking for edge flags makes GLU emit independent triangles only.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnVertex(void* vertex, void* data)
{
    static_cast<Tessellator*>(data)->elements.push_back(static_cast<Tessellator::Vertex*>(vertex)->index);
}
// GLU calls this where edges cross or vertices coincide. The new vertex goes behind the existing
// ones, so their indices stay the same, and the pointer stored in out comes back to OnVertex like
// any other. Without this callback GLU reports an error for such contours.
void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    *out = &static_cast<Tessellator*>(data)->Add(coords[0], coords[1]);
}
void GLAPIENTRY OnError(GLenum, void* data)
{
    static_cast<Tessellator*>(data)->failed = true;
}
} // namespace

Tessellator* TessNew()
{
    return new Tessellator();
}

void TessDelete(Tessellator* tess)
{
    delete tess;
}

void TessAddContour(Tessellator* tess, int size, const void* vertices, int stride, int count)
{
    // Bad arguments add no contour at all. The stride must cover the two floats that are read,
    // normally 8 bytes.
    if (tess == nullptr || vertices == nullptr || count <= 0 || size < 2 || stride < int(sizeof(float)) * 2)
        return;
    std::vector<int>& contour = tess->contours.emplace_back();
    const auto* bytes = static_cast<const unsigned char*>(vertices);
    for (int i = 0; i < count; ++i)
    {
        float xy[2];
        // Copied bytewise because the caller's data need not be aligned for float. With a stride
        // of 12, vertices start at bytes 0, 12 and 24, and a third component is skipped.
        std::memcpy(xy, bytes + size_t(i) * size_t(stride), sizeof(xy));
        contour.push_back(tess->Add(xy[0], xy[1]).index);
    }
}

bool TessTessellate(Tessellator* tess, int windingRule, int elementType, int polySize, int vertexSize, const float*)
{
    if (tess == nullptr)
        return false;
    // Cleared before the arguments are checked, so a refused call also leaves no earlier result to
    // read.
    tess->elements.clear();
    tess->output.clear();
    tess->failed = false;
    if (elementType != kTessPolygons || polySize != 3 || vertexSize != 2 ||
        (windingRule != kTessWindingOdd && windingRule != kTessWindingNonZero))
        return false;
    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return false;
    using Callback = void(GLAPIENTRY*)();
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE,
                    windingRule == kTessWindingNonZero ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    // The contours lie in the plane z = 0; giving the normal spares GLU from working one out of
    // the vertices.
    gluTessNormal(glu, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(glu, tess);
    for (const std::vector<int>& contour : tess->contours)
    {
        gluTessBeginContour(glu);
        for (int index : contour)
        {
            Tessellator::Vertex& vertex = tess->vertices[size_t(index)];
            // GLU reads the coordinates through the first pointer and hands the second to
            // OnVertex, which takes the index from it.
            gluTessVertex(glu, vertex.coords, &vertex);
        }
        gluTessEndContour(glu);
    }
    // GLU does its tessellation here, so vertex, combine and error callbacks arrive during this
    // call and failed is meaningful only afterwards.
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);
    if (tess->failed || tess->elements.size() % 3 != 0)
    {
        tess->elements.clear();
        return false;
    }
    for (const Tessellator::Vertex& vertex : tess->vertices)
    {
        tess->output.push_back(float(vertex.coords[0]));
        tess->output.push_back(float(vertex.coords[1]));
    }
    return true;
}

// The pointer belongs to the tessellator and is good until the next TessTessellate or TessDelete.
const float* TessGetVertices(const Tessellator* tess)
{
    return tess != nullptr ? tess->output.data() : nullptr;
}

int TessGetVertexCount(const Tessellator* tess)
{
    return tess != nullptr ? int(tess->output.size() / 2) : 0;
}

int TessGetElementCount(const Tessellator* tess)
{
    return tess != nullptr ? int(tess->elements.size() / 3) : 0;
}

const int* TessGetElements(const Tessellator* tess)
{
    return tess != nullptr ? tess->elements.data() : nullptr;
}
