/*
 * Holds one texture property: which texture to bind, its tiling, offset and matrix, and the
 * fallback when no texture is set. The setters store the state and keep this object registered as
 * a user of its texture; PrepareBinding later turns that state into a TextureBinding for the
 * device. The functions at the end do this for the texture stages of a pass, looking properties up
 * through a sheet and adding each stage's constant colour.
 */
#include "Runtime/Shaders/TexEnv.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include <cmath>
#include <cstring>

namespace
{
    // The slot's initial function: until another lookup is installed, a missing texture stays at
    // id 0.
    TextureID NoBuiltinTexture(int)
    {
        return 0;
    }

    constexpr float kNearlyEqual = 0.000001f;
}

// Constant initialisation means the slot is set up before dynamic initialisers run, so it cannot
// overwrite a lookup one of them installed.
constinit InstallSlot<BuiltinTextureLookup> gBuiltinTextureByDimension(&NoBuiltinTexture);

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[kTexDimCodeCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kTexDimCodeCount ? kNames[dimension] : "unknown";
}

namespace Prismel
{
    TexEnv::TexEnv()
    {
        std::memcpy(m_Matrix, kIdentityMatrix, sizeof(m_Matrix));
    }

    TexEnv::TexEnv(int dimension, int texGenMode, const char* defaultTextureName, const char* matrixName) : TexEnv()
    {
        m_DefaultTextureName.Init(defaultTextureName);
        // With a named matrix the value is known only at bind time, so identity cannot be assumed.
        if (matrixName != nullptr && matrixName[0] != '\0')
        {
            m_MatrixProperty.Init(matrixName);
            m_Identity = false;
        }
        m_TexGenMode = texGenMode;
        m_Dimension = dimension;
        m_RequiredDimension = dimension;
    }

    // The TextureUser base is built fresh, not copied, because the copy has to register with the
    // texture on its own. m_Owner and m_ScaleOffsetTarget are not taken over, so the copy does not
    // write into the source's scale-offset target.
    TexEnv::TexEnv(const TexEnv& other)
        : TextureUser(),
          m_Dimension(other.m_Dimension),
          m_RequiredDimension(other.m_RequiredDimension),
          m_TextureID(other.m_TextureID),
          m_EffectiveTextureID(other.m_EffectiveTextureID),
          m_MipBias(other.m_MipBias),
          m_MatrixProperty(other.m_MatrixProperty),
          m_Identity(other.m_Identity),
          m_TexGenMode(other.m_TexGenMode),
          m_DefaultTextureName(other.m_DefaultTextureName)
    {
        std::memcpy(m_UVScale, other.m_UVScale, sizeof(m_UVScale));
        std::memcpy(m_Matrix, other.m_Matrix, sizeof(m_Matrix));
        std::memcpy(m_Tiling, other.m_Tiling, sizeof(m_Tiling));
        std::memcpy(m_Offset, other.m_Offset, sizeof(m_Offset));
        if (other.GetTexture() != nullptr)
            other.GetTexture()->AddMaterialUser(*this);
    }

    TexEnv::~TexEnv()
    {
        // Unregisters first, so the texture does not keep a pointer to a destroyed user.
        DetachFromTexture();
    }

    void TexEnv::DetachFromTexture()
    {
        if (Texture* texture = GetTexture())
            texture->RemoveMaterialUser(*this);
    }

    // The fallback for a property with no texture: a built-in name reads the built-in environment
    // of that index, another valid name reads the global sheet. No name, an index out of range or
    // no global entry gives 0. The effective id is taken, so a fallback that the other environment
    // already resolved is followed too.
    TextureID TexEnv::DefaultTextureID() const
    {
        if (!m_DefaultTextureName.IsValid())
            return 0;
        if (m_DefaultTextureName.IsBuiltin())
            return m_DefaultTextureName.BuiltinIndex() < kBuiltinTexEnvParamCount
                       ? GetBuiltinTexEnv(m_DefaultTextureName.BuiltinIndex()).GetEffectiveTextureID()
                       : 0;
        const PropertySheet* global = FindGlobalProperties();
        const TexEnv* environment = global != nullptr ? global->GetTexEnvByID(m_DefaultTextureName) : nullptr;
        return environment != nullptr ? environment->GetEffectiveTextureID() : 0;
    }

