/*
 * Turns script calls into bit streams and arriving streams back into script calls. A call is the
 * view's ID, three mode bits, for a one-player call a relay bit (and the player's ID when it is
 * set), then the arguments. These carry no type marks: the sender writes by each value's class and
 * the receiver reads by the method's parameters, so both sides must change together. ReceiveRPC
 * checks header, view and group before it relays or runs a call; a peer's call to itself joins
 * that path at InvokeRPCOnScripts.
 */
#include "Runtime/Networking/RemoteCalls.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Net/NetBitStream.h"
#include "Platform/Net/NetPeer.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Memory/LinearBlockAllocator.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptMethodCache.h"

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace
{

// Every RPC name the scripting bridge has reported; a manager made later registers them all.
std::set<std::string>& KnownRPCNames()
{
    // Built on first use, so a name reported during static initialisation still finds a
    // constructed set. Callers hold KnownRPCNamesLock for as long as they use the reference.
    static std::set<std::string> names;
    return names;
}

std::mutex& KnownRPCNamesLock()
{
    static std::mutex lock;
    return lock;
}

void RegisterRPCNameWithPeer(net::Peer& peer, const std::string& name)
{
    // One receiver serves all names: the arriving call's name comes in as called, so the lambda
    // captures nothing and does not depend on name staying alive.
    peer.RegisterCall(name, [](const uint8_t* data, size_t bits, const net::Address& sender, const std::string& called,
                               uint64_t timestamp) { ReceiveRPC(data, bits, sender, called, timestamp); });
}

// Storage size of one element (or argument) of the supported value kinds; 0 for anything else.
size_t RPCValueSize(ScriptingClassPtr klass, int typeCode, const CommonScriptingClasses& common)
{
    switch (typeCode)
    {
        case DORVAN_TYPE_BOOLEAN:
        case DORVAN_TYPE_BYTE:
            return 1;
        case DORVAN_TYPE_INT32:
        case DORVAN_TYPE_SINGLE:
            return 4;
        case DORVAN_TYPE_VALUETYPE:
            // Without this test a null klass would match any class pointer in common that is null,
            // and take its size.
            if (klass == nullptr)
                return 0;
            if (klass == common.networkPlayer)
                return 4;
            // The sizes serve both as the bytes allocated for an argument and as the stride of
            // array elements, so they must equal the managed layout: a vector3 is three 4-byte
            // floats, 12 bytes.
            if (klass == common.networkViewID || klass == common.vector3)
                return 12;
            if (klass == common.quaternion)
                return 16;
            return 0;
        default:
            return 0;
    }
}

// Storage size of a single argument: the value kinds but a byte, which travels only inside a byte array.
size_t RPCArgumentSize(ScriptingClassPtr klass, int typeCode, const CommonScriptingClasses& common)
{
    return typeCode == DORVAN_TYPE_BYTE ? 0 : RPCValueSize(klass, typeCode, common);
}
}  // namespace

net::BitStream RemoteCallPayload(const uint8_t* data, size_t bitLength)
{
    net::BitStream stream;
    // An empty payload skips the write, so data may be null when bitLength is 0.
    if (bitLength != 0)
        stream.WriteBits(data, bitLength, false);
    return stream;
}

void InstallRPCRegistrationHook()
{
    SetRPCMethodRegistrationHook(&RegisterRPCName);
}

void RegisterRPCName(const char* methodName)
{
    if (methodName == nullptr)
        return;
    {
        // The lock is let go before the peer is called. A repeated name leaves the set unchanged
        // but is registered with the peer again; with no manager, the name waits in the set for
        // RegisterKnownRPCNames.
        std::lock_guard<std::mutex> lock(KnownRPCNamesLock());
        KnownRPCNames().insert(methodName);
    }
    if (NetworkManager* manager = GetNetworkManagerPtr())
        RegisterRPCNameWithPeer(manager->GetPeer(), methodName);
}

void RegisterKnownRPCNames(net::Peer& peer)
{
    // Held for the whole walk, because an insert from another thread would race with the
    // iteration. The mutex is not recursive, so registering a name must not lead back into
    // RegisterRPCName on this thread.
    std::lock_guard<std::mutex> lock(KnownRPCNamesLock());
    for (const std::string& name : KnownRPCNames())
        RegisterRPCNameWithPeer(peer, name);
}

