/*
 * Fills a CommonScriptingClasses object with the managed classes and methods that native code
 * refers to, working from one constant table. Each row of kLookups names a class or method, says
 * how to look it up and whether a miss is reported, and points at the field that receives the
 * result. SetupCommonScriptingClasses walks the rows once, sending method rows to the method
 * lookups and the others to LookUpClass. A miss does not end the walk, so code that reads a field,
 * above all an optional one, has to expect null.
 */
#include "Runtime/Scripting/CommonScriptingClasses.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/DorvanManager.h"

namespace
{
// The assembly of the base class library, used by the rows in the System namespaces. Rows for the
// engine's own types take kEngineAssembly instead.
const char* const kCoreAssembly = "mscorlib.dll";

// The kind settles three things: which lookup runs, whether a miss is reported, and which of the
// row's two member pointers is written through. The two method kinds use methodEntry and the rest
// use classEntry. A new kind needs a decision both in the branches of SetupCommonScriptingClasses
// and in the switch of LookUpClass, where it would otherwise fall to the default and become a
// silent class lookup.
enum LookupKind
{
    // Goes through ScriptingFindClassOrError, which returns null after its report, so the field of
    // a missing required class is null as well.
    kRequiredClass,        // reported when missing
    // Has no case of its own in LookUpClass and is served by the default branch. Terrain, Collider
    // and NetworkPlayer are looked up this way.
    kOptionalClass,        // silent
    // Handled by DorvanManager::FindEngineClass, which is not given the row's assembly name.
    // HideInInspector is one such row.
    kEngineClass,          // only in the engine's assembly, reported when missing
    // Shares its case with kEngineClass and differs in the flag passed to FindEngineClass.
    // FormerlySerializedAsAttribute is looked up this way.
    kOptionalEngineClass,  // only in the engine's assembly, silent
    // The row names the element type. The one for System.Single fills singleArray with the class
    // of float[], while the kRequiredClass row of the same name fills systemSingle with float
    // itself.
    kArrayOfClass,         // the one-dimensional array class of the named class
    // Taken out by SetupCommonScriptingClasses before LookUpClass is reached, since the result is
    // a method and goes into a field of another type.
    kRequiredMethod,       // reported when missing
    // Runs the same method lookup as the required kind but leaves out the report. The ad banner
    // and interstitial callbacks use it, in line with their classes, which are optional too.
    kOptionalMethod,       // silent
};

// One row of the table: what to look up, how, and where to put it. A row fills exactly one of
// classEntry and methodEntry and leaves the other null. Writing through a null member pointer is
// undefined behavior, so the kind has to match the pointer that is set; building rows with
// ClassEntry and MethodEntry keeps the two apart.
struct Lookup
{
    LookupKind kind;
    // The names are plain pointers that the row does not own. The rows give string literals and
    // the assembly constants, which outlive the table.
    const char* assemblyName;
    const char* nameSpace;
    // In a method row this is the class that declares the method, and in an array row the element
    // class.
    const char* className;
    // Null in class rows, where LookUpClass does not read it.
    const char* methodName;
    // A pointer to member names a field without being tied to an object, so the same constant
    // table can fill whichever CommonScriptingClasses the caller passes in. It is combined with
    // that object when the result is stored.
    ScriptingClassPtr CommonScriptingClasses::*classEntry;
    // The counterpart for methods. It is a separate member because ScriptingMethodPtr and
    // ScriptingClassPtr fields need pointers to member of different types.
    ScriptingMethodPtr CommonScriptingClasses::*methodEntry;
};

// Builds a class row. The kind must be one of the class kinds, the array kind included: a method
// kind would compile here, but the walk would then write through the null methodEntry. The type of
// the last parameter makes the compiler refuse a method field.
constexpr Lookup ClassEntry(LookupKind kind, const char* assemblyName, const char* nameSpace, const char* className,
                            ScriptingClassPtr CommonScriptingClasses::*entry)
{
    // The values follow the order in which Lookup declares its members, so a change of that order
    // has to be made here and in MethodEntry too. The two nulls are the method name and the method
    // field.
    return Lookup{kind, assemblyName, nameSpace, className, nullptr, entry, nullptr};
}

// Builds a method row, for kRequiredMethod and kOptionalMethod. With a class kind the row would
// reach LookUpClass and its result would be written through the null classEntry. The method's
// class needs no row of its own: IDisposable and GUIUtility appear in the table just as owners of
// methods.
constexpr Lookup MethodEntry(LookupKind kind, const char* assemblyName, const char* nameSpace, const char* className,
                             const char* methodName, ScriptingMethodPtr CommonScriptingClasses::*entry)
{
    // Here the null stands for the class field, and the method name is filled in.
    return Lookup{kind, assemblyName, nameSpace, className, methodName, nullptr, entry};
}

// clang-format off
const Lookup kLookups[] = {
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "ScriptBehaviour", &CommonScriptingClasses::scriptBehaviour),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Component", &CommonScriptingClasses::component),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "ScriptableObject", &CommonScriptingClasses::scriptableObject),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Vector2", &CommonScriptingClasses::vector2),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Vector3", &CommonScriptingClasses::vector3),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Vector4", &CommonScriptingClasses::vector4),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Rect", &CommonScriptingClasses::rect),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "RectOffset", &CommonScriptingClasses::rectOffset),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Quaternion", &CommonScriptingClasses::quaternion),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Matrix4x4", &CommonScriptingClasses::matrix4x4),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Bounds", &CommonScriptingClasses::bounds),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Resolution", &CommonScriptingClasses::resolution),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Particle", &CommonScriptingClasses::particle),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Color", &CommonScriptingClasses::color),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Color32", &CommonScriptingClasses::color32),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "RaycastHit", &CommonScriptingClasses::raycastHit),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "RaycastHit2D", &CommonScriptingClasses::raycastHit2D),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "AnimationState", &CommonScriptingClasses::animationState),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "Collider", &CommonScriptingClasses::collider),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Camera", &CommonScriptingClasses::camera),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "RenderTexture", &CommonScriptingClasses::renderTexture),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "LayerMask", &CommonScriptingClasses::layerMask),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "WaitForSeconds", &CommonScriptingClasses::waitForSeconds),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "WaitForFixedUpdate", &CommonScriptingClasses::waitForFixedUpdate),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "WaitForEndOfFrame", &CommonScriptingClasses::waitForEndOfFrame),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "CharacterInfo", &CommonScriptingClasses::characterInfo),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "Font", "InvokeTextureRebuilt_Internal", &CommonScriptingClasses::fontInvokeTextureRebuiltInternal),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "WWW", &CommonScriptingClasses::www),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "Mesh", &CommonScriptingClasses::mesh),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Coroutine", &CommonScriptingClasses::coroutine),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "Collision", &CommonScriptingClasses::collision),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ContactPoint", &CommonScriptingClasses::contactPoint),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ControllerColliderHit", &CommonScriptingClasses::controllerColliderHit),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "Collision2D", &CommonScriptingClasses::collision2D),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ContactPoint2D", &CommonScriptingClasses::contactPoint2D),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Object", &CommonScriptingClasses::object),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Event", &CommonScriptingClasses::event),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "SerializeField", &CommonScriptingClasses::serializeField),
        ClassEntry(kEngineClass, kEngineAssembly, "VornaEngine", "SerializePrivateVariables", &CommonScriptingClasses::serializePrivateVariables),
        ClassEntry(kEngineClass, kEngineAssembly, "VornaEngine", "HideInInspector", &CommonScriptingClasses::hideInInspector),
        ClassEntry(kOptionalEngineClass, kEngineAssembly, "VornaEngine.Serialization", "FormerlySerializedAsAttribute", &CommonScriptingClasses::formerlySerializedAsAttribute),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "ISerializationCallbackReceiver", &CommonScriptingClasses::iSerializationCallbackReceiver),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize", &CommonScriptingClasses::iSerializationCallbackReceiverOnBeforeSerialize),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize", &CommonScriptingClasses::iSerializationCallbackReceiverOnAfterDeserialize),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "RPC", &CommonScriptingClasses::rpc),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "HostData", &CommonScriptingClasses::hostData),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "BitStream", &CommonScriptingClasses::bitStream),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "NetworkPlayer", &CommonScriptingClasses::networkPlayer),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "NetworkViewID", &CommonScriptingClasses::networkViewID),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "NetworkMessageInfo", &CommonScriptingClasses::networkMessageInfo),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "GUIStyle", &CommonScriptingClasses::guiStyle),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "TextGenerator", &CommonScriptingClasses::textGenerator),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "AnimationCurve", &CommonScriptingClasses::animationCurve),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "BoneWeight", &CommonScriptingClasses::boneWeight),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "Terrain", &CommonScriptingClasses::terrain),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "DetailPrototype", &CommonScriptingClasses::detailPrototype),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "TreePrototype", &CommonScriptingClasses::treePrototype),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "TreeInstance", &CommonScriptingClasses::treeInstance),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "SplatPrototype", &CommonScriptingClasses::splatPrototype),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "AnimationEvent", &CommonScriptingClasses::animationEvent),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "AssetBundleRequest", &CommonScriptingClasses::assetBundleRequest),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ResourceRequest", &CommonScriptingClasses::resourceRequest),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "AsyncOperation", &CommonScriptingClasses::asyncOperation),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "AssetBundleCreateRequest", &CommonScriptingClasses::assetBundleCreateRequest),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "CacheIndex", &CommonScriptingClasses::cacheIndex),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "CachedFile", &CommonScriptingClasses::cachedFile),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Keyframe", &CommonScriptingClasses::keyframe),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Event", &CommonScriptingClasses::event2),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ImageEffectOpaque", &CommonScriptingClasses::imageEffectOpaque),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ImageEffectTransformsToLDR", &CommonScriptingClasses::imageEffectTransformsToLDR),
        ClassEntry(kRequiredClass, kCoreAssembly, "System.Collections", "IEnumerator", &CommonScriptingClasses::systemIEnumerator),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Object", &CommonScriptingClasses::systemObject),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "String", &CommonScriptingClasses::systemString),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Int32", &CommonScriptingClasses::systemInt32),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Int64", &CommonScriptingClasses::systemInt64),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Single", &CommonScriptingClasses::systemSingle),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Double", &CommonScriptingClasses::systemDouble),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Byte", &CommonScriptingClasses::systemByte),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "IntPtr", &CommonScriptingClasses::systemIntPtr),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "UInt16", &CommonScriptingClasses::systemUInt16),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "UInt32", &CommonScriptingClasses::systemUInt32),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Int16", &CommonScriptingClasses::systemInt16),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Boolean", &CommonScriptingClasses::systemBoolean),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "MulticastDelegate", &CommonScriptingClasses::systemMulticastDelegate),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "AttributeHelperEngine", "GetRequiredComponents", &CommonScriptingClasses::attributeHelperEngineGetRequiredComponents),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", &CommonScriptingClasses::attributeHelperEngineGetParentTypeDisallowingMultipleInclusion),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "SetupCoroutine", "InvokeMember", &CommonScriptingClasses::setupCoroutineInvokeMember),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "SetupCoroutine", "InvokeStatic", &CommonScriptingClasses::setupCoroutineInvokeStatic),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "AttributeHelperEngine", "CheckIsEditorScript", &CommonScriptingClasses::attributeHelperEngineCheckIsEditorScript),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "StackTraceUtility", "ExtractStackTrace", &CommonScriptingClasses::stackTraceUtilityExtractStackTrace),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal", &CommonScriptingClasses::stackTraceUtilityExtractStringFromExceptionInternal),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "StackTraceUtility", "PostprocessStacktrace", &CommonScriptingClasses::stackTraceUtilityPostprocessStacktrace),
        MethodEntry(kRequiredMethod, kCoreAssembly, "System.Collections", "IEnumerator", "MoveNext", &CommonScriptingClasses::iEnumeratorMoveNext),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "Application", "CallLogCallback", &CommonScriptingClasses::applicationCallLogCallback),
        MethodEntry(kRequiredMethod, kCoreAssembly, "System.Collections", "IEnumerator", "get_Current", &CommonScriptingClasses::iEnumeratorGetCurrent),
        MethodEntry(kRequiredMethod, kCoreAssembly, "System", "IDisposable", "Dispose", &CommonScriptingClasses::iDisposableDispose),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "GUIUtility", "BeginGUI", &CommonScriptingClasses::guiUtilityBeginGUI),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "GUIUtility", "EndGUI", &CommonScriptingClasses::guiUtilityEndGUI),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "GUI", "CallWindowDelegate", &CommonScriptingClasses::guiCallWindowDelegate),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "Event", "Internal_MakeMasterEventCurrent", &CommonScriptingClasses::eventInternalMakeMasterEventCurrent),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "SendMouseEvents", "DoSendMouseEvents", &CommonScriptingClasses::sendMouseEventsDoSendMouseEvents),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "StackTraceUtility", "SetProjectFolder", &CommonScriptingClasses::stackTraceUtilitySetProjectFolder),
        ClassEntry(kRequiredClass, kCoreAssembly, "System", "Enum", &CommonScriptingClasses::systemEnum),
        ClassEntry(kArrayOfClass, kCoreAssembly, "System", "Single", &CommonScriptingClasses::singleArray),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Gradient", &CommonScriptingClasses::gradient),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "GradientColorKey", &CommonScriptingClasses::gradientColorKey),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "GradientAlphaKey", &CommonScriptingClasses::gradientAlphaKey),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ProceduralPropertyDescription", &CommonScriptingClasses::proceduralPropertyDescription),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "AnimatorStateInfo", &CommonScriptingClasses::animatorStateInfo),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "AnimatorTransitionInfo", &CommonScriptingClasses::animatorTransitionInfo),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "AnimationInfo", &CommonScriptingClasses::animationInfo),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "SkeletonBone", &CommonScriptingClasses::skeletonBone),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "HumanBone", &CommonScriptingClasses::humanBone),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "UIVertex", &CommonScriptingClasses::uiVertex),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "UICharInfo", &CommonScriptingClasses::uiCharInfo),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "UILineInfo", &CommonScriptingClasses::uiLineInfo),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", &CommonScriptingClasses::gameCenterPlatform),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", "GcAchievementData", &CommonScriptingClasses::gcAchievementData),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", &CommonScriptingClasses::gcAchievementDescriptionData),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", "GcScoreData", &CommonScriptingClasses::gcScoreData),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", "GcUserProfileData", &CommonScriptingClasses::gcUserProfileData),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "WebCamDevice", &CommonScriptingClasses::webCamDevice),
        ClassEntry(kRequiredClass, kEngineAssembly, "VornaEngine", "Display", &CommonScriptingClasses::display),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "Display", "RecreateDisplayList", &CommonScriptingClasses::displayRecreateDisplayList),
        MethodEntry(kRequiredMethod, kEngineAssembly, "VornaEngine", "Display", "FireDisplaysUpdated", &CommonScriptingClasses::displayFireDisplaysUpdated),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ADBannerView", &CommonScriptingClasses::adBannerView),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "ADInterstitialAd", &CommonScriptingClasses::adInterstitialAd),
        MethodEntry(kOptionalMethod, kEngineAssembly, "VornaEngine", "ADBannerView", "FireBannerWasClicked", &CommonScriptingClasses::adBannerViewFireBannerWasClicked),
        MethodEntry(kOptionalMethod, kEngineAssembly, "VornaEngine", "ADBannerView", "FireBannerWasLoaded", &CommonScriptingClasses::adBannerViewFireBannerWasLoaded),
        MethodEntry(kOptionalMethod, kEngineAssembly, "VornaEngine", "ADInterstitialAd", "FireInterstitialWasLoaded", &CommonScriptingClasses::adInterstitialAdFireInterstitialWasLoaded),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "LocalNotification", &CommonScriptingClasses::localNotification),
        ClassEntry(kOptionalClass, kEngineAssembly, "VornaEngine", "RemoteNotification", &CommonScriptingClasses::remoteNotification),
};
// clang-format on

