/*
 * Skins meshes on the GPU: a vertex shader generated for the mesh's layout blends the bone
 * matrices, and transform feedback captures the result in the destination vertex buffer. Source
 * vertices and skin records are interleaved into one buffer, while bone rows travel by plain
 * uniforms, a uniform buffer or a float texture, depending on how many bones fit. Linked programs
 * are shared through a cache in the context state. UpdateSourceData has to make the source buffer
 * before UpdateSourceBones can build the vertex array. SkinMesh then queues the work, and
 * FlushPendingSkinsGLES30 draws the queue with rasterization off.
 */
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace
{
// Channel map bits that add a normal or a tangent to the vertex; the position is read whatever the
// map says.
constexpr uint32_t kSkinChannelNormal = 1u << 1;
constexpr uint32_t kSkinChannelTangent = 1u << 5;

// Plain uniforms fit while the bone rows leave room for ten other vectors.
bool UniformsHoldBones(int bones) { return bones < (gGraphicsCapsGLES.maxVertexUniformComponents / 4 - 10) / 3; }
// A bone takes three vec4 rows, 3 * 16 = 48 bytes, so a block of 16384 bytes holds 341 bones.
bool UniformBlockHoldsBones(int bones)
{
    return gGraphicsCapsGLES.hasUniformBufferSkinning && gGraphicsCapsGLES.maxUniformBlockSize / 48 >= bones;
}

// Keeps the rows on the CPU until Bind, because glUniform4fv writes into whichever program is
// current at that moment; Run makes the right one current first.
class UniformTFMethod : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kUniforms) {}
    float* BeginUpdate(int count) override
    {
        m_Values.resize(size_t(count));
        return m_Values.data();
    }
    void EndUpdate() override {}
    // The count is in vec4s, not floats: 8 bones are 96 floats, so 24.
    void Bind(int location) override { glUniform4fv(location, GLsizei(m_Values.size() / 4), m_Values.data()); }
    void Unbind() override {}
    bool SupportsBoneCount(int bones) const override { return UniformsHoldBones(bones); }

private:
    std::vector<float> m_Values;
};

// Passes the rows in a pooled buffer that it holds from BeginUpdate to Unbind. Outside that span
// m_Buffer is null, so the other methods test it first.
class UniformBufferTFMethod : public TFMethod
{
public:
    explicit UniformBufferTFMethod(DataBufferPoolGLES30& pool) : TFMethod(kUniformBuffer), m_Pool(pool) {}
    ~UniformBufferTFMethod() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
    }
    float* BeginUpdate(int count) override
    {
        // A fresh pooled buffer per upload: the one of the last pass may still be read by the GPU.
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        m_Bytes = uint32_t(count) * 4;
        m_Buffer = m_Pool.Get(m_Bytes, kDataBufferUniformDynamic);
        // EndUpdate reads this to learn where the rows went: it stays null when mapping is off or
        // Map fails, and then they are in s_Scratch.
        m_Mapped = nullptr;
        if (gGraphicsCapsGLES.useBufferMapping)
        {
            m_Buffer->EnsureStorage(m_Bytes);
            m_Mapped = static_cast<float*>(m_Buffer->Map(0, m_Bytes, GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_WRITE_BIT));
            if (m_Mapped != nullptr)
                return m_Mapped;
        }
        // The scratch is shared by the instances of this class and only grows, so EndUpdate must
        // upload it before another instance begins an update.
        if (s_Scratch.size() < size_t(count))
            s_Scratch.resize(size_t(count));
        return s_Scratch.data();
    }
    void EndUpdate() override
    {
        if (m_Buffer == nullptr)
            return;
        if (m_Mapped != nullptr)
            m_Buffer->Unmap();
        else
        {
            m_Buffer->EnsureStorage(m_Bytes);
            m_Buffer->Update(0, m_Bytes, s_Scratch.data());
        }
        m_Mapped = nullptr;
        m_Buffer->MarkUpdated();
    }
    void Bind(int) override
    {
        // Binding point 0 is the one GetProgram ties MtxBlock to; the location argument is not
        // needed here.
        if (m_Buffer != nullptr)
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_Buffer->GetName());
    }
    void Unbind() override
    {
        // The buffer goes back to the pool once drawn; the next upload takes another.
        if (m_Buffer == nullptr)
            return;
        m_Buffer->MarkUsed();
        m_Buffer->Release();
        m_Buffer = nullptr;
    }
    bool SupportsBoneCount(int bones) const override { return UniformBlockHoldsBones(bones); }

