#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

class RenderSurfaceGLES30;
class RenderBufferGLES30;

// The attachments of one framebuffer.
struct FramebufferKeyGLES30
{
    int colorCount = 0;
    RenderSurfaceGLES30* colors[4] = {};
    RenderSurfaceGLES30* depth = nullptr;
    int face = -1;
};

// Colour count, then depth surface, then face, then the colour surfaces below the count slot by slot.
struct FramebufferKeyLessGLES30
{
    bool operator()(const FramebufferKeyGLES30& a, const FramebufferKeyGLES30& b) const;
};

struct FramebufferGLES30
{
    uint32_t name = 0;
    FramebufferKeyGLES30 key;
    // False for a framebuffer made by someone else (the display's): it is never deleted here.
    bool createdByCache = false;
};

// Whether the surface is one of the key's colour surfaces or its depth surface.
bool SurfaceInKey(const FramebufferKeyGLES30& key, const RenderSurfaceGLES30* surface);

// The framebuffers of the OpenGL ES 3.0 device, one per set of attachments, and renderbuffers shared
// by size and format for blits.
class FramebufferCacheGLES30
{
public:
    static constexpr int64_t kNoExistingName = -1;

    FramebufferCacheGLES30() = default;
    FramebufferCacheGLES30(const FramebufferCacheGLES30&) = delete;
    FramebufferCacheGLES30& operator=(const FramebufferCacheGLES30&) = delete;
    ~FramebufferCacheGLES30();

    // The record of the key; a new one is made around existingName (nothing attached, no check), or
    // with a framebuffer of its own, its surfaces attached and its completeness checked.
    FramebufferGLES30* GetOrCreate(const FramebufferKeyGLES30& key, int64_t existingName = kNoExistingName);
    // The record of the key, or null; nothing is made.
    FramebufferGLES30* Find(const FramebufferKeyGLES30& key) const;
    // A record around a framebuffer made elsewhere whose colour surfaces and face are the key's, whatever
    // its depth surface; null when there is none.
    FramebufferGLES30* FindExistingForColors(const FramebufferKeyGLES30& key) const;
    // A single-sampled renderbuffer of that format and size, made on first request.
    RenderBufferGLES30* GetSharedRenderBuffer(uint32_t internalFormat, int width, int height);
    // The framebuffer over the shared renderbuffers of the formats (0: none).
    FramebufferGLES30* GetForRenderBufferFormats(uint32_t colorFormat, uint32_t depthFormat, int width, int height);
    // Removes every record holding the surface and deletes the framebuffers the cache made.
    void ForgetSurface(const RenderSurfaceGLES30* surface);
    // Deletes every framebuffer the cache made and every shared renderbuffer.
    void Clear();
    // The context was lost: every record and shared renderbuffer is dropped without GL calls.
    void ForgetAll();

    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }
    size_t GetSharedRenderBufferCount() const { return m_RenderBuffers.size(); }

private:
    using RenderBufferKey = std::tuple<uint32_t, int, int>;
    std::map<FramebufferKeyGLES30, std::unique_ptr<FramebufferGLES30>, FramebufferKeyLessGLES30> m_Framebuffers;
    std::map<RenderBufferKey, std::unique_ptr<RenderBufferGLES30>> m_RenderBuffers;
};

// Binds a cached framebuffer for drawing: its draw buffers, and the invalidation of the surfaces
// whose contents were to be discarded.
void BindFramebufferGLES30(FramebufferGLES30& record);
