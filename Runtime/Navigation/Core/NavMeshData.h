#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavStatus.h"

// The byte formats of baked navigation data: the mesh set that an asset stores and the tile data
// blocks inside it. All little-endian; tiles are used in place, so these structs are the layout.

static const uint32_t kNavMeshSetMagic = 0x4D534554;  // 'MSET'
static const int32_t kNavMeshSetVersion = 1;
static const uint32_t kNavTileMagic = 0x444E4156;  // 'DNAV'
static const int32_t kNavTileVersion = 13;

static const int kNavMaxPolygonVertices = 6;
static const uint32_t kNavNullLink = 0xffffffffu;
static const uint16_t kNavBorderEdge = 0x8000;  // neighbour code bit: the edge lies on the tile border
static const uint8_t kNavInteriorSide = 255;     // link side of links inside a tile
static const uint8_t kNavConnectionEdge = 255;   // edge index of a link from a ground polygon into a connection

enum dtPolygonType
{
    DT_POLYTYPE_GROUND = 0,
    DT_POLYTYPE_CONNECTION = 1
};

enum dtTileFlags
{
    DT_TILE_HEIGHT_MESH = 1  // the detail triangles form a height mesh that only the height query reads
};

enum dtStraightPathFlags
{
    DT_STRAIGHTPATH_START = 1,
    DT_STRAIGHTPATH_END = 2,
    DT_STRAIGHTPATH_CONNECTION = 4
};

static_assert(sizeof(Vector3f) == 12, "tile vertices are read in place as Vector3f");

struct dtTileGridParams
{
    float origin[3];
    float tileWidth;
    float tileHeight;
    int32_t maxTiles;
    int32_t maxPolygons;
};

struct dtMeshSetHeader
{
    uint32_t magic;
    int32_t version;
    int32_t entryCount;
    dtTileGridParams params;
};

struct dtMeshSetEntryHeader
{
    uint32_t handle;
    int32_t dataSize;
};

struct dtTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t layer;
    uint32_t userValue;
    int32_t polygonCount;
    int32_t vertexCount;
    int32_t linkCapacity;
    int32_t detailRecordCount;
    int32_t detailVertexCount;
    int32_t detailTriangleCount;
    int32_t boundsNodeCount;
    int32_t connectionCount;
    int32_t connectionBase;
    uint8_t flags;
    uint8_t reserved[3];
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float boundsMin[3];
    float boundsMax[3];
    float boundsQuantFactor;
};

struct dtPolygon
{
    uint32_t firstLink;
    uint16_t vertices[kNavMaxPolygonVertices];
    uint16_t neighbours[kNavMaxPolygonVertices];
    uint32_t flags;
    uint8_t vertexCount;
    uint8_t areaAndType;
    uint8_t padding[2];

    int area() const { return areaAndType & 0x3f; }
    int type() const { return areaAndType >> 6; }
    void setArea(int area) { areaAndType = static_cast<uint8_t>((areaAndType & 0xc0) | (area & 0x3f)); }
    void setType(int type) { areaAndType = static_cast<uint8_t>((areaAndType & 0x3f) | (type << 6)); }
};

struct dtEdgeLink
{
    dtPolyHandle target;
    uint32_t next;
    uint8_t edge;
    uint8_t side;
    uint8_t spanMin;
    uint8_t spanMax;
};

struct dtDetailSubmesh
{
    uint32_t vertexBase;
    uint32_t triangleBase;
    uint16_t vertexCount;
    uint16_t triangleCount;
};

struct dtBoundsNode
{
    uint16_t quantMin[3];
    uint16_t quantMax[3];
    int32_t value;  // >= 0: leaf polygon index; < 0: minus the node count of the subtree to skip
};

struct dtBakedConnection
{
    float start[3];
    float end[3];
    float radius;
    float costOverride;  // -1: use the area cost
    uint16_t polygon;
    uint8_t flags;       // bit 0: two-way
    uint8_t side;        // direction of the end point's cell, 255 = same tile
    uint32_t userId;
};

static const uint8_t DT_CONNECTION_TWO_WAY = 1;

static_assert(sizeof(dtTileGridParams) == 28, "mesh set layout");
static_assert(sizeof(dtMeshSetHeader) == 40, "mesh set layout");
static_assert(sizeof(dtMeshSetEntryHeader) == 8, "mesh set layout");
static_assert(sizeof(dtTileHeader) == 104, "tile layout");
static_assert(sizeof(dtPolygon) == 36, "tile layout");
static_assert(sizeof(dtEdgeLink) == 12, "tile layout");
static_assert(sizeof(dtDetailSubmesh) == 12, "tile layout");
static_assert(sizeof(dtBoundsNode) == 16, "tile layout");
static_assert(sizeof(dtBakedConnection) == 40, "tile layout");
