/*
 * Drives an OpenGL ES 2.0 context through a mirror of its state. Setters compare each request with
 * the mirror and call GL only where it differs, so GL calls made elsewhere have to update or reset
 * the mirror. State descriptions become cached objects that the device owns and compares by
 * address. Fixed-function settings such as material, lights and texture combiners are recorded in
 * the mirror or the builtin shader values, and count while no GLSL program is set. Target changes,
 * viewport and scissor rectangles wait until a target set is bound. After a lost context,
 * resources are remade first and the mirror is reset last.
 */
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES20/DynamicVBOGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/ShaderSetup.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/TexEnv.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>

namespace
{
// Indexed by the engine's compare function number. Index 0 and index 8 both give GL_ALWAYS, and
// index 4 gives GL_LEQUAL. The order of the entries is the mapping, so an entry can't be moved
// alone.
const GLenum kCompareFunctions[] = {GL_ALWAYS, GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// GL_INCR and GL_DECR (3 and 4) stop at the ends of the stencil range, while the wrap forms (6 and
// 7) roll over.
const GLenum kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Source and destination factors share this table. The usual transparency pair is 5 (GL_SRC_ALPHA)
// with 10 (GL_ONE_MINUS_SRC_ALPHA).
const GLenum kBlendFactors[] = {GL_ZERO,
                                GL_ONE,
                                GL_DST_COLOR,
                                GL_SRC_COLOR,
                                GL_ONE_MINUS_DST_COLOR,
                                GL_SRC_ALPHA,
                                GL_ONE_MINUS_SRC_COLOR,
                                GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA,
                                GL_SRC_ALPHA_SATURATE,
                                GL_ONE_MINUS_SRC_ALPHA};
// The last two entries need an extension in ES 2.0, so SetBlendState checks hasBlendMinMax before
// it passes them to GL.
const GLenum kBlendOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT, GL_MAX_EXT};

// Looks up a table whose length is deduced from the array itself, so growing a table needs no
// change here. A negative value fails the first test before the cast to size_t could turn it into
// a huge index, and a value of N or more gives the fallback.
template<size_t N>
GLenum Translate(const GLenum (&table)[N], int value, GLenum fallback)
{
    return value >= 0 && size_t(value) < N ? table[value] : fallback;
}

// What a DeviceTextureCombiners handle really points to. The handle is made and read back with
// reinterpret_cast, so each place that opens or deletes one has to cast to exactly this type.
struct TextureCombinersGLES
{
    // Held by value, so the array passed to CreateTextureCombiners need not outlive the call.
    std::vector<Prismel::TextureStage> stages;
};

// Makes GPU programs from shader text for the program factory. InstallGfxDeviceGLES20 installs a
// single static instance.
class GLESProgramBackEnds : public GpuProgramBackEnds
{
public:
    GpuProgram* CreateGLESProgram(const char* source, GpuProgramOutput& output) override
    {
        // A null source becomes an empty text, so the program's constructor gets a real string in
        // either case.
        return new GlslGpuProgramGLES(source != nullptr ? source : "", output);
    }
    // Metal texts compile on the Metal program device; without one (no Metal device) they make no program.
    GpuProgram* CreateMetalProgram(const char* source, GpuProgramOutput&) override
    {
        return GetMetalProgramDevice() != nullptr ? CreateGpuProgramMetal(source) : nullptr;
    }
};
} // namespace

// Resolves the fixed-function parameter names to indices once, so that later writes to the builtin
// values go by number instead of by string.
GLESBuiltinVectorIndices::GLESBuiltinVectorIndices()
{
    GetBuiltinParamIndexByName("_glesFFColor", ffColor);
    // Only unit 0 is looked up. InvalidateState reaches the other units by adding 0 to 7 to this
    // index, so the eight environment colours need consecutive slots.
    GetBuiltinParamIndexByName("_glesTextureEnvColor0", envColor0);
    GetBuiltinParamIndexByName("_glesFrontMaterial.emission", emission);
    GetBuiltinParamIndexByName("_glesFrontMaterial.ambient", ambient);
    GetBuiltinParamIndexByName("_glesFrontMaterial.diffuse", diffuse);
    GetBuiltinParamIndexByName("_glesFrontMaterial.specular", specular);
    GetBuiltinParamIndexByName("_glesFrontMaterial.shininess", shininess);
    GetBuiltinParamIndexByName("_glesAlphaTestReference", alphaRef);
    GetBuiltinParamIndexByName("_glesFogColor", fogColor);
    GetBuiltinParamIndexByName("_glesFogParams", fogParams);
}

// The name lookups run on the first call, when the static is constructed, and later calls get the
// same object.
const GLESBuiltinVectorIndices& GetGLESBuiltinVectorIndices()
{
    static const GLESBuiltinVectorIndices indices;
    return indices;
}

// Delegates with the ES 2.0 message and renderer kind. The kind matters later: CreateStencilState
// and SetTextureParams branch on it.
GfxDeviceGLES20::GfxDeviceGLES20() : GfxDeviceGLES20("Creating OpenGLES2.0 graphics device\n", kGfxRendererOpenGLES20)
{
}

// Needs a current GL context, because InvalidateState already issues GL calls. The matrices start
// as identity, so a draw before the first matrix setter has defined values.
GfxDeviceGLES20::GfxDeviceGLES20(const char* creationMessage, GfxDeviceRenderer renderer)
{
    PrintConsole("%s", creationMessage);
    m_UniformBuffers.SetContextNumber(m_ContextState.GetContextNumber());
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    InvalidateState();
    m_Renderer = renderer;
    m_CurrentBlend = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    InitBackBuffer();
    // The handles are the addresses of this device's own members, so they are valid only as long
    // as the device lives and must not be freed as separate surfaces.
    SetBackBufferColorSurface(reinterpret_cast<RenderSurfaceHandle>(&m_BackBufferColor));
    SetBackBufferDepthSurface(reinterpret_cast<RenderSurfaceHandle>(&m_BackBufferDepth));
}

// Releases GL objects explicitly while the context and the members they depend on still exist,
// instead of leaving that to the order of member destruction.
GfxDeviceGLES20::~GfxDeviceGLES20()
{
    // The dynamic buffer holds a reference to this device, so it goes first, while the device is
    // still whole.
    m_DynamicVBO.reset();
    if (m_Immediate.quadIndexBuffer != 0)
        glDeleteBuffers(1, &m_Immediate.quadIndexBuffer);
    // Only framebuffers in this list are deleted. ForgetFramebuffers enters the default
    // framebuffer in the lookup map alone, which keeps it out of this loop.
    for (const uint32_t framebuffer : m_CreatedFramebuffers)
        glDeleteFramebuffers(1, &framebuffer);
    // The generated programs are objects of this device's context: deleted while it is still there.
    m_ContextState.ClearFixedFunctionShaderCachesGLES();
    m_UniformBuffers.Clear();
    // The global pointer is cleared only if it names this device; another device installed in the
    // meantime stays in place.
    if (IsGfxDevicePresent() && &GetGfxDevice() == this)
        SetGfxDevice(nullptr);
}

