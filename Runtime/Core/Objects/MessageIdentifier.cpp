/*
 * Defines the payload of a message, the identifiers that name messages, and the list through which
 * the registry finds them. An identifier built from a name links itself into the list on
 * construction and out of it on destruction, while copies stay outside it. MessageHandler walks
 * the list to number the names and writes the resulting index back into the declarations. The two
 * ends of the list are plain globals with no lock, and the built-in messages at the end of the
 * file enter it during static initialisation.
 */
#include "Runtime/Core/Objects/MessageIdentifier.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/HeldClassIDs.h"

#include <cstring>
#include <new>

namespace
{
// Refers to the identifier without owning it; freeing a node leaves the identifier alone.
struct DeclarationNode
{
    MessageIdentifier* identifier;
    DeclarationNode* next;
};

// Zero-initialised, so declarations work in whatever order the static initialisers run. New nodes go to
// the tail to keep construction order.
DeclarationNode* gFirstDeclaration = nullptr;
DeclarationNode* gLastDeclaration = nullptr;

void AppendDeclaration(MessageIdentifier* identifier)
{
    void* storage = NewWithLabel(sizeof(DeclarationNode), kMemPermanent, true, alignof(DeclarationNode), "", 23);
    DeclarationNode* node = new (storage) DeclarationNode{identifier, nullptr};
    if (gLastDeclaration != nullptr)
        gLastDeclaration->next = node;
    else
        gFirstDeclaration = node;
    gLastDeclaration = node;
}

// Finds the node by the identifier's address, not its name, since several declarations may share a
// name. With A, B and C in the list, removing C moves the tail back to B; removing a sole node
// leaves both ends null. An identifier that is not found changes nothing, which covers one
// destroyed after FreeDeclaredMessageIdentifiers.
void RemoveDeclaration(MessageIdentifier* identifier)
{
    DeclarationNode* previous = nullptr;
    for (DeclarationNode* node = gFirstDeclaration; node != nullptr; previous = node, node = node->next)
    {
        if (node->identifier != identifier)
            continue;
        (previous != nullptr ? previous->next : gFirstDeclaration) = node->next;
        if (gLastDeclaration == node)
            gLastDeclaration = previous;
        DeleteWithLabel(node, kMemPermanent);
        return;
    }
}
}

// The detour through uint32_t keeps the sign from spreading into a wider value: -1 is stored as
// 0xFFFFFFFF, and GetInt narrows it back to -1. Clearing managedObject keeps a reused MessageData
// from carrying its last object along.
void MessageData::SetInt(int parameterType, int32_t data)
{
    type = parameterType;
    value = static_cast<uint32_t>(data);
    managedObject = nullptr;
}

// Stores the bit pattern, not a converted number: 1.0 becomes 0x3F800000, and 0.5 is not cut to 0.
// Copying with memcpy reads the bits without breaking the aliasing rules.
void MessageData::SetFloat(float data)
{
    uint32_t bits;
    std::memcpy(&bits, &data, sizeof(bits));
    type = kMessageParameterFloat;
    value = bits;
    managedObject = nullptr;
}

// Keeps only the address, so the pointee must stay alive until the receivers are done with the
// message. The caller chooses the type; the pointer is not checked against it.
void MessageData::SetPointer(int parameterType, const void* pointer)
{
    type = parameterType;
    value = reinterpret_cast<uintptr_t>(pointer);
    managedObject = nullptr;
}

int32_t MessageData::GetInt() const
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

float MessageData::GetFloat() const
{
    uint32_t bits = static_cast<uint32_t>(value);
    float data;
    std::memcpy(&data, &bits, sizeof(data));
    return data;
}

// The texts are kept as pointers, so they must outlive the identifier, as string literals do. The
// index stays -1 until the registry numbers the name. The list stores this object's address, which
// the destructor later uses to find the node.
MessageIdentifier::MessageIdentifier(const char* name_, int options_, int parameterType_,
                                     const char* managedParameterClassName_)
    : name(name_)
    , managedParameterClassName(managedParameterClassName_)
    , messageID(-1)
    , parameterType(parameterType_)
    , options(options_)
    , m_Declared(true)
{
    AppendDeclaration(this);
}

