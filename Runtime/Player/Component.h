#pragma once

#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <string>

namespace Vorna { class GameObject; }
using Vorna::GameObject;
class MessageIdentifier;
struct MessageData;

namespace Vorna
{
// The base of everything a game object is made of. A component is attached when its game-object
// reference is set and the game object's component list holds it.
class Component : public EditorExtension
{
public:
    VORNA_ENGINE_CLASS(Component)

    explicit Component(MemoryLabel label) : EditorExtension(label) {}
    ~Component() override {}

    // Component's after-load step: turns the stored instance ID of its game object into the pointer.
    void PostLoad(int awakeMode) override { ResolveGameObject(); }
    void ResolveGameObject();
    // Re-attaches a component whose game object does not list it.
    void CheckConsistency() override;
    // The attached game object's name; the class name without one.
    const char* GetName() const override;
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }

    // The change notifications this component wants (bit mask).
    virtual uint32_t GetCallbackMask() const { return 0; }
    // Told the union of the game object's components' masks.
    virtual void SetCallbackMask(uint32_t mask) {}
    // Runs before the component is destroyed.
    virtual void WillDestroyComponent() {}
    // Runs when the game object becomes inactive in the hierarchy: operation 0 from SetActive(false),
    // 2 when this component is being destroyed, 3 when the game object is.
    virtual void Deactivate(int operation) {}

    // Script components answer these from their script; other components have none.
    // Set once the component has been told that it will be destroyed.
    virtual bool IsDestroying() const { return false; }
    // The script's class: its namespace, a point and its name, or the name alone without a namespace.
    virtual std::string GetScriptFullClassName() const { return std::string(); }

    // The attached game object, resolving the reference on first use.
    GameObject* GetGameObjectPtr() const;
    int GetGameObjectInstanceID() const;
    void SetGameObjectInternal(GameObject* gameObject);

    // GameObject::SendMessage on the attached game object; nothing without one.
    void SendMessage(const MessageIdentifier& message, MessageData& data);

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    ImmediatePtr<GameObject> m_GameObject;
};
}  // namespace Vorna
using Vorna::Component;