    void TexEnv::SetTexture(TextureID texture, int dimension, Texture* textureObject, float* scaleOffsetTarget)
    {
        m_ScaleOffsetTarget = scaleOffsetTarget;
        m_TextureID = texture;
        // m_TextureID keeps what was asked for, even 0, while the effective id is what gets bound.
        m_EffectiveTextureID = texture != 0 ? texture : DefaultTextureID();
        m_Dimension = dimension;
        // Neutral values come first, so a bare texture id without an object ends up with scale 1
        // and no mip bias.
        m_UVScale[0] = m_UVScale[1] = 1.0f;
        m_MipBias = 0.0f;
        if (textureObject == nullptr)
            return;

        m_UVScale[0] = textureObject->GetUVScaleX();
        m_UVScale[1] = textureObject->GetUVScaleY();
        m_MipBias = textureObject->GetMipBias();
        // Registering again for the same texture is skipped; for a new one the old link goes
        // first.
        if (textureObject != GetTexture())
        {
            DetachFromTexture();
            textureObject->AddMaterialUser(*this);
        }
        // A mismatch is only reported, after the assignment: a cubemap given to a 2D property logs
        // the error and stays assigned.
        if (m_RequiredDimension != kTexDimAny && m_RequiredDimension != textureObject->GetDimension())
        {
            const std::string message =
                FormatToString("Error assigning %s texture to %s texture property: Dimensions must match",
                               GetTextureDimensionName(textureObject->GetDimension()),
                               GetTextureDimensionName(m_RequiredDimension));
            ReportError(message.c_str(), __LINE__);
        }
    }

    // Replaces just the effective id; m_TextureID and m_Dimension keep their values. The
    // scale-offset target is dropped, so later scale changes no longer write to it.
    void TexEnv::AssignTexture(TextureID texture, float uvScaleX, float uvScaleY)
    {
        m_EffectiveTextureID = texture;
        m_MipBias = 0.0f;
        DetachFromTexture();
        m_UVScale[0] = uvScaleX;
        m_UVScale[1] = uvScaleY;
        m_ScaleOffsetTarget = nullptr;
    }