// Fills most of the mirror with values that no real setting matches, such as -1 or 0xFFFFFFFF, so
// the next setter calls GL instead of taking the state as already set. It makes no GL calls;
// ResetStateCache adds those that must go with it.
void GLES20StateCache::Reset()
{
    // Bit 0 stands for the world matrix, bit 1 for the view and bit 2 for the projection; 7 marks
    // all three as changed.
    m_MatrixDirty = 7;
    for (TextureUnitCacheGLES& unit : m_Units)
        unit.Reset();
    m_StageCount = 0;
    m_Program = nullptr;
    m_ProgramParams = nullptr;
    m_HasProgramValues = false;
    std::fill(std::begin(m_LightTypes), std::end(m_LightTypes), 1);
    m_LightCount = 0;
    m_AlphaRef = -1.0f;
    m_ColorMaterialMode = 255;
    m_LightingOn = false;
    m_SpecularOn = false;
    m_VertexColorsAvailable = true;
    m_AlphaFunc = -1;
    m_BlendEnabled = -1;
    // The blend tables hold no such value, so the first blended state after a reset sends its
    // factors and equations.
    std::fill(std::begin(m_BlendFuncs), std::end(m_BlendFuncs), 0xFFFFFFFFu);
    std::fill(std::begin(m_BlendEquations), std::end(m_BlendEquations), 0xFFFFFFFFu);
    m_CullMode = -1;
    m_NormalizationBackface = false;
    m_UserBackface = false;
    m_NormalizationMode = -1;
    m_ScissorEnabled = -1;
    for (float* values : {m_MaterialAmbient, m_MaterialDiffuse, m_MaterialSpecular, m_MaterialEmission,
                          m_LightModelAmbient, m_Color})
        std::fill(values, values + 4, -1.0f);
    m_Shininess = -1.0f;
    // Even an offset of 0, 0 differs from -1000, so the next SetRasterState sends the offset and
    // also settles whether GL_POLYGON_OFFSET_FILL is on.
    m_PolygonOffset[0] = m_PolygonOffset[1] = -1000.0f;
    m_ColorMask = -1;
    m_ActiveTextureUnit = -1;
    m_TexGenPositionMask = m_TexGenNormalMask = 0;
    // Null pointers keep SetBlendState and SetStencilState from returning early for the state that
    // was current before the reset. The depth state is not touched here; InvalidateState replaces
    // it together with the matching GL calls.
    m_CurrentBlend = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_StencilRef = -1;
}

// The mirror's reset, then the GL state that goes with it: the front face, the immediate batch's
// index pattern and every vertex attribute array.
void GfxDeviceGLES20::ResetStateCache()
{
    GLES20StateCache::Reset();
    // The context keeps its own record of the bound program. It has to go along with m_Program, or
    // a later bind could be skipped as already done.
    m_ContextState.ForgetBoundProgram();
    // Reset has just cleared both backface flags, so this sets GL_CW.
    ApplyFrontFaceGLES();
    if (m_Immediate.quadIndexBuffer != 0)
        glDeleteBuffers(1, &m_Immediate.quadIndexBuffer);
    // Zero marks the pattern as not made, which also keeps the destructor from deleting the same
    // name again.
    m_Immediate.quadIndexBuffer = 0;
    m_Immediate.vertices.clear();
    m_Immediate.current = ImmediateVertexGLES{};
    DisableAllVertexAttribs();
}

// Brings mirror, GL and builtin shader values to one known baseline. The constructor runs it,
// HandleInvalidState runs it when GL state can no longer be relied on, and ResetDynamicResources
// ends with it.
void GfxDeviceGLES20::InvalidateState()
{
    // An unknown mode differs from kFogDisabled too, so the next DisableFog still writes its
    // values.
    m_FogParams.mode = kFogUnknown;
    std::fill(std::begin(m_FogParams.color), std::end(m_FogParams.color), -1.0f);
    m_FogParams.start = m_FogParams.end = m_FogParams.density = -1.0f;
    ResetStateCache();
    m_MatrixDirty = 7;
    if (IsGfxDevicePresent() && m_DefaultFramebufferRead)
    {
        // Clearing the flag marks the target set as not bound in GL, so the call below has to bind
        // it instead of relying on an earlier bind.
        m_ActiveSetBound = false;
        BindPendingTargets();
    }
    GfxDepthState off;
    off.depthWrite = false;
    off.depthFunc = kFuncDisabled;
    // SetDepthState sends only differences from m_CurrentDepth, so this entry and the GL calls
    // below must say the same: test off, writes off. A following state with a "less" test and
    // writes on then enables the test, sets the function and opens the mask.
    m_CurrentDepth = static_cast<const DepthStateGLES*>(CreateDepthState(off));
    glDepthFunc(GL_NEVER);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    const GLESBuiltinVectorIndices& b = GetGLESBuiltinVectorIndices();
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    for (int index : {b.emission, b.ambient, b.diffuse, b.specular, b.shininess})
        values.SetVectorParam(index, Vector4f(1, 1, 1, 1));
    for (int index : {b.alphaRef, b.fogColor, b.fogParams})
        values.SetVectorParam(index, Vector4f(0, 0, 0, 0));
    values.SetVectorParam(b.ffColor, Vector4f(1, 1, 1, 1));
    for (int unit = 0; unit < 8; ++unit)
        values.SetVectorParam(b.envColor0 + unit, Vector4f(0, 0, 0, 0));
}

// The two flags cancel each other. Both off or both on gives GL_CW, and exactly one on gives
// GL_CCW, so a user flip on top of a normalization flip restores the usual winding.
void GfxDeviceGLES20::ApplyFrontFaceGLES()
{
    glFrontFace(m_NormalizationBackface == m_UserBackface ? GL_CW : GL_CCW);
}