private:
    static inline std::vector<float> s_Scratch;
    DataBufferPoolGLES30& m_Pool;
    DataBufferGLES30* m_Buffer = nullptr;
    float* m_Mapped = nullptr;
    uint32_t m_Bytes = 0;
};

// Stores one texture row per bone, three RGBA32F texels wide, with a matrix row in each texel.
// Three textures take turns, so an upload after a draw does not write to the texture that draw may
// still be reading.
class TextureTFMethod : public TFMethod
{
public:
    explicit TextureTFMethod(GfxDeviceGLES20& device) : TFMethod(kTexture), m_Device(device)
    {
        glGenTextures(3, m_Textures);
    }
    ~TextureTFMethod() override { glDeleteTextures(3, m_Textures); }
    float* BeginUpdate(int count) override
    {
        // Twelve floats make a bone, so 96 floats give 8 rows.
        m_Rows = count / 12;
        if (s_Scratch.size() < size_t(count))
            s_Scratch.resize(size_t(count));
        return s_Scratch.data();
    }
    void EndUpdate() override
    {
        // Bound through the device's caches so that its record of unit 0 stays true.
        m_Device.SelectTextureUnit(0);
        m_Device.ForgetTextureBinding(0);
        glBindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
        if (m_Heights[m_Current] < m_Rows)
        {
            // ES 3.0 does not filter 32-bit float textures, and the default minification filter
            // expects mip levels. Either would leave the texture incomplete, and the shader could
            // not read the bone rows.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, m_Rows, 0, GL_RGBA, GL_FLOAT, s_Scratch.data());
            m_Heights[m_Current] = m_Rows;
        }
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, m_Rows, GL_RGBA, GL_FLOAT, s_Scratch.data());
    }
    void Bind(int) override
    {
        m_Device.SelectTextureUnit(0);
        m_Device.ForgetTextureBinding(0);
        glBindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
    }
    void Unbind() override
    {
        glBindTexture(GL_TEXTURE_2D, 0);
        // Moves on only once the draw has been issued, so Bind still sees the texture that
        // EndUpdate filled.
        m_Current = (m_Current + 1) % 3;
    }
    // The texture is as high as the bone count, which makes the largest texture side the limit.
    bool SupportsBoneCount(int bones) const override { return gGraphicsCaps.maxTextureSize >= bones; }

private:
    static inline std::vector<float> s_Scratch;
    GfxDeviceGLES20& m_Device;
    GLuint m_Textures[3] = {};
    int m_Heights[3] = {};
    int m_Rows = 0;
    int m_Current = 0;
};

// The format must hold exactly one %s, for the log, which is cut to 511 characters. The attribute
// lets the compiler check the format strings at the calls.
__attribute__((format(printf, 1, 0))) void PrintShaderLog(const char* format, GLuint object, bool program)
{
    char log[512] = {};
    if (program)
        glGetProgramInfoLog(object, sizeof(log), nullptr, log);
    else
        glGetShaderInfoLog(object, sizeof(log), nullptr, log);
    PrintConsole(format, log);
}

// Failure is reported in the top bit of the returned name, so the caller can still read the log
// and delete the shader after masking it off: shader 5 comes back as 0x80000005.
GLuint CompileShader(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : (shader | 0x80000000u);
}