void WriteRPCString(net::BitStream& stream, const std::string& text)
{
    // Longer text is cut, not refused, so it stays within what ReadRPCString accepts: 5000 bytes
    // go out as the count 4096 and the first 4096 bytes.
    const size_t length = text.size() < kMaxRPCStringBytes ? text.size() : kMaxRPCStringBytes;
    stream.WriteU16(static_cast<uint16_t>(length));
    stream.WriteBytes(text.data(), length);
}

bool ReadRPCString(net::BitStream& stream, std::string& text)
{
    text.clear();
    uint16_t length = 0;
    // The count is checked against the limit and against the bits left before the text is sized by
    // it. With 79 bits left only 79 / 8 = 9 whole bytes remain, so a count of 10 fails here.
    if (!stream.ReadU16(length) || length > kMaxRPCStringBytes || stream.UnreadBits() / 8 < length)
        return false;
    text.resize(length);
    return stream.ReadBytes(text.data(), length);
}

// After the header a call goes one of two ways: a relayed one is repacked for its target player
// and not run here, any other goes through RelayRemoteCall and then to the view's own scripts.
// Each read moves the stream on, so the arguments begin where the last header read stopped.
void ReceiveRPC(const uint8_t* data, size_t bitLength, const net::Address& sender, const std::string& name,
                uint64_t timestamp)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    net::BitStream stream = RemoteCallPayload(data, bitLength);
    NetworkViewID viewID;
    uint8_t mode = 0;
    if (!viewID.Read(stream) || !stream.ReadBits(&mode, 3, true))
    {
        manager->LogDebugError(0, "Malformed RPC '%s' from %s", name.c_str(), sender.ToString().c_str());
        return;
    }
    // The low two bits choose the target and the third marks a buffered call: mode 6 is 4 + 2, so
    // target 2, buffered. RelayRemoteCall still gets the whole mode.
    const int target = mode & 3;
    manager->LogDetail(0, "Received RPC '%s'- mode %d - sender %s", name.c_str(), target, sender.ToString().c_str());
    bool relay = false;
    int32_t targetPlayer = -1;
    // Only a one-player call has the relay bit, and a player ID follows only when that bit is set.
    // Reading the bit for other targets would eat the first bit of the arguments.
    if (target == NetworkManager::kRemoteCallOnePlayer && stream.UnreadBits() > 0)
    {
        if (!stream.ReadBit(relay) || (relay && !stream.ReadI32(targetPlayer)))
        {
            manager->LogDebugError(0, "Malformed RPC '%s' from %s", name.c_str(), sender.ToString().c_str());
            return;
        }
    }
    NetworkView* view = manager->ViewFromID(viewID);
    if (view == nullptr)
    {
        manager->LogError(0, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name.c_str(),
                          viewID.ToString().c_str());
        return;
    }
    // The group is taken from the local view, since the payload does not carry one.
    if (!manager->IsReceiveGroupEnabled(sender, view->GetGroup()))
    {
        manager->LogInfo(0, "RPC %s is ignored since the group of the network view is disabled.", name.c_str());
        return;
    }
    if (relay)
    {
        // Only the server passes a call on to one player, and only once the view and group checks passed.
        if (!manager->IsServer())
        {
            manager->LogDebugError(0, "Refused RPC '%s' from %s: only the server relays a call to a player", name.c_str(),
                                   sender.ToString().c_str());
            return;
        }
        manager->LogDetail(0, "Relay RPC to specifc target - player ID %s", std::to_string(targetPlayer).c_str());
        net::BitStream forwarded;
        // Rebuilds the header with the relay bit cleared, so the target player runs the call
        // instead of trying to pass it on. The target's ID is left out, as ReceiveRPC reads one
        // only after a set bit.
        viewID.Write(forwarded);
        forwarded.WriteBits(&mode, 3, true);
        forwarded.WriteBit(false);
        const size_t remaining = stream.UnreadBits();
        if (remaining != 0)
        {
            // The division rounds down and the extra bytes cover a partly filled last one: 9 bits
            // need 2 bytes, and the buffer has 1 + 15 = 16. The arguments move as raw bits, so the
            // server need not know their types.
            std::vector<uint8_t> buffer(remaining / 8 + 15);
            if (!stream.ReadBits(buffer.data(), remaining, false))
                return;
            forwarded.WriteBits(buffer.data(), remaining, false);
        }
        manager->SendRemoteCallToPlayer(name, forwarded, targetPlayer);
        return;
    }
    // Relaying comes before the local run, so a script that fails here cannot hold it back. The
    // read position must stand at the first argument afterwards, because InvokeRPCOnScripts starts
    // from it.
    manager->RelayRemoteCall(name, mode, viewID, view->GetGroup(), timestamp, sender, stream);
    if (GameObject* gameObject = view->GetGameObjectPtr())
        InvokeRPCOnScripts(*gameObject, name, stream, sender, viewID, timestamp, *view);
}

