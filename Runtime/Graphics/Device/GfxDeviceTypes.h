#pragma once
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

namespace Prismel
{
class PropertySheet;
class SubProgram;
struct TextureStage;
} // namespace Prismel

// Which back end a device is.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4, // no graphics device: every GPU program counts as supported
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES20Alternate = 10, // accepts the programs of kGfxRendererOpenGLES20; never created here
    kGfxRendererOpenGLES30 = 11,
    kGfxRendererMetal = 16,
};

// Program slots of a pass; this platform fills the vertex and fragment slots.
enum ShaderType
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6
};

enum ClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = kGfxClearColor | kGfxClearDepth | kGfxClearStencil,
};

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
};

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
};

enum CullMode
{
    kCullOff = 0,
    kCullFront,
    kCullBack,
};

// Texture ids are handed out by the device; 0 means none.
using TextureID = uint32_t;

// Descriptors from which a device makes its immutable state objects. Equal descriptors may give the
// same object.
struct GfxBlendState
{
    uint8_t srcBlend = 1; // one
    uint8_t dstBlend = 0; // zero
    uint8_t srcBlendAlpha = 1;
    uint8_t dstBlendAlpha = 0;
    uint8_t blendOp = 0;
    uint8_t blendOpAlpha = 0;
    uint8_t renderTargetWriteMask = 15;
    uint8_t alphaTest = kFuncDisabled;
    bool alphaToMask = false;
};

struct GfxDepthState
{
    uint8_t depthFunc = kFuncLEqual;
    bool depthWrite = true;
};

struct GfxStencilState
{
    bool enabled = false;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t funcFront = kFuncAlways, passFront = 0, failFront = 0, zFailFront = 0;
    uint8_t funcBack = kFuncAlways, passBack = 0, failBack = 0, zFailBack = 0;
};

struct GfxRasterState
{
    uint8_t cullMode = kCullBack;
    int depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

// The objects the device makes from the descriptors; it owns them and keeps them alive.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// A render surface made by the device; null means none.
struct RenderSurfaceBase;
using RenderSurfaceHandle = RenderSurfaceBase*;

// What a render surface is made as.
struct RenderSurfaceDesc
{
    int samples = 1;
    int volumeDepth = 1; // slices of a volume surface
    TextureDimension dimension = kTexDim2D;
    int format = 0; // colour render-texture format, or depth format for a depth surface
    uint32_t flags = 0;
};

// A fixed-function light as the device's light set-up reads it.
struct GfxVertexLight
{
    enum Type
    {
        kSpot = 0,
        kDirectional = 1,
        kPoint = 2,
    };
    Vector3f position; // direction for a directional light
    float spare0 = 0.0f;
    Vector3f spotDirection;
    float spare1 = 0.0f;
    float color[4] = {0, 0, 0, 0};
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f; // degrees; 0 or below for a light without a cone
    int32_t type = kPoint;
};

enum FogMode
{
    kFogUnknown = -1,
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2,
};

struct GfxFogParams
{
    FogMode mode = kFogDisabled;
    float color[4] = {0, 0, 0, 0};
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};

// Immediate-mode shapes the device can draw for debugging.
enum ImmediateShape
{
    kImmediateShapeBox = 0,
    kImmediateShapeSphere = 1,
};

// A value named by shader-pass state: a constant, or (id other than -1) the float value of that
// property in the property sheet in use.
struct ShaderPropertyRef
{
    float value = 0.0f;
    int id = -1;
};

// A colour named by shader-pass state: one vector property (vectorId other than -1), else one
// reference per component.
struct ShaderColorRef
{
    ShaderPropertyRef components[4];
    int vectorId = -1;
};

// Texture combiners a device made from pass texture stages; it owns them. Null means none.
struct DeviceTextureCombiners;

// One named value of a material property block (16 bytes, copied into recorded commands as it is in
// memory): the property name id, its shape (rows x cols, arraySize elements), the texture dimension
// (0 for every value that is not a texture, whose texture id then stands in place of a float) and the
// index of its first float in the block's values.
struct MaterialPropertyRecord
{
    int32_t name;
    uint8_t rows;
    uint8_t cols;
    uint8_t texDim;
    uint8_t reserved;
    int32_t arraySize;
    int32_t offset;
};
static_assert(sizeof(MaterialPropertyRecord) == 16);

// The values of a material property block that the next draw applies: the block's named records and
// the value words they point into, which the programs' parameters of the same names receive.
struct MaterialPropertyValues
{
    const MaterialPropertyRecord* properties = nullptr;
    int propertyCount = 0;
    const float* propertyValues = nullptr;
    int propertyValueCount = 0;
};

// A native plug-in's render-event callback, called on the thread that owns the device.
using RenderEventCallback = void (*)(int eventID);