    void TexEnv::SetTextureWithTexelSize(Texture* texture, float* texelSize, int builtinVectorIndex)
    {
        // A null texture returns early, leaving texelSize and the built-in vector as they were.
        if (texture == nullptr)
        {
            SetTexture(0, kTexDimCodeNone, nullptr, nullptr);
            return;
        }
        SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, nullptr);
        // Texel size goes in x and y, data width and height in z and w.
        const Vector4f value(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                             float(texture->GetDataHeight()));
        if (texelSize != nullptr)
            std::memcpy(texelSize, &value.x, sizeof(float) * 4);
        // An index outside the built-in vectors, such as -1, means that no built-in vector is
        // updated.
        if (builtinVectorIndex >= 0 && builtinVectorIndex < kBuiltinVectorParamCount && IsGfxDevicePresent())
            GetGfxDevice().GetBuiltinParamValues().SetVectorParam(builtinVectorIndex, value);
    }

    void TexEnv::GetScaleOffset(float scaleOffset[4]) const
    {
        // Tiling is multiplied by the texture's UV scale and the offset is copied as it is: tiling
        // 2 with UV scale 0.5 gives 1.
        scaleOffset[0] = m_Tiling[0] * m_UVScale[0];
        scaleOffset[1] = m_Tiling[1] * m_UVScale[1];
        scaleOffset[2] = m_Offset[0];
        scaleOffset[3] = m_Offset[1];
    }

    void TexEnv::UpdateScaleOffsetTarget()
    {
        // The target is memory owned elsewhere and must stay valid while it is set here.
        if (m_ScaleOffsetTarget != nullptr)
            GetScaleOffset(m_ScaleOffsetTarget);
    }

    void TexEnv::SetScale(float x, float y)
    {
        m_UVScale[0] = x;
        m_UVScale[1] = y;
        UpdateScaleOffsetTarget();
        MarkOwnerMaterialChanged();
    }

    void TexEnv::SetMipBias(float bias)
    {
        m_MipBias = bias;
        MarkOwnerMaterialChanged();
    }

    void TexEnv::MarkOwnerMaterialChanged() const
    {
        // Either link may be absent, in which case no material is told of the change.
        if (m_Owner != nullptr)
            if (::Material* material = m_Owner->GetOwner())
                material->SetPropertiesChanged();
    }

    // Stores a pair both in its own field and in the matrix. m_Identity is only ever cleared here,
    // so going back to neutral values does not set it again.
    void TexEnv::SetTransformPair(float pair[2], int firstElement, int secondElement, float x, float y,
                                  float neutral)
    {
        // Both values must be near neutral to be snapped: tiling (1.0000005, 1) becomes (1, 1) and
        // leaves the flag alone, while (1.0000005, 2) is stored unchanged and clears it.
        if (std::fabs(x - neutral) < kNearlyEqual && std::fabs(y - neutral) < kNearlyEqual)
            x = y = neutral;
        else
            m_Identity = false;
        pair[0] = m_Matrix[firstElement] = x;
        pair[1] = m_Matrix[secondElement] = y;
    }

    void TexEnv::SetTiling(float x, float y)
    {
        SetTransformPair(m_Tiling, 0, 5, x, y, 1.0f);
    }

    void TexEnv::SetOffset(float x, float y)
    {
        // Elements 12 and 13 are the translation of the column-major matrix; tiling uses the
        // diagonal elements 0 and 5.
        SetTransformPair(m_Offset, 12, 13, x, y, 0.0f);
    }

    void TexEnv::SetTilingOffsetComponent(int index, float value)
    {
        static const int kMatrixElement[4] = {0, 5, 12, 13};
        if (index < 0 || index > 3)
            return;
        // Unlike SetTiling and SetOffset, nothing is snapped, and even a neutral value clears the
        // flag.
        m_Identity = false;
        // Indices 0 and 1 are tiling, 2 and 3 offset: index 3 writes m_Offset[1] and matrix
        // element 13.
        float* const component = index < 2 ? &m_Tiling[index] : &m_Offset[index - 2];
        *component = value;
        m_Matrix[kMatrixElement[index]] = value;
    }

    void TexEnv::SetMatrix(const float matrix[16])
    {
        // Clearing the property name is needed because a valid name would win over the stored
        // matrix in PrepareBinding. Tiling and offset fields are not updated from the matrix.
        m_MatrixProperty = FastPropertyName();
        std::memcpy(m_Matrix, matrix, sizeof(m_Matrix));
        m_Identity = false;
    }

    // Not const, because a fallback found here is stored: once the effective id is not 0, later
    // bindings skip the lookup.
    void TexEnv::PrepareBinding(FastPropertyName property, FastPropertyName matrixProperty, const PropertySheet* sheet,
                                TextureBinding& binding)
    {
        binding = TextureBinding();
        if (m_EffectiveTextureID == 0)
        {
            m_EffectiveTextureID = gBuiltinTextureByDimension.Get()(m_RequiredDimension);
            if (m_Dimension == kTexDimCodeNone || m_Dimension == kTexDimAny)
                m_Dimension = kTexDimCode2D;
        }
        binding.texture = m_EffectiveTextureID;
        binding.propertyId = property.GetId();
        binding.mipBias = m_MipBias;
        // Bits 0 to 3 hold the dimension and bits 4 to 7 the texgen mode; bit 8 is added below for
        // identity. Dimension code 2 with mode 1 gives 0x12, or 0x112 with identity.
        binding.flags = uint16_t((m_Dimension & 0xF) | ((m_TexGenMode & 0xF) << 4));

        // The caller's matrix property takes precedence over the one stored here.
        const FastPropertyName matrixName = matrixProperty.IsValid() ? matrixProperty : m_MatrixProperty;
        bool identity = m_Identity;
        if (matrixName.IsValid())
        {
            int count = 0;
            PropertySource source;
            std::memcpy(binding.matrix, PropertySheet::LookupMatrix(sheet, matrixName, 16, count, source),
                        sizeof(binding.matrix));
            identity = false;
        }
        else
            std::memcpy(binding.matrix, m_Matrix, sizeof(binding.matrix));

        if (m_UVScale[0] != 1.0f || m_UVScale[1] != 1.0f)
        {
            // Scales the first two rows across the four columns, so the translation shrinks too:
            // with UV scale 0.5, tiling 2 becomes 1 and offset 0.5 becomes 0.25.
            for (int column = 0; column < 4; ++column)
            {
                binding.matrix[column * 4 + 0] *= m_UVScale[0];
                binding.matrix[column * 4 + 1] *= m_UVScale[1];
            }
            identity = false;
        }
        if (identity)
            binding.flags |= 0x100;
    }

    void PrepareStageBinding(const TextureStage& stage, const PropertySheet* sheet, TextureBinding& binding)
    {
        const FastPropertyName property = FastPropertyName::FromId(stage.textureProperty);
        PropertySource found;
        // Asking for any dimension leaves the choice of a fallback texture to PrepareBinding,
        // which uses the environment's own required dimension.
        TexEnv& environment = PropertySheet::LookupTexEnv(sheet, property, kTexDimAny, found);
        environment.PrepareBinding(property, FastPropertyName::FromId(stage.matrixProperty), sheet, binding);
    }

    Vector4f StageConstantColor(const TextureStage& stage, const PropertySheet* sheet)
    {
        const VectorVal& constant = stage.constantColor;
        PropertySource source;
        // A vector property replaces the whole colour. Otherwise each component is either a float
        // property or, when its property is -1, the literal stored in the stage, so both kinds can
        // be mixed in one colour.
        if (constant.vectorProperty != -1)
            return *PropertySheet::LookupVector(sheet, FastPropertyName::FromId(constant.vectorProperty), source);
        const auto component = [&](const FloatVal& value) {
            return value.property != -1 ? *PropertySheet::LookupFloat(sheet, FastPropertyName::FromId(value.property), source)
                                        : value.value;
        };
        return Vector4f(component(constant.x), component(constant.y), component(constant.z), component(constant.w));
    }

    // Stage i fills bindings[i] and colors[i], so both arrays need room for count entries; a count
    // of 0 writes nothing.
    void PrepareStageBindings(const TextureStage* stages, int count, const PropertySheet* sheet,
                              TextureBinding* bindings, Vector4f* colors)
    {
        for (int index = 0; index < count; ++index)
        {
            PrepareStageBinding(stages[index], sheet, bindings[index]);
            colors[index] = StageConstantColor(stages[index], sheet);
        }
    }
}