// Tries the scripts in component order and stops at the first whose method ran without an
// exception, so a later script with the same method does not get the call. A script lacking the
// method is passed over, while a -1 from FindRPCMethod ends the search at once.
bool InvokeRPCOnScripts(GameObject& gameObject, const std::string& name, net::BitStream& stream, const net::Address& sender,
                        const NetworkViewID& viewID, uint64_t timestamp, NetworkView& view, int senderPlayer)
{
    // Each script tried must read the arguments from their start. A failed attempt may have
    // stopped anywhere in the stream, so the offset is kept here and restored before every
    // attempt.
    const size_t position = stream.ReadOffset();
    bool attempted = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != kClassIDScriptBehaviour)
            continue;
        ScriptingMethodPtr method;
        const int found = FindRPCMethod(component, name, view, method);
        if (found == 0)
            continue;
        if (found < 0)
            return false;
        stream.SetReadOffset(position);
        if (UnpackAndInvokeRPC(*static_cast<ScriptBehaviour*>(component), method, stream, sender, viewID, timestamp, view,
                               senderPlayer))
            return true;
        attempted = true;
    }
    // True here means that a method was found, not that it succeeded; the error below is kept for
    // names that no script has.
    if (attempted)
        return true;
    ReportError(FormatToString("RPC call failed because the function '%s' does not exist in any script attached to'%s'",
                               name.c_str(), gameObject.GetName())
                    .c_str(),
                __LINE__, view.GetInstanceID());
    return false;
}

int FindRPCMethod(Component* component, const std::string& name, NetworkView& view, ScriptingMethodPtr& method)
{
    // Cleared first, so the caller sees a null method with both 0 and -1.
    method = kScriptingNullMethod;
    if (component == nullptr || !IsDerivedFromClassID(component->GetClassID(), ScriptBehaviour::kClassID))
    {
        ReportError("RPC call failed because the observed object is not a script.", __LINE__, view.GetInstanceID());
        return -1;
    }
    ScriptBehaviour& behaviour = *static_cast<ScriptBehaviour*>(component);
    const ScriptingMethodPtr found = behaviour.FindMethod(name.c_str());
    if (!found.IsNull())
    {
        DorvanManager* scripting = GetDorvanManager();
        // With no scripting manager or no attribute class, the method counts as lacking the
        // attribute and the call is refused.
        ScriptingClassPtr rpc = scripting != nullptr ? scripting->GetCommonScriptingClasses().rpc : nullptr;
        if (rpc != nullptr && ScriptingMethodHasAttribute(found, rpc))
        {
            method = found;
            return 1;
        }
        ScriptingClassPtr declaring = ScriptingMethodGetDeclaringClass(found);
        ReportError(FormatToString("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. "
                                   "You need to add the RPC attribute in front of the function declaration",
                                   name.c_str(), declaring != nullptr ? ScriptingClassGetName(declaring) : "")
                        .c_str(),
                    __LINE__, view.GetInstanceID());
        return -1;
    }
    // A live instance means the script is loaded and simply has no such method, which is no error
    // while other components are left to try. Without an instance the miss is put down to a script
    // that did not load, and is reported.
    if (behaviour.GetInstance() != nullptr)
        return 0;
    ReportError(FormatToString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name.c_str()).c_str(),
                __LINE__, view.GetInstanceID());
    return -1;
}

bool IsSupportedRPCArrayElement(ScriptingClassPtr elementClass)
{
    DorvanManager* scripting = GetDorvanManager();
    if (elementClass == nullptr || scripting == nullptr)
        return false;
    // Asks RPCValueSize and not RPCArgumentSize, so a byte array is accepted although a single
    // byte argument is not.
    const int typeCode = ScriptingTypeGetTypeCode(ScriptingClassGetType(elementClass));
    return RPCValueSize(elementClass, typeCode, scripting->GetCommonScriptingClasses()) != 0;
}