// Clears the chosen parts of the active targets. Since glClear obeys the write masks, each part
// first opens its own mask and then makes the mirror agree with that change.
void GfxDeviceGLES20::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // Pending targets are bound first; otherwise the clear would hit whichever framebuffer was
    // bound before.
    BindPendingTargets();
    if (!ActiveColorTakesColor())
        clearFlags &= ~kGfxClearColor;
    GLbitfield bits = 0;
    if (clearFlags & kGfxClearColor)
    {
        // A partial mask would leave some channels uncleared. Dropping m_CurrentBlend makes the
        // next SetBlendState run in full and put its own mask back; otherwise setting the same
        // state again would return early with the mask still at 15.
        if (m_ColorMask != 15)
        {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_ColorMask = 15;
            m_CurrentBlend = nullptr;
        }
        glClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // The depth state the caller set: the clear needs depth writes on, the draws after it test and write
    // depth as asked before it. A clear made while binding a draw's targets comes after that draw's state.
    const DepthStateGLES* callerDepth = nullptr;
    if (clearFlags & kGfxClearDepth)
    {
        callerDepth = m_CurrentDepth;
        GfxDepthState writeOnly;
        writeOnly.depthWrite = true;
        writeOnly.depthFunc = kFuncDisabled;
        // Pointing the mirror at the write-only state keeps it in step with the GL calls below, so
        // that SetDepthState at the end works out the right differences. Only the depth mask
        // affects glClear; the depth test does not.
        m_CurrentDepth = static_cast<const DepthStateGLES*>(CreateDepthState(writeOnly));
        glDepthFunc(GL_NEVER);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        // The calls below change the stencil test and write mask behind the cached state, so it is
        // forgotten and the next SetStencilState sends everything again.
        m_CurrentStencil = nullptr;
        m_StencilRef = -1;
        glDisable(GL_STENCIL_TEST);
        glStencilMask(0xFF);
        glClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // With no bits left, for example a colour-only clear on a target that takes no colour, this
    // clears nothing. An enabled scissor test limits the cleared area.
    glClear(bits);
    if (callerDepth != nullptr)
        SetDepthState(callerDepth);
}

// Gives one object per distinct description, owned by the map. Equal descriptions thus give equal
// pointers, which is what lets SetBlendState compare addresses; callers must not delete the
// result.
DeviceBlendState* GfxDeviceGLES20::CreateBlendState(const GfxBlendState& state)
{
    // Indexing the map inserts an empty pointer for a new description, and the test below fills it
    // on that first request.
    std::unique_ptr<BlendStateGLES>& entry = m_BlendStates[state];
    if (!entry)
    {
        entry = std::make_unique<BlendStateGLES>();
        entry->sourceState = state;
    }
    return entry.get();
}

// Shares objects as CreateBlendState does, and translates the compare function once here so that
// SetDepthState can pass it straight to GL.
DeviceDepthState* GfxDeviceGLES20::CreateDepthState(const GfxDepthState& state)
{
    std::unique_ptr<DepthStateGLES>& entry = m_DepthStates[state];
    if (!entry)
    {
        entry = std::make_unique<DepthStateGLES>();
        entry->sourceState = state;
        entry->glFunc = Translate(kCompareFunctions, state.depthFunc, GL_ALWAYS);
    }
    return entry.get();
}

// Translates both faces once, when a description is first seen. Unknown operations become GL_KEEP
// and unknown functions GL_ALWAYS, so a bad number leaves the stencil buffer alone and passes the
// fragment.
DeviceStencilState* GfxDeviceGLES20::CreateStencilState(const GfxStencilState& state)
{
    std::unique_ptr<StencilStateGLES>& entry = m_StencilStates[state];
    if (!entry)
    {
        entry = std::make_unique<StencilStateGLES>();
        StencilStateGLES& s = *entry;
        s.sourceState = state;
        // The ES 3.0 device's table starts with "never": a stencil function 0 fails every fragment.
        const auto compare = [this](int func) {
            // For other renderers the same 0 takes the first table entry, GL_ALWAYS, and passes
            // each fragment.
            return func == 0 && m_Renderer == kGfxRendererOpenGLES30 ? GLenum(GL_NEVER)
                                                                     : Translate(kCompareFunctions, func, GL_ALWAYS);
        };
        s.glFuncFront = compare(state.funcFront);
        s.glFailFront = Translate(kStencilOps, state.failFront, GL_KEEP);
        s.glZFailFront = Translate(kStencilOps, state.zFailFront, GL_KEEP);
        s.glPassFront = Translate(kStencilOps, state.passFront, GL_KEEP);
        s.glFuncBack = compare(state.funcBack);
        s.glFailBack = Translate(kStencilOps, state.failBack, GL_KEEP);
        s.glZFailBack = Translate(kStencilOps, state.zFailBack, GL_KEEP);
        s.glPassBack = Translate(kStencilOps, state.passBack, GL_KEEP);
    }
    return entry.get();
}

// Stores only the description. SetRasterState reads the cull mode and biases from it directly, so
// there are no GL values to prepare.
DeviceRasterState* GfxDeviceGLES20::CreateRasterState(const GfxRasterState& state)
{
    std::unique_ptr<RasterStateGLES>& entry = m_RasterStates[state];
    if (!entry)
    {
        entry = std::make_unique<RasterStateGLES>();
        entry->sourceState = state;
    }
    return entry.get();
}

// Applies colour mask, blending and alpha test from one state object. The reference value is part
// of the early-return test because the alpha test depends on it even when the state object is the
// same.
void GfxDeviceGLES20::SetBlendState(const DeviceBlendState* state, float alphaReference)
{
    if (state == m_CurrentBlend && alphaReference == m_AlphaRef)
        return;
    // A null state is recorded but leaves GL as it is. The next real state then differs from the
    // record and is applied.
    m_CurrentBlend = state;
    if (state == nullptr)
        return;
    const GfxBlendState& desc = state->sourceState;
    const GLenum src = Translate(kBlendFactors, desc.srcBlend, GL_ONE);
    const GLenum dst = Translate(kBlendFactors, desc.dstBlend, GL_ZERO);
    const GLenum srcAlpha = Translate(kBlendFactors, desc.srcBlendAlpha, GL_ONE);
    const GLenum dstAlpha = Translate(kBlendFactors, desc.dstBlendAlpha, GL_ZERO);
    const GLenum op = Translate(kBlendOps, desc.blendOp, GL_FUNC_ADD);
    const GLenum opAlpha = Translate(kBlendOps, desc.blendOpAlpha, GL_FUNC_ADD);
    // Source times one plus destination times zero is just the source, so blending can be switched
    // off for this case.
    const bool blendOff = src == GL_ONE && dst == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO;

    // The mask stays 0 when the active colour target takes no colour, which turns colour writes
    // off whatever the state asks for.
    int mask = 0;
    if (ActiveColorTakesColor())
    {
        mask = desc.renderTargetWriteMask & 15;
        const GLES2RenderSurface* color = m_ActiveSet.colors[0];
        // On a multisampled target, with this capability set, a partial mask used together with
        // blending is widened to all channels. For example, 14 (no alpha) becomes 15, while 0 and
        // 15 stay as they are.
        if (mask != 0 && mask != 15 && !blendOff && gGraphicsCapsGLES.fullColorMaskOnMSAA && color != nullptr &&
            color->samples > 1)
            mask = 15;
    }
    if (mask != m_ColorMask)
    {
        // The bits run from red at 8 down to alpha at 1, so a mask of 14 writes red, green and
        // blue.
        glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
        m_ColorMask = mask;
    }
    if (blendOff)
    {
        if (m_BlendEnabled != 0)
        {
            glDisable(GL_BLEND);
            m_BlendEnabled = 0;
        }
    }
    else
    {
        // Factors and equations are compared and sent only while blending is on. Switching
        // blending off leaves them untouched in GL and mirror alike, so they still match when it
        // comes back on.
        if (src != m_BlendFuncs[0] || dst != m_BlendFuncs[1] || srcAlpha != m_BlendFuncs[2] ||
            dstAlpha != m_BlendFuncs[3])
        {
            glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
            m_BlendFuncs[0] = src, m_BlendFuncs[1] = dst, m_BlendFuncs[2] = srcAlpha, m_BlendFuncs[3] = dstAlpha;
        }
        const auto isMinMax = [](GLenum e) { return e == GL_MIN_EXT || e == GL_MAX_EXT; };
        // Without the extension GL would reject a min or max equation. Both the call and the
        // record are skipped then, so the mirror keeps describing the equation GL really has.
        if ((op != m_BlendEquations[0] || opAlpha != m_BlendEquations[1]) &&
            !((isMinMax(op) || isMinMax(opAlpha)) && !gGraphicsCaps.hasBlendMinMax))
        {
            glBlendEquationSeparate(op, opAlpha);
            m_BlendEquations[0] = op, m_BlendEquations[1] = opAlpha;
        }
        if (m_BlendEnabled != 1)
        {
            glEnable(GL_BLEND);
            m_BlendEnabled = 1;
        }
    }
    int alphaFunc = desc.alphaTest;
    // With this capability, a "greater" test against at most 0.01 is treated as no test: a
    // reference of 0.005 turns it off, and 0.5 keeps it.
    if (gGraphicsCapsGLES.dropTrivialAlphaTest && alphaFunc == kFuncGreater && alphaReference <= 0.01f)
        alphaFunc = kFuncDisabled;
    // The fixed alpha test exists only through a Qualcomm extension, so both the capability and
    // the loaded function are needed. The comparison uses the function after the step above has
    // possibly dropped it.
    if (gGraphicsCapsGLES.hasNativeAlphaTest && gGLESFunctions.alphaFuncQCOM != nullptr &&
        (alphaFunc != m_AlphaFunc || alphaReference != m_AlphaRef))
    {
        constexpr GLenum kAlphaTestQCOM = 0x0BC0;
        if (alphaFunc != kFuncDisabled)
        {
            gGLESFunctions.alphaFuncQCOM(Translate(kCompareFunctions, alphaFunc, GL_ALWAYS), alphaReference);
            glEnable(kAlphaTestQCOM);
        }
        else
            glDisable(kAlphaTestQCOM);
    }
    // Both values are recorded even where there is no native test; the early return at the top
    // relies on m_AlphaRef.
    m_AlphaFunc = alphaFunc;
    m_AlphaRef = alphaReference;
}

// Sends only what differs from the current depth state. Unlike the blend and stencil setters it
// ignores null altogether, so m_CurrentDepth keeps describing what GL has.
void GfxDeviceGLES20::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth || state == nullptr)
        return;
    const DepthStateGLES* next = static_cast<const DepthStateGLES*>(state);
    // With no earlier state, -1 matches neither a function nor a write flag, so both parts are
    // sent.
    const int previousFunc = m_CurrentDepth != nullptr ? m_CurrentDepth->sourceState.depthFunc : -1;
    const int previousWrite = m_CurrentDepth != nullptr ? int(m_CurrentDepth->sourceState.depthWrite) : -1;
    if (next->sourceState.depthFunc != previousFunc)
    {
        if (next->sourceState.depthFunc != kFuncDisabled)
        {
            // The test is enabled only when it was off or unknown; going from "less" to "less or
            // equal" needs just glDepthFunc.
            if (previousFunc == kFuncDisabled || previousFunc < 0)
                glEnable(GL_DEPTH_TEST);
            glDepthFunc(next->glFunc);
        }
        else
            glDisable(GL_DEPTH_TEST);
    }
    if (int(next->sourceState.depthWrite) != previousWrite)
        glDepthMask(next->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
    m_CurrentDepth = next;
}

