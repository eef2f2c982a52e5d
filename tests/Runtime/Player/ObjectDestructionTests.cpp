#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/RectTransform.h"
#include "tests/Runtime/Player/ComponentClassStandIns.h"

#include <string>
#include <vector>

namespace
{
typedef StandInClass<142, NamedObject> StandInAssetBundle;

class ObjectDestructionTest : public ComponentClassTest
{
protected:
    void SetUp() override
    {
        ComponentClassTest::SetUp();
        StandInAssetBundle::RegisterClass();
        InitializeEngineClasses();
    }
    void TearDown() override
    {
        SetImmediateDestroyForbidden(false);
        ComponentClassTest::TearDown();
    }

    // Records, as "class@name", every object of the game object's hierarchy when it is freed.
    void WatchFreeing(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            gameObject.GetComponentAtIndex(i)->AddEvent(&RecordFree, &freed);
        gameObject.AddEvent(&RecordFree, &freed);
        Transform* transform = gameObject.GetTransform();
        for (int i = 0; i < transform->GetChildCount(); ++i)
            WatchFreeing(*transform->GetChild(i)->GetGameObjectPtr());
    }
    static void RecordFree(void* userData, Object* sender, int eventKind)
    {
        if (eventKind == kObjectEventWillDestroy)
            static_cast<std::vector<std::string>*>(userData)->push_back(std::string(sender->GetClassName()) + "@" +
                                                                        sender->GetName());
    }
    static bool IsGone(int instanceID) { return FindObjectInRegistry(instanceID) == nullptr; }
    // The stand-ins' events, without the frees.
    static std::vector<std::string> Told()
    {
        std::vector<std::string> told;
        for (const std::string& event : ComponentEventLog())
            if (event.rfind("free ", 0) != 0)
                told.push_back(event);
        return told;
    }

