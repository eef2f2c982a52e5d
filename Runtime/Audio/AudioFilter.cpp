/*
 * Ties an effect unit of the audio library to a component, and gathers the units of a game object
 * in component order. GetDSP makes the unit on first demand and returns the same one until
 * ReleaseDSP clears it. The settings live in the derived class's fields, and its Update copies
 * them to the unit through WriteParameter. Leaving the manager only bypasses the unit, so it can
 * be switched on again without being remade.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

AudioFilter::AudioFilter(MemoryLabel label, int dspType) : Behaviour(label), m_DSPType(dspType) { SetEnabled(true); }

AudioFilter::~AudioFilter() { ReleaseDSP(); }

void AudioFilter::RegisterClass() { RegisterClassAfterBase<AudioFilter, Behaviour>(nullptr, true); }

audio::DSP* AudioFilter::GetDSP()
{
    if (m_DSP != nullptr)
        return m_DSP;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return nullptr;
    // The library's refusals in making and setting up a unit are not reported: the filter then has no effect.
    if (manager->GetSystem()->CreateDSPByType(m_DSPType, &m_DSP) != audio::StatusCode::kOk)
    {
        // Reset whatever the failed call left in the pointer, so the next GetDSP tries again.
        m_DSP = nullptr;
        return nullptr;
    }
    (void)m_DSP->SetBypass(!GetEnabled());
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP != nullptr)
        CheckAudioCall(m_DSP->Release(), "Releasing a filter unit", GetInstanceID());
    // Cleared whether or not the release succeeded, so later writes skip the old unit and GetDSP
    // makes a new one.
    m_DSP = nullptr;
}

void AudioFilter::WriteParameter(int index, float value)
{
    // A write without a unit is dropped; the value stays in the derived class's field for a later
    // Update.
    if (m_DSP != nullptr)
        (void)m_DSP->SetParameter(index, value);
}

void AudioFilter::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // Brings freshly loaded values to a unit that already exists.
    Update();
}

void AudioFilter::AddToManager()
{
    if (GetDSP() == nullptr)
        return;
    // GetDSP may have just made the unit and sets only its bypass state, so the stored values are
    // written before the bypass is lifted.
    Update();
    (void)m_DSP->SetBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        (void)m_DSP->SetBypass(true);
}

std::vector<AudioFilter*> FindAudioFilters(const GameObject* gameObject)
{
    std::vector<AudioFilter*> filters;
    if (gameObject == nullptr)
        return filters;
    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        Component* component = gameObject->GetComponentAtIndex(index);
        // The class ID test is what makes the static_cast valid, and it also accepts derived
        // classes such as the echo filter.
        if (component != nullptr && IsDerivedFromClassID(component->GetClassID(), AudioFilter::kClassID))
            filters.push_back(static_cast<AudioFilter*>(component));
    }
    return filters;
}

std::vector<audio::DSP*> CollectFilterUnits(const GameObject* gameObject, bool createScriptFilters)
{
    std::vector<audio::DSP*> units;
    if (gameObject == nullptr)
        return units;
    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        Component* component = gameObject->GetComponentAtIndex(index);
        if (component == nullptr)
            continue;
        audio::DSP* unit = nullptr;
        if (IsDerivedFromClassID(component->GetClassID(), AudioFilter::kClassID))
            unit = static_cast<AudioFilter*>(component)->GetDSP();
        else if (IsDerivedFromClassID(component->GetClassID(), ScriptBehaviour::kClassID))
        {
            // The flag matters for script components only; GetDSP above makes an effect's unit in
            // either case.
            ScriptBehaviour* script = static_cast<ScriptBehaviour*>(component);
            unit = createScriptFilters ? script->GetOrCreateAudioCustomFilter() : script->GetAudioCustomFilterDSP();
        }
        // Components that yield no unit leave no gap, so an index in the result is not a component
        // index.
        if (unit != nullptr)
            units.push_back(unit);
    }
    return units;
}

std::vector<AudioCustomFilter*> FindScriptFilters(const GameObject* gameObject)
{
    std::vector<AudioCustomFilter*> filters;
    if (gameObject == nullptr)
        return filters;
    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        Component* component = gameObject->GetComponentAtIndex(index);
        // Collects the filter objects rather than their units, so a filter whose unit was released
        // can still be listed.
        if (component != nullptr && IsDerivedFromClassID(component->GetClassID(), ScriptBehaviour::kClassID))
            if (AudioCustomFilter* filter = static_cast<ScriptBehaviour*>(component)->GetAudioCustomFilter())
                filters.push_back(filter);
    }
    return filters;
}