// Walks the parameters in declaration order, each one deciding how many bits are read next, so a
// wrong type would shift all that follows. An unsupported type or a bad array ends the loop;
// failed packer reads are gathered and tested once before the invoke.
bool UnpackAndInvokeRPC(ScriptBehaviour& behaviour, ScriptingMethodPtr method, net::BitStream& stream,
                        const net::Address& sender, const NetworkViewID& viewID, uint64_t timestamp, NetworkView& view,
                        int senderPlayer)
{
    DorvanManager* scripting = GetDorvanManager();
    NetworkManager* manager = GetNetworkManagerPtr();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (scripting == nullptr || instance == nullptr)
        return false;
    const CommonScriptingClasses& common = scripting->GetCommonScriptingClasses();
    // The arguments are given pointers into this storage and to info, so both must stay alive
    // until the invoke has returned.
    LinearBlockAllocator storage(1024, kMemTempAlloc);
    NetworkStatePacker packer(stream, true);
    NetworkMessageInfo info;
    // Milliseconds become seconds: 2500 gives 2.5.
    info.timestamp = static_cast<double>(timestamp) / 1000.0;
    // A call this peer runs on itself brings its player ID along. The marker is -2, which keeps it
    // apart from the -1 used when there is no manager.
    if (senderPlayer != kSenderFromAddress)
        info.sender = senderPlayer;
    else
        info.sender = manager != nullptr ? manager->GetPlayerIDForAddress(sender) : -1;
    info.viewID = viewID;

    ScriptingArguments arguments;
    bool matching = true;
    const int count = ScriptingMethodGetParameterCount(method);
    // Too many parameters keep the loop from starting, so nothing is read and the mismatch error
    // at the end is reported.
    if (count > ScriptingArguments::kMaxArguments)
        matching = false;
    for (int p = 0; p < count && matching; ++p)
    {
        ScriptingTypePtr type = ScriptingMethodGetParameterType(method, p);
        const int typeCode = ScriptingTypeGetTypeCode(type);
        ScriptingClassPtr klass = ScriptingTypeGetClass(type);
        if (typeCode == DORVAN_TYPE_STRING)
        {
            std::string text;
            // A string that cannot be read reaches the method as null; the other reads decide the call.
            const bool read = ReadRPCString(stream, text);
            arguments.AddObject(read ? reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(text.c_str())) : nullptr);
            continue;
        }
        // The message info takes no bits from the stream: it is filled in above, and
        // WriteRPCArguments skips it too. The null test keeps a parameter without a class from
        // matching an unset networkMessageInfo.
        if (typeCode == DORVAN_TYPE_VALUETYPE && klass == common.networkMessageInfo && klass != nullptr)
        {
            arguments.AddValueTypePointer(&info);
            continue;
        }
        if (typeCode == DORVAN_TYPE_SZARRAY)
        {
            ScriptingClassPtr element = ScriptingTypeGetClassOrElementClass(type);
            const size_t elementSize =
                IsSupportedRPCArrayElement(element)
                    ? RPCValueSize(element, ScriptingTypeGetTypeCode(ScriptingClassGetType(element)), common)
                    : 0;
            int32_t length = 0;
            // The length is checked before an array is made for it. Widening to 64 bits keeps the
            // product from wrapping, and the bytes must already be in the stream: 5 vectors take 5
            // * 12 = 60 bytes, so at least 480 unread bits.
            if (elementSize == 0 || !stream.ReadI32(length) || length < 0 ||
                static_cast<uint64_t>(length) * elementSize > stream.UnreadBits() / 8)
            {
                matching = false;
                break;
            }
            ScriptingArrayPtr array = ScriptingArrayNew(element, elementSize, static_cast<size_t>(length));
            if (array == nullptr)
            {
                matching = false;
                break;
            }
            // An empty array skips the read, as it has no element 0 whose address could be taken.
            if (length > 0 && !stream.ReadBytes(ScriptingArrayElementAddress(array, 0, elementSize), static_cast<size_t>(length) * elementSize))
                matching = false;
            arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
            continue;
        }
        // Size 0 stands for an unsupported type, a lone byte included. No memory is asked for
        // then, and the null value ends the loop just as a failed allocation does.
        const size_t size = RPCArgumentSize(klass, typeCode, common);
        void* value = size != 0 ? storage.Allocate(size, 4) : nullptr;
        if (value == nullptr)
        {
            matching = false;
            break;
        }
        if (typeCode == DORVAN_TYPE_BOOLEAN)
        {
            // Read into a real bool and then stored as one byte, 0 or 1, to fit the single byte
            // allocated for it.
            bool flag = false;
            packer.Serialize(flag);
            *static_cast<uint8_t*>(value) = flag ? 1 : 0;
        }
        else if (typeCode == DORVAN_TYPE_VALUETYPE && klass == common.networkViewID)
            packer.Serialize(*static_cast<NetworkViewID*>(value));
        else if (typeCode == DORVAN_TYPE_VALUETYPE && klass == common.vector3)
            packer.Serialize(*static_cast<Vector3f*>(value), 0.0f);
        else if (typeCode == DORVAN_TYPE_VALUETYPE && klass == common.quaternion)
            packer.Serialize(*static_cast<Quaternionf*>(value), 0.0f);
        else
            packer.Serialize(*static_cast<int32_t*>(value));  // 32-bit integers, floats, players: their 32 bits
        arguments.AddValueTypePointer(value);
    }

    // The loop does not test the packer's reads one by one, so this is where a failed one stops
    // the call before the script sees its value.
    if (matching && packer.IsReadOk() && !arguments.HasRefusedArguments() && arguments.GetCount() == count)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr returned = ScriptingMethodInvoke(method, instance, arguments, &exception);
        if (exception != nullptr)
        {
            LogScriptingException(exception, behaviour.GetInstanceID(), nullptr);
            return false;
        }
        if (returned != nullptr)
            behaviour.StartCoroutineIfEnumerator(method, returned);
        return true;
    }
    ScriptingClassPtr declaring = ScriptingMethodGetDeclaringClass(method);
    ReportError(FormatToString("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. "
                               "'%s' of '%s'.",
                               ScriptingMethodGetName(method), declaring != nullptr ? ScriptingClassGetName(declaring) : "")
                    .c_str(),
                __LINE__, view.GetInstanceID());
    return false;
}