void ReportLookupError(const std::string& message)
{
    // Takes the finished text by reference, so a temporary from FormatToString lives until the
    // report returns. The 0 fills the argument in which other code passes __LINE__, so the message
    // has to identify the failed lookup by itself.
    ReportError(message.c_str(), 0);
}

// Finds the class for one row that is not a method row and returns it, or null, without storing
// it. The manager is needed just for the two engine kinds; the others go through free functions
// that take the assembly name. Whether a miss is reported depends on the function chosen, so there
// is no check of the result here.
ScriptingClassPtr LookUpClass(const DorvanManager& manager, const Lookup& lookup)
{
    // Method kinds do not arrive here because the caller has branched them off. If one did, the
    // default would look up its class and ignore the method name.
    switch (lookup.kind)
    {
    case kRequiredClass:
        return ScriptingFindClassOrError(lookup.assemblyName, lookup.nameSpace, lookup.className);
    case kEngineClass:
    case kOptionalEngineClass:
        // One call serves both kinds. The comparison gives true for kOptionalEngineClass and false
        // for kEngineClass, and that flag is all that separates the silent lookup from the
        // reported one.
        return manager.FindEngineClass(lookup.nameSpace, lookup.className, lookup.kind == kOptionalEngineClass);
    case kArrayOfClass:
        // Works in two steps: the element class is found by name first, and the array class is
        // then derived from it. For the System.Single row the inner call gives float and the outer
        // one float[].
        return ScriptingArrayClassOf(ScriptingClassFromName(lookup.assemblyName, lookup.nameSpace, lookup.className));
    default:
        // Reached by kOptionalClass. It is the same lookup that ScriptingFindClassOrError makes,
        // without the report, so changing a row between required and optional changes the logging
        // and not the class found.
        return ScriptingClassFromName(lookup.assemblyName, lookup.nameSpace, lookup.className);
    }
}
}  // namespace

