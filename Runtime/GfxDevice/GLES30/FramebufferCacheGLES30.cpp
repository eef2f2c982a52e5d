/*
 * Keeps one GL framebuffer per combination of colour surfaces, depth surface and face, and builds
 * it the first time that combination is asked for. Lookups go through an ordered map that compares
 * raw surface addresses, so a surface has to go through ForgetSurface() before its memory is freed
 * or reused. A record either owns a framebuffer generated here or wraps a name handed in, and the
 * cache deletes just the first kind. BindFramebufferGLES30() then makes a record current and uses
 * up the pending discard flags of its surfaces.
 */
#include "Runtime/GfxDevice/GLES30/FramebufferCacheGLES30.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
// std::less gives a total order even for pointers to unrelated objects, which the built-in < does
// not promise and the map needs.
bool AddressLess(const void* a, const void* b) { return std::less<const void*>()(a, b); }

const char* StatusName(GLenum status)
{
    switch (status)
    {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
        default: return "unknown error";
    }
}

// The clamp keeps the slot loops inside colors[4] whatever the count says: a count of 6 is read as
// 4.
int ColorSlots(const FramebufferKeyGLES30& key) { return std::clamp(key.colorCount, 0, 4); }
} // namespace

bool FramebufferKeyLessGLES30::operator()(const FramebufferKeyGLES30& a, const FramebufferKeyGLES30& b) const
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    if (a.depth != b.depth)
        return AddressLess(a.depth, b.depth);
    if (a.face != b.face)
        return a.face < b.face;
    // The counts are equal by now, so a's slots serve for both keys. Pointers left in slots past
    // the count are not compared and do not make two keys differ.
    for (int slot = 0; slot < ColorSlots(a); ++slot)
        if (a.colors[slot] != b.colors[slot])
            return AddressLess(a.colors[slot], b.colors[slot]);
    return false;
}

bool SurfaceInKey(const FramebufferKeyGLES30& key, const RenderSurfaceGLES30* surface)
{
    // Without this test a null surface would match a key that has no depth surface or an empty
    // colour slot, and ForgetSurface() would drop those records.
    if (surface == nullptr)
        return false;
    if (key.depth == surface)
        return true;
    for (int slot = 0; slot < ColorSlots(key); ++slot)
        if (key.colors[slot] == surface)
            return true;
    return false;
}

FramebufferCacheGLES30::~FramebufferCacheGLES30() { Clear(); }

FramebufferGLES30* FramebufferCacheGLES30::GetOrCreate(const FramebufferKeyGLES30& key, int64_t existingName)
{
    const auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second.get();
    auto record = std::make_unique<FramebufferGLES30>();
    record->key = key;
    // Name 0 is a valid existing name, the default framebuffer, which is why "none" is -1 in a
    // wider signed type.
    if (existingName != kNoExistingName)
        record->name = uint32_t(existingName);
    else
    {
        // This query gives the draw binding, and the restore below sets both the read and the draw
        // binding to it. Callers that need the two to differ therefore bind them after this method
        // returns.
        GLint remembered = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &remembered);
        glGenFramebuffers(1, &record->name);
        record->createdByCache = true;
        glBindFramebuffer(GL_FRAMEBUFFER, record->name);
        for (int slot = 0; slot < ColorSlots(key); ++slot)
            if (key.colors[slot] != nullptr && !key.colors[slot]->IsPlaceholder())
                key.colors[slot]->AttachColor(slot, key.face);
        if (key.depth != nullptr)
            key.depth->AttachDepth(key.face);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // An incomplete framebuffer is reported but still stored, so the message appears once per
        // key and not on each lookup.
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            char message[96];
            std::snprintf(message, sizeof(message), "Framebuffer is not complete: %s", StatusName(status));
            ReportError(message, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(remembered));
    }
    // Taken before the record moves into the map. The map owns the record through a pointer, so
    // the address stays valid until the entry is erased.
    FramebufferGLES30* result = record.get();
    m_Framebuffers.emplace(key, std::move(record));
    return result;
}

FramebufferGLES30* FramebufferCacheGLES30::Find(const FramebufferKeyGLES30& key) const
{
    const auto found = m_Framebuffers.find(key);
    return found != m_Framebuffers.end() ? found->second.get() : nullptr;
}