// Writes the arguments in order, each by its runtime class, and stops at the first it cannot send.
// Earlier ones are then already in the stream, so a caller that gets false must drop the stream.
bool WriteRPCArguments(net::BitStream& stream, ScriptingArrayPtr arguments)
{
    DorvanManager* scripting = GetDorvanManager();
    if (scripting == nullptr)
        return false;
    const CommonScriptingClasses& common = scripting->GetCommonScriptingClasses();
    // A null array counts as a call without arguments.
    const size_t count = arguments != nullptr ? ScriptingArrayLength(arguments) : 0;
    NetworkStatePacker packer(stream, false);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr argument = ScriptingArrayGetObjectElement(arguments, i);
        if (argument == nullptr)
        {
            ReportError(FormatToString("RPC argument %d is null; its type cannot be told", static_cast<int>(i)).c_str(),
                        __LINE__, 0);
            return false;
        }
        ScriptingClassPtr klass = ScriptingObjectGetClass(argument);
        const int typeCode = ScriptingTypeGetTypeCode(ScriptingClassGetType(klass));
        if (typeCode == DORVAN_TYPE_STRING)
        {
            WriteRPCString(stream, ScriptingStringToCpp(reinterpret_cast<ScriptingStringPtr>(argument)));
            continue;
        }
        if (typeCode == DORVAN_TYPE_SZARRAY)
        {
            ScriptingClassPtr element = ScriptingTypeGetClassOrElementClass(ScriptingClassGetType(klass));
            const size_t elementSize =
                IsSupportedRPCArrayElement(element)
                    ? RPCValueSize(element, ScriptingTypeGetTypeCode(ScriptingClassGetType(element)), common)
                    : 0;
            ScriptingArrayPtr array = ScriptingObjectToArray(argument);
            const size_t length = ScriptingArrayLength(array);
            // The zero test comes first, so the division never has a zero divisor. The bound keeps
            // the byte count within a signed 32-bit value: for 12-byte elements the longest array
            // is 2147483647 / 12 = 178956970.
            if (elementSize == 0 || length > static_cast<size_t>(INT32_MAX) / elementSize)
            {
                ReportError(FormatToString("RPC argument %d is an array of an unsupported type", static_cast<int>(i)).c_str(), __LINE__, 0);
                return false;
            }
            stream.WriteI32(static_cast<int32_t>(length));
            if (length != 0)
                stream.WriteBytes(ScriptingArrayElementAddress(array, 0, elementSize), length * elementSize);
            continue;
        }
        if (typeCode == DORVAN_TYPE_VALUETYPE && klass == common.networkMessageInfo)
            continue;  // filled in by the receiver
        const size_t size = RPCArgumentSize(klass, typeCode, common);
        if (size == 0)
        {
            ReportError(FormatToString("RPC argument %d has the unsupported type '%s'", static_cast<int>(i),
                                       ScriptingClassGetName(klass))
                            .c_str(),
                        __LINE__, 0);
            return false;
        }
        // Gives the address of the value inside the box. Serialize also serves for reading, where
        // it writes through its reference, so the branches below hand it local copies and not the
        // boxed value.
        void* value = dorvan_object_unbox(ScriptingObjectToRuntimeObject(argument));
        if (typeCode == DORVAN_TYPE_BOOLEAN)
        {
            bool flag = *static_cast<const uint8_t*>(value) != 0;
            packer.Serialize(flag);
        }
        else if (klass == common.networkViewID)
        {
            NetworkViewID viewID = *static_cast<const NetworkViewID*>(value);
            packer.Serialize(viewID);
        }
        else if (klass == common.vector3)
        {
            Vector3f vector = *static_cast<const Vector3f*>(value);
            packer.Serialize(vector, 0.0f);
        }
        else if (klass == common.quaternion)
        {
            Quaternionf rotation = *static_cast<const Quaternionf*>(value);
            packer.Serialize(rotation, 0.0f);
        }
        else
        {
            int32_t bits = 0;
            // Integers, floats and players share this branch, so the bit pattern is copied without
            // conversion: the float 1.0 goes out as 0x3F800000, not as the integer 1.
            std::memcpy(&bits, value, sizeof bits);
            packer.Serialize(bits);
        }
    }
    if (!packer.IsWriteOk())
    {
        ReportError("RPC arguments cannot be sent", __LINE__, 0);
        return false;
    }
    return true;
}

