/*
 * Keeps the lights in a doubly linked list whose links are stored in the lights themselves, so
 * adding and removing need no allocation or search. The single manager is created on demand by
 * GetLightManager, while GetLightManagerPtr returns null until it exists.
 */
#include "Runtime/Camera/Lights/LightManager.h"

#include "Runtime/Camera/Lights/Light.h"

#include <memory>

namespace
{
std::unique_ptr<LightManager> s_LightManager;
}

LightManager& GetLightManager()
{
    if (!s_LightManager)
        CreateLightManager();
    return *s_LightManager;
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager.get();
}

void CreateLightManager()
{
    if (!s_LightManager)
        s_LightManager = std::make_unique<LightManager>();
}

void ReleaseLightManager()
{
    s_LightManager.reset();
}

LightManager::LightManager() = default;

LightManager::~LightManager()
{
    // Unlink every node without touching anything else of the lights.
    Light* light = m_First;
    // Reads the next link before clearing it; the lights must still be alive here.
    while (light != nullptr)
    {
        Light* next = light->m_RingNext;
        light->m_RingPrevious = light->m_RingNext = nullptr;
        light = next;
    }
}

Light* LightManager::NextOf(Light* light)
{
    return light->m_RingNext;
}

void LightManager::AddLight(Light& light)
{
    // Adding a light again moves it to the end instead of linking it twice.
    RemoveLight(light);
    light.m_RingPrevious = m_Last;
    light.m_RingNext = nullptr;
    if (m_Last != nullptr)
        m_Last->m_RingNext = &light;
    else
        m_First = &light;
    m_Last = &light;
}

void LightManager::RemoveLight(Light& light)
{
    // A sole light has two null links, so it is recognised by being first. Removing an unlinked
    // light does nothing.
    const bool linked = m_First == &light || light.m_RingPrevious != nullptr || light.m_RingNext != nullptr;
    if (!linked)
        return;
    if (light.m_RingPrevious != nullptr)
        light.m_RingPrevious->m_RingNext = light.m_RingNext;
    else
        m_First = light.m_RingNext;
    if (light.m_RingNext != nullptr)
        light.m_RingNext->m_RingPrevious = light.m_RingPrevious;
    else
        m_Last = light.m_RingPrevious;
    light.m_RingPrevious = light.m_RingNext = nullptr;
}

std::vector<Light*> LightManager::GetLightsInLayer(int type, int layer) const
{
    std::vector<Light*> result;
    ForEach([&](Light& light) {
        // The layer wraps at 32, so 33 means layer 1.
        if (light.GetType() == type && (light.GetCullingMask() & (1u << (layer & 31))) != 0)
            result.push_back(&light);
    });
    return result;
}

int LightManager::GetLightCount() const
{
    // Counted by walking the whole ring on each call.
    int count = 0;
    ForEach([&](Light&) { ++count; });
    return count;
}
