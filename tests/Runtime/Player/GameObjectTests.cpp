/*
 * Checks a game object's life cycle: activation and its lists, layers, tags and masks, adding
 * components, messages, the repair after loading, and the serialized form. PlayerTest supplies
 * object creation, the captured reports and a behaviour that records what happens to it. The
 * repair tests first build a broken state with the calls that skip checks, or by reading a
 * hand-made component list, and then run CheckConsistency. They compare the component order, the
 * surviving objects and the reports, since some repairs are silent and others must be announced.
 */
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <algorithm>
#include <cstring>

namespace
{
class GameObjectTest : public PlayerTest
{
protected:
    // A game object with a Transform, inactive.
    GameObject& MakeGameObject(const char* name)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        return *gameObject;
    }
    RecordingBehaviour& AddBehaviour(GameObject& gameObject)
    {
        return *static_cast<RecordingBehaviour*>(AddComponentWithScriptClass(gameObject, RecordingBehaviour::kClassID));
    }
    // The link has two halves, the child's parent pointer and the parent's child list. Both must
    // be set, or walking the hierarchy would work in one direction only.
    static void Parent(GameObject& child, GameObject& parent)
    {
        child.GetTransform()->SetParentInternal(parent.GetTransform());
        parent.GetTransform()->AppendChildInternal(child.GetTransform());
    }
    // The log holds pairs of instance ID and awake mode, so an awake with another mode does not
    // count.
    static int AwakeCount(const Object& object, int mode)
    {
        const auto& log = PostLoadLog();
        return static_cast<int>(std::count(log.begin(), log.end(), std::make_pair(object.GetInstanceID(), mode)));
    }
    // Reads the component list into the game object as loading leaves it: each entry a class ID and an
    // unresolved instance ID. Layer 0, no name, tag 0, inactive.
    static void ReadComponentList(GameObject& gameObject, const std::vector<std::pair<int32_t, int32_t>>& entries)
    {
        // Each entry takes three 32-bit fields: the class ID, then two for the object reference,
        // of which the second is 0 here. One entry gives 1 + 3 + 2 = 6 fields, or 24 bytes, and
        // the three single bytes added below make it 27.
        std::vector<int32_t> fields{static_cast<int32_t>(entries.size())};
        for (const auto& [classID, instanceID] : entries)
            fields.insert(fields.end(), {classID, instanceID, 0});
        fields.insert(fields.end(), {0, 0});   // layer, name length
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        bytes.Assign(reinterpret_cast<const uint8_t*>(fields.data()),
                     reinterpret_cast<const uint8_t*>(fields.data() + fields.size()));
        for (int i = 0; i < 3; ++i)
            bytes.PushBack(0);   // tag (two bytes), active
        ReadObjectFromMemory(gameObject, bytes, 0);
    }
    // List 0 holds the active game objects with a tag and list 1 those without. The order from the
    // front is kept, because tests depend on it.
    static std::vector<GameObject*> ActiveList(int list)
    {
        std::vector<GameObject*> result;
        const IntrusiveList<GameObject>& active = GetActiveGameObjectLists()[list];
        for (IntrusiveListNode<GameObject>* node = active.Front(); node != nullptr; node = active.After(*node))
            result.push_back(node->GetOwner());
        return result;
    }
};