namespace
{
// The call's header: the view's packed ID and the mode bits.
net::BitStream RPCHeader(const NetworkViewID& viewID, int mode)
{
    // Must write what ReceiveRPC reads first, in the same order and widths. The mask keeps three
    // bits, so mode 6 goes out as binary 110.
    net::BitStream stream;
    viewID.Write(stream);
    const uint8_t bits = static_cast<uint8_t>(mode & 7);
    stream.WriteBits(&bits, 3, true);
    return stream;
}

void AppendRPCArguments(net::BitStream& stream, const net::BitStream& arguments)
{
    // Counted in bits, so padding in a partly filled last byte is not sent along as if it were an
    // argument.
    if (arguments.NumberOfBits() != 0)
        stream.WriteBits(arguments.Data(), arguments.NumberOfBits(), false);
}

// Runs a call this peer sends to itself on the view's scripts.
void InvokeOwnRPC(NetworkManager& manager, NetworkView& view, const std::string& name, const net::BitStream& arguments,
                  uint64_t timestamp)
{
    GameObject* gameObject = view.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Reading moves a stream's offset and arguments is const, so the scripts read from a copy. It
    // has no header, as InvokeRPCOnScripts expects to start at the first argument.
    net::BitStream copy;
    AppendRPCArguments(copy, arguments);
    InvokeRPCOnScripts(*gameObject, name, copy, manager.GetOwnAddress(), view.GetViewID(), timestamp, view,
                       manager.GetPlayerID());
}

NetworkManager* ConnectedManagerForRPC(const std::string& name)
{
    // Both sending functions start here, so past this point they can count on a manager whose
    // connection was started.
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || manager->GetPeerType() == NetworkManager::kNotConnected)
    {
        ReportError(FormatToString("Can't send RPC function '%s' since no connection was started.", name.c_str()).c_str(), __LINE__, 0);
        return nullptr;
    }
    return manager;
}
}  // namespace

