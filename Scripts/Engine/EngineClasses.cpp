/*
 * Hands the engine API's classes to the runtime, partly through the registration functions of
 * single subjects and partly through two lists written out here. A list entry is the address of a
 * class's StaticClass function. Name, namespace, assembly, base class and members are not repeated
 * here, since they stand in the DORVAN_DEFINE_CLASS block of the class. The includes supply the
 * declarations that the entries need, so the two have to be kept in step.
 */
#include "Scripts/Engine/EngineClasses.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Web/FormTextTranscoder.h"
#include "Scripts/Engine/Web/WWWForm.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Diagnostics/StackTraceUtility.h"
#include "Scripts/Engine/Diagnostics/UnhandledExceptionHandler.h"
#include "Scripts/Engine/Events/ListenerCallBase.h"
#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/IMGUI/GUI.h"
#include "Scripts/Engine/IMGUI/TextEditState.h"
#include "Scripts/Engine/IMGUI/UserAuthorizationDialog.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Input/SendMouseEvents.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "Scripts/Engine/Physics/Collision.h"
#include "Scripts/Engine/Physics/Collision2D.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Web/WWW.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Networking/Network.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Records/GenericStateStack.h"
#include "Scripts/Engine/Records/ValueRecords.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/Rendering/Display.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Rendering/RenderTexture.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Engine/Terrain/Terrain.h"
#include "Scripts/Engine/Text/TextGenerator.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"