TEST_F(GameObjectTest, ChildThenParentActivationAwakesEachComponentOnceThroughOneQueue)
{
    GameObject& parent = MakeGameObject("parent");
    GameObject& child = MakeGameObject("child");
    Parent(child, parent);
    RecordingBehaviour& parentBehaviour = AddBehaviour(parent);
    RecordingBehaviour& childBehaviour = AddBehaviour(child);
    // Adding a behaviour to an inactive game object already logs an awake with the default mode,
    // so the log is emptied before the part under test.
    PostLoadLog().clear();

    // The child's own flag is set, but its parent is still inactive. Nothing awakes until the
    // parent follows.
    child.SetActive(true);
    EXPECT_TRUE(child.IsActive());
    EXPECT_FALSE(child.IsActiveInHierarchy());
    EXPECT_TRUE(PostLoadLog().empty());

    parent.SetActive(true);
    EXPECT_TRUE(child.IsActiveInHierarchy());
    EXPECT_EQ(1, AwakeCount(parentBehaviour, kActivateAwakeFromLoad));
    EXPECT_EQ(1, AwakeCount(childBehaviour, kActivateAwakeFromLoad));
    // The total rules out a second awake in any mode, which the two counts above would not notice.
    EXPECT_EQ(2u, PostLoadLog().size());
    EXPECT_EQ((std::vector<GameObject*>{&parent, &child}), ActiveList(1));

    parent.SetActive(false);
    // Deactivating the parent reaches the child's behaviour too, once each and with operation 0.
    // The child keeps its own active flag, so it would come back together with the parent.
    EXPECT_EQ(std::vector<int>{0}, parentBehaviour.deactivations);
    EXPECT_EQ(std::vector<int>{0}, childBehaviour.deactivations);
    EXPECT_TRUE(ActiveList(1).empty());
    EXPECT_TRUE(child.IsActive());
}

TEST_F(GameObjectTest, ActivatingFromInsideDeactivationIsRefusedAndTheOuterDeactivationFinishes)
{
    GameObject& gameObject = MakeGameObject("reentrant");
    RecordingBehaviour& behaviour = AddBehaviour(gameObject);
    gameObject.SetActive(true);
    // The hook runs in the middle of SetActive(false), when the game object is half way between
    // states. The nested call must be turned away with one report and must not put the game object
    // back into an active list.
    behaviour.onDeactivate = [&] { gameObject.SetActive(true); };

    gameObject.SetActive(false);

    EXPECT_EQ(1, reports.CountReports("GameObject is already being activated or deactivated."));
    EXPECT_FALSE(gameObject.IsActiveInHierarchy());
    EXPECT_FALSE(gameObject.IsInActiveList());
}

TEST_F(GameObjectTest, TheClassCleanUpEmptiesTheActiveListsBeforeTheMessageRegistryGoes)
{
    GameObject& gameObject = MakeGameObject("active");
    gameObject.SetActive(true);
    // Makes sure that there is something to empty; otherwise the checks after the clean-up would
    // hold for lists that were empty all along.
    ASSERT_FALSE(ActiveList(0).empty() && ActiveList(1).empty());
    GameObject::CleanupClass();
    EXPECT_TRUE(ActiveList(0).empty());
    EXPECT_TRUE(ActiveList(1).empty());
    // The rest of the test's tear-down sends messages through a registry.
    CreateMessageHandler();
    BuildMessageHandlerTables();
}

TEST_F(GameObjectTest, PersistentGameObjectIsNeverActive)
{
    GameObject& gameObject = MakeGameObject("stored");
    gameObject.SetIsPersistent(true);
    gameObject.SetActive(true);
    // The flag itself is stored, but a persistent game object does not count as active in the
    // hierarchy and enters no active list.
    EXPECT_TRUE(gameObject.IsActive());
    EXPECT_FALSE(gameObject.IsActiveInHierarchy());
    EXPECT_FALSE(gameObject.IsInActiveList());
    gameObject.SetIsPersistent(false);
}