// The cached program of a key, built on first use; null when it does not build (reported).
const TFSkinningProgramGLES30* GetProgram(TFSkinningCacheGLES30& cache, uint32_t channelMap, int bonesPerVertex,
                                          int boneCount, int kind)
{
    // Bits 0 to 15 hold the channels, 16 to 18 the bones per vertex, 19 to 24 the kind, and the
    // bone count starts at 25. Channels 0x22 with 4 bones per vertex and 8 bones give 0x10040022,
    // plus the shifted kind. A value too wide for its field would run into the next one and mix up
    // programs.
    const uint64_t key = uint64_t(channelMap & 0xFFFF) | (uint64_t(bonesPerVertex) << 16) | (uint64_t(kind) << 19) |
                         (uint64_t(boneCount) << 25);
    // Only programs that linked are stored, so a key that fails is built and reported again at the
    // next call.
    auto found = cache.programs.find(key);
    if (found != cache.programs.end())
        return found->second.get();
    // ES needs a fragment shader to link a program, even though nothing is rasterized here. One is
    // enough for the whole cache.
    if (cache.fragmentShader == 0)
    {
        const GLuint shader = CompileShader(GL_FRAGMENT_SHADER, "#version 300 es\n\nprecision lowp float;\nout vec4 "
                                                                "outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, "
                                                                "1.0, 1.0); }\n");
        if (shader & 0x80000000u)
        {
            PrintShaderLog("ERROR: Unable to compile Transform Feedback fragment shader!\n Error log:\n%s",
                           shader & 0x7FFFFFFFu, false);
            glDeleteShader(shader & 0x7FFFFFFFu);
            return nullptr;
        }
        cache.fragmentShader = shader;
    }
    const GLuint vertexShader =
        CompileShader(GL_VERTEX_SHADER, GenerateTFSkinningVertexShader(channelMap, bonesPerVertex, boneCount, kind));
    if (vertexShader & 0x80000000u)
    {
        PrintShaderLog("ERROR: Unable to compile Transform Feedback vertex shader!\n Error log:\n%s",
                       vertexShader & 0x7FFFFFFFu, false);
        glDeleteShader(vertexShader & 0x7FFFFFFFu);
        return nullptr;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, cache.fragmentShader);
    // The order of the names is the layout written to the destination: position at byte 0, normal
    // at 12, tangent at 24, 40 bytes per vertex with all three. It has to match that buffer's own
    // layout, and takes effect only if set before the link.
    const char* varyings[3];
    int varyingCount = 0;
    varyings[varyingCount++] = "out_pos";
    if (channelMap & kSkinChannelNormal)
        varyings[varyingCount++] = "out_normal";
    if (channelMap & kSkinChannelTangent)
        varyings[varyingCount++] = "out_tangent";
    glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    // Fixed attribute locations, so that every program of a record reads the same vertex array.
    glBindAttribLocation(program, 0, "in_vertex");
    // Names that this variant of the shader does not declare are simply ignored by GL.
    glBindAttribLocation(program, 1, "in_normal");
    glBindAttribLocation(program, 2, "in_tangent");
    glBindAttribLocation(program, 3, "in_boneIndices");
    glBindAttribLocation(program, 4, "in_boneWeights");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        PrintShaderLog("ERROR: Unable to link Transform Feedback shader! Error: \n%s", program, true);
        glDeleteProgram(program);
        glDeleteShader(vertexShader);
        return nullptr;
    }
    auto entry = std::make_unique<TFSkinningProgramGLES30>();
    entry->program = program;
    entry->vertexShader = vertexShader;
    if (kind == TFMethod::kUniformBuffer)
    {
        const GLuint block = glGetUniformBlockIndex(program, "MtxBlock");
        // For this kind the field holds a block index instead of a uniform location;
        // UniformBufferTFMethod::Bind does not use it.
        entry->bonesLocation = GLint(block);
        if (block != GL_INVALID_INDEX)
            glUniformBlockBinding(program, block, 0);
    }
    else
    {
        entry->bonesLocation = glGetUniformLocation(program, "bones");
        if (kind == TFMethod::kTexture)
        {
            // glUniform1i acts on the current program, so this one must be bound for the call.
            // Unit 0 is where TextureTFMethod binds its texture.
            const ScopedProgramBindingGLES binding(program);
            glUniform1i(entry->bonesLocation, 0);
        }
    }
    // Empties the GL error queue, so that errors raised up to here are not blamed on later calls.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // The cache owns the program; callers get a borrowed pointer that is valid until
    // ClearTFSkinningPrograms empties the map.
    return (cache.programs[key] = std::move(entry)).get();
}
} // namespace