// The reference is set by the same GL call as the function, so a new reference with an unchanged
// state object still has to go through. Null is recorded without touching GL.
void GfxDeviceGLES20::SetStencilState(const DeviceStencilState* state, int stencilReference)
{
    if (state == m_CurrentStencil && stencilReference == m_StencilRef)
        return;
    m_CurrentStencil = state;
    if (state == nullptr)
        return;
    const StencilStateGLES& s = *static_cast<const StencilStateGLES*>(state);
    const GfxStencilState& desc = s.sourceState;
    if (desc.enabled)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    // Without two-sided support the front-face values serve both faces and the back-face ones are
    // not used.
    if (gGraphicsCapsGLES.hasTwoSidedStencil)
    {
        glStencilFuncSeparate(GL_FRONT, s.glFuncFront, stencilReference, desc.readMask);
        glStencilOpSeparate(GL_FRONT, s.glFailFront, s.glZFailFront, s.glPassFront);
        glStencilFuncSeparate(GL_BACK, s.glFuncBack, stencilReference, desc.readMask);
        glStencilOpSeparate(GL_BACK, s.glFailBack, s.glZFailBack, s.glPassBack);
    }
    else
    {
        glStencilFunc(s.glFuncFront, stencilReference, desc.readMask);
        glStencilOp(s.glFailFront, s.glZFailFront, s.glPassFront);
    }
    // glStencilMask covers front and back together, so the write mask needs no separate calls for
    // the two sides.
    glStencilMask(desc.writeMask);
    m_StencilRef = stencilReference;
}

// Has no early return on the same pointer; the cull mode and the offsets are compared value by
// value instead, so two objects with equal settings cost no GL calls.
void GfxDeviceGLES20::SetRasterState(const DeviceRasterState* state)
{
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    const GfxRasterState& desc = state->sourceState;
    if (desc.cullMode != m_CullMode)
    {
        switch (desc.cullMode)
        {
            case kCullOff: glDisable(GL_CULL_FACE); break;
            case kCullFront:
                glCullFace(GL_FRONT);
                glEnable(GL_CULL_FACE);
                break;
            case kCullBack:
                glCullFace(GL_BACK);
                glEnable(GL_CULL_FACE);
                break;
            default: break;
        }
        m_CullMode = desc.cullMode;
    }
    // Converted to float first, so that the comparison and the stored value use the same type as
    // the GL call.
    const float bias = float(desc.depthBias);
    if (desc.slopeScaledDepthBias != m_PolygonOffset[0] || bias != m_PolygonOffset[1])
    {
        glPolygonOffset(desc.slopeScaledDepthBias, bias);
        // The enable follows the values: 0, 0 switches the offset off, and anything else switches
        // it on. It changes only together with the values, so it needs no cache entry of its own.
        if (desc.slopeScaledDepthBias != 0.0f || bias != 0.0f)
            glEnable(GL_POLYGON_OFFSET_FILL);
        else
            glDisable(GL_POLYGON_OFFSET_FILL);
        m_PolygonOffset[0] = desc.slopeScaledDepthBias;
        m_PolygonOffset[1] = bias;
    }
}

// Flips the winding relative to the normalization flag; ApplyFrontFaceGLES combines the two.
void GfxDeviceGLES20::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackface == enable)
        return;
    m_UserBackface = enable;
    ApplyFrontFaceGLES();
}