// A copy carries the index but does not join the list. The registry's vector relies on this:
// otherwise its own copies would be visited as declarations, and each reallocation would add and
// remove nodes.
MessageIdentifier::MessageIdentifier(const MessageIdentifier& other)
    : name(other.name)
    , managedParameterClassName(other.managedParameterClassName)
    , messageID(other.messageID)
    , parameterType(other.parameterType)
    , options(other.options)
    , m_Declared(false)
{
}

MessageIdentifier& MessageIdentifier::operator=(const MessageIdentifier& other)
{
    name = other.name;
    managedParameterClassName = other.managedParameterClassName;
    messageID = other.messageID;
    parameterType = other.parameterType;
    options = other.options;
    return *this;
}

MessageIdentifier::~MessageIdentifier()
{
    if (m_Declared)
        RemoveDeclaration(this);
}

// The visitor may change the identifier, as the numbering does, but must not destroy it: the node
// would be freed with it, and the loop still reads node->next afterwards.
void ForEachDeclaredMessageIdentifier(MessageDeclarationVisitor visitor, void* userData)
{
    for (DeclarationNode* node = gFirstDeclaration; node != nullptr; node = node->next)
        visitor(*node->identifier, userData);
}

// Frees the nodes only; the identifiers keep their indexes. With both ends null, destructors that
// run later find nothing to unlink, and a new registry would number no message until one is
// declared again.
void FreeDeclaredMessageIdentifiers()
{
    DeclarationNode* node = gFirstDeclaration;
    while (node != nullptr)
    {
        DeclarationNode* next = node->next;
        DeleteWithLabel(node, kMemPermanent);
        node = next;
    }
    gFirstDeclaration = nullptr;
    gLastDeclaration = nullptr;
}

