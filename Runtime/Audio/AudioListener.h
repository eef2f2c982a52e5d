#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The ear of the scene: gives the audio library the listener's position, velocity and orientation and is
// the reference point for the sources' distance-driven pan level and spread. The manager's current
// listener is the one enabled last.
class AudioListener : public AudioBehaviour
{
public:
    VORNA_ENGINE_CLASS(AudioListener)

    explicit AudioListener(MemoryLabel label) : AudioBehaviour(label) {}
    ~AudioListener() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    // Handles "OnDidAddComponent".
    static void InitializeClass();

    // Only the Behaviour fields, stored under the listener's own class name.
    DECLARE_OBJECT_TRANSFER()

    // The manager's per-frame and fixed-step updates: the 3D update in the step the velocity mode says.
    void FrameUpdate();
    void FixedStepUpdate();
    // Gives the library the position, velocity (from the movement since the last update), forward and up.
    void Update3D();

    // Moves the units of the game object's filters, in component order, onto the manager's "FX_IgnoreVol"
    // group, where they act on everything that does not bypass the listener's effects.
    void ApplyFilters();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    IntrusiveListNode<AudioListener>& ListNode() { return m_Node; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Vector3f m_LastPosition;
    IntrusiveListNode<AudioListener> m_Node{this};
};