// Only marks the change. The product with the view matrix is worked out when GetWorldViewMatrix is
// next called.
void GfxDeviceGLES20::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_MatrixDirty |= 1;
}

// Stores the view and its product with the projection, and resets the world matrix. A caller
// therefore sets the view first and the world after it, or the world matrix is lost.
void GfxDeviceGLES20::SetViewMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    values.SetMatrixParam(kBuiltinMatrixView, matrix);
    Matrix4x4f viewProjection;
    // Uses the projection stored at this moment. SetProjectionMatrix does not refresh the product,
    // so the projection has to be set before the view for the two to agree.
    MultiplyMatrices4x4(values.GetMatrixParam(kBuiltinMatrixProjection), matrix, viewProjection);
    values.SetMatrixParam(2, viewProjection);
    m_World.SetIdentity();
    m_MatrixDirty |= 3;
}

// Keeps the matrix twice, in the device and in the builtin shader values, so both copies have to
// change together.
void GfxDeviceGLES20::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    GetBuiltinParamValues().SetMatrixParam(kBuiltinMatrixProjection, matrix);
    m_MatrixDirty |= 4;
}

const Matrix4x4f& GfxDeviceGLES20::GetViewMatrix() const
{
    return GetBuiltinParamValues().GetMatrixParam(kBuiltinMatrixView);
}

// Multiplies only when the world or view has changed, and updates the cached product although the
// method is const. Only bits 0 and 1 are cleared: a mask of 7 becomes 4, so the projection change
// stays marked for whoever needs it.
const Matrix4x4f& GfxDeviceGLES20::GetWorldViewMatrix() const
{
    if (m_MatrixDirty & 3)
    {
        MultiplyMatrices4x4(GetViewMatrix(), m_World, m_WorldView);
        m_MatrixDirty &= ~3u;
    }
    return m_WorldView;
}

// The mode is recorded on each call, while GL is touched only when the flag really changes.
void GfxDeviceGLES20::SetNormalizationBackface(int mode, bool backface)
{
    m_NormalizationMode = mode;
    if (m_NormalizationBackface != backface)
    {
        m_NormalizationBackface = backface;
        ApplyFrontFaceGLES();
    }
}

// Records the settings in the mirror only; nothing reaches GL here.
void GfxDeviceGLES20::SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial)
{
    m_LightingOn = lighting;
    m_SpecularOn = separateSpecular;
    m_ColorMaterialMode = colorMaterial;
}

// Records the material without any GL call. Only the diffuse colour keeps its alpha; the other
// three get alpha 1, whatever the caller passes.
void GfxDeviceGLES20::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                  const float emissive[4], float shininess)
{
    for (int i = 0; i < 3; ++i)
    {
        m_MaterialAmbient[i] = ambient[i];
        m_MaterialSpecular[i] = specular[i];
        m_MaterialEmission[i] = emissive[i];
    }
    m_MaterialAmbient[3] = m_MaterialSpecular[3] = m_MaterialEmission[3] = 1.0f;
    std::copy(diffuse, diffuse + 4, m_MaterialDiffuse);
    // Maps 0 to 1 onto 0 to 128 and limits both ends: 0.5 gives 64, 2 gives 128, and -1 gives 0.
    shininess = std::min(shininess, 1.0f);
    m_Shininess = shininess < 0.0f ? 0.0f : shininess * 128.0f;
}

// The colour goes both to the mirror and to the immediate-mode state, so vertices added afterwards
// pick it up.
void GfxDeviceGLES20::SetColor(const float color[4])
{
    std::copy(color, color + 4, m_Color);
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

// Remembers the rectangle in any case, but passes it to GL only while the active target set is
// bound. Before that, GL still has some other framebuffer's setup.
void GfxDeviceGLES20::SetViewport(int x, int y, int width, int height)
{
    m_Viewport[0] = x, m_Viewport[1] = y, m_Viewport[2] = width, m_Viewport[3] = height;
    if (m_ActiveSetBound)
        glViewport(x, y, width, height);
}

void GfxDeviceGLES20::GetViewport(int rect[4]) const { std::copy(m_Viewport, m_Viewport + 4, rect); }

// The test is enabled at once, but the rectangle follows the same rule as the viewport and waits
// until the target set is bound.
void GfxDeviceGLES20::SetScissorRect(int x, int y, int width, int height)
{
    if (m_ScissorEnabled != 1)
    {
        glEnable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 1;
    }
    m_ScissorRect[0] = x, m_ScissorRect[1] = y, m_ScissorRect[2] = width, m_ScissorRect[3] = height;
    if (m_ActiveSetBound)
        glScissor(x, y, width, height);
}

// The stored rectangle is kept, so GetScissorRect still reports the last one while the test is
// off.
void GfxDeviceGLES20::DisableScissor()
{
    if (m_ScissorEnabled != 0)
    {
        glDisable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 0;
    }
}

void GfxDeviceGLES20::GetScissorRect(int rect[4]) const { std::copy(m_ScissorRect, m_ScissorRect + 4, rect); }

// Answers a handle that the caller gives back to DeleteTextureCombiners, or null if the stages
// don't fit. The stage count plus 3 must stay below the vertex attribute limit: with 8 attributes,
// 4 stages pass (7) and 5 do not (8). Zero stages may come with a null array.
DeviceTextureCombiners* GfxDeviceGLES20::CreateTextureCombiners(int stageCount, const Prismel::TextureStage* stages,
                                                                const Prismel::PropertySheet*, bool, bool)
{
    if (stageCount < 0 || stageCount + 3 >= gGraphicsCapsGLES.maxVertexAttribs || (stageCount > 0 && stages == nullptr))
        return nullptr;
    auto* combiners = new TextureCombinersGLES;
    combiners->stages.assign(stages, stages + stageCount);
    return reinterpret_cast<DeviceTextureCombiners*>(combiners);
}

// Takes the handle by reference and clears it, so the caller's variable does not dangle. A null
// handle is fine, since deleting null does nothing.
void GfxDeviceGLES20::DeleteTextureCombiners(DeviceTextureCombiners*& combiners)
{
    delete reinterpret_cast<TextureCombinersGLES*>(combiners);
    combiners = nullptr;
}

namespace
{
// The limit of 32 matches the local arrays in SetTextureCombiners and the number of cached units.
// Six stages on hardware with 4 units give 4.
int ActiveStageCount(const TextureCombinersGLES& combiners)
{
    return std::min<int>(int(combiners.stages.size()), std::min(gGraphicsCaps.maxTextureUnits, 32));
}
} // namespace

// Resolves the stages against the property sheet into plain bindings and colours, then hands over
// to the threadable form, which needs no sheet.
void GfxDeviceGLES20::SetTextureCombiners(DeviceTextureCombiners* handle, const Prismel::PropertySheet* sheet)
{
    if (handle == nullptr)
        return;
    const TextureCombinersGLES& combiners = *reinterpret_cast<TextureCombinersGLES*>(handle);
    Prismel::TextureBinding bindings[32];
    Vector4f colors[32];
    // Fills as many entries as ActiveStageCount allows. The call below works out the same count
    // from the same object, so it reads no unfilled entry.
    Prismel::PrepareStageBindings(combiners.stages.data(), ActiveStageCount(combiners), sheet, bindings, colors);
    SetTextureCombinersThreadable(handle, bindings, colors);
}

// Applies bindings that are already resolved, using the stage number as the texture unit. Both
// arrays need at least ActiveStageCount entries.
void GfxDeviceGLES20::SetTextureCombinersThreadable(DeviceTextureCombiners* handle,
                                                    const Prismel::TextureBinding* bindings, const Vector4f* colors)
{
    if (handle == nullptr)
        return;
    const TextureCombinersGLES& combiners = *reinterpret_cast<TextureCombinersGLES*>(handle);
    const int count = ActiveStageCount(combiners);
    for (int stage = 0; stage < count; ++stage)
    {
        const Prismel::TextureStage& source = combiners.stages[size_t(stage)];
        const Prismel::TextureBinding& record = bindings[stage];
        TexEnvBinding binding;
        binding.texture = TextureID(record.texture);
        binding.flags = record.flags;
        binding.mipBias = record.mipBias;
        std::copy(record.matrix, record.matrix + 16, binding.matrix.m_Data);
        ApplyTexEnvToUnit(stage, stage, binding);

        const Vector4f& color = colors[stage];
        TextureUnitCacheGLES& unit = m_Units[stage];
        unit.envColor[0] = color.x, unit.envColor[1] = color.y, unit.envColor[2] = color.z, unit.envColor[3] = color.w;
        unit.colorCombine = int32_t(source.colorCombiner);
        unit.alphaCombine = int32_t(source.alphaCombiner);
    }
    // Set after the loop, because SetTexture only ever raises the count. This assignment is what
    // lowers it when fewer stages are in use than before.
    m_StageCount = count;
    // Units past the last stage lose their texture generation bits, or an earlier, longer setup
    // would still ask for positions or normals.
    for (int unit = count; unit < 32; ++unit)
    {
        m_TexGenPositionMask &= ~(1u << unit);
        m_TexGenNormalMask &= ~(1u << unit);
    }
    // No program means fixed function is in use, and the texture generation queries answer true
    // only in that case.
    m_Program = nullptr;
    // Leaves unit 0 active, whichever unit the last stage used.
    if (m_ActiveTextureUnit != 0)
    {
        glActiveTexture(GL_TEXTURE0);
        m_ActiveTextureUnit = 0;
    }
}

// Goes through the mirror, so code that calls glActiveTexture itself must also store the unit in
// m_ActiveTextureUnit, or a later switch could be skipped.
void GfxDeviceGLES20::SelectTextureUnit(int unit)
{
    if (m_ActiveTextureUnit != unit)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        m_ActiveTextureUnit = unit;
    }
}

