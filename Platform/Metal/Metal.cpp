#include "Platform/Metal/Metal.h"

#include <thread>

namespace mtl
{
namespace
{
size_t BytesPerPixel(PixelFormat format)
{
    return format == kPixelFormatStencil8 ? 1 : 4;
}
}

TextureDescriptor TextureDescriptor::Texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped)
{
    TextureDescriptor descriptor;
    descriptor.pixelFormat = format;
    descriptor.width = width;
    descriptor.height = height;
    uint32_t levels = 1;
    for (uint32_t size = width > height ? width : height; mipmapped && size > 1; size /= 2)
        ++levels;
    descriptor.mipmapLevelCount = levels;
    return descriptor;
}

Texture::Texture(const TextureDescriptor& descriptor)
    : m_Descriptor(descriptor),
      m_Bytes(static_cast<size_t>(descriptor.width) * descriptor.height * descriptor.sampleCount *
              BytesPerPixel(descriptor.pixelFormat))
{
}

void CommandBuffer::PresentDrawable(DrawablePtr drawable)
{
    m_Drawables.push_back(std::move(drawable));
}

void CommandBuffer::AddCompletedHandler(CompletedHandler handler)
{
    m_Handlers.push_back(std::move(handler));
}

bool CommandBuffer::Commit()
{
    if (m_Committed)
        return false;
    m_Committed = true;
    for (const DrawablePtr& drawable : m_Drawables)
        drawable->MarkPresented();
    if (!m_Handlers.empty())
    {
        std::thread completion([handlers = std::move(m_Handlers)] {
            for (const CompletedHandler& handler : handlers)
                handler();
        });
        completion.join();
    }
    return true;
}

CommandBufferPtr CommandQueue::MakeCommandBuffer()
{
    ++m_Made;
    return std::make_shared<CommandBuffer>();
}

CommandQueuePtr Device::NewCommandQueue()
{
    return std::make_shared<CommandQueue>();
}

TexturePtr Device::NewTexture(const TextureDescriptor& descriptor)
{
    if (descriptor.width == 0 || descriptor.height == 0 || descriptor.sampleCount == 0 || descriptor.depth == 0)
        return nullptr;
    return std::make_shared<Texture>(descriptor);
}

DrawablePtr MetalLayer::NextDrawable()
{
    if (device == nullptr || drawablesAvailable == 0)
        return nullptr;
    TexturePtr texture =
        device->NewTexture(TextureDescriptor::Texture2D(pixelFormat, drawableWidth, drawableHeight, false));
    if (texture == nullptr)
        return nullptr;
    if (drawablesAvailable > 0)
        --drawablesAvailable;
    return std::make_shared<Drawable>(std::move(texture));
}
} // namespace mtl
