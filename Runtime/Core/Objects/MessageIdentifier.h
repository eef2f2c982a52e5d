#pragma once

#include <cstdint>

class Object;

// The kind of argument a message carries (MessageData::type). Values 0 to 235 name an engine class:
// the argument is an object of that class or a derived one.
enum MessageParameterType : int
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,            // an int, non-zero is true
    kMessageParameterFloat = 100002,
    kMessageParameterManagedObject = 100003,   // in MessageData::managedObject
    kMessageParameterCollision = 100004,       // pointer to the physics collision record
    kMessageParameterVelocity = 100005,        // pointer to three floats
    kMessageParameterRootMotion = 100006,      // pointer to the sender's root-motion record; receivers may update it
    kMessageParameterCollision2D = 100007      // pointer to the 2D collision record
};

enum MessageOptions : int
{
    kMessageOptionsNone = 0,
    kMessageSendToScripts = 1,          // scripts may implement it (delivered through the general handler)
    kMessageNotRegistered = 2,          // kept out of the registry: never numbered, never in the tables
    kMessageDontSendToDisabled = 4      // a disabled behaviour does not receive it
};

// The argument of one delivery, filled by the sender on its stack.
struct MessageData
{
    int type = kMessageParameterNone;
    uint64_t value = 0;  // int32, float32 or a pointer, by type
    void* managedObject = nullptr;

    void SetInt(int parameterType, int32_t data);
    void SetFloat(float data);
    void SetPointer(int parameterType, const void* pointer);
    int32_t GetInt() const;
    float GetFloat() const;
    template<class T> T* GetPointer() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(value)); }
};

// One declared message. Every identifier constructed as a declaration joins the process-wide list of
// declarations (construction order) and leaves it when destroyed; the registry numbers the names when
// it is created. Copies (the registry's own) are not declarations.
class MessageIdentifier
{
public:
    MessageIdentifier(const char* name, int options, int parameterType = kMessageParameterNone,
                      const char* managedParameterClassName = nullptr);
    MessageIdentifier(const MessageIdentifier& other);
    MessageIdentifier& operator=(const MessageIdentifier& other);
    ~MessageIdentifier();

    const char* name;
    // The class in the engine's script namespace that a script method's parameter must have, or null.
    const char* managedParameterClassName;
    // -1 until the registry numbers the message; stays -1 with kMessageNotRegistered.
    int messageID;
    int parameterType;
    int options;

private:
    bool m_Declared;
};

// Walks the declarations in construction order.
typedef void (*MessageDeclarationVisitor)(MessageIdentifier& identifier, void* userData);
void ForEachDeclaredMessageIdentifier(MessageDeclarationVisitor visitor, void* userData);
// Frees the list of declarations at engine shutdown.
void FreeDeclaredMessageIdentifiers();

// The engine's built-in messages.
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnCollisionEnter2D;
extern MessageIdentifier kOnCollisionExit2D;
extern MessageIdentifier kOnCollisionStay2D;
extern MessageIdentifier kOnTriggerEnter2D;
extern MessageIdentifier kOnTriggerExit2D;
extern MessageIdentifier kOnTriggerStay2D;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kTransformChanged;
extern MessageIdentifier kBeforeTransformParentChanged;
extern MessageIdentifier kTransformParentChanged;
extern MessageIdentifier kTransformChildrenChanged;
extern MessageIdentifier kParticleCollisionEvent;
extern MessageIdentifier kDidModifyMeshValidity;
extern MessageIdentifier kDidDeleteMesh;
extern MessageIdentifier kDidModifyBounds;
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kLayerChanged;
extern MessageIdentifier kDestroyedComponent;
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kBecameVisible;
extern MessageIdentifier kBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kPreCull;
extern MessageIdentifier kPostRender;
extern MessageIdentifier kPreRender;
extern MessageIdentifier kControllerColliderHit;
extern MessageIdentifier kAnimatorMove;
extern MessageIdentifier kAnimatorMoveBuiltin;
extern MessageIdentifier kAnimatorIK;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kRecreateRigidBodyDependencies2D;
extern MessageIdentifier kServerInitialized;
extern MessageIdentifier kPlayerConnected;
extern MessageIdentifier kConnectedToServer;
extern MessageIdentifier kPlayerDisconnected;
extern MessageIdentifier kDisconnectedFromServer;
extern MessageIdentifier kFailedToConnect;
extern MessageIdentifier kFailedToConnectToMasterServer;
extern MessageIdentifier kDisconnectedFromMasterServer;
extern MessageIdentifier kMasterServerEvent;
extern MessageIdentifier kLevelWasLoaded;
extern MessageIdentifier kApplicationPause;
extern MessageIdentifier kApplicationFocus;
extern MessageIdentifier kApplicationQuit;
extern MessageIdentifier kTerrainChanged;
extern MessageIdentifier kSetLightmapIndex;
extern MessageIdentifier kShiftLightmapIndex;
extern MessageIdentifier kDidModifyAnimatorController;
extern MessageIdentifier kDidModifyMotion;
extern MessageIdentifier kDidVelocityChange;
extern MessageIdentifier kDidModifyAvatar;
extern MessageIdentifier kRectTransformRemoved;
extern MessageIdentifier kRectTransformDimensionsChange;
extern MessageIdentifier kCanvasGroupChanged;
extern MessageIdentifier kCanvasHierarchyChanged;