// Fills the caller's object and leaves the manager unchanged. Each row overwrites its field, also
// with null when the lookup fails, so a repeated call replaces earlier results instead of keeping
// stale ones. A field that has no row is not touched. To add a class or method, declare its field
// in CommonScriptingClasses and add a row with the fitting kind.
void DorvanManager::SetupCommonScriptingClasses(CommonScriptingClasses& classes) const
{
    const DorvanManager& manager = *this;
    // Rows do not depend on each other: a method row finds its class by name and not through a
    // class field filled earlier, so their order affects just the order of the reports. Two rows
    // may name the same class, as those for event and event2 do, and both fields then get the
    // result of the same lookup. The engine's Object and System.Object are different classes and
    // go into object and systemObject.
    for (const Lookup& lookup : kLookups)
    {
        // The method kinds have to be tested before the final else, which treats whatever is left
        // as a class row. For the row of IEnumerator.MoveNext this branch stores the result in
        // iEnumeratorMoveNext. The optional branch below calls the plain lookup directly and so
        // stays silent.
        if (lookup.kind == kRequiredMethod)
            classes.*lookup.methodEntry =
                ScriptingFindMethodOrError(lookup.assemblyName, lookup.nameSpace, lookup.className, lookup.methodName);
        else if (lookup.kind == kOptionalMethod)
            classes.*lookup.methodEntry = ScriptingFindMethodInClass(lookup.assemblyName, lookup.nameSpace,
                                                                     lookup.className, lookup.methodName, 0);
        else
            classes.*lookup.classEntry = LookUpClass(manager, lookup);
    }
}

