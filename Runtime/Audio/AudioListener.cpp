/*
 * Feeds the transform of a game object to the audio library as the listener's position, velocity
 * and orientation, and hangs the object's filter units on a channel group of the manager. Enabling
 * records a start position, registers with the manager and attaches the filters; the manager's
 * update passes then lead to Update3D, which measures movement against the position kept from the
 * previous call.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"

#include <string>

namespace
{
audio::Vector3 ToAudio(const Vector3f& v) { return {v.x, v.y, v.z}; }
}

AudioListener::~AudioListener()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
    // Covers the case where the manager is already gone, so that no list keeps a node inside a
    // destroyed listener.
    m_Node.Unlink();
}

void AudioListener::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioListener::RegisterClass, &AudioListener::InitializeClass, nullptr, nullptr);
}

// A component added to the game object may be a filter, so the chain is rebuilt each time the
// message arrives.
void AudioListener::InitializeClass()
{
    RegisterMessageCallback(
        kClassID, kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); },
        kDidAddComponent.parameterType);
}

void AudioListener::RegisterClass()
{
    RegisterClassAfterBase<AudioListener, AudioBehaviour>(&ProduceObjectOfClass<AudioListener>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioListener)

template<class TransferFunction>
void AudioListener::TransferFields(TransferFunction& transfer)
{
    AudioBehaviour::TransferFields(transfer);
}

void AudioListener::AddToManager()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Seeds the reference for the velocity; otherwise the first Update3D would report the whole
    // distance from an outdated position as movement.
    if (transform != nullptr)
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(*this);
    ApplyFilters();
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    audio::ChannelGroup* group = manager != nullptr ? manager->GetChannelGroup(AudioManager::kGroupFXIgnoreVolume) : nullptr;
    if (group == nullptr || gameObject == nullptr)
        return;
    // A unit may still sit in a chain from an earlier call, so it is taken out before it is added.
    // Redoing all units, not just a new one, keeps them in component order. A failure is reported
    // and the loop goes on with the next unit.
    for (audio::DSP* unit : CollectFilterUnits(gameObject, true))
    {
        audio::Status result = unit->Remove();
        if (result == audio::StatusCode::kOk)
            result = group->AddDSP(unit);
        if (result != audio::StatusCode::kOk)
        {
            const std::string text = std::string("Failed to add a filter to the listener's chain ... ") + result.Text();
            ReportError(text.c_str(), __LINE__, GetInstanceID());
        }
    }
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
}

void AudioListener::FrameUpdate()
{
    if (GetVelocityUpdateMode() == kVelocityUpdateFrame)
        Update3D();
}

void AudioListener::FixedStepUpdate()
{
    if (GetVelocityUpdateMode() == kVelocityUpdateFixed)
        Update3D();
}

void AudioListener::Update3D()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (manager == nullptr || manager->GetSystem() == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManager();
    const float inverseStep = time != nullptr ? time->GetInverseDeltaTime() : 0.0f;
    // Distance since the last call times the inverse step: 0.5 units at 50 steps per second give
    // 25 units per second. Without a time manager the velocity is zero.
    const Vector3f velocity = (position - m_LastPosition) * inverseStep;
    const Quaternionf rotation = transform->GetRotation();
    const audio::Vector3 p = ToAudio(position), v = ToAudio(velocity);
    // The object's local +Z and +Y axes, turned into world space.
    const audio::Vector3 forward = ToAudio(RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f)));
    const audio::Vector3 up = ToAudio(RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f)));
    CheckAudioCall(manager->GetSystem()->Set3DListenerAttributes(0, &p, &v, &forward, &up),
                   "Placing the listener in the audio system", GetInstanceID());
    m_LastPosition = position;
}
