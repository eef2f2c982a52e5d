#pragma once

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

// Texture dimension codes of texture properties and environments. kTexDimAny as a requirement accepts
// every dimension.
constexpr int kTexDimCodeNone = 0;
constexpr int kTexDimCode1D = 1;
constexpr int kTexDimCode2D = 2;
constexpr int kTexDimCode3D = 3;
constexpr int kTexDimCodeCube = 4;
constexpr int kTexDimAny = 5;
constexpr int kTexDimCodeCount = 6;

// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" for any other code.
const char* GetTextureDimensionName(int dimension);

// The GPU texture id of the device's default texture for a dimension code, which an environment without
// a texture binds. Installed by the graphics start-up once the default textures exist; until then every
// dimension answers 0 (no texture).
using BuiltinTextureLookup = TextureID(int dimension);
extern InstallSlot<BuiltinTextureLookup> gBuiltinTextureByDimension;

namespace Prismel
{
    class PropertySheet;

    // What the device receives for one texture parameter or fixed-function texture stage.
    struct TextureBinding
    {
        uint64_t texture = 0;  // a TextureID
        int32_t propertyId = -1;
        float mipBias = 0.0f;
        // Bits 0-3 the dimension, bits 4-7 the texgen mode, bit 8 set when the matrix is the identity.
        uint16_t flags = 0;
        float matrix[16] = {};
    };
    static_assert(sizeof(TextureBinding) == 88, "the packed parameter values reserve 88 bytes per texture");

    // The value of one texture property: the bound texture, the dimension the property requires, the
    // texture coordinate transform (tiling, offset or a matrix property), mip bias and texgen mode.
    // Owned by a property sheet (or the global state); main thread only.
    class TexEnv final : public TextureUser
    {
    public:
        // No texture, any dimension accepted, identity transform.
        TexEnv();
        // A property declared by a shader: its dimension (also the required one), texgen mode, the
        // texture used while none is assigned, and the name of a matrix property that supplies the
        // texture matrix (empty for none).
        TexEnv(int dimension, int texGenMode, const char* defaultTextureName, const char* matrixName);
        // Copies everything but the owner and the scale-offset target; registers with the source's
        // texture.
        TexEnv(const TexEnv& other);
        TexEnv& operator=(const TexEnv&) = delete;
        ~TexEnv();

        // Binds a texture known by its id (none is 0). The scale-offset target is the owning sheet's
        // "_ST" value. Without a texture id the default-texture name supplies the effective one. A
        // texture whose dimension differs from the required one is reported and stays assigned.
        void SetTexture(TextureID texture, int dimension, Texture* textureObject, float* scaleOffsetTarget);
        // Binds a texture known only by its id (camera and render-surface textures).
        void AssignTexture(TextureID texture, float uvScaleX, float uvScaleY);
        // Binds one of the device's own textures; its texel size goes to texelSize (when given) and to the
        // built-in vector of the given index (when not -1).
        void SetTextureWithTexelSize(Texture* texture, float* texelSize, int builtinVectorIndex);
        void DetachFromTexture();

        void SetOption(int texGenMode) { m_TexGenMode = texGenMode; }
        void SetScale(float x, float y) override;
        void SetMipBias(float bias) override;
        void SetTiling(float x, float y);
        void SetOffset(float x, float y);
        // 0 tiling x, 1 tiling y, 2 offset x, 3 offset y.
        void SetTilingOffsetComponent(int index, float value);
        void SetMatrix(const float matrix[16]);

        // Fills a binding for a texture parameter (matrixProperty -1) or a fixed-function stage with its
        // matrix property. A missing texture becomes the default texture of the required dimension.
        void PrepareBinding(FastPropertyName property, FastPropertyName matrixProperty, const PropertySheet* sheet,
                            TextureBinding& binding);

        int GetDimension() const { return m_Dimension; }
        int GetRequiredDimension() const { return m_RequiredDimension; }
        void SetRequiredDimension(int dimension) { m_RequiredDimension = dimension; }
        TextureID GetTextureID() const { return m_TextureID; }
        TextureID GetEffectiveTextureID() const { return m_EffectiveTextureID; }
        PropertySheet* GetOwner() const { return m_Owner; }
        void SetOwner(PropertySheet* owner) { m_Owner = owner; }
        float GetUVScaleX() const { return m_UVScale[0]; }
        float GetUVScaleY() const { return m_UVScale[1]; }
        float GetMipBias() const { return m_MipBias; }
        const float* GetMatrix() const { return m_Matrix; }
        FastPropertyName GetMatrixProperty() const { return m_MatrixProperty; }
        void ClearMatrixProperty() { m_MatrixProperty = FastPropertyName(); }
        float GetTilingX() const { return m_Tiling[0]; }
        float GetTilingY() const { return m_Tiling[1]; }
        float GetOffsetX() const { return m_Offset[0]; }
        float GetOffsetY() const { return m_Offset[1]; }
        bool IsIdentity() const { return m_Identity; }
        int GetTexGenMode() const { return m_TexGenMode; }
        FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
        // The four scale-offset values the owning sheet stores for this environment.
        void GetScaleOffset(float scaleOffset[4]) const;

    private:
        // Tiling or offset and their matrix elements. Values within 0.000001 of the neutral ones are stored
        // as exactly neutral and leave the identity flag as it is.
        void SetTransformPair(float pair[2], int firstElement, int secondElement, float x, float y, float neutral);
        // Sets the properties-changed flag of the material whose sheet owns the environment.
        void MarkOwnerMaterialChanged() const;
        // Writes the scale-offset target from tiling, offset and UV scale.
        void UpdateScaleOffsetTarget();
        TextureID DefaultTextureID() const;

        int m_Dimension = kTexDimCodeNone;
        int m_RequiredDimension = kTexDimAny;
        TextureID m_TextureID = 0;
        TextureID m_EffectiveTextureID = 0;
        PropertySheet* m_Owner = nullptr;
        float* m_ScaleOffsetTarget = nullptr;
        float m_UVScale[2] = {1.0f, 1.0f};
        float m_MipBias = 0.0f;
        float m_Matrix[16];
        FastPropertyName m_MatrixProperty;
        float m_Tiling[2] = {1.0f, 1.0f};
        float m_Offset[2] = {0.0f, 0.0f};
        bool m_Identity = true;
        int m_TexGenMode = 0;
        FastPropertyName m_DefaultTextureName;
    };

    struct TextureStage;
    // What a fixed-function texture stage draws with under a sheet: the binding of its texture's
    // environment (with the stage's matrix property), and its constant colour (the stage's colour
    // property, else per component its constant or its float property).
    void PrepareStageBinding(const TextureStage& stage, const PropertySheet* sheet, TextureBinding& binding);
    Vector4f StageConstantColor(const TextureStage& stage, const PropertySheet* sheet);
    // The same for `count` stages at once: what a device's SetTextureCombinersThreadable takes.
    void PrepareStageBindings(const TextureStage* stages, int count, const PropertySheet* sheet,
                              TextureBinding* bindings, Vector4f* colors);
}
