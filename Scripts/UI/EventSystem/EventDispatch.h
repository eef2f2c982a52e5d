#pragma once

// Delivery of events to receiver components: on one object (every eligible receiver of the kind, in
// component order) or up its hierarchy (the nearest object that has receivers). Receiver lists, component
// lists and ancestor chains come from pools, so a dispatch allocates nothing once the pools are warm; every
// walk up the hierarchy takes its own chain, so a dispatch started inside a receiver leaves the outer walk
// alone. A receiver's exception is logged and the other receivers still run.

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/UI/EventSystem/Receivers.h"
#include "Scripts/UI/Utility/InstancePool.h"

#include <typeinfo>

namespace VornaEngine::UI
{
// A call of one receiver kind: the receiver and the event data.
template<class T>
using ReceiverCall = void (*)(T* receiver, EventDataBase* eventData);

class EventDispatch : public dorvan::Object
{
    DORVAN_CLASS(EventDispatch)
public:
    using ComponentList = dorvan::List<Component*>;
    using TransformList = dorvan::List<Transform*>;

    // The seventeen calls, in kind order.
    static void pointerEnterCall(IPointerEnterReceiver* receiver, EventDataBase* eventData);
    static void pointerExitCall(IPointerExitReceiver* receiver, EventDataBase* eventData);
    static void pointerDownCall(IPointerDownReceiver* receiver, EventDataBase* eventData);
    static void pointerUpCall(IPointerUpReceiver* receiver, EventDataBase* eventData);
    static void pointerClickCall(IPointerClickReceiver* receiver, EventDataBase* eventData);
    static void dragPrepareCall(IDragPrepareReceiver* receiver, EventDataBase* eventData);
    static void dragBeginCall(IDragBeginReceiver* receiver, EventDataBase* eventData);
    static void dragCall(IDragReceiver* receiver, EventDataBase* eventData);
    static void dragEndCall(IDragEndReceiver* receiver, EventDataBase* eventData);
    static void dropCall(IDropReceiver* receiver, EventDataBase* eventData);
    static void scrollCall(IScrollReceiver* receiver, EventDataBase* eventData);
    static void updateSelectedCall(IUpdateSelectedReceiver* receiver, EventDataBase* eventData);
    static void selectCall(ISelectReceiver* receiver, EventDataBase* eventData);
    static void deselectCall(IDeselectReceiver* receiver, EventDataBase* eventData);
    static void moveCall(IMoveReceiver* receiver, EventDataBase* eventData);
    static void submitCall(ISubmitReceiver* receiver, EventDataBase* eventData);
    static void cancelCall(ICancelReceiver* receiver, EventDataBase* eventData);

    // Whether the target had at least one eligible receiver of the kind.
    template<class T>
    static bool Execute(GameObject* target, EventDataBase* eventData, ReceiverCall<T> call)
    {
        ComponentList* receivers = ReceiverPool()->Get();
        CollectReceivers<T>(target, receivers);
        const int32_t count = receivers->Count();
        for (int32_t i = 0; i < count; ++i)
        {
            Component* component = (*receivers)[i];
            T* receiver = dynamic_cast<T*>(component);
            if (receiver == nullptr)
            {
                LogReceiverMismatch(typeid(T).name(), component);
                continue;
            }
            try
            {
                call(receiver, eventData);
            }
            catch (const dorvan::ManagedThrow& thrown)
            {
                LogReceiverException(thrown);
            }
        }
        ReceiverPool()->Release(receivers);
        return count > 0;
    }

    // The object whose receivers handled the event, or null.
    template<class T>
    static GameObject* ExecuteUpHierarchy(GameObject* root, EventDataBase* eventData, ReceiverCall<T> call)
    {
        TransformList* chain = ChainPool()->Get();
        BuildAncestorChain(root, chain);
        GameObject* handled = nullptr;
        for (int32_t i = 0; i < chain->Count(); ++i)
        {
            GameObject* gameObject = (*chain)[i]->GetGameObject();
            if (Execute<T>(gameObject, eventData, call))
            {
                handled = gameObject;
                break;
            }
        }
        ChainPool()->Release(chain);
        return handled;
    }

    // The nearest object from the root upward that has an eligible receiver of T; nothing is called.
    template<class T>
    static GameObject* FindReceiverObject(GameObject* root)
    {
        if (!VornaEngine::Object::IsAlive(root))
            return nullptr;
        for (Transform* transform = root->GetTransform(); transform != nullptr; transform = transform->GetParent())
        {
            GameObject* gameObject = transform->GetGameObject();
            if (CanReceive<T>(gameObject))
                return gameObject;
        }
        return nullptr;
    }

    template<class T>
    static bool CanReceive(GameObject* gameObject)
    {
        ComponentList* receivers = ReceiverPool()->Get();
        CollectReceivers<T>(gameObject, receivers);
        const int32_t count = receivers->Count();
        ReceiverPool()->Release(receivers);
        return count != 0;
    }

    template<class T>
    static void CollectReceivers(GameObject* gameObject, ComponentList* results)
    {
        if (results == nullptr)
            dorvan::RaiseArgumentNull("results");
        if (!VornaEngine::Object::IsAlive(gameObject) || !gameObject->GetActiveInHierarchy())
            return;
        ComponentList* components = ListPool<Component>::Take();
        gameObject->GetComponents<Component>(components);
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            Component* component = (*components)[i];
            if (IsEligibleReceiver<T>(component))
                results->Add(component);
        }
        ListPool<Component>::Give(components);
    }

    // A receiver that is a behaviour must be enabled and active and enabled; any other component that
    // implements T is eligible.
    template<class T>
    static bool IsEligibleReceiver(Component* component)
    {
        if (dynamic_cast<T*>(component) == nullptr)
            return false;
        return IsEnabledIfBehaviour(component);
    }

    // The data as the kind's data type; another type raises ArgumentException, null NullReferenceException.
    template<class D>
    static D* CheckEventData(EventDataBase* eventData)
    {
        dorvan::NullCheck(eventData);
        if (D* typed = dorvan::As<D>(eventData))
            return typed;
        RaiseWrongEventData(eventData->GetClass(), D::StaticClass());
    }

    // The root's transform, then its parent, and so on up to the top.
    static void BuildAncestorChain(GameObject* root, TransformList* chain);

    static InstancePool<ComponentList>* ReceiverPool();
    static InstancePool<TransformList>* ChainPool();

    [[noreturn]] static void RaiseWrongEventData(dorvan::Class* actual, dorvan::Class* required);

private:
    static bool IsEnabledIfBehaviour(Component* component);
    static void LogReceiverMismatch(const char* expected, Component* component);
    static void LogReceiverException(const dorvan::ManagedThrow& thrown);

    static InstancePool<ComponentList>* s_ReceiverPool;
    static InstancePool<TransformList>* s_ChainPool;
};
}  // namespace VornaEngine::UI
