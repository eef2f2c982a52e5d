#include "Platform/Host/GLContext.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace host
{
namespace
{
// The live contexts, for GetCurrent.
std::mutex gContextsMutex;
std::vector<GLContext*> gContexts;
}

GLContext::GLContext(GLESVersion version) : m_Version(version)
{
    std::lock_guard<std::mutex> lock(gContextsMutex);
    gContexts.push_back(this);
}

GLContext::~GLContext()
{
    Unregister();
}

void GLContext::Unregister()
{
    std::lock_guard<std::mutex> lock(gContextsMutex);
    std::erase(gContexts, this);
}

namespace
{
// The loader's counts of libraries added and removed: they change whenever the set of loaded libraries may have.
struct LoadCounts
{
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    bool operator==(const LoadCounts&) const = default;
};

LoadCounts CurrentLoadCounts()
{
    LoadCounts counts;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<LoadCounts*>(data) = {info->dlpi_adds, info->dlpi_subs};
            return 1;
        },
        &counts);
    return counts;
}

size_t CountLoadedLibraries()
{
    size_t count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* data) {
            ++*static_cast<size_t*>(data);
            return 0;
        },
        &count);
    return count;
}

// The libraries the program was started with come first in the loader's list; the program itself needs
// them, so none is ever unloaded. Counted before main, when nothing has been loaded on top of them yet.
const size_t gStartupLibraries = CountLoadedLibraries();

std::mutex gKeptMutex;
// The counts when every library then loaded had been kept; none before the first pass.
bool gKeptAny = false;
LoadCounts gKept;
}

void KeepGLDriverLoaded()
{
    // Each library costs the loader a look-up by name and a walk of its dependencies: only those loaded
    // after the start are looked up, and with none loaded or unloaded since the last pass, none is.
    std::lock_guard<std::mutex> lock(gKeptMutex);
    const LoadCounts before = CurrentLoadCounts();
    if (gKeptAny && before == gKept)
        return;
    size_t index = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (++*static_cast<size_t*>(data) > gStartupLibraries && info->dlpi_name != nullptr &&
                info->dlpi_name[0] != '\0')
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        &index);
    // A library loaded meanwhile by another thread may have been missed: the next call looks again.
    gKeptAny = CurrentLoadCounts() == before;
    gKept = before;
}

bool ExtensionListHas(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
    {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool CurrentGLHasExtension(const char* name)
{
    return ExtensionListHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

GLContext* GLContext::GetCurrent()
{
    std::lock_guard<std::mutex> lock(gContextsMutex);
    for (GLContext* context : gContexts)
        if (context->IsCurrent())
            return context;
    return nullptr;
}

std::unique_ptr<GLContext> GLContext::Finish(std::unique_ptr<GLContext> context, platform::Status* status)
{
    platform::Status created = context->Create();
    if (status != nullptr)
        *status = created;
    if (created.IsOk())
        return context;
    return nullptr;
}

bool GLContext::RenderbufferStorageFromLayer(uint32_t)
{
    return false;
}

bool GLContext::ReadPixels(int x, int y, int width, int height, uint8_t* out) const
{
    if (width <= 0 || height <= 0 || out == nullptr || !IsCurrent())
        return false;
    GLint previousFramebuffer = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GetDefaultFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    while (glGetError() != GL_NO_ERROR) {}
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    const bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    return ok;
}
} // namespace host
