/*
 * Holds per-class tables, indexed by class ID, that say which component classes need, exclude or
 * may repeat one another, and answers lookups and removal checks from them. Start-up creates empty
 * containers; the first lookup goes through Tables, which fills them from the class names
 * registered by then. Rows are expanded to derived classes while they are entered, so a lookup is
 * a plain index with no walk of the class tree. gTables is shared state without a lock. The
 * removal check walks the game object's components and reads each one's requirement row.
 */
#include "Runtime/Player/ComponentRequirements.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>

namespace
{
struct RequirementTables
{
    // One slot for each possible class ID, so an ID that passes IsValidClassID can index the three
    // tables directly.
    std::vector<std::vector<int>> requirements = std::vector<std::vector<int>>(kClassIDSpace);
    std::vector<std::vector<int>> conflicts = std::vector<std::vector<int>>(kClassIDSpace);
    std::vector<bool> multipleInclusion = std::vector<bool>(kClassIDSpace, false);
    bool filled = false;
};

RequirementTables* gTables = nullptr;

struct RegisterRequirementTableCallbacks
{
    RegisterRequirementTableCallbacks()
    {
        RegisterStartupAndShutdownCallbacks(this, CreateComponentRequirementTables, DestroyComponentRequirementTables, 0);
    }
} gRegisterRequirementTableCallbacks;

// Creates and fills on demand, so a lookup also works before the start-up callback has run. That
// callback replaces whatever exists, and the next lookup then fills again.
RequirementTables& Tables()
{
    if (gTables == nullptr)
        CreateComponentRequirementTables();
    if (!gTables->filled)
        InitComponentRequirements();
    return *gTables;
}

bool IsValidClassID(int classID)
{
    return classID >= 0 && classID < kClassIDSpace;
}

void InsertSorted(std::vector<int>& list, int classID)
{
    // lower_bound finds the first entry not below classID, which keeps the list ascending and free
    // of duplicates: into {4, 20}, 9 goes between the two and 4 is dropped. Repeats can occur,
    // since a class may get a row of its own and the same row through its base.
    auto position = std::lower_bound(list.begin(), list.end(), classID);
    if (position == list.end() || *position != classID)
        list.insert(position, classID);
}

// Enters the row under the class and every registered class derived from it, abstract ones included.
void EnterExpandedRow(std::vector<std::vector<int>>& table, int classID, int value)
{
    std::vector<int> derived;
    FindAllDerivedClasses(classID, derived, false);
    // Only the row's owner is expanded; the value stays the class that was named, so a reader of
    // the row must allow for derived classes itself where they count.
    for (int derivedID : derived)
        InsertSorted(table[static_cast<size_t>(derivedID)], value);
}

void EnterRow(std::vector<std::vector<int>>& table, const char* className, const char* otherClassName)
{
    const int classID = StringToClassID(className);
    const int otherID = StringToClassID(otherClassName);
    // A build without a module leaves that module's classes unregistered: their rows have no meaning.
    if (!IsValidClassID(classID) || !IsValidClassID(otherID))
        return;
    EnterExpandedRow(table, classID, otherID);
}

// Marks exactly the named class; derived classes need their own entry.
void AllowMultipleInclusion(const char* className)
{
    const int classID = StringToClassID(className);
    if (IsValidClassID(classID))
        gTables->multipleInclusion[static_cast<size_t>(classID)] = true;
}

const std::vector<int>& EmptyList()
{
    // Callers get a reference, so the empty list must outlive the call.
    static const std::vector<int> empty;
    return empty;
}

const char* const kPhysics3DClasses[] = {"Rigidbody", "Collider", "Joint", "ConstantForce"};
const char* const kPhysics2DClasses[] = {"Rigidbody2D", "Collider2D", "Joint2D"};
}  // namespace

// Also a reset: existing rows go, and references handed out by earlier lookups become invalid.
void CreateComponentRequirementTables()
{
    delete gTables;
    gTables = new RequirementTables();
}

void DestroyComponentRequirementTables()
{
    delete gTables;
    gTables = nullptr;
}

// Writes to gTables directly, so the containers must exist. Rows entered before the first fill are
// lost, because the fill starts from empty tables.
void RegisterComponentRequirement(const char* className, const char* requiredClassName)
{
    EnterRow(gTables->requirements, className, requiredClassName);
}

void RegisterComponentConflict(const char* className, const char* conflictingClassName)
{
    EnterRow(gTables->conflicts, className, conflictingClassName);
}

