/*
 * Holds one flat table of handles to managed types and methods, so that a type test or a call into
 * scripts costs a member read and not a search by name. The two functions below the table do such
 * searches: they build the place to look from assembly, namespace and name, and a miss is logged
 * as an error and handed back as null, so filling can go on past it. The table has no logic and
 * keeps no record of what was found. Code that reads a handle therefore has to test that handle
 * itself before using it.
 */
#pragma once

// The managed classes and methods native code needs by name (value types whose layout it shares, base
// classes it tests against, managed entry points it calls), looked up once after the script assemblies
// are opened and kept by the scripting manager. Null where the lookup failed: the optional entries
// (networking, terrain, physics, animation and ad classes) are absent from builds without those modules'
// managed code.

#include "Runtime/Scripting/ScriptingApi.h"

// The engine's managed assembly, where the classes the engine needs by name live.
inline constexpr const char* kEngineAssembly = "VornaEngine.dll";

// Classes of "VornaEngine.dll" in namespace "VornaEngine" unless the name says otherwise; "system..."
// entries come from the core library.
struct CommonScriptingClasses
{
    // The member initialisers make a new table entirely null, so an entry that has not been looked
    // up reads the same as one whose lookup failed.
    ScriptingClassPtr scriptBehaviour = nullptr;
    ScriptingClassPtr component = nullptr;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptingClassPtr vector2 = nullptr;
    ScriptingClassPtr vector3 = nullptr;
    ScriptingClassPtr vector4 = nullptr;
    ScriptingClassPtr rect = nullptr;
    ScriptingClassPtr rectOffset = nullptr;
    ScriptingClassPtr quaternion = nullptr;
    ScriptingClassPtr matrix4x4 = nullptr;
    ScriptingClassPtr bounds = nullptr;
    ScriptingClassPtr resolution = nullptr;
    ScriptingClassPtr particle = nullptr;
    ScriptingClassPtr color = nullptr;
    ScriptingClassPtr color32 = nullptr;
    ScriptingClassPtr raycastHit = nullptr;
    ScriptingClassPtr raycastHit2D = nullptr;
    ScriptingClassPtr animationState = nullptr;
    ScriptingClassPtr collider = nullptr;
    ScriptingClassPtr camera = nullptr;
    ScriptingClassPtr renderTexture = nullptr;
    ScriptingClassPtr layerMask = nullptr;
    ScriptingClassPtr waitForSeconds = nullptr;
    ScriptingClassPtr waitForFixedUpdate = nullptr;
    ScriptingClassPtr waitForEndOfFrame = nullptr;
    ScriptingClassPtr characterInfo = nullptr;
    // Method handles start from {}, the null method, and are filled apart from the class handles.
    // A class that was found does not prove that its methods were, so test the method handle
    // itself before a call.
    ScriptingMethodPtr fontInvokeTextureRebuiltInternal = {};
    ScriptingClassPtr www = nullptr;
    ScriptingClassPtr mesh = nullptr;
    ScriptingClassPtr coroutine = nullptr;
    ScriptingClassPtr collision = nullptr;
    ScriptingClassPtr contactPoint = nullptr;
    ScriptingClassPtr controllerColliderHit = nullptr;
    ScriptingClassPtr collision2D = nullptr;
    ScriptingClassPtr contactPoint2D = nullptr;
    // The engine's own base class, not the core library's; that one is systemObject below. A test
    // against the wrong one gives a different answer, since every managed class derives from the
    // core library's object.
    ScriptingClassPtr object = nullptr;
    ScriptingClassPtr event = nullptr;
    ScriptingClassPtr serializeField = nullptr;
    ScriptingClassPtr serializePrivateVariables = nullptr;
    ScriptingClassPtr hideInInspector = nullptr;
    ScriptingClassPtr formerlySerializedAsAttribute = nullptr;
    // An interface, so a class can implement it whatever its base class is. The two method handles
    // that follow are the interface's declarations, which have no body: a call has to end in the
    // implementation of the target object's own class.
    ScriptingClassPtr iSerializationCallbackReceiver = nullptr;
    ScriptingMethodPtr iSerializationCallbackReceiverOnBeforeSerialize = {};
    ScriptingMethodPtr iSerializationCallbackReceiverOnAfterDeserialize = {};
    ScriptingClassPtr rpc = nullptr;
    ScriptingClassPtr hostData = nullptr;
    ScriptingClassPtr bitStream = nullptr;
    ScriptingClassPtr networkPlayer = nullptr;
    ScriptingClassPtr networkViewID = nullptr;
    ScriptingClassPtr networkMessageInfo = nullptr;
    ScriptingClassPtr guiStyle = nullptr;
    ScriptingClassPtr textGenerator = nullptr;
    ScriptingClassPtr animationCurve = nullptr;
    ScriptingClassPtr boneWeight = nullptr;
    ScriptingClassPtr terrain = nullptr;
    ScriptingClassPtr detailPrototype = nullptr;
    ScriptingClassPtr treePrototype = nullptr;
    ScriptingClassPtr treeInstance = nullptr;
    ScriptingClassPtr splatPrototype = nullptr;
    ScriptingClassPtr animationEvent = nullptr;
    ScriptingClassPtr assetBundleRequest = nullptr;
    ScriptingClassPtr resourceRequest = nullptr;
    ScriptingClassPtr asyncOperation = nullptr;
    ScriptingClassPtr assetBundleCreateRequest = nullptr;
    ScriptingClassPtr cacheIndex = nullptr;
    ScriptingClassPtr cachedFile = nullptr;
    ScriptingClassPtr keyframe = nullptr;
    // A separate entry from event above. Finding one says nothing about the other, and the two
    // must not be swapped.
    ScriptingClassPtr event2 = nullptr;
    ScriptingClassPtr imageEffectOpaque = nullptr;
    ScriptingClassPtr imageEffectTransformsToLDR = nullptr;
    ScriptingClassPtr systemIEnumerator = nullptr;
    ScriptingClassPtr systemObject = nullptr;
    ScriptingClassPtr systemString = nullptr;
    // The core library's names differ from the C# keywords: systemInt32 is int, systemInt64 is
    // long, systemSingle is float and systemInt16 is short. A script field declared as float
    // therefore has the class systemSingle.
    ScriptingClassPtr systemInt32 = nullptr;
    ScriptingClassPtr systemInt64 = nullptr;
    ScriptingClassPtr systemSingle = nullptr;
    ScriptingClassPtr systemDouble = nullptr;
    ScriptingClassPtr systemByte = nullptr;
    // Pointer-sized, so 4 bytes in a 32-bit process and 8 in a 64-bit one. The other numeric
    // entries here have a fixed size.
    ScriptingClassPtr systemIntPtr = nullptr;
    ScriptingClassPtr systemUInt16 = nullptr;
    ScriptingClassPtr systemUInt32 = nullptr;
    ScriptingClassPtr systemInt16 = nullptr;
    ScriptingClassPtr systemBoolean = nullptr;
    // Base class of the delegate types that C# code declares, so deriving from it is what marks a
    // field's class as a delegate.
    ScriptingClassPtr systemMulticastDelegate = nullptr;
    ScriptingMethodPtr attributeHelperEngineGetRequiredComponents = {};
    ScriptingMethodPtr attributeHelperEngineGetParentTypeDisallowingMultipleInclusion = {};
    ScriptingMethodPtr setupCoroutineInvokeMember = {};
    ScriptingMethodPtr setupCoroutineInvokeStatic = {};
    ScriptingMethodPtr attributeHelperEngineCheckIsEditorScript = {};
    ScriptingMethodPtr stackTraceUtilityExtractStackTrace = {};
    ScriptingMethodPtr stackTraceUtilityExtractStringFromExceptionInternal = {};
    ScriptingMethodPtr stackTraceUtilityPostprocessStacktrace = {};
    // Steps an enumerator and returns false once it has run off the end. This handle,
    // iEnumeratorGetCurrent and iDisposableDispose are interface methods too, so they work for an
    // enumerator of any class that implements the interface.
    ScriptingMethodPtr iEnumeratorMoveNext = {};
    ScriptingMethodPtr applicationCallLogCallback = {};
    // Current is meaningful only after a MoveNext that returned true, so the two calls have to
    // alternate in that order.
    ScriptingMethodPtr iEnumeratorGetCurrent = {};
    // The non-generic IEnumerator does not include IDisposable, so an enumerator need not have
    // this method. Check that the object implements IDisposable before calling it.
    ScriptingMethodPtr iDisposableDispose = {};
    ScriptingMethodPtr guiUtilityBeginGUI = {};
    ScriptingMethodPtr guiUtilityEndGUI = {};
    ScriptingMethodPtr guiCallWindowDelegate = {};
    ScriptingMethodPtr eventInternalMakeMasterEventCurrent = {};
    ScriptingMethodPtr sendMouseEventsDoSendMouseEvents = {};
    ScriptingMethodPtr stackTraceUtilitySetProjectFolder = {};
    // Base class of managed enums. An enum value is stored as its underlying integer type, int
    // unless declared otherwise, so its size comes from that type and not from this class.
    ScriptingClassPtr systemEnum = nullptr;
    ScriptingClassPtr singleArray = nullptr;
    ScriptingClassPtr gradient = nullptr;
    ScriptingClassPtr gradientColorKey = nullptr;
    ScriptingClassPtr gradientAlphaKey = nullptr;
    ScriptingClassPtr proceduralPropertyDescription = nullptr;
    ScriptingClassPtr animatorStateInfo = nullptr;
    ScriptingClassPtr animatorTransitionInfo = nullptr;
    ScriptingClassPtr animationInfo = nullptr;
    ScriptingClassPtr skeletonBone = nullptr;
    ScriptingClassPtr humanBone = nullptr;
    ScriptingClassPtr uiVertex = nullptr;
    ScriptingClassPtr uiCharInfo = nullptr;
    ScriptingClassPtr uiLineInfo = nullptr;
    ScriptingClassPtr gameCenterPlatform = nullptr;
    ScriptingClassPtr gcAchievementData = nullptr;
    ScriptingClassPtr gcAchievementDescriptionData = nullptr;
    ScriptingClassPtr gcScoreData = nullptr;
    ScriptingClassPtr gcUserProfileData = nullptr;
    ScriptingClassPtr webCamDevice = nullptr;
    ScriptingClassPtr display = nullptr;
    ScriptingMethodPtr displayRecreateDisplayList = {};
    ScriptingMethodPtr displayFireDisplaysUpdated = {};
    ScriptingClassPtr adBannerView = nullptr;
    ScriptingClassPtr adInterstitialAd = nullptr;
    ScriptingMethodPtr adBannerViewFireBannerWasClicked = {};
    ScriptingMethodPtr adBannerViewFireBannerWasLoaded = {};
    ScriptingMethodPtr adInterstitialAdFireInterstitialWasLoaded = {};
    ScriptingClassPtr localNotification = nullptr;
    ScriptingClassPtr remoteNotification = nullptr;
};


// The class, or null with the error "Unable to find type [assembly]namespace.name".
ScriptingClassPtr ScriptingFindClassOrError(const char* assemblyName, const char* nameSpace, const char* name);
// The method (any parameter count, base classes searched), or the null method with the error
// "Unable to find method <method> in [assembly]namespace.class".
ScriptingMethodPtr ScriptingFindMethodOrError(const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName);