TEST_F(GameObjectTest, LayerOutsideTheRangeIsRefused)
{
    GameObject& gameObject = MakeGameObject("layers");
    RecordingBehaviour& behaviour = AddBehaviour(gameObject);
    struct Case
    {
        uint32_t layer;
        uint32_t expected;
        int messages;
        bool reported;
    };
    // The cases build on each other, and the message count is a running total. 31 is accepted and
    // sends the first message; 32 and the largest unsigned value are refused, so the layer stays
    // 31 and the count stays 1; 0 is accepted and brings the count to 2.
    const Case cases[] = {{31, 31, 1, false}, {32, 31, 1, true}, {0xFFFFFFFFu, 31, 1, true}, {0, 0, 2, false}};
    for (const Case& c : cases)
    {
        // Reports add up over the cases, so each case looks only at whether the number grew.
        const size_t before = reports.Reports().size();
        gameObject.SetLayer(c.layer);
        EXPECT_EQ(c.expected, gameObject.GetLayer()) << c.layer;
        EXPECT_EQ(c.messages, behaviour.layerMessages) << c.layer;
        EXPECT_EQ(c.reported, reports.Reports().size() > before) << c.layer;
    }
    EXPECT_TRUE(reports.HasReport("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
}

TEST_F(GameObjectTest, TaggingAnActiveGameObjectMovesItToTheFrontOfTheTaggedList)
{
    GameObject& tagged = MakeGameObject("tagged");
    tagged.SetTag(7);
    tagged.SetActive(true);
    GameObject& gameObject = MakeGameObject("plain");
    gameObject.SetActive(true);
    EXPECT_EQ((std::vector<GameObject*>{&gameObject}), ActiveList(1));

    // Setting the tag while active must move the game object from list 1 to list 0 at once. It
    // lands ahead of "tagged", which was there before.
    gameObject.SetTag(5);
    EXPECT_TRUE(ActiveList(1).empty());
    EXPECT_EQ((std::vector<GameObject*>{&gameObject, &tagged}), ActiveList(0));
}

TEST_F(GameObjectTest, AddedComponentAwakesWithTheModeOfItsGameObject)
{
    GameObject& gameObject = MakeGameObject("adding");
    // Named after the state of the game object at the time of adding. It is activated before the
    // log is cleared, so just the second behaviour's awake is counted below.
    RecordingBehaviour& inactive = AddBehaviour(gameObject);
    gameObject.SetActive(true);
    PostLoadLog().clear();
    RecordingBehaviour& active = AddBehaviour(gameObject);

    EXPECT_EQ(1, AwakeCount(active, kActivateAwakeFromLoad));
    EXPECT_EQ(&gameObject, inactive.GetGameObjectPtr());
    // The Transform is at index 0, the first behaviour at 1 and this one at 2. The exact class
    // search returns the earlier of two equal ones, and all three count as derived from Component.
    EXPECT_EQ(2, gameObject.GetComponentIndex(&active));
    EXPECT_EQ(&inactive, gameObject.FindComponentOfExactClass(RecordingBehaviour::kClassID));
    EXPECT_EQ(3, gameObject.CountComponentsDerivedFrom(Component::kClassID));
}

TEST_F(GameObjectTest, AddedComponentOfInactiveGameObjectAwakesWithDefaultMode)
{
    GameObject& gameObject = MakeGameObject("inactive");
    PostLoadLog().clear();
    RecordingBehaviour& behaviour = AddBehaviour(gameObject);
    EXPECT_EQ(1, AwakeCount(behaviour, kDefaultAwakeFromLoad));
}

TEST_F(GameObjectTest, CallbackMaskIsTheUnionOfTheComponentsMasks)
{
    GameObject& gameObject = MakeGameObject("mask");
    RecordingBehaviour& first = AddBehaviour(gameObject);
    first.wantedMask = 1;
    RecordingBehaviour& second = AddBehaviour(gameObject);
    second.wantedMask = 4;
    gameObject.UpdateCallbackMask();
    // The two wishes 1 and 4 combine to 5, and the components are told the combined mask rather
    // than their own.
    EXPECT_EQ(5u, gameObject.GetCallbackMask());
    EXPECT_EQ(5u, first.toldMask);

    // Once the game object is marked for destruction the mask is 0, although both behaviours still
    // ask for their bits.
    gameObject.WillDestroyGameObject();
    gameObject.UpdateCallbackMask();
    EXPECT_EQ(0u, gameObject.GetCallbackMask());
}

TEST_F(GameObjectTest, ComponentClassFromOutsideMustBeAConcreteComponent)
{
    GameObject& gameObject = MakeGameObject("script");
    // Covers an unknown name, classes that are no components, and a component class that is
    // abstract. Each must return null and explain itself in the error text.
    for (const char* name : {"NoSuchClass", "TagManager", "GameObject", "EditorExtension", "Behaviour"})
    {
        std::string error;
        EXPECT_EQ(nullptr, AddComponentByName(gameObject, name, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_EQ(nullptr, AddComponentWithScriptClass(gameObject, 100000));
    EXPECT_EQ(nullptr, AddComponentWithScriptClass(gameObject, GameObject::kClassID));
    EXPECT_EQ(1, gameObject.GetComponentCount());
    // The two refusals by class ID are reported. The five by name fill the error text instead and
    // add no report.
    EXPECT_EQ(2u, reports.Reports().size());
    std::string error;
    // A valid name must still work after the failures. The recording behaviour is registered under
    // the name MeshFilter, which is why that name also appears in the reports of the repair tests.
    EXPECT_NE(nullptr, AddComponentByName(gameObject, "MeshFilter", error));
}

TEST_F(GameObjectTest, MessagesReachOnlyComponentsWhoseClassHandlesThem)
{
    GameObject& gameObject = MakeGameObject("messages");
    // With only a Transform present no component handles the layer message. The answer changes as
    // soon as the behaviour is added, and it stays specific to the message.
    EXPECT_FALSE(gameObject.WillHandleMessage(kLayerChanged));
    RecordingBehaviour& behaviour = AddBehaviour(gameObject);
    EXPECT_TRUE(gameObject.WillHandleMessage(kLayerChanged));
    EXPECT_FALSE(gameObject.WillHandleMessage(kDidAddComponent));

    MessageData data;
    behaviour.SendMessage(kLayerChanged, data);
    SendMessageToObject(behaviour, kLayerChanged, data);
    // The Transform's class has no handler for this message, so it is dropped quietly. The count
    // of 2 comes from the two ways of reaching the behaviour above.
    SendMessageToObject(*gameObject.GetTransform(), kLayerChanged, data);
    EXPECT_EQ(2, behaviour.layerMessages);
}

TEST_F(GameObjectTest, ComponentsFollowTheirGameObjectsNameAndHideFlags)
{
    GameObject& gameObject = MakeGameObject("Barn");
    RecordingBehaviour& behaviour = AddBehaviour(gameObject);
    EXPECT_STREQ("Barn", behaviour.GetName());
    // A component has no name of its own while attached: setting it renames the game object, and
    // reading it returns the game object's name.
    behaviour.SetName("Silo");
    EXPECT_STREQ("Silo", gameObject.GetName());
    gameObject.SetHideFlags(2);
    EXPECT_EQ(2, behaviour.GetHideFlags());
    EXPECT_EQ(2, gameObject.GetTransform()->GetHideFlags());

    // Index 1 is the behaviour, behind the Transform. Removing it only detaches it; the object
    // lives on, and its name falls back to that of its class.
    gameObject.RemoveComponentAtIndex(1);
    EXPECT_EQ(nullptr, behaviour.GetGameObjectPtr());
    EXPECT_STREQ("MeshFilter", behaviour.GetName());
    EXPECT_EQ(1, gameObject.GetComponentCount());
}

// ---------------------------------------------------------------------------------------------------
// Repair after loading

TEST_F(GameObjectTest, RectTransformReplacesTransformAndTakesItsPlaceAndValues)
{
    GameObject& parent = MakeGameObject("parent");
    GameObject& sibling = MakeGameObject("sibling");
    GameObject& child = MakeGameObject("child");
    GameObject& gameObject = MakeGameObject("mixed");
    Parent(gameObject, parent);
    Parent(sibling, parent);
    Parent(child, gameObject);
    Transform* transform = gameObject.GetTransform();
    transform->SetLocalPositionInternal(Vector3f(1, 2, 3));
    transform->SetLocalRotationInternal(Quaternionf(0, 0, 1, 0));
    transform->SetLocalScaleInternal(Vector3f(2, 2, 3));
    // Read now because the Transform is destroyed by the repair, and the ID is then the one way
    // left to ask for it.
    const int transformID = transform->GetInstanceID();
    AddBehaviour(gameObject);

    RectTransform* rect = static_cast<RectTransform*>(ProduceObject(RectTransform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The list is now Transform, behaviour, RectTransform. The repair has to move the last one to
    // index 0 and drop the old Transform, which leaves two components.
    gameObject.AppendComponentNoChecks(rect);
    gameObject.CheckConsistency();

    EXPECT_EQ(nullptr, FindObjectInRegistry(transformID));
    ASSERT_EQ(2, gameObject.GetComponentCount());
    EXPECT_EQ(rect, gameObject.GetComponentAtIndex(0));
    EXPECT_EQ(rect, gameObject.GetTransform());
    EXPECT_EQ(parent.GetTransform(), rect->GetParent());
    // The replacement takes over slot 0 in the parent's child list. Being appended instead would
    // put it behind the sibling and change the order of the children.
    EXPECT_EQ(0, parent.GetTransform()->FindChildSlot(rect));
    EXPECT_EQ(1, parent.GetTransform()->FindChildSlot(sibling.GetTransform()));
    ASSERT_EQ(1, rect->GetChildCount());
    EXPECT_EQ(child.GetTransform(), rect->GetChild(0));
    // The children must point to the new object as well, or they would keep a pointer to the
    // destroyed one.
    EXPECT_EQ(rect, child.GetTransform()->GetParent());
    EXPECT_EQ(Vector3f(1, 2, 3), rect->GetLocalPosition());
    // The anchored position follows from the x and y of the local position (1, 2, 3).
    EXPECT_EQ(1.0f, rect->GetAnchoredPositionX());
    EXPECT_EQ(2.0f, rect->GetAnchoredPositionY());
    EXPECT_EQ(1.0f, rect->GetLocalRotation().z);
    EXPECT_EQ(Vector3f(2, 2, 3), rect->GetLocalScale());
    // The scale (2, 2, 3) differs between axes, so its kind must be non-uniform. Position,
    // rotation and scale are all marked as changed for whoever reads the new Transform next.
    EXPECT_EQ(kNonUniformScaleTransform, rect->GetScaleKind());
    EXPECT_EQ(kPositionRotationScaleChanged, rect->GetPendingChangeMask());
}

TEST_F(GameObjectTest, ReplacedTransformHandsOnItsChangeMessageFlag)
{
    struct Case
    {
        int toClassID;
        uint8_t fromFlag;
        uint8_t toFlag;
    };
    // The flag is copied as it stands, also onto a RectTransform (which starts with 1).
    const Case cases[] = {{Transform::kClassID, 1, 0}, {Transform::kClassID, 0, 1}, {RectTransform::kClassID, 0, 1}};
    // Source and target start with different flags in every case, so a flag that was not copied
    // would show.
    for (const Case& c : cases)
    {
        Transform* from = Produce<Transform>();
        Transform* to = static_cast<Transform*>(ProduceObject(c.toClassID, 0, kMemBaseObject, kCreateObjectDefault));
        from->SetSendsChangeMessage(c.fromFlag);
        to->SetSendsChangeMessage(c.toFlag);
        GameObject::ReplaceTransform(*from, *to, false);
        // The cast to int is for the message: an eight-bit value would be printed as a character.
        EXPECT_EQ(c.fromFlag, to->GetSendsChangeMessage()) << c.toClassID << " from " << int(c.fromFlag);
    }
}

TEST_F(GameObjectTest, DuplicateTransformsAreMergedIntoTheFirst)
{
    GameObject& gameObject = MakeGameObject("twice");
    Transform* first = gameObject.GetTransform();
    RecordingBehaviour& behaviour = AddBehaviour(gameObject);
    Transform* second = static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // A value that would be noticed if it were taken over. Between two plain Transforms the first
    // keeps its own values, so its position must still be zero afterwards.
    second->SetLocalPositionInternal(Vector3f(9, 9, 9));
    gameObject.AppendComponentNoChecks(second);
    const int secondID = second->GetInstanceID();

    gameObject.CheckConsistency();

    EXPECT_EQ(nullptr, FindObjectInRegistry(secondID));
    ASSERT_EQ(2, gameObject.GetComponentCount());
    EXPECT_EQ(first, gameObject.GetComponentAtIndex(0));
    EXPECT_EQ(&behaviour, gameObject.GetComponentAtIndex(1));
    EXPECT_EQ(Vector3f(0, 0, 0), first->GetLocalPosition());
    // Merging duplicates is a silent repair.
    EXPECT_EQ(0u, reports.Reports().size());
}

TEST_F(GameObjectTest, RectTransformMetFirstKeepsItsPlaceAndTakesTheLaterTransformsValues)
{
    // Made without the helper, which would add a Transform of its own in front and change which
    // one is met first.
    GameObject* gameObject = Produce<GameObject>();
    RectTransform* rect = static_cast<RectTransform*>(ProduceObject(RectTransform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Transform* transform = static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    transform->SetLocalPositionInternal(Vector3f(4, 5, 6));
    transform->SetSendsChangeMessage(1);
    RecordingBehaviour* behaviour = static_cast<RecordingBehaviour*>(
        ProduceObject(RecordingBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The order is behaviour, RectTransform, Transform. The RectTransform survives although the
    // Transform comes later, takes its values, and moves to index 0; the behaviour follows at
    // index 1.
    gameObject->AppendComponentNoChecks(behaviour);
    gameObject->AppendComponentNoChecks(rect);
    gameObject->AppendComponentNoChecks(transform);
    const int transformID = transform->GetInstanceID();

    gameObject->CheckConsistency();

    EXPECT_EQ(nullptr, FindObjectInRegistry(transformID));
    ASSERT_EQ(2, gameObject->GetComponentCount());
    EXPECT_EQ(rect, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(behaviour, gameObject->GetComponentAtIndex(1));
    EXPECT_EQ(Vector3f(4, 5, 6), rect->GetLocalPosition());
    EXPECT_EQ(4.0f, rect->GetAnchoredPositionX());
    EXPECT_EQ(1, rect->GetSendsChangeMessage());
    EXPECT_EQ(0u, reports.Reports().size());
}

TEST_F(GameObjectTest, PersistentGameObjectKeepsDuplicateTransformsWhenLoaded)
{
    GameObject& gameObject = MakeGameObject("stored");
    Transform* second = static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AppendComponentNoChecks(second);
    gameObject.SetIsPersistent(true);

    // On a persistent game object the check leaves both Transforms alone. The duplicate goes only
    // once the object is no longer persistent and the merge is asked for directly.
    gameObject.CheckConsistency();
    EXPECT_EQ(2, gameObject.GetComponentCount());

    gameObject.SetIsPersistent(false);
    GameObject::EnsureUniqueTransform(gameObject, true);
    EXPECT_EQ(1, gameObject.GetComponentCount());
}

TEST_F(GameObjectTest, StoredClassIDThatLiesAboutTheComponentIsCorrectedOnLoad)
{
    GameObject* gameObject = Produce<GameObject>();
    Transform* transform = static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Set up front so that the owner reference is right and the wrong class ID is the only thing
    // to repair.
    transform->SetGameObjectInternal(gameObject);
    // One entry that claims the recording class for the transform's instance ID.
    ReadComponentList(*gameObject, {{RecordingBehaviour::kClassID, transform->GetInstanceID()}});

    gameObject->CheckConsistency();

    // The class ID in the list must come from the object that was found, not from the stored
    // entry. Searches and message dispatch go by it: with the wrong ID, the layer message below
    // would hand the Transform to a handler written for the recording class.
    EXPECT_EQ(Transform::kClassID, gameObject->GetComponentClassIDAtIndex(0));
    EXPECT_EQ(nullptr, gameObject->FindComponentOfExactClass(RecordingBehaviour::kClassID));
    EXPECT_FALSE(gameObject->WillHandleMessage(kLayerChanged));
    gameObject->SetLayer(3);
    EXPECT_EQ(0u, reports.Reports().size());
}

TEST_F(GameObjectTest, GameObjectWithoutTransformGetsOneFirst)
{
    GameObject* gameObject = Produce<GameObject>();
    RecordingBehaviour* behaviour = static_cast<RecordingBehaviour*>(
        ProduceObject(RecordingBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->AppendComponentNoChecks(behaviour);

    gameObject->CheckConsistency();

    ASSERT_EQ(2, gameObject->GetComponentCount());
    // The new Transform goes in at the front and shifts the behaviour from index 0 to 1. Unlike
    // the merging of duplicates, this repair is reported, and exactly once.
    EXPECT_EQ(Transform::kClassID, gameObject->GetComponentClassIDAtIndex(0));
    EXPECT_EQ(behaviour, gameObject->GetComponentAtIndex(1));
    EXPECT_EQ(1u, reports.Reports().size());
    EXPECT_TRUE(reports.HasReport("Transform component could not be found on game object. Adding one!"));
}

TEST_F(GameObjectTest, ComponentOfAnotherGameObjectIsDroppedAndStaysWithItsOwner)
{
    GameObject& owner = MakeGameObject("owner");
    RecordingBehaviour& behaviour = AddBehaviour(owner);
    GameObject& thief = MakeGameObject("thief");
    thief.AppendComponentNoChecks(&behaviour);
    // Points the behaviour back at its real owner after the append. It is now in both lists, but
    // refers to "owner", which is what decides whose component it is.
    behaviour.SetGameObjectInternal(&owner);

    thief.CheckConsistency();

    EXPECT_TRUE(reports.HasReport("Failed to load component (MeshFilter)! Removing it!"));
    // The entry disappears from the list of "thief" alone. The owner still has the behaviour at
    // index 1, and its reference is unchanged.
    EXPECT_EQ(-1, thief.GetComponentIndex(&behaviour));
    EXPECT_EQ(1, owner.GetComponentIndex(&behaviour));
    EXPECT_EQ(&owner, behaviour.GetGameObjectPtr());
    EXPECT_EQ(13, behaviour.GetHideFlags());
}

TEST_F(GameObjectTest, UnloadableAndUnattachedComponentsAreRepaired)
{
    GameObject& gameObject = *Produce<GameObject>();
    Transform* transform = Produce<Transform>();
    transform->SetGameObjectInternal(&gameObject);
    // Alive but attached to nothing. As the list of the game object names it, the repair attaches
    // it instead of dropping it.
    RecordingBehaviour* orphan = Produce<RecordingBehaviour>();
    // A run-time object that is gone: no file can give its instance ID back.
    RecordingBehaviour* lost = Produce<RecordingBehaviour>();
    // The ID has to be read before the object is destroyed on the next line.
    const int lostID = lost->GetInstanceID();
    DestroySingleObject(lost);
    ReadComponentList(gameObject, {{Transform::kClassID, transform->GetInstanceID()},
                                   {RecordingBehaviour::kClassID, lostID},
                                   {RecordingBehaviour::kClassID, orphan->GetInstanceID()}});

    gameObject.CheckConsistency();

    EXPECT_TRUE(reports.HasReport("Component MeshFilter could not be loaded when loading game object. Cleaning up!"));
    EXPECT_TRUE(reports.HasReport("Component (MeshFilter) has a broken GameObject reference. Fixing!"));
    // Of three entries the middle one is dropped, so the orphan moves from index 2 to 1. The good
    // entry before it stays where it was.
    ASSERT_EQ(2, gameObject.GetComponentCount());
    EXPECT_EQ(transform, gameObject.GetComponentAtIndex(0));
    EXPECT_EQ(orphan, gameObject.GetComponentAtIndex(1));
    EXPECT_EQ(&gameObject, orphan->GetGameObjectPtr());
}

TEST_F(GameObjectTest, ComponentMissingFromItsGameObjectsListIsAddedBack)
{
    GameObject& gameObject = MakeGameObject("list");
    RecordingBehaviour* behaviour = static_cast<RecordingBehaviour*>(
        ProduceObject(RecordingBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetGameObjectInternal(&gameObject);

    // This is the reverse case, checked from the component's side: it knows its game object, but
    // the list does not contain it. It is added at the end, behind the Transform.
    behaviour->CheckConsistency();

    EXPECT_TRUE(reports.HasReport("CheckConsistency: GameObject does not reference component MeshFilter. Fixing."));
    EXPECT_EQ(1, gameObject.GetComponentIndex(behaviour));
}

// ---------------------------------------------------------------------------------------------------
// Serialized form

TEST_F(GameObjectTest, SerializedBytesFollowTheFieldOrderAndReadBack)
{
    GameObject& gameObject = MakeGameObject("Tree");
    gameObject.SetLayer(9);
    gameObject.SetTag(5);
    gameObject.SetActive(true);
    const int transformID = gameObject.GetTransform()->GetInstanceID();

    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(gameObject, bytes, 0);
    std::vector<uint8_t> expected;
    auto put = [&](const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        expected.insert(expected.end(), p, p + size);
    };
    // The fields are the component count, the class ID, the two halves of the reference (the
    // instance ID and 0), the layer, and the length of the name. That is 24 bytes; with 4 for the
    // name, 2 for the tag and 1 for the active flag, the total is 31.
    const int32_t header[] = {1, Transform::kClassID, transformID, 0, 9, 4};
    put(header, sizeof(header));
    // The name is written by its length, without a closing zero.
    put("Tree", 4);
    const uint16_t tag = 5;
    put(&tag, 2);
    expected.push_back(1);
    // The sizes must match before the comparison, which would otherwise read past the end of the
    // shorter buffer.
    ASSERT_EQ(expected.size(), bytes.Size());
    EXPECT_EQ(0, std::memcmp(expected.data(), &bytes[0], expected.size()));

    GameObject* copy = Produce<GameObject>();
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_STREQ("Tree", copy->GetName());
    EXPECT_EQ(9u, copy->GetLayer());
    EXPECT_EQ(5, copy->GetTag());
    EXPECT_TRUE(copy->IsActive());
    ASSERT_EQ(1, copy->GetComponentCount());
    // The reference is stored as an instance ID, so the copy's list leads to the same Transform as
    // the original's. Reading does not duplicate components.
    EXPECT_EQ(gameObject.GetTransform(), copy->GetComponentAtIndex(0));
}

TEST_F(GameObjectTest, TypeTreeNamesTheSerializedFields)
{
    GameObject& gameObject = MakeGameObject("typed");
    TypeTree tree;
    GenerateTypeTree(gameObject, tree, 0);
    EXPECT_EQ("GameObject", tree.m_Type);
    EXPECT_EQ(4, tree.m_Version);
    ASSERT_EQ(5u, tree.m_Children.size());
    const char* const names[] = {"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"};
    const char* const types[] = {"vector", "unsigned int", "string", "UInt16", "bool"};
    auto child = tree.m_Children.begin();
    for (int i = 0; i < 5; ++i, ++child)
    {
        EXPECT_EQ(names[i], child->m_Name);
        EXPECT_EQ(types[i], child->m_Type);
    }
    const TypeTree& components = tree.m_Children.front();
    // Tests that these bits are set and lets others be present too.
    EXPECT_EQ(0x10041u, components.m_MetaFlag & 0x10041u);
    // The first child of the vector node is its array, and the last child of that describes one
    // element. An element has 12 bytes, 4 for the class ID and 8 for the reference, which matches
    // the bytes of the test above.
    const TypeTree& pair = components.m_Children.front().m_Children.back();
    EXPECT_EQ("pair", pair.m_Type);
    EXPECT_EQ(12, pair.m_ByteSize);
    EXPECT_EQ("int", pair.m_Children.front().m_Type);
    EXPECT_EQ("PPtr<Component>", pair.m_Children.back().m_Type);

    TypeTree cloned;
    // The field list depends on the transfer flags: for cloning, one of the five fields is left
    // out.
    GenerateTypeTree(gameObject, cloned, TransferFlags::Cloning);
    EXPECT_EQ(4u, cloned.m_Children.size());
}
}