void InitComponentRequirements()
{
    if (gTables == nullptr)
        CreateComponentRequirementTables();
    *gTables = RequirementTables();
    // The assignment above cleared the flag together with the rows. A second call therefore
    // rebuilds the tables instead of adding to them.
    gTables->filled = true;

    for (const char* className : {"Renderer", "MeshFilter", "ParticleAnimator", "EllipsoidParticleEmitter",
                                  "WorldParticleCollider", "ParticleSystem", "ParticleSystemRenderer", "Camera",
                                  "Light", "SpriteRenderer"})
        RegisterComponentRequirement(className, "Transform");
    // A lookup reads just the row of the class asked about, so a conflict is entered in both
    // directions; with one direction missing, the outcome would depend on which component was
    // added first.
    RegisterComponentConflict("MeshFilter", "SpriteRenderer");
    RegisterComponentConflict("MeshRenderer", "SpriteRenderer");
    RegisterComponentConflict("SpriteRenderer", "MeshFilter");
    RegisterComponentConflict("SpriteRenderer", "MeshRenderer");
    RegisterComponentRequirement("Rigidbody", "Transform");
    // Four 3D classes against three 2D classes give 12 rows here; the loop over the 2D classes
    // below enters the 12 opposite ones.
    for (const char* physics3D : kPhysics3DClasses)
        for (const char* physics2D : kPhysics2DClasses)
            RegisterComponentConflict(physics3D, physics2D);
    for (const char* className : {"Rigidbody2D", "Collider2D", "Joint2D"})
        RegisterComponentRequirement(className, "Transform");
    for (const char* joint : {"SpringJoint2D", "DistanceJoint2D", "HingeJoint2D", "SliderJoint2D", "WheelJoint2D"})
        AllowMultipleInclusion(joint);
    RegisterComponentRequirement("Joint2D", "Rigidbody2D");
    for (const char* physics2D : kPhysics2DClasses)
        for (const char* physics3D : kPhysics3DClasses)
            RegisterComponentConflict(physics2D, physics3D);
    for (const char* className : {"GUIElement", "AudioSource", "AudioListener", "AudioReverbZone"})
        RegisterComponentRequirement(className, "Transform");
    for (const char* filter : {"AudioLowPassFilter", "AudioEchoFilter", "AudioDistortionFilter", "AudioReverbFilter",
                               "AudioHighPassFilter", "AudioChorusFilter"})
        RegisterComponentRequirement(filter, "AudioBehaviour");
    RegisterComponentRequirement("TextMesh", "Transform");
    RegisterComponentRequirement("TextMesh", "MeshRenderer");
    RegisterComponentRequirement("Collider", "Transform");
    RegisterComponentRequirement("Joint", "Rigidbody");
    RegisterComponentRequirement("ConstantForce", "Rigidbody");
    RegisterComponentRequirement("FlareLayer", "Camera");
    RegisterComponentRequirement("GUILayer", "Camera");
    RegisterComponentRequirement("Halo", "Transform");
    RegisterComponentRequirement("Canvas", "RectTransform");
    RegisterComponentRequirement("Cloth", "Transform");
    RegisterComponentRequirement("ClothRenderer", "InteractiveCloth");
    RegisterComponentRequirement("SkinnedCloth", "SkinnedMeshRenderer");
    for (const char* className : {"HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "SpringJoint",
                                  "AudioSource", "OffMeshLink", "Skybox", "ScriptBehaviour", "NetworkView",
                                  "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
                                  "CircleCollider2D", "BoxCollider2D", "EdgeCollider2D", "PolygonCollider2D"})
        AllowMultipleInclusion(className);
}

const std::vector<int>& FindComponentRequirements(int classID)
{
    RequirementTables& tables = Tables();
    return IsValidClassID(classID) ? tables.requirements[static_cast<size_t>(classID)] : EmptyList();
}

const std::vector<int>& FindConflictingComponents(int classID)
{
    RequirementTables& tables = Tables();
    return IsValidClassID(classID) ? tables.conflicts[static_cast<size_t>(classID)] : EmptyList();
}

bool DoesComponentAllowMultipleInclusion(int classID)
{
    RequirementTables& tables = Tables();
    return IsValidClassID(classID) && tables.multipleInclusion[static_cast<size_t>(classID)];
}

bool CanRemoveComponent(Component& component, std::string& error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const int classID = component.GetClassID();
    if (classID == Transform::kClassID)
    {
        error = FormatToString("Can't destroy Transform component of '%s'. If you want to destroy the game object, "
                               "please call 'Destroy' on the game object instead. Destroying the transform component "
                               "is not allowed.",
                               gameObject->GetName());
        return false;
    }

    std::string dependents;
    // Counts the component itself, so 1 means that it is the last of its class.
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const int otherClassID = gameObject->GetComponentClassIDAtIndex(i);
        const std::vector<int>& required = FindComponentRequirements(otherClassID);
        if (std::find(required.begin(), required.end(), classID) != required.end())
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += ClassIDToString(otherClassID);
        }
        if (otherClassID == classID)
            ++sameKind;
    }
    // One Camera with a FlareLayer and a GUILayer is refused, naming "FlareLayer, GUILayer" in
    // component order. With a second Camera sameKind is 2, the dependents still have one, and the
    // removal is allowed.
    if (!dependents.empty() && sameKind < 2)
    {
        error = FormatToString("Can't remove %s because %s depends on it", GetComponentDisplayName(component).c_str(),
                               dependents.c_str());
        return false;
    }
    error.clear();
    return true;
}

std::string GetComponentDisplayName(const Object& object)
{
    return object.GetClassName();
}
