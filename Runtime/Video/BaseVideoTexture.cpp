/*
 * Keeps the list of live video textures and the CPU pixel buffer they may use. Construction adds a
 * texture to the list and destruction removes it, while the static update, pause and stop calls
 * walk a snapshot of it and reach each texture through its virtual methods.
 */
#include "Runtime/Video/BaseVideoTexture.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
std::vector<BaseVideoTexture*>& VideoTextureRegistry()
{
    static std::vector<BaseVideoTexture*> registry;
    return registry;
}

uint64_t gNextVideoTextureSerial = 1;

// A hook may make or destroy video textures (a script callback, say). The walk goes over the textures
// alive when it began, each visited only while still alive: a serial number tells a survivor from a new
// texture that reused a destroyed one's address.
template <typename Action> void ForEachVideoTexture(Action action)
{
    std::vector<std::pair<BaseVideoTexture*, uint64_t>> snapshot;
    for (BaseVideoTexture* texture : VideoTextureRegistry())
        snapshot.emplace_back(texture, texture->GetRegistrySerial());
    for (const auto& [texture, serial] : snapshot)
    {
        const std::vector<BaseVideoTexture*>& live = VideoTextureRegistry();
        // The list search must come first: it compares addresses only, so the serial is never read
        // through a pointer to a destroyed texture.
        if (std::find(live.begin(), live.end(), texture) != live.end() && texture->GetRegistrySerial() == serial)
            action(*texture);
    }
}
} // namespace

BaseVideoTexture::BaseVideoTexture(MemoryLabel label) : Texture(label), m_RegistrySerial(gNextVideoTextureSerial++)
{
    VideoTextureRegistry().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    std::vector<BaseVideoTexture*>& registry = VideoTextureRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    // Releasing first means a size below 1 leaves no buffer and a buffer size of 0, while the
    // texture size keeps its earlier value.
    ReleaseVideoMemory();
    if (width < 1 || height < 1)
        return;
    m_TextureWidth = m_BufferWidth = width;
    m_TextureHeight = m_BufferHeight = height;
    AllocateImageBuffer(width, height);
}

void BaseVideoTexture::ImageBufferFree::operator()(uint32_t* pixels) const { FreeWithLabel(pixels, kMemTexture); }

void BaseVideoTexture::AllocateImageBuffer(int width, int height)
{
    // Frees the old pixels before asking for new ones, so both are never held at once.
    m_ImageBuffer.reset();
    // Widening before multiplying keeps the product out of int range limits; 1920 x 1080 needs
    // 8,294,400 bytes.
    const size_t bytes = size_t(width) * size_t(height) * sizeof(uint32_t);
    auto* pixels = static_cast<uint32_t*>(AllocateWithLabel(bytes, 16, kMemTexture, 0, __FILE__, __LINE__));
    if (pixels != nullptr)
        std::memset(pixels, 0, bytes);
    m_ImageBuffer.reset(pixels);
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    m_ImageBuffer.reset();
    m_BufferWidth = m_BufferHeight = 0;
}

int BaseVideoTexture::GetDimension() const
{
    return kTexDim2D;
}

bool BaseVideoTexture::CopyPixelsToImage(const ImageReference& image, int imageIndex) const
{
    // The const view of the copy: kinds that fill it lazily do so through GetImageBuffer.
    uint32_t* pixels = const_cast<BaseVideoTexture*>(this)->GetImageBuffer();
    // Only image 0 exists, as there are no mipmaps. The null test also covers a failed allocation,
    // which leaves the buffer size set.
    if (pixels == nullptr || imageIndex != 0 || image.IsEmpty() || m_BufferWidth <= 0 || m_BufferHeight <= 0)
        return false;
    // Rows are packed at 4 bytes a pixel, so a width of 640 gives a stride of 2560.
    const ImageReference source(uint32_t(GetBufferTextureFormat()), m_BufferWidth, m_BufferHeight,
                                m_BufferWidth * 4, pixels);
    image.BlitImage(source, kBlitClip);
    return true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture& texture)
        {
            // Cleared before the update so that UpdateVideoFrame can set it, and on paused
            // textures too. Clearing happens at each texture's turn, so during an update the
            // textures later in the walk still show the previous frame's flag.
            texture.m_UpdatedThisFrame = false;
            if (texture.IsPlaying())
                texture.UpdateVideoFrame();
        });
}

void BaseVideoTexture::PauseVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void BaseVideoTexture::StopVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Stop(); });
}

size_t BaseVideoTexture::GetVideoTextureCount()
{
    return VideoTextureRegistry().size();
}