FramebufferGLES30* FramebufferCacheGLES30::FindExistingForColors(const FramebufferKeyGLES30& key) const
{
    // The map orders by depth surface before the colours, so a search that ignores depth has to
    // walk the entries.
    for (const auto& [candidate, record] : m_Framebuffers)
    {
        if (record->createdByCache || candidate.colorCount != key.colorCount || candidate.face != key.face)
            continue;
        bool same = true;
        for (int slot = 0; slot < ColorSlots(key); ++slot)
            same = same && candidate.colors[slot] == key.colors[slot];
        if (same)
            return record.get();
    }
    return nullptr;
}

RenderBufferGLES30* FramebufferCacheGLES30::GetSharedRenderBuffer(uint32_t internalFormat, int width, int height)
{
    // The lookup inserts an empty pointer for a new format and size, which the next line fills.
    std::unique_ptr<RenderBufferGLES30>& buffer = m_RenderBuffers[RenderBufferKey(internalFormat, width, height)];
    if (!buffer)
        buffer = std::make_unique<RenderBufferGLES30>(internalFormat, width, height, 1, 0);
    return buffer.get();
}

FramebufferGLES30* FramebufferCacheGLES30::GetForRenderBufferFormats(uint32_t colorFormat, uint32_t depthFormat,
                                                                     int width, int height)
{
    FramebufferKeyGLES30 key;
    if (colorFormat != 0)
    {
        key.colorCount = 1;
        key.colors[0] = GetSharedRenderBuffer(colorFormat, width, height);
    }
    if (depthFormat != 0)
        key.depth = GetSharedRenderBuffer(depthFormat, width, height);
    return GetOrCreate(key);
}

void FramebufferCacheGLES30::ForgetSurface(const RenderSurfaceGLES30* surface)
{
    for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
    {
        if (!SurfaceInKey(entry->first, surface))
        {
            ++entry;
            continue;
        }
        const FramebufferGLES30& record = *entry->second;
        if (record.createdByCache && record.name != 0)
            glDeleteFramebuffers(1, &record.name);
        // erase() returns the following entry, so the iterator moves on without an increment here.
        entry = m_Framebuffers.erase(entry);
    }
}

void FramebufferCacheGLES30::Clear()
{
    for (const auto& [key, record] : m_Framebuffers)
        if (record->createdByCache && record->name != 0)
            glDeleteFramebuffers(1, &record->name);
    m_Framebuffers.clear();
    m_RenderBuffers.clear();
}

void FramebufferCacheGLES30::ForgetAll()
{
    // With the names zeroed, Clear() skips its GL deletes, which could otherwise hit objects of a
    // new context that reuse the same numbers.
    for (const auto& [key, record] : m_Framebuffers)
        record->name = 0;
    for (const auto& [key, buffer] : m_RenderBuffers)
        buffer->ForgetName();
    Clear();
}

void BindFramebufferGLES30(FramebufferGLES30& record)
{
    const FramebufferKeyGLES30& key = record.key;
    const bool display = record.name == 0;
    GLenum drawBuffers[4];
    // Room for four colours plus depth and stencil.
    GLenum invalidate[6];
    int drawCount = 0, invalidateCount = 0;
    for (int slot = 0; slot < ColorSlots(key); ++slot)
    {
        RenderSurfaceGLES30* color = key.colors[slot];
        if (color == nullptr)
            continue;
        // The default framebuffer draws into its back buffer only.
        drawBuffers[drawCount++] = display ? GLenum(GL_BACK) : GLenum(GL_COLOR_ATTACHMENT0 + slot);
        if ((color->surfaceFlags & kSurfaceDiscardOnNextBind) != 0)
        {
            invalidate[invalidateCount++] = display ? GLenum(GL_COLOR) : GLenum(GL_COLOR_ATTACHMENT0 + slot);
            // Clearing the flag as the surface is queued makes the discard happen once; the next
            // bind keeps what was drawn.
            color->surfaceFlags &= ~kSurfaceDiscardOnNextBind;
        }
    }
    // GL accepts exactly one draw buffer entry for the default framebuffer.
    if (display)
        drawCount = std::min(drawCount, 1);
    RenderSurfaceGLES30* depth = key.depth;
    if (depth != nullptr && !depth->IsPlaceholder() && (depth->surfaceFlags & kSurfaceDiscardOnNextBind) != 0)
    {
        invalidate[invalidateCount++] = display ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
        invalidate[invalidateCount++] = display ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
        depth->surfaceFlags &= ~kSurfaceDiscardOnNextBind;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, record.name);
    glDrawBuffers(drawCount, drawBuffers);
    // Invalidation acts on the bound framebuffer, so it has to come after the bind.
    if (invalidateCount > 0)
        glInvalidateFramebuffer(GL_FRAMEBUFFER, invalidateCount, invalidate);
}
