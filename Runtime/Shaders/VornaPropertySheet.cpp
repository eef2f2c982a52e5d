/*
 * Moves values between a material's saved record and the property sheet built from its shader.
 * Defaults flow from the sheet into the record only for names the record lacks, and saved values
 * flow back only to names the sheet holds. Saved names unknown to the sheet are therefore left in
 * the record untouched.
 */
#include "Runtime/Shaders/VornaPropertySheet.h"

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/PropertySheet.h"

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

bool VornaPropertySheet::AddDefaultsFromShader(const Prismel::PropertySheet& sheet)
{
    bool added = false;
    // emplace leaves an existing entry alone and returns false, so a saved value survives and does
    // not count as added.
    for (const auto& [name, value] : sheet.GetFloats())
        added |= m_Floats.emplace(name, value).second;
    const auto& texEnvs = sheet.GetTexEnvs();
    for (const auto& [name, value] : sheet.GetVectors())
    {
        const float* first = &value.x;
        // A vector that a texture entry points at as its scale-offset or texel size belongs to
        // that texture, so it is not saved as a colour. The test compares addresses, which is why
        // the loop must bind value by reference.
        const bool companion = std::any_of(texEnvs.begin(), texEnvs.end(), [first](const auto& entry) {
            return entry.second.scaleOffset == first || entry.second.texelSize == first;
        });
        if (!companion)
            added |= m_Colors.emplace(name, SavedColor{value.x, value.y, value.z, value.w}).second;
    }
    for (const auto& [name, entry] : texEnvs)
    {
        if (m_TexEnvs.count(name) != 0)
            continue;
        VornaTexEnv saved;
        saved.m_Scale = {entry.texEnv->GetTilingX(), entry.texEnv->GetTilingY()};
        saved.m_Offset = {entry.texEnv->GetOffsetX(), entry.texEnv->GetOffsetY()};
        m_TexEnvs.emplace(name, saved);
        added = true;
    }
    return added;
}

void VornaPropertySheet::ApplyTo(Prismel::PropertySheet& sheet) const
{
    for (const auto& [name, value] : sheet.GetFloats())
        if (const auto saved = m_Floats.find(name); saved != m_Floats.end())
            sheet.SetFloat(name, saved->second);

    const bool linear = IsLinearColorSpace();
    // Results are gathered first, so SetVector runs only after the loop over the sheet's vectors
    // has ended.
    std::vector<std::pair<FastPropertyName, Vector4f>> vectors;
    for (const auto& [name, value] : sheet.GetVectors())
    {
        const auto saved = m_Colors.find(name);
        if (saved == m_Colors.end())
            continue;
        const SavedColor& c = saved->second;
        Vector4f result(c.r, c.g, c.b, c.a);
        // Alpha is passed on unconverted, and vectors not marked as colours keep all four numbers.
        if (linear && sheet.IsColorProperty(name))
            result = Vector4f(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
        vectors.emplace_back(name, result);
    }
    for (const auto& [name, value] : vectors)
        sheet.SetVector(name, value);

    // Names are copied for the same reason: the textures are set after the walk over the sheet's
    // map.
    std::vector<FastPropertyName> textures;
    for (const auto& [name, entry] : sheet.GetTexEnvs())
        textures.push_back(name);
    for (FastPropertyName name : textures)
        if (const auto saved = m_TexEnvs.find(name); saved != m_TexEnvs.end())
        {
            const VornaTexEnv& env = saved->second;
            sheet.SetTextureWithTilingOffset(name, env.m_Texture, env.m_Scale.x, env.m_Scale.y, env.m_Offset.x,
                                             env.m_Offset.y);
        }
}

void VornaPropertySheet::AddMissingFrom(const VornaPropertySheet& other)
{
    // Inserting a range into a map skips keys already present, so this record wins on duplicates.
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

void VornaPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}