// Stores a name the texture lookup is not expected to give, so the next SetTexture on this unit
// binds again. For use after a bind made outside the mirror.
void GfxDeviceGLES20::ForgetTextureBinding(int unit)
{
    if (unit >= 0 && unit < 32)
        m_Units[unit].glTexture = 0xFFFFFFFFu;
}

// Also forgets the active unit, so the next selection reaches GL even for unit 0.
void GfxDeviceGLES20::ForgetAllTextureBindings()
{
    for (TextureUnitCacheGLES& unit : m_Units)
        unit.glTexture = 0xFFFFFFFFu;
    m_ActiveTextureUnit = -1;
}

// True only for a unit in use, with no program set, whose texture coordinates are generated from
// the position.
bool GfxDeviceGLES20::IsPositionRequiredForTexGen(int unit) const
{
    return unit >= 0 && unit < std::min(m_StageCount, 32) && m_Program == nullptr && ((m_TexGenPositionMask >> unit) & 1) != 0;
}

bool GfxDeviceGLES20::IsNormalRequiredForTexGen(int unit) const
{
    return unit >= 0 && unit < std::min(m_StageCount, 32) && m_Program == nullptr && ((m_TexGenNormalMask >> unit) & 1) != 0;
}

// Tells the vertex layout which texture coordinates come from position or normal, one bit per unit
// for at most 8 units. The two "any" answers are fetched once, so the per-unit checks are skipped
// when nothing needs them.
void GfxDeviceGLES20::SetTexGenSources(VertexChannelsGLES& layout) const
{
    layout.texGenFromPosition = layout.texGenFromNormal = 0;
    const int units = std::clamp(gGraphicsCaps.maxTexCoords, 0, 8);
    const bool fromPosition = IsPositionRequiredForTexGenAny(), fromNormal = IsNormalRequiredForTexGenAny();
    for (int unit = 0; unit < units; ++unit)
    {
        if (fromPosition && IsPositionRequiredForTexGen(unit))
            layout.texGenFromPosition |= 1u << unit;
        if (fromNormal && IsNormalRequiredForTexGen(unit))
            layout.texGenFromNormal |= 1u << unit;
    }
}

// Copies the unit's two flags into the device-wide masks. It must follow each change of a unit's
// texture generation; a unit 3 that reads positions sets the bit of value 8.
void GfxDeviceGLES20::UpdateTexGenMasks(int unit)
{
    if (unit < 0 || unit >= 32)
        return;
    const TextureUnitCacheGLES& cache = m_Units[unit];
    m_TexGenPositionMask = (m_TexGenPositionMask & ~(1u << unit)) | (uint32_t(cache.texGenFromPosition) << unit);
    m_TexGenNormalMask = (m_TexGenNormalMask & ~(1u << unit)) | (uint32_t(cache.texGenFromNormal) << unit);
}

// Binds a texture to a unit unless the cache shows it there already.
void GfxDeviceGLES20::SetTexture(ShaderType, int unit, int, TextureID texture, TextureDimension dimension, float)
{
    if (unit < 0 || unit >= 32)
        return;
    const uint32_t name = m_ContextState.TextureNames().Get(texture);
    // The unit is activated even if the bind is then skipped, because callers such as
    // SetTextureParams go on to change whatever is bound to the active unit.
    if (m_ActiveTextureUnit != unit)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        m_ActiveTextureUnit = unit;
    }
    TextureUnitCacheGLES& cache = m_Units[unit];
    // Cache entries at or past m_StageCount are not relied on, so a unit that dropped out of use
    // is bound again even if its name matches.
    if (unit < m_StageCount && cache.glTexture == name)
        return;
    if (dimension == kTexDimCube)
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    else if (dimension == kTexDim2D)
        glBindTexture(GL_TEXTURE_2D, name);
    else if (dimension == kTexDim3D && gGraphicsCaps.has3DTexture)
        glBindTexture(GL_TEXTURE_3D_OES, name);
    m_StageCount = std::max(m_StageCount, unit + 1);
    cache.glTexture = name;
    cache.dimension = dimension;
    // A unit whose generation mode is still unset (-1) gets mode 0; a mode set earlier is kept.
    if (cache.texGen == -1)
        cache.texGen = 0;
    UpdateTexGenMasks(unit);
}

