#pragma once

// The stand-in for the platform's GPU object API, as far as its callers use it: devices, command
// queues and buffers, textures kept in host memory, the layer that hands out drawables. Nothing is
// drawn; objects keep what was asked of them so that callers can be checked. Objects are shared:
// holding a pointer keeps the object. Main thread, except completion handlers (see CommandBuffer).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mtl
{
enum PixelFormat : uint32_t
{
    kPixelFormatInvalid = 0,
    kPixelFormatBGRA8Unorm = 80,
    kPixelFormatDepth32Float = 252,
    kPixelFormatStencil8 = 253,
};

enum TextureType : uint32_t
{
    kTextureType2D = 2,
    kTextureType2DMultisample = 4,
};

struct TextureDescriptor
{
    TextureType textureType = kTextureType2D;
    PixelFormat pixelFormat = kPixelFormatBGRA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;

    static TextureDescriptor Texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
};

class Texture
{
public:
    explicit Texture(const TextureDescriptor& descriptor);

    const TextureDescriptor& GetDescriptor() const { return m_Descriptor; }
    uint32_t GetWidth() const { return m_Descriptor.width; }
    uint32_t GetHeight() const { return m_Descriptor.height; }
    PixelFormat GetPixelFormat() const { return m_Descriptor.pixelFormat; }
    void SetLabel(std::string label) { m_Label = std::move(label); }
    const std::string& GetLabel() const { return m_Label; }
    // The texels of mip level 0, zero at creation (multisample textures keep every sample).
    std::vector<uint8_t>& GetBytes() { return m_Bytes; }

private:
    TextureDescriptor m_Descriptor;
    std::string m_Label;
    std::vector<uint8_t> m_Bytes;
};
using TexturePtr = std::shared_ptr<Texture>;

// A texture of the layer's that is shown once presented.
class Drawable
{
public:
    explicit Drawable(TexturePtr texture) : m_Texture(std::move(texture)) {}
    const TexturePtr& GetTexture() const { return m_Texture; }
    bool IsPresented() const { return m_Presented; }
    void MarkPresented() { m_Presented = true; }

private:
    TexturePtr m_Texture;
    bool m_Presented = false;
};
using DrawablePtr = std::shared_ptr<Drawable>;

class CommandBuffer
{
public:
    using CompletedHandler = std::function<void()>;

    // Presents the drawable once the buffer has run.
    void PresentDrawable(DrawablePtr drawable);
    // Called once the buffer has run, in the order added.
    void AddCompletedHandler(CompletedHandler handler);
    // The stand-in runs the buffer at once: drawables are presented and the completion handlers run,
    // on a thread of their own as the platform's do, before Commit returns. A second commit is refused.
    bool Commit();
    bool IsCommitted() const { return m_Committed; }
    const std::vector<DrawablePtr>& GetPresentedDrawables() const { return m_Drawables; }

private:
    std::vector<DrawablePtr> m_Drawables;
    std::vector<CompletedHandler> m_Handlers;
    bool m_Committed = false;
};
using CommandBufferPtr = std::shared_ptr<CommandBuffer>;

class CommandQueue
{
public:
    CommandBufferPtr MakeCommandBuffer();
    size_t GetCommandBufferCount() const { return m_Made; }

private:
    size_t m_Made = 0;
};
using CommandQueuePtr = std::shared_ptr<CommandQueue>;

class Device
{
public:
    CommandQueuePtr NewCommandQueue();
    // Null for an empty size or no samples.
    TexturePtr NewTexture(const TextureDescriptor& descriptor);
};
using DevicePtr = std::shared_ptr<Device>;

// The view's layer: hands out a drawable of its drawable size per frame while drawables are available.
class MetalLayer
{
public:
    DevicePtr device;
    PixelFormat pixelFormat = kPixelFormatBGRA8Unorm;
    bool presentsWithTransaction = true;
    bool drawsAsynchronously = false;
    bool framebufferOnly = true;
    bool opaque = false;
    float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // device RGB with alpha
    uint32_t drawableWidth = 0;
    uint32_t drawableHeight = 0;
    // How many more drawables the layer hands out; it starts unlimited (negative).
    int drawablesAvailable = -1;

    // Null while no drawable is available (or there is no device, or the drawable size is empty).
    DrawablePtr NextDrawable();
};
using MetalLayerPtr = std::shared_ptr<MetalLayer>;
} // namespace mtl