// Builds the shader text from the same channel and bone choices that EnsureProgram uses for the
// vertex array, so inputs added here need a matching attribute there.
std::string GenerateTFSkinningVertexShader(uint32_t channelMap, int bonesPerVertex, int boneCount, int methodKind)
{
    const bool normals = (channelMap & kSkinChannelNormal) != 0;
    const bool tangents = (channelMap & kSkinChannelTangent) != 0;
    std::string s = "#version 300 es\n\nconst int max_bone_count = " + std::to_string(boneCount) +
                    ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst highp float "
                    "half_texel = 0.5 * max_bone_count_inv; \nin vec3 in_vertex;\n";
    if (normals)
        s += "in vec3 in_normal;\n";
    if (tangents)
        s += "in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        s += "in ivec2 in_boneIndices;\nin vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += "in ivec4 in_boneIndices;\nin vec4  in_boneWeights;\n";
    else
        s += "in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (methodKind == TFMethod::kUniformBuffer)
    {
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
        // The macro is left open in all three branches; the text appended after them supplies the
        // last row (0, 0, 0, 1) and the closing bracket.
        s += "#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
             "Matrices.bones[int(idx)*3 + 2]";
    }
    else if (methodKind == TFMethod::kTexture)
    {
        // Vertex shaders default to lowp samplers: drivers that honour it would round the bone rows.
        s += "uniform highp sampler2D bones;\n";
        // Samples at texel centres: 0.166, 0.5 and 0.833 across the three columns, and half a row
        // down. Bone 2 of 8 reads at 2/8 + 1/16 = 0.3125, the middle of the third row in a texture
        // of eight.
        s += "#define GET_MATRIX(idx) mat4(";
        s += "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ";
        s += "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ";
        s += "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    }
    else
    {
        s += "uniform vec4 bones[max_bone_count*3];\n";
        s += "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    }
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first influence is added untested, so the matrix is always set; later ones are
        // fetched only when their weight is above zero. Weights are not normalized here and must
        // sum to 1: a sum of 0.75 would pull the vertex a quarter of the way to the origin.
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        s += "\tif(in_boneWeights[1] > 0.0)\n";
        s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            s += "\tif(in_boneWeights[2] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            s += "\tif(in_boneWeights[3] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // The bone rows were passed to mat4 as columns, so the vector stands on the left. With a first
    // row of (1, 0, 0, 5), a vertex at x = 2 lands at 2 + 5 = 7.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 drops the translation. It also stays 0 after the product, so normalizing the vec4
    // gives the same length as normalizing its xyz.
    if (normals)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // The tangent's w is copied through unchanged; only its direction is transformed.
    if (tangents)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, "
             "in_tangent.w);\n";
    s += "}\n";
    return s;
}

TransformFeedbackSkinningInfo::~TransformFeedbackSkinningInfo()
{
    // The queue holds plain pointers, so entries for this object must go before it does, or the
    // next flush would call Run on a destroyed object.
    auto& pending = m_Device.GetContextState().TFSkinning().pending;
    for (auto it = pending.begin(); it != pending.end();)
        it = it->second == this ? pending.erase(it) : std::next(it);
    if (m_SourceBuffer != 0)
        glDeleteBuffers(1, &m_SourceBuffer);
    if (m_VertexArray != 0)
        glDeleteVertexArrays(1, &m_VertexArray);
    if (m_TransformFeedback != 0)
        glDeleteTransformFeedbacks(1, &m_TransformFeedback);
    delete m_Method;
}

// Size in words of one interleaved vertex: its own whole words plus a skin record of a weight and
// an index per bone, or a lone index for one bone. A stride of 40 with 4 bones gives 10 + 8 = 18
// words, 72 bytes.
uint32_t TransformFeedbackSkinningInfo::GetSourceVertexWords() const
{
    const int bones = GetBonesPerVertex();
    const uint32_t recordWords = bones == 4 ? 8 : bones == 2 ? 4 : 1;
    return GetStride() / 4 + recordWords;
}

// Returns true when the storage is new and therefore has no contents yet, which makes
// UpdateSourceData upload even if nothing is dirty. The buffer is enlarged when needed but not
// shrunk.
bool TransformFeedbackSkinningInfo::EnsureSourceBuffer()
{
    bool created = false;
    if (m_SourceBuffer == 0)
    {
        glGenBuffers(1, &m_SourceBuffer);
        created = true;
    }
    const uint64_t needed = uint64_t(GetSourceVertexWords()) * GetVertexCount() * 4;
    if (m_SourceCapacity < needed)
    {
        glBindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(needed), nullptr, GL_STATIC_DRAW);
        m_SourceCapacity = uint32_t(needed);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        created = true;
    }
    return created;
}

void TransformFeedbackSkinningInfo::UpdateSourceData(const void* vertices, const void* influences, bool dirty)
{
    // The call stands first so that the storage is checked even when dirty is set. With either
    // pointer null, the storage is all that is made.
    if (!EnsureSourceBuffer() && !dirty)
        return;
    if (vertices == nullptr || influences == nullptr)
        return;
    const uint32_t vertexBytes = GetStride() & ~3u;
    const int bones = GetBonesPerVertex();
    const uint32_t recordBytes = bones == 4 ? 32 : bones == 2 ? 16 : 4;
    const uint32_t count = GetVertexCount();
    std::vector<uint8_t> interleaved(size_t(vertexBytes + recordBytes) * count);
    const uint8_t* source = static_cast<const uint8_t*>(vertices);
    const uint8_t* records = static_cast<const uint8_t*>(influences);
    uint8_t* out = interleaved.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        std::memcpy(out, source, vertexBytes);
        out += vertexBytes;
        source += vertexBytes;
        std::memcpy(out, records, recordBytes);
        out += recordBytes;
        records += recordBytes;
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
    // glBufferData replaces the storage with one of exactly this size under the same buffer name,
    // so a vertex array that refers to it stays valid.
    if (gGraphicsCapsGLES.avoidBufferSubData)
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size()), interleaved.data(), GL_STATIC_DRAW);
    else
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(interleaved.size()), interleaved.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TransformFeedbackSkinningInfo::UpdateSourceBones(int count, const Matrix4x4f* matrices)
{
    // Rounds up to a multiple of 8 so that meshes with similar bone counts share a program: 9
    // becomes (9 + 7) / 8 * 8 = 16, and 8 stays 8. A negative count becomes 0.
    const int rounded = (std::max(count, 0) + 7) / 8 * 8;
    if (rounded != m_BoneCount && m_Method != nullptr)
    {
        // A method that can still hold the new count is kept, even if another would now be chosen
        // first.
        if (!m_Method->SupportsBoneCount(rounded))
        {
            delete m_Method;
            m_Method = nullptr;
        }
        // The program of the new key is fetched again with its vertex array.
        if (m_VertexArray != 0)
            glDeleteVertexArrays(1, &m_VertexArray);
        // Zero is the signal for EnsureProgram to fetch a program and build the array again.
        m_VertexArray = 0;
    }
    m_BoneCount = rounded;
    if (m_Method == nullptr)
    {
        // With 1024 uniform components there are 256 vectors, and (256 - 10) / 3 = 82, so 80 bones
        // still use plain uniforms while 88 move on to the block or the texture.
        if (UniformsHoldBones(rounded))
            m_Method = new UniformTFMethod();
        else if (UniformBlockHoldsBones(rounded))
            m_Method = new UniformBufferTFMethod(m_Device.GetContextState().DataBuffers());
        else
            m_Method = new TextureTFMethod(m_Device);
    }
    // Each bone is the first three rows of its matrix; bones past the count keep what they held.
    float* rows = m_Method->BeginUpdate(rounded * 12);
    // Writes each matrix row by row: bone 2, row 1, column 3 goes to float 24 + 4 + 3 = 31. With
    // null matrices nothing is written, but the upload still takes place.
    for (int bone = 0; bone < std::min(rounded, count) && matrices != nullptr; ++bone)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                rows[size_t(bone) * 12 + size_t(row) * 4 + size_t(column)] = matrices[bone].Get(row, column);
    m_Method->EndUpdate();
    EnsureProgram();
}

// A nonzero vertex array means program and array are up to date. If the program or the source
// buffer is missing, the array stays 0, Run skips the mesh, and the next UpdateSourceBones tries
// again.
void TransformFeedbackSkinningInfo::EnsureProgram()
{
    if (m_VertexArray != 0)
        return;
    m_Program = m_Method != nullptr ? GetProgram(m_Device.GetContextState().TFSkinning(), GetChannelMap(), GetBonesPerVertex(), m_BoneCount, m_Method->GetKind())
                                    : nullptr;
    if (m_Program == nullptr || m_SourceBuffer == 0)
        return;
    glGenVertexArrays(1, &m_VertexArray);
    glBindVertexArray(m_VertexArray);
    // Each attribute pointer call records the buffer bound at that moment, so this must come
    // before them; afterwards the binding itself is no longer needed.
    glBindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
    const GLsizei stride = GLsizei(GetSourceVertexWords() * 4);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(0);
    uintptr_t offset = 12;
    if (GetChannelMap() & kSkinChannelNormal)
    {
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(1);
        offset += 12;
    }
    if (GetChannelMap() & kSkinChannelTangent)
    {
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(2);
    }
    // The skin record follows the vertex's whole words: weights (2 or 4 bones), then indices.
    offset = GetStride() & ~3u;
    const int bones = GetBonesPerVertex();
    if (bones == 2 || bones == 4)
    {
        // With a stride of 40 and 4 bones, the weights start at byte 40 and the indices at 56.
        glVertexAttribPointer(4, bones, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(4);
        offset += uintptr_t(bones) * 4;
    }
    // The integer form is required because the shader declares the indices as int or ivec;
    // glVertexAttribPointer would hand them over as floats.
    glVertexAttribIPointer(3, bones == 2 || bones == 4 ? bones : 1, GL_INT, stride,
                           reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(3);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Only queues the mesh; the destination is not written until a flush. A mesh without a program is
// left out, but flush still draws what others have queued.
void TransformFeedbackSkinningInfo::SkinMesh(bool flush)
{
    if (m_TransformFeedback == 0)
        glGenTransformFeedbacks(1, &m_TransformFeedback);
    // The program fills the high half of the key and the transform feedback object the low half,
    // so meshes sharing a program keep separate entries: program 7 with object 3 gives
    // 0x0000000700000003.
    if (m_Program != nullptr)
        m_Device.GetContextState().TFSkinning().pending.emplace(
            (uint64_t(m_Program->program) << 32) | m_TransformFeedback, this);
    if (flush)
        FlushPendingSkinsGLES30(m_Device.GetContextState());
}

// Draws one queued mesh and relies on FlushPendingSkinsGLES30 having turned rasterization off. It
// returns without drawing when the destination is not a GLES3VBO or a piece of the setup is
// missing.
void TransformFeedbackSkinningInfo::Run()
{
    GLES3VBO* destination = dynamic_cast<GLES3VBO*>(GetDestVBO());
    if (gGraphicsCapsGLES.isMaliEmulator)
        glFlush();
    if (destination == nullptr || m_Program == nullptr || m_VertexArray == 0 || m_Method == nullptr)
        return;
    const GLuint output = destination->GetTransformFeedbackBuffer();
    if (output == 0)
        return;
    // The object comes first because the indexed buffer binding on the next line is stored in
    // whichever transform feedback object is bound.
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, m_TransformFeedback);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, output);
    // The program must be current before Bind, since the uniform method writes straight into it,
    // and GL does not allow a program change while the feedback is active.
    UseProgramGLES(m_Device.GetContextState(), m_Program->program);
    m_Method->Bind(m_Program->bonesLocation);
    glBindVertexArray(m_VertexArray);
    // Drawing points gives one output vertex per source vertex in the same order, so indices into
    // the mesh still fit the skinned result.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, GLsizei(GetVertexCount()));
    glEndTransformFeedback();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    // Must follow the draw: it gives the uniform buffer back to the pool or moves on to the next
    // bone texture.
    m_Method->Unbind();
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
}

// Runs the queue as one batch, so rasterization is switched off and on once instead of per mesh.
// The queue must not change while the loop runs.
void FlushPendingSkinsGLES30(ContextStateGLES& state)
{
    auto& pending = state.TFSkinning().pending;
    if (pending.empty())
        return;
    glEnable(GL_RASTERIZER_DISCARD);
    for (auto& entry : pending)
        entry.second->Run();
    pending.clear();
    glDisable(GL_RASTERIZER_DISCARD);
    // UniformBufferTFMethod::Unbind does not clear binding point 0, and Run leaves its vertex
    // array bound, so both are reset here once for the batch.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    glBindVertexArray(0);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
}

void ClearTFSkinningPrograms(ContextStateGLES& state)
{
    // A deleted program's name can come back for a new one: the current-program cache must not match it.
    state.ForgetBoundProgram();
    TFSkinningCacheGLES30& cache = state.TFSkinning();
    for (auto& entry : cache.programs)
    {
        glDeleteProgram(entry.second->program);
        glDeleteShader(entry.second->vertexShader);
    }
    cache.programs.clear();
    if (cache.fragmentShader != 0)
        glDeleteShader(cache.fragmentShader);
    // Zero makes GetProgram compile the shared fragment shader again at its next build.
    cache.fragmentShader = 0;
}
