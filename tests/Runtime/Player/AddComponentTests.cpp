/*
 * Checks the rules for putting components on a game object and taking them off: which required
 * components are created along the way, which additions are refused, and the exact text of each
 * refusal. Attach places a component without applying the rules and so prepares the starting
 * state, while AddComponent, AddComponentByName and CanRemoveComponent apply them. A refusal shows
 * as a null or false result together with a filled error string. The last test rebuilds the
 * requirement tables over a smaller set of registered classes.
 */
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/ComponentRequirements.h"
#include "tests/Runtime/Player/ComponentClassStandIns.h"

#include <string>
#include <vector>

namespace
{
// The alias reuses the fixture unchanged but gives these tests a suite name of their own.
typedef ComponentClassTest AddComponentTest;

TEST_F(AddComponentTest, RequiredComponentsAreCreatedFirstAndConflictsRefusedWithTheirTexts)
{
    struct Case
    {
        std::vector<const char*> existing;  // attached without the rules, after the Transform
        const char* added;
        std::vector<std::string> components;  // afterwards, in list order
        const char* error;
    };
    // The first rows show requirements being filled in: a HingeJoint on a bare object brings a
    // Rigidbody, which is placed before it. BoxCollider may occur twice, Rigidbody and Transform
    // may not. In each refused row the component list is the same afterwards as before, so a
    // refusal leaves nothing half added.
    const Case cases[] = {
        {{}, "HingeJoint", {"Transform", "Rigidbody", "HingeJoint"}, ""},
        {{}, "TextMesh", {"Transform", "MeshRenderer", "TextMesh"}, ""},
        {{"SkinnedMeshRenderer"}, "MeshRenderer", {"Transform", "SkinnedMeshRenderer", "MeshRenderer"}, ""},
        {{"BoxCollider"}, "BoxCollider", {"Transform", "BoxCollider", "BoxCollider"}, ""},
        {{"BoxCollider"},
         "Rigidbody2D",
         {"Transform", "BoxCollider"},
         "Can't add component 'Rigidbody2D' to go because it conflicts with the existing 'BoxCollider' derived "
         "component!"},
        {{"Rigidbody"},
         "Rigidbody",
         {"Transform", "Rigidbody"},
         "Can't add component 'Rigidbody' to go because such a component is already added to the game object!"},
        {{},
         "Transform",
         {"Transform"},
         "Can't add component 'Transform' to go because such a component is already added to the game object!"},
        {{"MeshFilter"},
         "SpriteRenderer",
         {"Transform", "MeshFilter"},
         "Can't add component 'SpriteRenderer' to go because it conflicts with the existing 'MeshFilter' derived "
         "component!"},
        {{},
         "Collider",
         {"Transform"},
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from "
         "'Collider' instead."},
        {{},
         "GameObject",
         {"Transform"},
         "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new game object, so the components of one row cannot conflict with
        // those of the next.
        GameObject& gameObject = MakeGameObject("go");
        for (const char* name : c.existing)
            Attach(gameObject, name);
        std::string error;
        Component* added = AddComponent(gameObject, StringToClassID(c.added), error);
        EXPECT_EQ(c.error, error) << c.added;
        EXPECT_EQ(c.components, ClassNames(gameObject)) << c.added;
        // The requested component is always the last in the list, since what it requires is
        // created before it. For the HingeJoint that is index 2, after Transform and Rigidbody.
        if (error.empty())
            EXPECT_EQ(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1), added) << c.added;
        else
            EXPECT_EQ(nullptr, added) << c.added;
    }
}

TEST_F(AddComponentTest, AbstractRequirementNamesTheConcreteClassesThatWouldDo)
{
    GameObject& gameObject = MakeGameObject("speaker");
    std::string error;
    // The filter's requirement is an abstract class, which cannot be created automatically. The
    // call therefore fails and the message offers the concrete classes that would satisfy it.
    EXPECT_EQ(nullptr, AddComponent(gameObject, StringToClassID("AudioLowPassFilter"), error));
    EXPECT_EQ("Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game "
              "object 'speaker' first.",
              error);
    // Only the Transform is left, so the failed call added nothing.
    EXPECT_EQ(1, gameObject.GetComponentCount());

    Attach(gameObject, "AudioSource");
    // An AudioSource on the object now meets the abstract requirement, and the same call succeeds.
    EXPECT_NE(nullptr, AddComponent(gameObject, StringToClassID("AudioLowPassFilter"), error));
}

TEST_F(AddComponentTest, GeneratedContentRefusesComponents)
{
    GameObject& gameObject = MakeGameObject("terrain");
    // The refusal is checked for an object that has hide flag 8 and is persistent as well; both
    // are set before the call.
    gameObject.SetHideFlags(8);
    gameObject.SetIsPersistent(true);
    std::string error;
    EXPECT_EQ(nullptr, AddComponent(gameObject, StringToClassID("Rigidbody"), error));
    EXPECT_EQ("Can't add component 'Rigidbody' to terrain because the game object is generated content and can only "
              "be modified when it is generated.",
              error);
    gameObject.SetIsPersistent(false);
}

TEST_F(AddComponentTest, ComponentsByName)
{
    GameObject& gameObject = MakeGameObject("named");
    std::string error;
    // The name may carry the namespace. It resolves to the same class as plain "Camera", which is
    // why the second call below is refused as a duplicate.
    Component* camera = AddComponentByName(gameObject, "VornaEngine.Camera", error);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(StringToClassID("Camera"), camera->GetClassID());
    EXPECT_EQ(nullptr, AddComponentByName(gameObject, "Camera", error));
    EXPECT_EQ("Can't add component 'Camera' to named because such a component is already added to the game object!",
              error);
    EXPECT_EQ(nullptr, AddComponentByName(gameObject, "Nonsense", error));
    EXPECT_EQ("Can't add component because class 'Nonsense' doesn't exist!", error);
    // This class name is known, so the refusal is a different one from that for "Nonsense": the
    // class exists but is no component.
    EXPECT_EQ(nullptr, AddComponentByName(gameObject, "TagManager", error));
    EXPECT_EQ("Can't add component because 'TagManager' is not derived from Component.", error);

    // An unknown name does not stop the creation. It is reported, and the object is returned with
    // the components that could be made.
    GameObject* created = CreateGameObjectWithComponents("made", {"Transform", "Rigidbody", "Nonsense"});
    ASSERT_NE(nullptr, created);
    EXPECT_STREQ("made", created->GetName());
    EXPECT_TRUE(created->IsActive());
    EXPECT_EQ((std::vector<std::string>{"Transform", "Rigidbody"}), ClassNames(*created));
    EXPECT_TRUE(reports.HasReport("Can't add component because class 'Nonsense' doesn't exist!"));

    // The object is created inactive with hide flags 1, and the flags are passed on to its
    // Transform too.
    GameObject* hidden = CreateGameObjectWithFlags("hidden", false, 1, {"Transform"});
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_EQ(1, hidden->GetHideFlags());
    EXPECT_EQ(1, hidden->GetTransform()->GetHideFlags());
}

TEST_F(AddComponentTest, RemovalIsRefusedWhileAnotherComponentRequiresTheClass)
{
    GameObject& gameObject = MakeGameObject("door");
    std::string error;
    AddComponent(gameObject, StringToClassID("HingeJoint"), error);
    // Adding the HingeJoint created the list Transform, Rigidbody, HingeJoint, so index 1 is the
    // Rigidbody it depends on.
    Component& rigidbody = *gameObject.GetComponentAtIndex(1);
    EXPECT_FALSE(CanRemoveComponent(rigidbody, error));
    EXPECT_EQ("Can't remove Rigidbody because HingeJoint depends on it", error);

    // A second one of the same class may go.
    Component& second = Attach(gameObject, "Rigidbody");
    EXPECT_TRUE(CanRemoveComponent(second, error));
    // The string still held the previous refusal, so a successful check has to clear it.
    EXPECT_EQ("", error);

    // The Transform is refused with a text of its own, which points to destroying the whole game
    // object instead.
    EXPECT_FALSE(CanRemoveComponent(*gameObject.GetTransform(), error));
    EXPECT_EQ("Can't destroy Transform component of 'door'. If you want to destroy the game object, please call "
              "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
              error);

    // The filter requires AudioBehaviour, not AudioSource itself.
    Component& source = Attach(gameObject, "AudioSource");
    Attach(gameObject, "AudioLowPassFilter");
    EXPECT_TRUE(CanRemoveComponent(source, error));
}

TEST_F(AddComponentTest, RowsNamingUnregisteredClassesAreSkipped)
{
    // Only the player's own classes: the tables are filled from what is registered at the first lookup.
    DestroyComponentRequirementTables();
    ComponentClassTest::TearDown();
    PlayerTest::SetUp();
    CreateComponentRequirementTables();

    EXPECT_EQ(std::vector<int>{Transform::kClassID}, FindComponentRequirements(RecordingBehaviour::kClassID));
    EXPECT_TRUE(FindComponentRequirements(Transform::kClassID).empty());
    EXPECT_TRUE(FindConflictingComponents(RecordingBehaviour::kClassID).empty());
    // An ID that belongs to no class gives an empty list and false, not a failure.
    EXPECT_TRUE(FindComponentRequirements(-1).empty());
    EXPECT_FALSE(DoesComponentAllowMultipleInclusion(-1));
    // One row has an unknown class on the requiring side, the other on the required side. Neither
    // may disturb the requirements already found, which the last line reads again.
    RegisterComponentRequirement("NoSuchClass", "Transform");
    RegisterComponentRequirement("MeshFilter", "NoSuchClass");
    EXPECT_EQ(std::vector<int>{Transform::kClassID}, FindComponentRequirements(RecordingBehaviour::kClassID));
}
}  // namespace
