/*
 * Keeps the process-wide plug-in list in a function-local static, built on first use, so static
 * constructors can already add to it.
 */
#include "Runtime/Player/RenderingPlugins.h"

namespace
{
std::vector<RenderingPlugin>& Plugins()
{
    static std::vector<RenderingPlugin> plugins;
    return plugins;
}
}  // namespace

void AddRenderingPlugin(const RenderingPlugin& plugin)
{
    Plugins().push_back(plugin);
}

void ClearRenderingPlugins()
{
    Plugins().clear();
}

const std::vector<RenderingPlugin>& GetRenderingPlugins()
{
    return Plugins();
}
