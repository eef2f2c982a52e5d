#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <vector>

// A Texture2D whose CPU copy holds six square faces, each with its mip chain, uploaded as one cube
// texture. The source textures the faces were made from are carried through serialization only.
class Cubemap : public Texture2D
{
public:
    VORNA_ENGINE_CLASS(Cubemap)

    explicit Cubemap(MemoryLabel label);
    ~Cubemap() override {}

    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    int GetDimension() const override { return kTexDimCube; }
    // Faces must be square powers of two; the image count is always 6.
    bool InitTexture(int width, int height, uint32_t format, uint32_t flags, int imageCount,
                     intptr_t nativeTexture = 0) override;
    void UploadTexture(bool recreate) override;
    void RebuildMipMap() override;

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

    static void AddToClassRegistry();
    static void RegisterClass();

protected:
    bool IsValidStoredShape(int width, int height, int imageCount) const override
    {
        return imageCount == 0 || (imageCount == 6 && width == height);
    }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};