// Works through unit 0, since GL changes parameters only on a bound texture. Whatever was bound
// there before is replaced.
void GfxDeviceGLES20::SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                                       int anisoLevel, bool hasMipMaps, int)
{
    // The name must exist before SetTexture, which only looks it up and does not create one.
    m_ContextState.TextureNames().GetOrCreate(texture);
    SetTexture(kShaderFragment, 0, 0, texture, dimension, 0.0f);
    const bool volume = dimension == kTexDim3D && gGraphicsCaps.has3DTexture;
    const GLenum target = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP : volume ? GL_TEXTURE_3D_OES : GL_TEXTURE_2D;
    if (gGraphicsCapsGLES.hasAnisoFilter)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(gGraphicsCaps.maxAnisoLevel, anisoLevel)));
    const GLint wrap = wrapMode == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (volume)
        glTexParameteri(target, GL_TEXTURE_WRAP_R_OES, wrap);
    // Trilinear filtering needs mip levels; without them it falls back to bilinear.
    if (filterMode == 2 && !hasMipMaps)
        filterMode = 1;
    const GLint mag = filterMode == 0 ? GL_NEAREST : GL_LINEAR;
    static const GLint kMipFilters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    // GL treats a texture with a mip filter but missing levels as incomplete and samples black, so
    // those filters are used only when mips exist. Mode 1 gives GL_LINEAR_MIPMAP_NEAREST with mips
    // and GL_LINEAR without.
    const GLint min = hasMipMaps ? kMipFilters[std::clamp(filterMode, 0, 2)] : mag;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    // The OpenGL ES 3.0 device leaves the texture bound.
    if (m_Renderer != kGfxRendererOpenGLES30)
        SetTexture(kShaderFragment, 0, 0, 0, kTexDim2D, 0.0f);
}

// Stores the unit's generation mode and matrix in the cache and makes no GL call. A null matrix is
// stored as identity values.
void GfxDeviceGLES20::SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                                          const float matrix[16])
{
    if (unit < 0 || unit >= 32)
        return;
    TextureUnitCacheGLES& cache = m_Units[unit];
    cache.SetTexGen(texGen);
    if (identity || matrix == nullptr)
        cache.matrix.SetIdentity();
    else
        std::copy(matrix, matrix + 16, cache.matrix.m_Data);
    cache.identityMatrix = identity;
    cache.projected = false;
    if (dimension == kTexDim2D && !identity)
    {
        const float* m = cache.matrix.m_Data;
        // These four elements form the row that produces the fourth coordinate. At 0, 0, 0, 1 that
        // coordinate stays 1 for ordinary input and no divide is needed; any other value marks the
        // unit as projected.
        cache.projected = m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f;
    }
    UpdateTexGenMasks(unit);
}

void GfxDeviceGLES20::DestroySubProgram(Prismel::SubProgram* program)
{
    // A deleted program's name can come back for a new one: the current-program cache must not match it.
    m_ContextState.ForgetBoundProgram();
    delete program;
}

// Only the vertex slot is read, because a GLSL program object covers the vertex and fragment
// stages together. Anything but a GLSL program with parameters falls through to fixed function.
void GfxDeviceGLES20::SetShadersThreadable(const ChannelAssignments*, GpuProgram* const programs[kShaderTypeCount],
                                           GpuProgramParameters* const parameters[kShaderTypeCount],
                                           const uint8_t* const values[kShaderTypeCount])
{
    GpuProgram* program = programs[kShaderVertex];
    GpuProgramParameters* params = parameters[kShaderVertex];
    if (program != nullptr && program->GetKind() == GpuProgram::kKindGLSL && params != nullptr)
    {
        m_Program = static_cast<GlslGpuProgramGLES*>(program);
        m_ProgramParams = params;
        const size_t size = size_t(std::max(0, params->GetValueSize()));
        // The values are copied, so the caller's block may be reused after the call. With null
        // values the buffer is still sized, but m_HasProgramValues says that its content is not to
        // be used.
        m_ProgramValues.resize(size);
        m_HasProgramValues = values[kShaderVertex] != nullptr;
        if (m_HasProgramValues && size > 0)
            std::memcpy(m_ProgramValues.data(), values[kShaderVertex], size);
        return;
    }
    m_Program = nullptr;
    m_ProgramParams = nullptr;
    m_ProgramValues.clear();
    m_HasProgramValues = false;
}

// Prepares the parameters for one fog mode, limited to 0 to 3, so 7 is handled as 3. Modes above 0
// first build the fog variant of a GLSL program with these parameters, and only then are they made
// ready.
void GfxDeviceGLES20::CreateShaderParametersThreadable(Prismel::SubProgram& program, int fogMode)
{
    GpuProgram* gpu = program.GetGpuProgram();
    const int mode = std::clamp(fogMode, 0, 3);
    GpuProgramParameters& params = program.GetParameters(mode);
    if (gpu != nullptr && gpu->GetKind() == GpuProgram::kKindGLSL && mode > 0)
        static_cast<GlslGpuProgramGLES*>(gpu)->GetFogProgram(mode, params, &program.GetChannels());
    params.MakeReady();
}

// Sets the number of lights in use and blanks the rest. With firstLight 2, slots 2 and 3 turn
// black and slots 0 and 1 stay.
void GfxDeviceGLES20::DisableLights(int firstLight)
{
    m_LightCount = std::clamp(firstLight, 0, 4);
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    for (int light = m_LightCount; light < 4; ++light)
    {
        values.SetVectorParam(kBuiltinVectorLightColor0 + light, Vector4f(0, 0, 0, 0));
        // The last component 0 makes this a directional light, and the direction has length 1, so
        // a shader that normalizes it does not divide by zero.
        values.SetVectorParam(kBuiltinVectorLightPosition0 + light, Vector4f(0, 0, 1, 0));
    }
}

// Does not change m_LightCount; that comes from DisableLights, so a caller with two lights sets 0
// and 1 and calls DisableLights(2). Indices outside 0 to 3 are ignored.
void GfxDeviceGLES20::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light > 3)
        return;
    m_LightTypes[light] = data.type;
    SetupLightInViewSpace(light, data);
}

