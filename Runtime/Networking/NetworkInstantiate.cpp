// The receiving side of a network instantiation (the "__RPCNetworkInstantiate" system call).

#include "Platform/Net/NetBitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ObjectCloning.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptMethodCache.h"

#include <vector>

namespace
{
// Stands for the whole prefab in the one-byte component index, which leaves 0 to 254 to name a
// single component.
constexpr uint8_t kInstantiateWholePrefab = 255;
// The smallest packed view ID.
constexpr size_t kMinimumViewIDBits = 16;

// Every component of the hierarchy from the game object: its components in order, then each child's
// hierarchy in child order.
template<class Visit>
void VisitInstantiatedHierarchy(GameObject& gameObject, Visit& visit)
{
    // View IDs are handed out in the order of this walk, on the calling peer and on the receiving
    // ones alike. Changing the order on one side would give the same ID to different views. Empty
    // component slots and missing children are passed over.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Component* component = gameObject.GetComponentAtIndex(i))
            visit(*component);
    if (Transform* transform = gameObject.GetTransform())
        for (int i = 0; i < transform->GetChildCount(); ++i)
            if (Transform* child = transform->GetChild(i))
                if (GameObject* childObject = child->GetGameObjectPtr())
                    VisitInstantiatedHierarchy(*childObject, visit);
}

bool IsNetworkViewComponent(const Component& component)
{
    // Derived classes count too, and the cast to NetworkView in the assignment step relies on this
    // test.
    return IsDerivedFromClassID(component.GetClassID(), NetworkView::kClassID);
}
}  // namespace

// Reads the call's fields in the order Instantiate writes them, checks them and leaves the cloning
// to InstantiateWithViewIDs. The refused flag becomes true for a malformed message or a view ID
// that is not the sender's. A prefab that this peer cannot find also gives null, but leaves the
// flag false.
GameObject* NetworkManager::NetworkInstantiate(net::BitStream& stream, const net::Address& sender, uint64_t timestamp,
                                               bool* refused)
{
    // The caller may pass no flag, so a local one takes its place and the code below can write it
    // without a test.
    bool dummy = false;
    bool& wasRefused = refused != nullptr ? *refused : dummy;
    wasRefused = false;
    NetworkStatePacker packer(stream, true);
    int32_t group = 0;
    packer.Serialize(group);
    GUID asset;
    // The GUID words travel as signed 32-bit values and are cast back here, the reverse of the
    // cast in Instantiate.
    for (uint32_t& word : asset.data)
    {
        int32_t value = 0;
        packer.Serialize(value);
        word = static_cast<uint32_t>(value);
    }
    uint8_t componentIndex = kInstantiateWholePrefab;
    packer.Serialize(componentIndex);
    Vector3f position;
    Quaternionf rotation;
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    int32_t count = 0;
    packer.Serialize(count);
    // The count comes from the sender: it must fit in what the message still holds.
    if (!packer.IsReadOk() || count < 0 || static_cast<size_t>(count) > stream.UnreadBits() / kMinimumViewIDBits)
    {
        // For example, 40 unread bits leave room for 40 / 16 = 2 IDs, so a count of 3 ends here
        // before a vector is sized from it.
        LogDebugError(0, "Refused a malformed Network.Instantiate from %s", sender.ToString().c_str());
        wasRefused = true;
        return nullptr;
    }
    std::vector<NetworkViewID> viewIDs(static_cast<size_t>(count));
    for (NetworkViewID& viewID : viewIDs)
        packer.Serialize(viewID);
    // The bound above reckons with the smallest packed size. Longer IDs can still run past the end
    // of the message, which shows only after reading them.
    if (!packer.IsReadOk())
    {
        LogDebugError(0, "Refused a malformed Network.Instantiate from %s", sender.ToString().c_str());
        wasRefused = true;
        return nullptr;
    }
    // A server takes only view IDs from the sender's own batches; a client has them from its server.
    if (m_PeerType == kServer)
    {
        const int senderPlayer = GetPlayerIDForAddress(sender);
        // One ID that fails the test refuses the whole message, and this happens before anything
        // is cloned, so there is nothing to undo.
        for (const NetworkViewID& viewID : viewIDs)
            if (senderPlayer < 0 || viewID.type != NetworkViewID::kAllocatedID || m_ViewIDAllocator.FindOwner(viewID) != senderPlayer)
            {
                LogDebugError(0, "Refused a Network.Instantiate from %s: view ID '%s' is not one of its own",
                              sender.ToString().c_str(), viewID.ToString().c_str());
                wasRefused = true;
                return nullptr;
            }
    }

    return InstantiateWithViewIDs(asset, componentIndex, position, rotation, viewIDs, GetPlayerIDForAddress(sender),
                                  timestamp, wasRefused);
}

