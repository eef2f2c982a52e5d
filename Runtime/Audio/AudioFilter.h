#pragma once

#include "Platform/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Player/Behaviour.h"

#include <vector>

namespace Vorna { class GameObject; }
using Vorna::GameObject;

// The abstract base of the built-in effect components: each wraps one audio-library DSP unit of a fixed
// type, made on demand, bypassed while the component is disabled, with the component's fields written
// into its parameters. The audio source and the listener on the same game object put the unit into
// their chains; the filter never touches a chain itself.
class AudioFilter : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(AudioFilter)

    AudioFilter(MemoryLabel label, int dspType);
    ~AudioFilter() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void RegisterClass();

    // The unit, made first when there is none (null when the library has no system or refuses the type).
    audio::DSP* GetDSP();
    // Null while no unit was made.
    audio::DSP* GetExistingDSP() const { return m_DSP; }
    // Releases the unit (the audio system closes); the next GetDSP makes a new one.
    void ReleaseDSP();
    // Writes the fields into the unit's parameters; nothing without a unit.
    void Update() override = 0;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    // Writes one parameter of the unit (nothing without a unit; the library's refusal is reported).
    void WriteParameter(int index, float value);

private:
    int m_DSPType;
    audio::DSP* m_DSP = nullptr;
};

// The built-in filters of a game object, in component order (none for null).
std::vector<AudioFilter*> FindAudioFilters(const GameObject* gameObject);
// The units of a game object's filters in component order: each built-in filter's (made on demand) and
// each script component's filter unit (made when createScriptFilters allows, else only one that exists).
// Components that give none are skipped.
std::vector<audio::DSP*> CollectFilterUnits(const GameObject* gameObject, bool createScriptFilters);
// The script filters of a game object's script components that have one, in component order.
std::vector<class AudioCustomFilter*> FindScriptFilters(const GameObject* gameObject);