// Looks up a class by its full name and reports a miss, then returns null all the same. Callers
// must handle that null: the report does not replace the check. The required rows of the table
// come through here.
ScriptingClassPtr ScriptingFindClassOrError(const char* assemblyName, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = ScriptingClassFromName(assemblyName, nameSpace, name);
    // The message puts the assembly in brackets before the full type name. A failed lookup of
    // Int32 would read: Unable to find type [mscorlib.dll]System.Int32. The assembly helps to tell
    // apart types that share a short name, such as the two called Object.
    if (klass == nullptr)
        ReportLookupError(FormatToString("Unable to find type [%s]%s.%s", assemblyName, nameSpace, name));
    return klass;
}

// The counterpart for methods: finds the class and the method by name in one call and reports a
// miss. One message covers both a missing class and a missing method, since the lookup gives the
// same null result for either.
ScriptingMethodPtr ScriptingFindMethodOrError(const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName)
{
    // The last argument is the same 0 that the optional branch of SetupCommonScriptingClasses
    // passes, so both kinds ask the same question and differ just in the report. Change the two
    // together.
    ScriptingMethodPtr method = ScriptingFindMethodInClass(assemblyName, nameSpace, className, methodName, 0);
    // ScriptingMethodPtr is tested through IsNull, unlike the class pointer above, which is
    // compared with nullptr. For MoveNext the message would read: Unable to find method MoveNext
    // in [mscorlib.dll]System.Collections.IEnumerator.
    if (method.IsNull())
        ReportLookupError(FormatToString("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, nameSpace,
                                         className));
    // A null result is returned as it is, so the table's field records the miss and the caller can
    // test it with IsNull before invoking.
    return method;
}
