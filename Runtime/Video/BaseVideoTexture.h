#pragma once

#include "Runtime/Graphics/Textures/Texture.h"

#include <cstdint>
#include <memory>

// A texture whose pixels come from a moving-picture source. Every live video texture sits in one
// process-wide list, in construction order; the audio module drives that list once per frame, at level
// load and at quit. Main thread only.
class BaseVideoTexture : public Texture
{
public:
    explicit BaseVideoTexture(MemoryLabel label);
    ~BaseVideoTexture() override;

    // Sizes a CPU pixel buffer (4 bytes a pixel) for kinds that upload pixels themselves; the texture
    // and buffer sizes become the given size. Sizes below 1 free the buffer.
    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    // The CPU pixel copy (buffer-width stride), or null.
    virtual uint32_t* GetImageBuffer() { return m_ImageBuffer.get(); }
    // Brings the picture up to date; called each frame while playing.
    virtual void UpdateVideoFrame() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    // A TextureFormat code: ARGB32.
    virtual int GetBufferTextureFormat() const { return 5; }
    virtual bool CanSetReadable(bool readable) const { return readable; }

    // The graphics layer's view: a 2D texture without mipmaps of the video's size.
    int GetDimension() const override;
    bool CopyPixelsToImage(const ImageReference& image, int imageIndex) const override;
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void UnloadFromDevice(bool) override {}
    void UploadToDevice() override {}
    size_t GetRuntimeMemorySize() const override { return size_t(m_TextureWidth) * size_t(m_TextureHeight) * 4; }

    int GetVideoWidth() const { return m_VideoWidth; }
    int GetVideoHeight() const { return m_VideoHeight; }
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetBufferWidth() const { return m_BufferWidth; }
    int GetBufferHeight() const { return m_BufferHeight; }
    bool IsUpdatedThisFrame() const { return m_UpdatedThisFrame; }
    bool UsesCPUImage() const { return m_UsesCPUImage; }

    // The registry's hooks: each frame with a valid graphics device (updated-this-frame cleared on every
    // texture, then UpdateVideoFrame on the playing ones), at level load (Pause on each) and at quit
    // (Stop on each), all in registry order.
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    // How many video textures are alive.
    static size_t GetVideoTextureCount();
    // Unique among all video textures ever made in the process.
    uint64_t GetRegistrySerial() const { return m_RegistrySerial; }

protected:
    int m_VideoWidth = 16, m_VideoHeight = 16;
    int m_TextureWidth = 16, m_TextureHeight = 16;
    int m_BufferWidth = 0, m_BufferHeight = 0;
    // Pixels under the texture memory label.
    struct ImageBufferFree
    {
        void operator()(uint32_t* pixels) const;
    };
    // Replaces the pixel copy with width x height zeroed pixels (null when the memory cannot be had).
    void AllocateImageBuffer(int width, int height);
    std::unique_ptr<uint32_t[], ImageBufferFree> m_ImageBuffer;
    bool m_IsPlaying = false;
    bool m_UpdatedThisFrame = false;
    bool m_UsesCPUImage = true;

private:
    uint64_t m_RegistrySerial;
};