namespace VornaEngine
{
// Has to run before the runtime starts or the metadata file is written, as both depend on what is
// entered here. It takes no arguments, returns nothing and makes its calls in a fixed sequence
// without a branch, so a program that starts the runtime and one that writes the metadata file
// enter the same classes. A new class needs an entry in one of the lists or in the function of its
// subject. The compiler reports a misspelt entry but not a forgotten one.
void RegisterEngineClasses()
{
    // The maths types have a registration function of their own, so Vector3 and Color, which
    // Debug::DrawLine passes to the engine, do not appear in the lists below.
    RegisterEngineMathClasses();
    // Sprites are likewise entered as a group; the list that follows takes records from several
    // subjects, which is why it names them singly.
    RegisterSpriteClasses();
    // The value records that native code reads and writes in place, each beside its own subject.
    dorvan::RegisterClasses({&UIVertex::StaticClass, &UICharInfo::StaticClass, &UILineInfo::StaticClass,
                             &Keyframe::StaticClass, &CharacterInfo::StaticClass, &Gradient::StaticClass,
                             &GradientColorKey::StaticClass, &GradientAlphaKey::StaticClass,
                             &AnimatorStateInfo::StaticClass, &AnimatorTransitionInfo::StaticClass,
                             &SkeletonBone::StaticClass, &HumanLimit::StaticClass, &HumanBone::StaticClass,
                             &SocialPlatforms::GameCenter::GcUserProfileData::StaticClass,
                             &SocialPlatforms::GameCenter::GcAchievementDescriptionData::StaticClass,
                             &SocialPlatforms::GameCenter::GcAchievementData::StaticClass,
                             &SocialPlatforms::GameCenter::GcScoreData::StaticClass});
    // The call is qualified because the function lives in a nested namespace. The GameCenter
    // records in the list above belong to the same subject but are named there, together with the
    // other records that share their use.
    SocialPlatforms::RegisterSocialPlatformClasses();
    // ListenerCallBase, from the event headers, is named in the long list below, so a search for
    // an event class has to cover both places.
    RegisterEventClasses();
    RegisterGUIClasses();
    // The dialog has its own call beside the one for the GUI classes, so dropping either leaves
    // the other's classes in place.
    RegisterUserAuthorizationDialogClass();
    RegisterTextEditClasses();
    RegisterTextClasses();
    RegisterTouchScreenKeyboardClasses();
    RegisterMouseEventClasses();
    // The remaining classes, roughly grouped by subject. Names resolve from inside VornaEngine:
    // Object here is the engine's object class, while the runtime's would need the dorvan prefix,
    // and FormerlySerializedAsAttribute needs its nested namespace. TouchPhase, PlayMode, RPCMode
    // and a few others are entered through dorvan::ClassTraits, which supplies StaticClass from
    // outside the type; a C++ enumeration, for one, cannot declare a member function itself. The
    // diagnostics classes Debug, StackTraceUtility, VornaException and UnhandledExceptionHandler
    // are entered here too, and the engine's search for their methods by name relies on that.
    dorvan::RegisterClasses({&Object::StaticClass, &Component::StaticClass, &Behaviour::StaticClass,
                             &ScriptBehaviour::StaticClass, &GameObject::StaticClass, &Transform::StaticClass, &YieldInstruction::StaticClass,
                             &Coroutine::StaticClass, &WaitForSeconds::StaticClass, &WaitForFixedUpdate::StaticClass,
                             &WaitForEndOfFrame::StaticClass, &AsyncOperation::StaticClass,
                             &StackTraceUtility::StaticClass, &VornaException::StaticClass, &BoneWeight::StaticClass,
                             &Particle::StaticClass, &Resolution::StaticClass, &WebCamDevice::StaticClass,
                             &CacheIndex::StaticClass, &LayerMask::StaticClass, &Serialization::FormerlySerializedAsAttribute::StaticClass,
                             &RequiresComponentAttribute::StaticClass, &SingleInstanceAttribute::StaticClass,
                             &RunsInEditModeAttribute::StaticClass, &ComponentMenuPathAttribute::StaticClass,
                             &InspectorCommandAttribute::StaticClass, &ParameterDefaultAttribute::StaticClass,
                             &DocsExcludedAttribute::StaticClass, &TypeInferenceAttribute::StaticClass,
                             &MemberMarkerAttribute::StaticClass, &AttributeHelperEngine::StaticClass,
                             &SetupCoroutine::StaticClass, &UnhandledExceptionHandler::StaticClass,
                             &Resources::StaticClass, &AssetBundle::StaticClass, &ResourceRequest::StaticClass,
                             &AssetBundleRequest::StaticClass, &AssetBundleCreateRequest::StaticClass,
                             &ScriptableObject::StaticClass, &SystemInfo::StaticClass, &QualitySettings::StaticClass,
                             &Screen::StaticClass, &iPhone::StaticClass, &Rigidbody::StaticClass,
                             &Rigidbody2D::StaticClass, &Collider::StaticClass, &Collider2D::StaticClass,
                             &RaycastHit::StaticClass, &RaycastHit2D::StaticClass, &Physics::StaticClass,
                             &Physics2D::StaticClass, &ChildEnumerator::StaticClass, &Debug::StaticClass,
                             &Application::StaticClass, &Time::StaticClass, &Random::StaticClass,
                             &Input::StaticClass, &Touch::StaticClass, &LocationData::StaticClass,
                             &LocationService::StaticClass, &dorvan::ClassTraits<TouchPhase>::StaticClass,
                             &dorvan::ClassTraits<LocationServiceStatus>::StaticClass, &PlayerPrefs::StaticClass,
                             &PlayerPrefsException::StaticClass, &Camera::StaticClass, &Light::StaticClass,
                             &Display::StaticClass, &RenderBuffer::StaticClass, &RenderTexture::StaticClass,
                             &TextAsset::StaticClass, &Shader::StaticClass, &Material::StaticClass,
                             &SerializeField::StaticClass, &SerializePrivateVariables::StaticClass,
                             &HideInInspector::StaticClass, &ISerializationCallbackReceiver::StaticClass,
                             &dorvan::ClassTraits<TypeInferenceRules>::StaticClass,
                             &dorvan::ClassTraits<SendMessageOptions>::StaticClass, &ListenerCallBase::StaticClass,
                             &ContactPoint::StaticClass, &Collision::StaticClass, &ContactPoint2D::StaticClass,
                             &Collision2D::StaticClass, &GenericStateStack::StaticClass, &BoxCollider::StaticClass,
                             &TerrainCollider::StaticClass, &TerrainData::StaticClass, &TreeInstance::StaticClass,
                             &Terrain::StaticClass, &BoxCollider2D::StaticClass, &WWW::StaticClass,
                             &AudioClip::StaticClass, &AudioSource::StaticClass, &AudioListener::StaticClass, &Animation::StaticClass,
                             &AnimationEnumerator::StaticClass, &HandleReference::StaticClass, &AnimationState::StaticClass,
                             &AnimationCurve::StaticClass, &AnimationEvent::StaticClass, &AnimationInfo::StaticClass,
                             &RuntimeAnimatorController::StaticClass, &Animator::StaticClass,
                             &dorvan::ClassTraits<PlayMode>::StaticClass, &FormTextTranscoder::StaticClass,
                             &WWWForm::StaticClass, &Canvas::StaticClass, &RaycastLocationFilter::StaticClass,
                             &CanvasGroup::StaticClass, &CanvasRenderer::StaticClass, &RectTransform::StaticClass,
                             &RectTransformUtility::StaticClass, &DrivenPropertyTracker::StaticClass,
                             &NetworkPlayer::StaticClass, &NetworkViewID::StaticClass, &NetworkView::StaticClass,
                             &Network::StaticClass, &dorvan::ClassTraits<RPCMode>::StaticClass});
}
}  // namespace VornaEngine
