#include "Scripts/Engine/EngineClasses.h"

#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Diagnostics/StackTraceUtility.h"
#include "Scripts/Engine/Diagnostics/UnhandledExceptionHandler.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Physics/Collision.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Records/ValueRecords.h"
#include "Scripts/Engine/Sprites/Sprite.h"

namespace VornaEngine
{
void RegisterEngineClasses()
{
    RegisterEngineMathClasses();
    RegisterSpriteClasses();
    dorvan::RegisterClasses({&Object::StaticClass, &Component::StaticClass, &Behaviour::StaticClass,
                             &ScriptBehaviour::StaticClass, &GameObject::StaticClass, &Transform::StaticClass, &YieldInstruction::StaticClass,
                             &Coroutine::StaticClass, &WaitForSeconds::StaticClass, &WaitForFixedUpdate::StaticClass,
                             &WaitForEndOfFrame::StaticClass, &AsyncOperation::StaticClass,
                             &StackTraceUtility::StaticClass, &VornaException::StaticClass, &BoneWeight::StaticClass,
                             &Particle::StaticClass, &Resolution::StaticClass, &WebCamDevice::StaticClass,
                             &LayerMask::StaticClass, &Serialization::FormerlySerializedAsAttribute::StaticClass,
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
                             &Physics2D::StaticClass, &ContactPoint::StaticClass, &Collision::StaticClass});
}
}  // namespace VornaEngine
