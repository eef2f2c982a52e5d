/*
 * Places one reverb of the audio library at a game object and feeds it a property record taken
 * from a preset row or from the component's fields. AddToManager calls Init, which makes the
 * reverb if needed, switches it on and sends everything through UpdateProperties; Update then
 * sends just the position and the distances. The reverb pointer is null until Init succeeds and
 * again after ReleaseReverb. UpdateProperties and Update do nothing while it is null, and the next
 * Init sends whatever the fields hold by then.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

AudioReverbZone::AudioReverbZone(MemoryLabel label) : Behaviour(label)
{
    SetEnabled(true);
    // The preset is 1 from its member initializer, so the fields take row 1 here: the decay time
    // becomes 1.49, not the 1.0 of its own initializer.
    ApplyPresetToFields();
}

AudioReverbZone::~AudioReverbZone()
{
    // ReleaseReverb clears the pointer, so a reverb that was already released when the audio
    // system closed is not released twice.
    ReleaseReverb();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(*this);
    m_Node.Unlink();
}

void AudioReverbZone::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioReverbZone::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioReverbZone::RegisterClass()
{
    RegisterClassAfterBase<AudioReverbZone, Behaviour>(&ProduceObjectOfClass<AudioReverbZone>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioReverbZone)

template<class TransferFunction>
void AudioReverbZone::TransferFields(TransferFunction& transfer)
{
    // The library reverb and the list node are left out because they are runtime state, which Init
    // and the manager set up again.
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

audio::ReverbProperties AudioReverbZone::GetProperties() const
{
    if (IsReverbPreset(m_ReverbPreset))
        return ReverbPresetProperties(m_ReverbPreset);
    audio::ReverbProperties p;
    p.instance = 0;
    // Environment, decay LF ratio, modulation and flags have no fields of their own, so a user's
    // room gets fixed values for them.
    p.environment = -1;
    p.environmentDiffusion = 1.0f;
    p.room = m_Room;
    p.roomHF = m_RoomHF;
    p.roomLF = m_RoomLF;
    p.decayTime = m_DecayTime;
    p.decayHFRatio = m_DecayHFRatio;
    p.decayLFRatio = 1.0f;
    p.reflections = m_Reflections;
    p.reflectionsDelay = m_ReflectionsDelay;
    p.reverb = m_Reverb;
    p.reverbDelay = m_ReverbDelay;
    p.modulationTime = 0.25f;
    p.modulationDepth = 0.0f;
    p.hfReference = m_HFReference;
    p.lfReference = m_LFReference;
    p.diffusion = m_Diffusion;
    p.density = m_Density;
    p.flags = 0x33f;
    return p;
}

void AudioReverbZone::ApplyPresetToFields()
{
    // Outside presets 0 to 26 the record was built from these same fields, so the room values come
    // back unchanged.
    const audio::ReverbProperties p = GetProperties();
    m_Room = p.room;
    m_RoomHF = p.roomHF;
    m_RoomLF = p.roomLF;
    m_DecayTime = p.decayTime;
    m_DecayHFRatio = p.decayHFRatio;
    m_Reflections = p.reflections;
    m_ReflectionsDelay = p.reflectionsDelay;
    m_Reverb = p.reverb;
    m_ReverbDelay = p.reverbDelay;
    m_HFReference = p.hfReference;
    m_LFReference = p.lfReference;
    m_Diffusion = p.diffusion;
    m_Density = p.density;
    m_RoomRolloffFactor = 0.0f;
}

void AudioReverbZone::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // A NaN or infinite distance from stored data would be refused by the library at every update.
    m_MinDistance = std::isnan(m_MinDistance) ? 0.0f : std::clamp(m_MinDistance, 0.0f, FLT_MAX);
    // The minimum is settled first because it is the lower bound here: 20 and 15 become 20 and 20.
    // NaN needs its own test, since clamp's comparisons are false for it and would let it through.
    m_MaxDistance = std::isnan(m_MaxDistance) ? m_MinDistance : std::clamp(m_MaxDistance, m_MinDistance, FLT_MAX);
    // Every preset row lies within the ranges below, so clamping does not alter fields that were
    // copied from a preset.
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = std::clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = std::clamp(m_HFReference, 1000.0f, 20000.0f);
    m_RoomRolloffFactor = std::clamp(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
}

void AudioReverbZone::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    ApplyPresetToFields();
}

void AudioReverbZone::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // The copy comes first so that the fields show the preset just loaded. UpdateProperties then
    // has an effect only if the reverb already exists.
    ApplyPresetToFields();
    UpdateProperties();
}

// Can be called repeatedly: an existing reverb is kept, activated again and given the current
// values.
void AudioReverbZone::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return;
    audio::System& system = *manager->GetSystem();
    if (m_LibraryReverb == nullptr)
    {
        // A local receives the new reverb, so the member stays null when creation fails and a
        // later Init can try again.
        audio::Reverb* made = nullptr;
        if (!manager->CheckAudioResult(system.CreateReverb(&made), "Audio system failed to create a reverb zone's reverb ... "))
            return;
        m_LibraryReverb = made;
    }
    CheckAudioCall(m_LibraryReverb->SetActive(true), "Activating a reverb zone", GetInstanceID());
    UpdateProperties();
    CheckAudioCall(system.Update(), "Updating the audio system", GetInstanceID());
}

namespace
{
// Without a game object or transform the default vector is used, so the caller always has a
// position to send.
audio::Vector3 PositionOf(GameObject* gameObject)
{
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return {};
    const Vector3f position = transform->GetPosition();
    return {position.x, position.y, position.z};
}
}

void AudioReverbZone::UpdateProperties()
{
    if (m_LibraryReverb == nullptr)
        return;
    const audio::Vector3 position = PositionOf(GetGameObjectPtr());
    CheckAudioCall(m_LibraryReverb->Set3DAttributes(&position, m_MinDistance, m_MaxDistance), "Placing a reverb zone", GetInstanceID());
    CheckAudioCall(m_LibraryReverb->SetProperties(GetProperties()), "Setting a reverb zone's properties", GetInstanceID());
}

// The property record is not sent here; the setters that change the room go through
// UpdateProperties instead.
void AudioReverbZone::Update()
{
    if (m_LibraryReverb == nullptr)
        return;
    const audio::Vector3 position = PositionOf(GetGameObjectPtr());
    CheckAudioCall(m_LibraryReverb->Set3DAttributes(&position, m_MinDistance, m_MaxDistance), "Placing a reverb zone", GetInstanceID());
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_LibraryReverb != nullptr)
        CheckAudioCall(m_LibraryReverb->Release(), "Releasing a reverb zone's reverb", GetInstanceID());
    // Cleared even when the release reported an error, so that Init makes a new reverb and nothing
    // uses the old pointer.
    m_LibraryReverb = nullptr;
}

void AudioReverbZone::AddToManager()
{
    // The zone joins the manager's list even if Init could not make a reverb, which leaves the
    // manager able to call Init on it later.
    Init();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    // The reverb is only switched off, not released, so enabling the zone again reuses it.
    if (m_LibraryReverb != nullptr)
        CheckAudioCall(m_LibraryReverb->SetActive(false), "Deactivating a reverb zone", GetInstanceID());
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(*this);
}
