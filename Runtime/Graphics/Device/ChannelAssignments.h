#pragma once
#include "Runtime/Core/GfxKernels/VertexLayout.h"

#include <cstdint>

// Mesh data channels are the ShaderChannel values of the vertex layout vocabulary; a channel number
// of kShaderChannelNone names none (an int: the enumeration has no value for it).
constexpr int kShaderChannelNone = -1;

// Vertex input slots of a program. Slots 13 to 28 carry back-end-specific attributes.
enum VertexComponent
{
    kVertexCompNone = 0,
    kVertexCompVertex = 1,
    kVertexCompColor = 2,
    kVertexCompNormal = 3,
    kVertexCompSpare = 4,
    kVertexCompTexCoord0 = 5,
    kVertexCompTexCoord1 = 6,
    kVertexCompTexCoord2 = 7,
    kVertexCompCount = 29
};

// The source channel named by a vertex input's semantic ("VERTEX", "NORMAL", "COLOR", "TEXCOORD",
// "TEXCOORD1", "TANGENT"; ASCII case ignored), or kShaderChannelNone.
int GetVertexComponentFromName(const char* name);

// Which mesh channel feeds which vertex input slot of one program.
struct GpuProgramOutput;

class ChannelAssignments
{
public:
    static constexpr uint8_t kNoSource = 255;

    ChannelAssignments() { Init(); }
    // Makes the output record's assignments (defined with the record, in the shader library).
    static ChannelAssignments& CreateFor(GpuProgramOutput& output);

    void Init();
    // A slot of kVertexCompNone only marks the channel as used.
    void Bind(int channel, int slot);
    void Unbind(int slot);
    void RecalculateIsDirect();

    uint32_t GetTargetMask() const { return m_TargetMask; }
    uint32_t GetSourceMask() const { return m_SourceMask; }
    // kNoSource when the slot has none.
    uint8_t GetSourceForTarget(int slot) const { return m_Sources[slot]; }
    // True while every bound slot takes the channel that sits there by default, so that a mesh's
    // layout can be used without remapping.
    bool IsDirect() const { return m_Direct; }

private:
    uint32_t m_TargetMask;
    uint32_t m_SourceMask;
    uint8_t m_Sources[kVertexCompCount];
    bool m_Direct;
};
