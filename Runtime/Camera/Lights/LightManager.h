#pragma once

#include <vector>

class Light;

// Every light added to its manager, in a ring in the order added. The ring's links live in the lights.
class LightManager
{
public:
    LightManager();
    ~LightManager();

    void AddLight(Light& light);
    void RemoveLight(Light& light);
    // The lights of that type whose culling mask holds the layer, in ring order.
    std::vector<Light*> GetLightsInLayer(int type, int layer) const;
    // Ring order from the first light added.
    template<class Function>
    void ForEach(Function function) const
    {
        for (Light* light = m_First; light != nullptr; light = NextOf(light))
            function(*light);
    }
    int GetLightCount() const;

private:
    static Light* NextOf(Light* light);

    Light* m_First = nullptr;
    Light* m_Last = nullptr;
};

LightManager& GetLightManager();
LightManager* GetLightManagerPtr();
void CreateLightManager();
void ReleaseLightManager();
