/*
 * Supplies a kit widget with its texture, its shader and one quad. OnFill appends four positions,
 * four texture coordinates and four colours, so the three lists stay in step.
 */
#include "Scripts/Sample/KitQuad.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/KitShaders.h"
#include "Scripts/Sample/SampleAssembly.h"

#include <algorithm>
#include <cmath>

namespace VornaSample
{
namespace
{
uint8_t KitQuadByte(float value)
{
    // Clamping first keeps out-of-range values from wrapping in the cast; lround rounds to the
    // nearest, so 0.5 becomes 127.5 and then 128.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

VornaEngine::Shader* KitQuad::GetShader()
{
    // A cached shader that is no longer alive is looked up by name again.
    if (!VornaEngine::Object::IsAlive(m_Shader))
        m_Shader = VornaEngine::Shader::Find(dorvan::NewStringUtf8(Kiru::kKitDefaultShaderName));
    return m_Shader;
}

void KitQuad::OnFill(Kiru::BufferList<Vector3>* verts, Kiru::BufferList<Vector2>* uvs, Kiru::BufferList<Color32>* cols)
{
    const VornaEngine::Vector4 d = GetDrawingDimensions();
    // Alpha comes from finalAlpha, since m_Color.a alone would leave out the cumulative alpha.
    const Color32 c(KitQuadByte(m_Color.r), KitQuadByte(m_Color.g), KitQuadByte(m_Color.b),
                    KitQuadByte(finalAlpha));
    // d holds left, bottom, right and top in x, y, z and w. Positions and texture coordinates must
    // follow the same corner order.
    verts->Add(Vector3(d.x, d.y, 0.0f));
    verts->Add(Vector3(d.x, d.w, 0.0f));
    verts->Add(Vector3(d.z, d.w, 0.0f));
    verts->Add(Vector3(d.z, d.y, 0.0f));
    uvs->Add(Vector2(0.0f, 0.0f));
    uvs->Add(Vector2(0.0f, 1.0f));
    uvs->Add(Vector2(1.0f, 1.0f));
    uvs->Add(Vector2(1.0f, 0.0f));
    for (int i = 0; i < 4; ++i)
        cols->Add(c);
}

DORVAN_DEFINE_CLASS(KitQuad, "VornaSample", "KitQuad", kSampleAssemblyName, Kiru::UIElement)
{
    c.Field("texture", &KitQuad::texture);
    c.Field("mShader", &KitQuad::m_Shader, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&KitQuad::GetMainTexture>("get_mainTexture", dorvan::kMethodVirtual);
    c.Method<&KitQuad::GetShader>("get_shader", dorvan::kMethodVirtual);
    c.Method<&KitQuad::OnFill>("OnFill", dorvan::kMethodVirtual);
}
}  // namespace VornaSample
