/*
 * Binds curves named by text path and attribute to scene objects, and writes float values to them.
 * Keys are gathered in a CurveKeyMap, where InsertCurveKey gives each distinct key an index;
 * BindCurveKeys then finds the object for a key and has CalculateCurveTarget work out the target
 * for that index. A target's kind packs a type code with extra data above it, which
 * SetCurveTargetFloat unpacks to choose the write. Native type trees are cached per class, while
 * script trees are generated for each lookup. InitCurveKeyMap has to run before keys are inserted.
 */
#include "Runtime/Animation/binding/LegacyCurveBinding.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadersClassList.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace
{
// The boolean meta flag of a "UInt8" field.
constexpr uint32_t kBooleanMetaFlag = 0x100;

bool LegacyBooleanOf(float value)
{
    return value > 0.001f || value < -0.001f;
}

// The material attribute forms: "[slot].property...", or "property", "property.c" for a component.
bool CalculateMaterialTarget(const char* attribute, CurveTarget& result)
{
    intptr_t slot = 0;
    const char* property = attribute;
    if (attribute[0] == '[')
    {
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        // The number ends at the closing bracket, so [2]._Color.g gives slot 2 and leaves _Color.g
        // as the property. Without brackets the slot is 0.
        slot = std::strtol(attribute + 1, nullptr, 10);
        property = dot + 1;
    }
    const char* dot = std::strchr(property, '.');
    uint32_t component = 0;
    uint32_t kind = kCurveMaterialFloat;
    std::string name;
    if (dot == nullptr)
        name = property;
    else
    {
        name.assign(property, dot);
        const char c = dot[1];
        const size_t length = std::strlen(attribute);
        // For scale and offset the letter after the dot picks the pair and the last letter of the
        // attribute picks the axis: _MainTex.scale.y gives component 1 and _MainTex.offset.x gives
        // 2.
        const char last = length > 0 ? attribute[length - 1] : '\0';
        const bool cIsLast = dot[1] != '\0' && dot[2] == '\0';
        kind = kCurveMaterialColor;
        switch (c)
        {
        case 'a': component = 3; break;
        case 'b': component = 2; break;
        case 'g': component = 1; break;
        // The letter has to stand alone here, so a longer word starting with r is refused rather
        // than taken for red.
        case 'r':
            if (!cIsLast)
                return false;
            component = 0;
            break;
        case 'x': component = 0; break;
        case 'y': component = 1; break;
        case 'z': component = 2; break;
        case 'w': component = 3; break;
        case 's':
            kind = kCurveMaterialScaleOffset;
            component = last == 'x' ? 0 : 1;
            break;
        case 'o':
            kind = kCurveMaterialScaleOffset;
            component = last == 'x' ? 2 : 3;
            break;
        default:
            return false;
        }
    }
    const FastPropertyName id(name.c_str());
    // For material kinds the pointer holds the slot number, not an address. SetCurveTargetFloat
    // converts it back, and nothing may dereference it.
    result.targetPointer = reinterpret_cast<void*>(slot);
    result.propertyId = id.GetId();
    // The component takes the top four bits, the low 24 bits of the property ID come next, and the
    // type code sits in the lowest four. Component 2 with ID 5 gives 0x20000050 plus the code. The
    // write uses the full ID in propertyId.
    result.kind = (component << 28) + ((static_cast<uint32_t>(id.GetId()) & 0xFFFFFF) << 4) + kind;
    return true;
}

bool CalculateFieldTarget(LegacyTypeTreeCache& cache, int classID, Object& target, const char* attribute,
                          CurveTarget& result)
{
    TypeTree scriptTree;
    const TypeTree* tree = nullptr;
    ScriptingObjectPtr instance = nullptr;
    if (classID == kClassIDScriptBehaviour)
    {
        if (!target.IsScriptComponent())
            return false;
        instance = static_cast<ScriptBehaviour&>(target).GetInstance();
        if (instance == nullptr)
            return false;
        // Scripts bypass the cache: they share one class ID though their fields differ, and the
        // direct pointers in this tree belong to this instance. The tree lives at function scope
        // because the node found below points into it.
        GenerateTypeTree(target, scriptTree, 0);
        tree = &scriptTree;
    }
    else
        tree = &cache.Get(target);

    const TypeTree* node = TypeTree::FindChildByPath(*tree, attribute);
    if (node == nullptr)
        return false;
    void* address = nullptr;
    if (node->m_ByteOffset >= 0)
        address = reinterpret_cast<char*>(&target) + node->m_ByteOffset;
    else if (classID == kClassIDScriptBehaviour && node->m_DirectPtr != nullptr)
    {
        // A script field lives in the managed instance: only an address inside it may be written.
        const char* start = static_cast<const char*>(instance);
        const char* data = static_cast<const char*>(node->m_DirectPtr);
        const int32_t size = ScriptingClassGetInstanceSize(ScriptingObjectGetClass(instance));
        if (data < start || data - start >= size)
            return false;
        address = node->m_DirectPtr;
    }
    else
        return false;

    uint32_t kind = kCurveUnbound;
    if (node->m_Type == "float")
        kind = kCurveFloatField;
    else if (node->m_Type == "bool")
        kind = kCurveBoolField;
    else if (node->m_Type == "UInt8" && (node->m_MetaFlag & kBooleanMetaFlag) != 0)
        kind = kCurveBoolField;
    else if (node->m_Type == "PPtr<Material>")
        kind = kCurveMaterialReference;
    else if (node->m_Type == "PPtr<Sprite>")
        kind = kCurveSpriteReference;
    else
        return false;
    result.kind = kind;
    result.targetPointer = address;
    return true;
}

// Stops at the first marked transform on each branch, so the list holds the topmost animated ones
// without their descendants. If an arm and the hand below it are both marked, just the arm is
// added.
void CollectAffectedTransforms(Transform& transform, const std::set<Transform*>& marked,
                               std::vector<Transform*>& affected)
{
    if (marked.count(&transform) != 0)
    {
        affected.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectAffectedTransforms(*child, marked, affected);
}
}  // namespace

// Each step folds the top four bits back in and clears them, so the next shift loses nothing. The
// text ab gives 97, then 97 * 16 + 98 = 1650. Characters are sign-extended, so bytes above 127 are
// added as negative numbers.
uint32_t ElfHash(const char* text)
{
    uint32_t h = 0;
    for (; *text != '\0'; ++text)
    {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Hashes 0 and 1 are left to the marker keys of InitCurveKeyMap, so a real key that lands there
// moves to 2. An empty path with attribute ab gives 0 ^ 4 ^ 1650 = 1654. Class ID and script do
// not enter the hash; CurveKeyEqual tells them apart.
void CurveKey::CalculateHash()
{
    uint32_t value = ElfHash(path) ^ 4u ^ ElfHash(attribute);
    if (value == 0 || value == 1)
        value = 2;
    hash = value;
}

bool CurveKeyEqual::operator()(const CurveKey& a, const CurveKey& b) const
{
    return a.hash == b.hash && a.classID == b.classID && a.scriptInstanceID == b.scriptInstanceID &&
           std::strcmp(a.path, b.path) == 0 && std::strcmp(a.attribute, b.attribute) == 0;
}

LegacyTypeTreeCache::~LegacyTypeTreeCache()
{
    Clear();
}

// Keyed by the object's own class ID, so a derived class gets its own tree. The tree comes from
// the first object seen and serves later ones, so its byte offsets matter and not pointers into
// that object. The reference lasts until Clear.
const TypeTree& LegacyTypeTreeCache::Get(Object& object)
{
    const int classID = object.GetClassID();
    auto found = m_Trees.find(classID);
    if (found != m_Trees.end())
        return *found->second;
    TypeTree* tree = new TypeTree();
    GenerateTypeTree(object, *tree, 0);
    m_Trees.emplace(classID, tree);
    return *tree;
}

void LegacyTypeTreeCache::Clear()
{
    for (auto& entry : m_Trees)
        delete entry.second;
    m_Trees.clear();
}

namespace
{
LegacyTypeTreeCache* gLegacyTypeTreeCache = nullptr;

void CreateLegacyTypeTreeCache()
{
    if (gLegacyTypeTreeCache == nullptr)
        gLegacyTypeTreeCache = new LegacyTypeTreeCache();
}

void DestroyLegacyTypeTreeCache()
{
    delete gLegacyTypeTreeCache;
    gLegacyTypeTreeCache = nullptr;
}

// The cache lives from the engine's start-up to its shutdown, while the memory manager does.
struct RegisterLegacyTypeTreeCache
{
    RegisterLegacyTypeTreeCache()
    {
        RegisterStartupAndShutdownCallbacks(this, &CreateLegacyTypeTreeCache, &DestroyLegacyTypeTreeCache, 0);
    }
} gRegisterLegacyTypeTreeCache;
}  // namespace

LegacyTypeTreeCache& GetLegacyTypeTreeCache()
{
    // Programs that never run the start-up callbacks (tests, tools) get it on first use.
    CreateLegacyTypeTreeCache();
    return *gLegacyTypeTreeCache;
}

// The marker keys for empty and deleted buckets differ in their last argument, 0 and 1, the hashes
// that CalculateHash avoids. They must be set before the map is used.
void InitCurveKeyMap(CurveKeyMap& map)
{
    map.set_empty_key(CurveKey("", -1, "", 0, 0));
    map.set_deleted_key(CurveKey("", -1, "", 0, 1));
    map.resize(1024);
}

// The size is read before inserting, so a new key gets the next free index and, without erasures,
// indices have no gaps. A key already present keeps its index: inserting A, B, A gives 0, 1, 0.
int32_t InsertCurveKey(CurveKeyMap& map, const CurveKey& key)
{
    const int32_t next = static_cast<int32_t>(map.size());
    return map.insert(std::make_pair(key, next)).first->second;
}

// Special attributes come first, then the type tree. An unknown blend shape or another transform
// attribute falls through to the field lookup, but a failed material attribute ends here, because
// the object BindCurveKeys passes for it is a renderer.
bool CalculateCurveTarget(LegacyTypeTreeCache& cache, int classID, Object& target, const char* attribute,
                          CurveTarget& result)
{
    result.kind = kCurveUnbound;
    result.targetPointer = nullptr;
    result.propertyId = -1;
    if (classID == kClassIDSkinnedMeshRenderer && StartsWith(attribute, "blendShape.") &&
        target.GetClassID() == kClassIDSkinnedMeshRenderer)
    {
        Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
        const int index = mesh != nullptr ? mesh->GetBlendShapeIndex(attribute + std::strlen("blendShape.")) : -1;
        if (index >= 0)
        {
            // The index sits above the four type bits, so index 3 adds 48, and a shift by 4
            // recovers it.
            result.kind = static_cast<uint32_t>(index) * 16 + kCurveBlendShape;
            result.targetPointer = &target;
            return true;
        }
    }
    else if (classID == kClassIDGameObject && std::strcmp(attribute, "m_IsActive") == 0)
    {
        result.kind = kCurveGameObjectActive;
        result.targetPointer = &target;
        return true;
    }
    else if (classID == kClassIDTransform && IsDerivedFromClassID(target.GetClassID(), kClassIDTransform))
    {
        Transform& transform = static_cast<Transform&>(target);
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
        {
            result.kind = kCurveLocalPosition;
            // Points at the value the getter returns by reference, so a write through it bypasses
            // the transform's setters.
            result.targetPointer = const_cast<Vector3f*>(&transform.GetLocalPosition());
            return true;
        }
        if (std::strcmp(attribute, "m_LocalScale") == 0)
        {
            result.kind = kCurveLocalScale;
            result.targetPointer = const_cast<Vector3f*>(&transform.GetLocalScale());
            return true;
        }
        if (std::strcmp(attribute, "m_LocalRotation") == 0)
        {
            result.kind = kCurveLocalRotation;
            result.targetPointer = const_cast<Quaternionf*>(&transform.GetLocalRotation());
            return true;
        }
    }
    else if (classID == kClassIDMaterial)
    {
        if (CalculateMaterialTarget(attribute, result))
            return true;
        result.kind = kCurveUnbound;
        result.targetPointer = nullptr;
        return false;
    }
    if (CalculateFieldTarget(cache, classID, target, attribute, result))
        return true;
    result.kind = kCurveUnbound;
    result.targetPointer = nullptr;
    return false;
}

// A key's index is its slot in targets. A key that cannot be resolved leaves its slot unbound
// instead of dropping it, so the other indices stay valid.
void BindCurveKeys(LegacyTypeTreeCache& cache, const CurveKeyMap& map, Transform& root,
                   std::vector<CurveTarget>& targets, std::vector<Transform*>& affectedTransforms,
                   int& channelMask)
{
    targets.resize(map.size());
    affectedTransforms.clear();
    channelMask = 0;
    std::set<Transform*> marked;
    for (const auto& [key, index] : map)
    {
        if (index < 0 || static_cast<size_t>(index) >= targets.size())
            continue;
        CurveTarget& target = targets[static_cast<size_t>(index)];
        // Resizing keeps the contents of existing slots, so a reused vector would still show its
        // earlier binding without this reset.
        target.targetInstanceID = 0;
        target.targetPointer = nullptr;
        target.kind = kCurveUnbound;
        target.targetObject = nullptr;
        target.propertyId = -1;

        Transform* transform = key.path[0] == '\0' ? &root : root.FindRelativeTransformWithPath(key.path);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // A material key binds to the game object's renderer, from which the material is fetched
        // at each write.
        Object* object = nullptr;
        if (key.classID == kClassIDGameObject)
            object = gameObject;
        else if (key.classID == kClassIDMaterial)
            object = gameObject->FindComponentDerivedFrom(kClassIDRenderer);
        else if (key.classID == kClassIDScriptBehaviour)
            object = GetComponentWithScript(*gameObject, key.classID,
                                            PPtr<ScriptAsset>::Resolve(key.scriptInstanceID));
        else
            object = gameObject->FindComponentDerivedFrom(key.classID);
        if (object == nullptr)
            continue;
        CurveTarget bound;
        if (!CalculateCurveTarget(cache, key.classID, *object, key.attribute, bound))
            continue;
        if (key.classID == kClassIDTransform)
        {
            marked.insert(static_cast<Transform*>(object));
            // Prefixes are tested so that a component such as m_LocalPosition.x sets the same bit
            // as the whole vector. Position and scale together give 1 + 8 = 9.
            if (StartsWith(key.attribute, "m_LocalRotation"))
                channelMask |= 2;
            else if (StartsWith(key.attribute, "m_LocalPosition"))
                channelMask |= 1;
            else if (StartsWith(key.attribute, "m_LocalScale"))
                channelMask |= 8;
        }
        target.targetPointer = bound.targetPointer;
        target.kind = bound.kind;
        target.propertyId = bound.propertyId;
        target.targetObject = object;
        target.targetInstanceID = object->GetInstanceID();
    }
    // Has to wait until the loop has marked every transform, or a child could be listed beside its
    // animated parent.
    CollectAffectedTransforms(root, marked, affectedTransforms);
}

// Answers whether the value was handed on, not whether it changed. Transform and reference kinds
// have no case here and give false.
bool SetCurveTargetFloat(const CurveTarget& target, float value)
{
    switch (target.GetKind())
    {
    case kCurveFloatField:
        *static_cast<float*>(target.targetPointer) = value;
        return true;
    case kCurveBoolField:
        *static_cast<uint8_t*>(target.targetPointer) = LegacyBooleanOf(value) ? 1 : 0;
        return true;
    case kCurveBlendShape:
        static_cast<SkinnedMeshRenderer*>(target.targetObject)->SetBlendShapeWeight(target.kind >> 4, value);
        return true;
    case kCurveGameObjectActive:
        static_cast<GameObject*>(target.targetObject)->SetActive(LegacyBooleanOf(value));
        return true;
    case kCurveMaterialFloat:
    case kCurveMaterialColor:
    case kCurveMaterialScaleOffset:
    {
        Renderer* renderer = static_cast<Renderer*>(target.targetObject);
        // Binding does not check the slot against the renderer, so the range is tested at each
        // write.
        const intptr_t slot = reinterpret_cast<intptr_t>(target.targetPointer);
        if (slot < 0 || slot >= renderer->GetMaterialCount())
            return false;
        Material* material = renderer->GetMaterialInstance(static_cast<int>(slot), true);
        if (material == nullptr)
            return false;
        const FastPropertyName property = FastPropertyName::FromId(target.propertyId);
        const int component = static_cast<int>(target.kind >> 28);
        if (target.GetKind() == kCurveMaterialFloat)
            material->SetFloat(property, value);
        else if (target.GetKind() == kCurveMaterialColor)
            material->SetColorComponent(property, component, value);
        else
            material->SetTextureScaleOffsetComponent(property, component, value);
        return true;
    }
    default:
        return false;
    }
}