// Shared by the receiving path and by Instantiate on the calling peer. It clones the prefab, gives
// the views their IDs, awakens the clones and then calls the scripts' network instantiation
// method, in that order. A failure in here returns null with wasRefused false, because the message
// itself was well formed.
GameObject* NetworkManager::InstantiateWithViewIDs(const GUID& asset, uint8_t componentIndex, const Vector3f& position,
                                                   const Quaternionf& rotation, const std::vector<NetworkViewID>& viewIDs,
                                                   int senderPlayer, uint64_t timestamp, bool& wasRefused)
{
    wasRefused = false;
    const int count = static_cast<int>(viewIDs.size());
    auto found = m_AssetToPrefab.find(asset);
    if (found == m_AssetToPrefab.end())
    {
        LogDebugError(0, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    GameObject* prefab = found->second;
    // The table has an entry for the GUID, but its reference does not lead to a game object.
    if (prefab == nullptr)
    {
        LogDebugError(0, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* original = prefab;
    if (componentIndex != kInstantiateWholePrefab)
    {
        // The index may come from another peer, so it is checked against this peer's own copy of
        // the prefab.
        if (componentIndex >= prefab->GetComponentCount() || prefab->GetComponentAtIndex(componentIndex) == nullptr)
        {
            LogDebugError(0, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        original = prefab->GetComponentAtIndex(componentIndex);
    }
    CloneRemapTable remap;
    Object* clone = InstantiateObjectImpl(*original, position, rotation, remap);
    GameObject* cloneObject = nullptr;
    // The original is a game object or a component, so the clone is one of the two. The walks
    // below need a game object to start from, hence the step from a component to its owner.
    if (clone != nullptr)
        cloneObject = clone->GetClassID() == GameObject::kClassID ? static_cast<GameObject*>(clone)
                                                                 : static_cast<Component*>(clone)->GetGameObjectPtr();
    if (cloneObject == nullptr)
    {
        // What was cloned is still awakened, even though there is no game object to return.
        AwakeClonedObjects(remap);
        return nullptr;
    }

    // Counts the IDs left to hand out and ends at 0 on an exact match. With two IDs and three
    // views it goes 2, 1, 0 and then -1 at the third view, which gets no ID from the list. With
    // three IDs and two views it stops at 1.
    int remaining = count;
    size_t next = 0;
    auto assign = [&](Component& component) {
        if (!IsNetworkViewComponent(component) || remaining < 0)
            return;
        if (remaining == 0)
        {
            remaining = -1;
            return;
        }
        static_cast<NetworkView&>(component).SetViewID(viewIDs[next++]);
        --remaining;
    };
    VisitInstantiatedHierarchy(*cloneObject, assign);
    // A mismatch is reported and no more: the clone stays, with the IDs it was given.
    if (remaining != 0)
        LogDebugError(0, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Awakening waits until the IDs are set, so that a view does not wake up before it has the ID
    // it shares with the other peers.
    AwakeClonedObjects(remap);

    NetworkMessageInfo info;
    // The time stamp is in milliseconds and the scripts get seconds: 12500 becomes 12.5.
    info.timestamp = static_cast<double>(timestamp) / 1000.0;
    info.sender = senderPlayer;
    auto tell = [&](Component& component) {
        if (!IsDerivedFromClassID(component.GetClassID(), ScriptBehaviour::kClassID))
            return;
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(component);
        ScriptingObjectPtr instance = behaviour.GetInstance();
        // A script component without an instance cannot be called. It is reported and the walk
        // goes on with the next component.
        if (instance == nullptr)
        {
            GameObject* owner = behaviour.GetGameObjectPtr();
            LogDebugError(owner != nullptr ? owner->GetInstanceID() : 0,
                          "Network instantiated object, %s, has a missing script component attached",
                          owner != nullptr ? owner->GetName() : "");
            return;
        }
        ScriptingMethodPtr method = behaviour.GetMethod(kScriptMethodOnNetworkInstantiate);
        if (method == kScriptingNullMethod)
            return;
        // The argument is passed by pointer, so each script gets a copy of its own and the shared
        // info stays as it was.
        NetworkMessageInfo copy = info;
        ScriptingArguments arguments;
        arguments.AddValueTypePointer(&copy);
        arguments.AdjustToMethod(method);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingMethodInvoke(method, instance, arguments, &exception);
        // An exception from one script is logged here and does not keep the remaining scripts from
        // being called.
        if (exception != nullptr)
            LogScriptingException(exception, behaviour.GetInstanceID(), nullptr);
    };
    VisitInstantiatedHierarchy(*cloneObject, tell);
    return cloneObject;
}

// Takes one view ID for this peer and keeps the supply going. A server whose supply is empty gives
// itself a new batch on the spot. A client has to ask the server and wait for the answer.
bool NetworkManager::AllocateOwnViewID(NetworkViewID& viewID)
{
    if (m_PeerType == kServer && m_ViewIDAllocator.GetAvailableCount() == 0 && m_ViewIDAllocator.GetBatchSize() != 0)
        m_ViewIDAllocator.AddAvailableRange(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
    const bool allocated = m_ViewIDAllocator.AllocateViewID(viewID);
    // Tested after the allocation, so taking the last ID already triggers the request and the
    // batch can arrive before the next ID is needed. The pending count prevents a second request
    // while one is under way.
    if (m_PeerType == kClient && m_ViewIDAllocator.GetAvailableCount() == 0 && m_ViewIDAllocator.pendingBatchRequests == 0)
        RequestViewIDBatch();
    return allocated;
}

// Instantiates a prefab on this peer and sends the same instantiation on. It accepts a prefab's
// game object or one of its components, reserves a view ID for each view, packs the call, clones
// locally and sends last. All failures that return null happen before the send, so the other peers
// are not told of an object this peer does not have.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    if (m_PeerType == kNotConnected)
    {
        LogError(prefab.GetInstanceID(), "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    // A group is a bit position in the 32-bit group masks, which gives the range 0 to 31.
    if (group < 0 || group >= 32)
    {
        LogError(prefab.GetInstanceID(), "Network.Instantiate group %d is outside 0 to 31", group);
        return nullptr;
    }
    GameObject* prefabObject = nullptr;
    uint8_t componentIndex = kInstantiateWholePrefab;
    if (prefab.GetClassID() == GameObject::kClassID)
        prefabObject = static_cast<GameObject*>(&prefab);
    else if (IsDerivedFromClassID(prefab.GetClassID(), Component::kClassID))
    {
        prefabObject = static_cast<Component&>(prefab).GetGameObjectPtr();
        // The search stops before index 255, since that value means the whole prefab. A component
        // at 255 or later therefore counts as not found.
        if (prefabObject != nullptr)
            for (int i = 0; i < prefabObject->GetComponentCount() && i < kInstantiateWholePrefab; ++i)
                if (prefabObject->GetComponentAtIndex(i) == &prefab)
                    componentIndex = static_cast<uint8_t>(i);
        // Dropping the object leads a component that was not found to the common error below.
        if (componentIndex == kInstantiateWholePrefab)
            prefabObject = nullptr;
    }
    const GUID* found = prefabObject != nullptr ? FindAssetOfPrefab(prefabObject->GetInstanceID()) : nullptr;
    if (found == nullptr)
    {
        LogError(prefab.GetInstanceID(), "Network.Instantiate failed because the object is not a prefab known to the network manager");
        return nullptr;
    }
    // Copied, so that nothing below depends on a pointer into the prefab table.
    const GUID asset = *found;

    int views = 0;
    auto countViews = [&views](Component& component) { views += IsNetworkViewComponent(component) ? 1 : 0; };
    VisitInstantiatedHierarchy(*prefabObject, countViews);
    // A client cannot make view IDs itself, so it must have enough for all views before it takes
    // the first. With 5 views and 3 IDs left it asks for a batch and gives up without using the 3.
    // A server goes on, because AllocateOwnViewID refills its supply.
    if (static_cast<uint64_t>(views) > m_ViewIDAllocator.GetAvailableCount() && m_PeerType == kClient)
    {
        LogError(prefab.GetInstanceID(), "Network.Instantiate failed because no view IDs are left; more have been requested "
                                         "from the server");
        if (m_ViewIDAllocator.pendingBatchRequests == 0)
            RequestViewIDBatch();
        return nullptr;
    }
    std::vector<NetworkViewID> viewIDs(static_cast<size_t>(views));
    for (NetworkViewID& viewID : viewIDs)
        if (!AllocateOwnViewID(viewID))
        {
            LogError(prefab.GetInstanceID(), "Network.Instantiate failed because no view IDs are left");
            return nullptr;
        }

    // The order of the writes from here on is the message format: group, GUID words, component
    // index, position, rotation, count, view IDs. NetworkInstantiate must read them in the same
    // order.
    net::BitStream payload;
    NetworkStatePacker packer(payload, false);
    int32_t groupValue = group;
    packer.Serialize(groupValue);
    for (uint32_t word : asset.data)
    {
        int32_t value = static_cast<int32_t>(word);
        packer.Serialize(value);
    }
    packer.Serialize(componentIndex);
    // The packer's calls serve both reading and writing and take variables they could change,
    // hence the local copies.
    Vector3f place = position;
    Quaternionf turn = rotation;
    packer.Serialize(place, 0.0f);
    packer.Serialize(turn, 0.0f);
    int32_t count = views;
    packer.Serialize(count);
    for (NetworkViewID& viewID : viewIDs)
        packer.Serialize(viewID);
    // Checked before the local clone is made, so a call that cannot be sent does not leave an
    // object that exists on this peer alone.
    if (!packer.IsWriteOk())
    {
        LogError(prefab.GetInstanceID(), "Network.Instantiate failed because its view IDs cannot be sent");
        return nullptr;
    }

    // One time stamp serves both the local scripts and the sent call, so both sides are given the
    // same moment.
    const uint64_t now = GetTimeMS();
    bool refused = false;
    GameObject* clone = InstantiateWithViewIDs(asset, componentIndex, position, rotation, viewIDs, m_PlayerID, now, refused);
    if (clone == nullptr)
        return nullptr;
    if (m_PeerType == kServer)
    {
        // The server's own instantiation follows the relay rules of mode 6: every player, and the buffer.
        SendRemoteCallToOthers(kNetworkInstantiateCall, payload, net::kHighPriority, net::Address(), now, group);
        // The buffered copy is for players who join later: AddNewPlayer sends them the buffered
        // calls.
        AddBufferedRemoteCall(kNetworkInstantiateCall, m_PlayerID, NetworkViewID(), group, payload);
    }
    else if (!m_Peer->Call(kNetworkInstantiateCall, payload, net::kHighPriority, net::kReliableOrdered, 0, m_ServerAddress,
                           false, now))
        LogDebugError(0, "Couldn't send RPC function '%s'\n", kNetworkInstantiateCall);
    // A caller who passed a component gets the clone's component at the same index, not the game
    // object.
    return componentIndex == kInstantiateWholePrefab ? static_cast<Object*>(clone)
                                                     : static_cast<Object*>(clone->GetComponentAtIndex(componentIndex));
}