// The built-in messages, in declaration order; a class-typed parameter names the class ID.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", kMessageSendToScripts, kHeldClassIDCollider);
MessageIdentifier kOnTriggerExit("OnTriggerExit", kMessageSendToScripts, kHeldClassIDCollider);
MessageIdentifier kOnTriggerStay("OnTriggerStay", kMessageSendToScripts, kHeldClassIDCollider);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", kMessageSendToScripts, kMessageParameterCollision);
MessageIdentifier kOnCollisionExit("OnCollisionExit", kMessageSendToScripts, kMessageParameterCollision);
MessageIdentifier kOnCollisionStay("OnCollisionStay", kMessageSendToScripts, kMessageParameterCollision);
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", kMessageSendToScripts, kMessageParameterCollision2D);
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", kMessageSendToScripts, kMessageParameterCollision2D);
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", kMessageSendToScripts, kMessageParameterCollision2D);
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", kMessageSendToScripts, kHeldClassIDCollider2D);
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", kMessageSendToScripts, kHeldClassIDCollider2D);
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", kMessageSendToScripts, kHeldClassIDCollider2D);
MessageIdentifier kOnJointBreak("OnJointBreak", kMessageSendToScripts, kMessageParameterFloat);
// Without kMessageSendToScripts a general handler does not count as support, so a class needs its
// own or an inherited handler for this message to get it.
MessageIdentifier kTransformChanged("OnTransformChanged", kMessageOptionsNone, kMessageParameterInt);
MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kParticleCollisionEvent("OnParticleCollision", kMessageSendToScripts, kHeldClassIDGameObject);
MessageIdentifier kDidModifyMeshValidity("OnDidModifyMeshValidity", kMessageOptionsNone, kMessageParameterNone);
MessageIdentifier kDidDeleteMesh("OnDidModifyMeshDelete", kMessageOptionsNone, kHeldClassIDMesh);
MessageIdentifier kDidModifyBounds("OnDidModifyMeshBounds", kMessageOptionsNone, kMessageParameterNone);
MessageIdentifier kDidModifyMesh("OnDidModifyMesh", kMessageOptionsNone, kMessageParameterNone);
MessageIdentifier kLayerChanged("OnLayersChanged", kMessageOptionsNone, kMessageParameterNone);
// Left out of the numbering, so it keeps index -1 unless another declaration of the same text is
// numbered, and RegisterMessageCallback refuses it while it has that index.
MessageIdentifier kDestroyedComponent("OnDestroyedComponent", kMessageNotRegistered, kMessageParameterNone);
MessageIdentifier kDidAddComponent("OnDidAddComponent", kMessageOptionsNone, kHeldClassIDComponent);
MessageIdentifier kBecameVisible("OnBecameVisible", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kBecameInvisible("OnBecameInvisible", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", kMessageSendToScripts | kMessageDontSendToDisabled, kMessageParameterNone);
MessageIdentifier kPreCull("OnPreCull", kMessageSendToScripts | kMessageDontSendToDisabled, kMessageParameterNone);
MessageIdentifier kPostRender("OnPostRender", kMessageSendToScripts | kMessageDontSendToDisabled, kMessageParameterNone);
MessageIdentifier kPreRender("OnPreRender", kMessageSendToScripts | kMessageDontSendToDisabled, kMessageParameterNone);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", kMessageSendToScripts, kMessageParameterManagedObject);
MessageIdentifier kAnimatorMove("OnAnimatorMove", kMessageSendToScripts | kMessageDontSendToDisabled, kMessageParameterNone);
// A message of its own, not a variant of OnAnimatorMove: it has a separate index, parameter type
// and handlers, and no script flag.
MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", kMessageOptionsNone, kMessageParameterRootMotion);
MessageIdentifier kAnimatorIK("OnAnimatorIK", kMessageSendToScripts | kMessageDontSendToDisabled, kMessageParameterInt);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", kMessageOptionsNone, kMessageParameterNone);
MessageIdentifier kRecreateRigidBodyDependencies2D("RecreateRigidBodyDependencies2D", kMessageOptionsNone, kHeldClassIDRigidbody2D);
// The payload is an int, but the class name is compared as well, so a second declaration of this
// text with the same type and another class name is reported as a conflict.
MessageIdentifier kServerInitialized("OnServerInitialized", kMessageSendToScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", kMessageSendToScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", kMessageSendToScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", kMessageSendToScripts, kMessageParameterInt, "NetworkDisconnection");
MessageIdentifier kFailedToConnect("OnFailedToConnect", kMessageSendToScripts, kMessageParameterInt, "NetworkConnectionError");
MessageIdentifier kFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kMessageSendToScripts, kMessageParameterInt, "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kMessageSendToScripts, kMessageParameterInt, "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", kMessageSendToScripts, kMessageParameterInt, "MasterServerEvent");
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", kMessageSendToScripts, kMessageParameterInt);
MessageIdentifier kApplicationPause("OnApplicationPause", kMessageSendToScripts, kMessageParameterBool);
MessageIdentifier kApplicationFocus("OnApplicationFocus", kMessageSendToScripts, kMessageParameterBool);
MessageIdentifier kApplicationQuit("OnApplicationQuit", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kTerrainChanged("OnTerrainChanged", kMessageSendToScripts, kMessageParameterInt, "TerrainChangedFlags");
// In byte order this text sorts after the names that begin with On, so its index is higher than
// theirs, wherever it is declared.
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", kMessageSendToScripts, kMessageParameterInt);
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", kMessageSendToScripts, kMessageParameterInt);
MessageIdentifier kDidModifyAnimatorController("OnDidModifyAnimatorController", kMessageOptionsNone, kMessageParameterNone);
MessageIdentifier kDidModifyMotion("OnDidModifyMotion", kMessageOptionsNone, kMessageParameterNone);
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", kMessageDontSendToDisabled, kMessageParameterVelocity);
MessageIdentifier kDidModifyAvatar("OnDidModifyAvatar", kMessageOptionsNone, kMessageParameterNone);
MessageIdentifier kRectTransformRemoved("OnRectTransformRemoved", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kRectTransformDimensionsChange("OnRectTransformDimensionsChange", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kCanvasGroupChanged("OnCanvasGroupChanged", kMessageSendToScripts, kMessageParameterNone);
MessageIdentifier kCanvasHierarchyChanged("OnCanvasHierarchyChanged", kMessageSendToScripts, kMessageParameterNone);