    std::vector<std::string> freed;
};

TEST_F(ObjectDestructionTest, HierarchyIsToldFirstAndFreedDeepestFirstWithTheRootLast)
{
    GameObject& root = MakeGameObject("root");
    GameObject& first = MakeGameObject("first", &root);
    GameObject& second = MakeGameObject("second", &root);
    for (GameObject* gameObject : {&root, &first, &second})
    {
        Attach(*gameObject, "Rigidbody");
        gameObject->SetActive(true);
    }
    GameObject& parent = MakeGameObject("parent");
    parent.SetActive(true);
    root.GetTransform()->SetParent(parent.GetTransform(), Transform::kLocalPositionStays);
    WatchFreeing(root);
    ComponentEventLog().clear();
    const int rootID = root.GetInstanceID();

    DestroyObjectImmediate(&root);

    const std::vector<std::string> expectedFreed = {
        "Transform@first", "Rigidbody@first", "GameObject@first", "Transform@second", "Rigidbody@second",
        "GameObject@second", "Transform@root", "Rigidbody@root", "GameObject@root"};
    EXPECT_EQ(expectedFreed, freed);
    const std::vector<std::string> expectedTold = {"deactivate3 Rigidbody@first", "deactivate3 Rigidbody@second",
                                                   "deactivate3 Rigidbody@root",  "destroy Rigidbody@root",
                                                   "destroy Rigidbody@first",     "destroy Rigidbody@second"};
    EXPECT_EQ(expectedTold, Told());
    EXPECT_TRUE(IsGone(rootID));
    EXPECT_EQ(0, parent.GetTransform()->GetChildCount());
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(ObjectDestructionTest, ComponentIsDisabledToldRemovedAndFreed)
{
    GameObject& gameObject = MakeGameObject("go");
    TableComponent& body = AttachStandIn(gameObject, "Rigidbody");
    gameObject.SetActive(true);
    ComponentEventLog().clear();

    DestroyObjectImmediate(&body);
    EXPECT_EQ((std::vector<std::string>{"deactivate2 Rigidbody@go", "destroy Rigidbody@go", "free Rigidbody@go"}),
              ComponentEventLog());
    EXPECT_EQ(1, gameObject.GetComponentCount());

    // Without a game object: told, then freed.
    TableComponent* loose = static_cast<TableComponent*>(ProduceObject(StringToClassID("Rigidbody"), 0, kMemBaseObject,
                                                                       kCreateObjectDefault));
    const int looseID = loose->GetInstanceID();
    DestroyObjectImmediate(loose);
    EXPECT_TRUE(IsGone(looseID));
    DestroyObjectImmediate(nullptr);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(ObjectDestructionTest, RefusalsAreReportedAndLeaveTheObject)
{
    GameObject& gameObject = MakeGameObject("door");
    std::string error;
    AddComponent(gameObject, StringToClassID("HingeJoint"), error);
    Component& rigidbody = *gameObject.GetComponentAtIndex(1);
    RectTransform* rect = static_cast<RectTransform*>(AddComponentWithScriptClass(MakeGameObject("ui"), RectTransform::kClassID));
    NamedObject* bundle = static_cast<NamedObject*>(ProduceObject(142, 0, kMemBaseObject, kCreateObjectDefault));

    struct Case
    {
        Object* object;
        bool skip;
        bool forbidden;
        const char* message;
        int context;
    };
    const Case cases[] = {
        {&rigidbody, false, false, "Can't remove Rigidbody because HingeJoint depends on it", rigidbody.GetInstanceID()},
        {gameObject.GetTransform(), false, false,
         "Can't destroy Transform component of 'door'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the transform component is not allowed.",
         gameObject.GetTransform()->GetInstanceID()},
        {gameObject.GetTransform(), true, false,
         "Can't destroy Transform component of 'door'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the transform component is not allowed.",
         gameObject.GetTransform()->GetInstanceID()},
        {rect, true, false,
         "Can't destroy RectTransform component of 'ui'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the RectTransform component is not allowed.",
         rect->GetInstanceID()},
        {&rigidbody, false, true,
         "Destroying components immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead.",
         rigidbody.GetInstanceID()},
        {&gameObject, false, true,
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead.",
         gameObject.GetInstanceID()},
        {bundle, false, false,
         "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle.",
         bundle->GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        reports.Clear();
        SetImmediateDestroyForbidden(c.forbidden);
        const int instanceID = c.object->GetInstanceID();
        DestroyObjectImmediate(c.object, c.skip);
        SetImmediateDestroyForbidden(false);
        EXPECT_FALSE(IsGone(instanceID)) << c.message;
        ASSERT_EQ(1u, reports.Reports().size()) << c.message;
        EXPECT_EQ(c.message, reports.Reports()[0].message);
        EXPECT_EQ(c.context, reports.Reports()[0].instanceID) << c.message;
    }
    EXPECT_EQ(3, gameObject.GetComponentCount());

    // The removal check skipped, the required Rigidbody goes.
    reports.Clear();
    DestroyObjectImmediate(&rigidbody, true);
    EXPECT_EQ((std::vector<std::string>{"Transform", "HingeJoint"}), ClassNames(gameObject));
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(ObjectDestructionTest, DestroyingFromInsideItsOwnCallbacksIsRefusedOrEndsQuietly)
{
    const char* const kTwice =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    const char* const kActivating = "Cannot destroy GameObject while it is being activated or deactivated.";

    // From OnDestroy while the game object is being destroyed: the destroying flag refuses.
    GameObject& told = MakeGameObject("told");
    TableComponent& toldBody = AttachStandIn(told, "Rigidbody");
    toldBody.onWillDestroy = [&told] { DestroyObjectImmediate(&told); };
    const int toldID = told.GetInstanceID();
    DestroyObjectImmediate(&told);
    EXPECT_TRUE(IsGone(toldID));
    EXPECT_EQ(1, reports.CountReports(kTwice));

    // From OnDisable of that deactivation: the activating flag refuses.
    GameObject& disabled = MakeGameObject("disabled");
    TableComponent& disabledBody = AttachStandIn(disabled, "Rigidbody");
    disabled.SetActive(true);
    disabledBody.onDeactivate = [&disabled] { DestroyObjectImmediate(&disabled); };
    const int disabledID = disabled.GetInstanceID();
    DestroyObjectImmediate(&disabled);
    EXPECT_TRUE(IsGone(disabledID));
    EXPECT_EQ(1, reports.CountReports(kActivating));

    // A component that destroys itself while it is being disabled: the outer call ends quietly.
    GameObject& host = MakeGameObject("host");
    TableComponent& self = AttachStandIn(host, "Rigidbody");
    host.SetActive(true);
    const int selfID = self.GetInstanceID();
    self.onDeactivate = [&self] { DestroyObjectImmediate(&self); };
    reports.Clear();
    DestroyObjectImmediate(&self);
    EXPECT_TRUE(IsGone(selfID));
    EXPECT_EQ(1, host.GetComponentCount());
    EXPECT_TRUE(reports.Reports().empty());

    // A script component destroying itself from its OnDestroy meets its own destroying flag.
    TableComponent& script = AttachStandIn(host, "ScriptBehaviour");
    const int scriptID = script.GetInstanceID();
    script.onWillDestroy = [&script] { DestroyObjectImmediate(&script); };
    DestroyObjectImmediate(&script);
    EXPECT_TRUE(IsGone(scriptID));
    EXPECT_EQ(1, reports.CountReports(kTwice));

    // Another component of a game object that is being deactivated.
    TableComponent& body = AttachStandIn(host, "Rigidbody");
    TableComponent& other = AttachStandIn(host, "BoxCollider");
    body.onDeactivate = [&other] { DestroyObjectImmediate(&other); };
    reports.Clear();
    host.SetActive(false);
    EXPECT_FALSE(IsGone(other.GetInstanceID()));
    ASSERT_EQ(1u, reports.Reports().size());
    EXPECT_EQ("Cannot destroy Component while GameObject is being activated or deactivated.", reports.Reports()[0].message);
    EXPECT_EQ(host.GetInstanceID(), reports.Reports()[0].instanceID);
}

TEST_F(ObjectDestructionTest, DestroyingASiblingOrTheParentWhileTheHierarchyIsWalked)
{
    GameObject& root = MakeGameObject("root");
    GameObject& first = MakeGameObject("first", &root);
    GameObject& second = MakeGameObject("second", &root);
    MakeGameObject("grandchild", &second);
    TableComponent& firstBody = AttachStandIn(first, "Rigidbody");
    // The later sibling is not told yet: it goes at once, and the walk of root's children ends early.
    firstBody.onWillDestroy = [&second, &root] {
        DestroyObjectImmediate(&second);
        DestroyObjectImmediate(&root);
    };
    WatchFreeing(root);
    const int ids[] = {root.GetInstanceID(), first.GetInstanceID(), second.GetInstanceID()};

    DestroyObjectImmediate(&root);

    for (int id : ids)
        EXPECT_TRUE(IsGone(id));
    const std::vector<std::string> expected = {"Transform@grandchild", "GameObject@grandchild", "Transform@second",
                                               "GameObject@second",     "Transform@first",      "Rigidbody@first",
                                               "GameObject@first",      "Transform@root",       "GameObject@root"};
    EXPECT_EQ(expected, freed);
    EXPECT_EQ(1, reports.CountReports("Destroying object multiple times. Don't use DestroyImmediate on the same "
                                      "object in OnDisable or OnDestroy."));
}

TEST_F(ObjectDestructionTest, ComponentMissingFromItsListIsStillFreed)
{
    GameObject& gameObject = MakeGameObject("go");
    TableComponent* stray = static_cast<TableComponent*>(ProduceObject(StringToClassID("Rigidbody"), 0, kMemBaseObject,
                                                                       kCreateObjectDefault));
    stray->SetGameObjectInternal(&gameObject);
    const int strayID = stray->GetInstanceID();
    DestroyObjectImmediate(stray, true);
    EXPECT_TRUE(IsGone(strayID));
    EXPECT_TRUE(reports.HasReport("Component Removing internal failure"));
    EXPECT_EQ(1, gameObject.GetComponentCount());
}

TEST_F(ObjectDestructionTest, ListedObjectsAndInstanceIDsAreFreedTogether)
{
    GameObject& a = MakeGameObject("a");
    GameObject& b = MakeGameObject("b");
    const int ids[] = {a.GetTransform()->GetInstanceID(), 424242, b.GetTransform()->GetInstanceID()};
    a.RemoveComponentAtIndex(0);
    b.RemoveComponentAtIndex(0);
    DestroyObjectsByInstanceID(ids, 3);
    EXPECT_TRUE(IsGone(ids[0]));
    EXPECT_TRUE(IsGone(ids[2]));

    DestroyList list = CreateDestroyList(2);
    AddToDestroyList(&a, list);
    AddToDestroyList(nullptr, list);
    const int aID = a.GetInstanceID();
    DestroyListedObjects(list);
    EXPECT_TRUE(IsGone(aID));
    EXPECT_TRUE(list.objects.empty());
}

TEST_F(ObjectDestructionTest, ObjectToStringNamesTheObjectAndItsType)
{
    GameObject& camera = MakeGameObject("Main Camera");
    Component& component = Attach(camera, "Camera");
    Component& script = Attach(camera, "ScriptBehaviour");
    EXPECT_EQ("null", ObjectToString(nullptr));
    EXPECT_EQ("Main Camera (VornaEngine.Camera)", ObjectToString(&component));
    EXPECT_EQ("Main Camera (VornaEngine.GameObject)", ObjectToString(&camera));
    EXPECT_EQ("Main Camera (Farm.Crop)", ObjectToString(&script));
}
}  // namespace