void GfxDeviceGLES20::SetAmbient(const float ambient[4])
{
    std::copy(ambient, ambient + 4, m_LightModelAmbient);
    GetBuiltinParamValues().SetVectorParam(kBuiltinVectorLightModelAmbient,
                                           Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
}

void GfxDeviceGLES20::EnableFog(const GfxFogParams& fog) { m_FogParams = fog; }

// Changes only mode and density; colour and range stay in m_FogParams.
void GfxDeviceGLES20::DisableFog()
{
    if (m_FogParams.mode != kFogDisabled)
    {
        m_FogParams.mode = kFogDisabled;
        m_FogParams.density = 0.0f;
    }
}

// Registered so that the device can reach the buffer when all of them are reset after a lost
// context. It has to go back through DeleteVBO, which undoes this.
VBO* GfxDeviceGLES20::CreateVBO()
{
    auto* buffer = new GLES2VBO(*this);
    RegisterVBO(*buffer);
    return buffer;
}

void GfxDeviceGLES20::DeleteVBO(VBO* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered before the delete, so the registry does not keep a pointer to freed memory.
    UnregisterVBO(*buffer);
    delete buffer;
}

// Made on first use, so a device that draws no dynamic geometry allocates none. The reference is
// valid until the device is destroyed.
DynamicVBO& GfxDeviceGLES20::GetDynamicVBO()
{
    if (!m_DynamicVBO)
        m_DynamicVBO = std::make_unique<DynamicGLES2VBO>(*this);
    return *m_DynamicVBO;
}

void GfxDeviceGLES20::UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, uint32_t, int, uint32_t)
{
    ReportError("3D textures are not supported by OpenGLES!", 0);
}

// Deletes the GL texture and removes each trace of its name. A texture without a GL name is left
// alone.
void GfxDeviceGLES20::DeleteTexture(TextureID texture)
{
    const uint32_t name = m_ContextState.TextureNames().Get(texture);
    if (name == 0)
        return;
    UnregisterAllocationSite(reinterpret_cast<const void*>(uintptr_t(texture)), "", __LINE__);
    glDeleteTextures(1, &name);
    if (gGraphicsCapsGLES.isMaliEmulator)
    {
        // The emulator's workaround: one name is made, and never used, right after each deletion.
        GLuint unused = 0;
        glGenTextures(1, &unused);
    }
    // GL may hand the freed name to a new texture. If a unit still had it cached, SetTexture would
    // take the new texture as bound already and skip the bind.
    for (int unit = 0; unit < std::min(gGraphicsCaps.maxTextureUnits, 32); ++unit)
        if (m_Units[unit].glTexture == name)
            m_Units[unit].Reset();
    m_ContextState.TextureNames().Remove(texture);
}

intptr_t GfxDeviceGLES20::GetNativeTexturePointer(TextureID texture)
{
    return intptr_t(m_ContextState.TextureNames().Get(texture));
}

// Waits for the GPU at most once per frame, and only for a texture that already has a GL name,
// since a new one can't be in use by earlier draws. EndFrame allows the next wait.
void GfxDeviceGLES20::FinishBeforeTextureUpdateGLES(TextureID texture)
{
    if (gGraphicsCapsGLES.finishBeforeTextureReupload && !m_FinishedThisFrame &&
        m_ContextState.TextureNames().Get(texture) != 0)
    {
        glFinish();
        m_FinishedThisFrame = true;
    }
}

// Makes the back buffer the active set and marks its colour and depth for clearing, without
// binding anything yet.
void GfxDeviceGLES20::BeginFrame()
{
    m_InFrame = true;
    m_BackBufferColor.clearPending = true;
    m_BackBufferDepth.clearPending = true;
    GLES2TargetSet set = m_BackBufferSet;
    // The old set is left before m_ActiveSet is overwritten, while the device still knows which
    // one it was.
    if (!(set == m_ActiveSet))
        LeaveBoundSet();
    m_ActiveSet = set;
    // Binding waits until something needs the targets, such as Clear. Until then SetViewport and
    // SetScissorRect only store their rectangles.
    m_ActiveSetBound = false;
}

void GfxDeviceGLES20::EndFrame()
{
    // The next BeginFrame marks the back buffer's depth for clearing, so its content is not needed
    // past this point. Discarding it can spare a tile-based GPU from writing it to memory, but
    // only while the set is still bound.
    if (m_BoundSet.depth == &m_BackBufferDepth && m_ActiveSetBound)
        DiscardAttachments(false, true);
    m_FinishedThisFrame = false;
    m_InFrame = false;
}

constinit InstallSlot<PresentFrameFunction> gPresentFrameToDisplayGLES;

// An installed present function replaces the EGL swap entirely. Otherwise the calling thread's
// current surface is swapped, and nothing happens if there is none.
void GfxDeviceGLES20::PresentToDisplay()
{
    if (PresentFrameFunction* present = gPresentFrameToDisplayGLES.Get())
    {
        present();
        return;
    }
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE)
        eglSwapBuffers(display, surface);
}

constinit InstallSlot<PlatformCheckGfxDeviceResetFunction> gPlatformCheckGfxDeviceResetGLES;

// A platform check that answers false ends this with nothing touched. When it succeeds it may also
// ask for a reset, which remakes the GL objects before the state is reset. With no check
// installed, only the state is reset.
bool GfxDeviceGLES20::HandleInvalidState()
{
    bool resetNeeded = false;
    if (PlatformCheckGfxDeviceResetFunction* check = gPlatformCheckGfxDeviceResetGLES.Get())
    {
        if (!check(&resetNeeded))
            return false;
    }
    if (resetNeeded)
        ResetDynamicResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES20::FinishRendering() { glFinish(); }

// Rebuilds what was lost with the context: vertex buffers first, then the other resources, then
// the generated programs and framebuffers. InvalidateState comes last, because the rebuilding
// itself binds objects and changes GL state.
void GfxDeviceGLES20::ResetDynamicResources()
{
    ResetAllVBOs();
    if (m_DynamicVBO)
        m_DynamicVBO->RecreateBuffers();
    RecreateGfxResources(kRecreateAllGfxResources);
    m_ContextState.ClearFixedFunctionShaderCachesGLES();
    ForgetFramebuffers();
    InvalidateState();
}

// Drops the names without deleting them, since in a new context the same numbers could belong to
// other objects. The default framebuffer is entered again at once, so the back buffer set still
// finds it.
void GfxDeviceGLES20::ForgetFramebuffers()
{
    m_Framebuffers.clear();
    m_CreatedFramebuffers.clear();
    m_Framebuffers[m_BackBufferSet] = m_DefaultFramebuffer;
}

void GfxDeviceGLES20::CountDraw(int primitives, int vertices, int64_t gpuCallTicks)
{
    GetFrameStats().AddDraw(primitives, vertices, gpuCallTicks);
}

// Answers a new device that the caller owns, or null when no context is current.
GfxDevice* CreateGfxDeviceGLES20()
{
    if (eglGetCurrentContext() == EGL_NO_CONTEXT)
    {
        ReportError("OpenGL ES device: no GL context is current", __LINE__);
        return nullptr;
    }
    // Has to run before the constructor, since the device code it reaches may read these
    // capability records.
    InitGraphicsCapsGLES20(gGraphicsCaps, gGraphicsCapsGLES);
    return new GfxDeviceGLES20();
}

void InstallGfxDeviceGLES20()
{
    // Static, because the slot keeps a pointer to it that must stay valid long after this function
    // returns. Installing creates no device; that happens when the factory is called.
    static GLESProgramBackEnds backEnds;
    gGfxDeviceGLES20Factory.Install(&CreateGfxDeviceGLES20);
    gGpuProgramBackEnds.Install(&backEnds);
}