bool SendRPC(NetworkView& view, const std::string& name, int mode, const net::BitStream& arguments)
{
    NetworkManager* manager = ConnectedManagerForRPC(name);
    if (manager == nullptr)
        return false;
    const int target = mode & 3;
    // Modes 3 and 7 are refused because a one-player call needs the relay bit, which
    // SendRPCToPlayer writes. Negative modes need their own test: -2 & 3 is 2, which would pass
    // for a valid target.
    if (target == NetworkManager::kRemoteCallOnePlayer || mode < 0 || mode > 7)
    {
        manager->LogError(view.GetInstanceID(), "RPC '%s' has the invalid mode %d", name.c_str(), mode);
        return false;
    }
    const NetworkViewID viewID = view.GetViewID();
    const int group = view.GetGroup();
    net::BitStream payload = RPCHeader(viewID, mode);
    AppendRPCArguments(payload, arguments);
    const uint64_t now = manager->GetTimeMS();
    bool sent = true;
    if (manager->IsServer())
    {
        if (target == NetworkManager::kRemoteCallOthers || target == NetworkManager::kRemoteCallOthersToo)
            manager->SendRemoteCallToOthers(name, payload, net::kHighPriority, net::Address(), now, group);
        // The entry keeps the payload with its header, the same bits that go to the other peers.
        // Mode 5 (4 + 1) is thus sent to the others and kept, while mode 4 is kept and run here.
        if (mode & NetworkManager::kRemoteCallBuffered)
            manager->AddBufferedRemoteCall(name, manager->GetPlayerID(), viewID, group, payload);
        if (target == NetworkManager::kRemoteCallServer)
            InvokeOwnRPC(*manager, view, name, arguments, now);
    }
    else
    {
        // A client sends to the server whatever the target is; the mode in the header tells the
        // server what to do with the call.
        sent = manager->GetPeer().Call(name, payload, net::kHighPriority, net::kReliableOrdered, 0,
                                       manager->GetServerAddress(), false, now);
        if (!sent)
            manager->LogDebugError(0, "Couldn't send RPC function '%s'\n", name.c_str());
    }
    // Holds for server and client alike. It comes after the sending, so calls the method itself
    // makes are issued behind this one, and it also runs when a client's send failed, which the
    // result still tells.
    if (target == NetworkManager::kRemoteCallOthersToo)
        InvokeOwnRPC(*manager, view, name, arguments, now);
    return sent;
}

bool SendRPCToPlayer(NetworkView& view, const std::string& name, int targetPlayer, const net::BitStream& arguments)
{
    NetworkManager* manager = ConnectedManagerForRPC(name);
    if (manager == nullptr)
        return false;
    const uint64_t now = manager->GetTimeMS();
    // Tested before the roles are told apart, so a call to oneself needs no payload and works the
    // same on a server and a client.
    if (targetPlayer == manager->GetPlayerID())
    {
        InvokeOwnRPC(*manager, view, name, arguments, now);
        return true;
    }
    net::BitStream payload = RPCHeader(view.GetViewID(), NetworkManager::kRemoteCallOnePlayer);
    if (manager->IsServer())
    {
        // The bit is written although nothing is left to relay: ReceiveRPC expects it in a
        // one-player call, and would otherwise take the first argument bit for it.
        payload.WriteBit(false);
        AppendRPCArguments(payload, arguments);
        if (manager->GetAddressForPlayer(targetPlayer) == net::Address::Unassigned())
        {
            manager->LogError(view.GetInstanceID(), "Couldn't send RPC call '%s' because the player %d is not connected",
                              name.c_str(), targetPlayer);
            return false;
        }
        manager->SendRemoteCallToPlayer(name, payload, targetPlayer);
        return true;
    }
    // From a client: straight to the server when it is the target, else the server passes it on.
    const bool toServer = targetPlayer == manager->GetViewIDAllocator().GetServerPlayer();
    // For the server as target the bit is 0 and the arguments follow at once. For another player,
    // say 5, it is 1, then comes 5 as a 32-bit number, which the server strips again when it
    // forwards the call.
    payload.WriteBit(!toServer);
    if (!toServer)
        payload.WriteI32(targetPlayer);
    AppendRPCArguments(payload, arguments);
    if (!manager->GetPeer().Call(name, payload, net::kHighPriority, net::kReliableOrdered, 0, manager->GetServerAddress(),
                                 false, now))
    {
        manager->LogDebugError(0, "Couldn't send RPC function '%s'\n", name.c_str());
        return false;
    }
    return true;
}
