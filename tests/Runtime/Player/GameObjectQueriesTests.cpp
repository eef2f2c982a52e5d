#include "Runtime/Player/Behaviour.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Player/ComponentClassStandIns.h"
#include "tests/support/CameraStandIn.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// Held in a function rather than the fixture because the message callback is a plain function with
// no access to the test object.
std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}
std::function<void()>& OnReceive()
{
    static std::function<void()> hook;
    return hook;
}

// The name is noted first, since the hook may destroy game objects. The hook is taken out and
// reset before it is called, so it runs for the first receiver only; a moved-from std::function is
// not guaranteed to be empty, hence the explicit reset.
void RecordLevelLoaded(Object* receiver, int, MessageData&)
{
    Received().push_back(static_cast<Component*>(receiver)->GetName());
    std::function<void()> hook = std::move(OnReceive());
    OnReceive() = nullptr;
    if (hook)
        hook();
}

class GameObjectQueriesTest : public ComponentClassTest
{
protected:
    // The base set-up calls this before it fills in the table classes, and that step skips class
    // IDs already registered. The camera class therefore keeps its own type, which the casts to
    // CameraStandIn rely on.
    void RegisterOwnClasses() override { CameraStandIn::RegisterClass(); }
    void SetUp() override
    {
        ComponentClassTest::SetUp();
        RegisterMessageCallback(RecordingBehaviour::kClassID, kLevelWasLoaded, &RecordLevelLoaded, kMessageParameterNone);
        // The base set-up built the tables before this callback was registered, so they are built
        // again to include it.
        BuildMessageHandlerTables();
        Received().clear();
    }
    void TearDown() override
    {
        // A hook that never ran may still hold pointers to game objects of this test, so it goes
        // before they do.
        OnReceive() = nullptr;
        ComponentClassTest::TearDown();
    }

    GameObject& MakeActive(const char* name, uint16_t tag = 0, GameObject* parent = nullptr)
    {
        GameObject& gameObject = MakeGameObject(name, parent);
        gameObject.SetTag(tag);
        gameObject.SetActive(true);
        return gameObject;
    }
    static std::vector<std::string> Names(const std::vector<Component*>& components)
    {
        std::vector<std::string> names;
        for (Component* component : components)
            names.push_back(std::string(component->GetClassName()) + "@" + component->GetName());
        return names;
    }
};

TEST_F(GameObjectQueriesTest, TagQueriesSeeOnlyActiveTaggedGameObjects)
{
    MakeActive("untagged");
    GameObject& player = MakeActive("player", 6);
    GameObject& inactive = MakeGameObject("inactive");
    inactive.SetTag(6);
    GameObject& other = MakeActive("other", 6);

    // Tag 0 means untagged: nothing is found although an active game object carries it. Tag 7 is a
    // real tag that nobody uses.
    EXPECT_EQ(nullptr, FindGameObjectWithTag(0));
    EXPECT_EQ(nullptr, FindGameObjectWithTag(7));
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(6, found);
    ASSERT_EQ(2u, found.size());
    // The single search must agree with the first entry of the full search. Which of the two game
    // objects that is stays open here.
    EXPECT_EQ(found[0], FindGameObjectWithTag(6));
    EXPECT_NE(found[0], found[1]);
    for (GameObject* gameObject : found)
        EXPECT_TRUE(gameObject == &player || gameObject == &other);
    found.clear();
    FindGameObjectsWithTag(0, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(GameObjectQueriesTest, MainCameraIsTheFirstEnabledCameraOfTheMainCameraTag)
{
    EXPECT_EQ(nullptr, FindMainCamera());
    // Two near misses come first: a disabled camera on an active game object, then a camera on an
    // inactive one. Both carry the right tag, and neither may be returned.
    GameObject& disabled = MakeActive("disabled", 5);
    CameraStandIn& off = static_cast<CameraStandIn&>(*AddComponentWithScriptClass(disabled, CameraStandIn::kClassID));
    off.SetEnabled(false);
    GameObject& hidden = MakeGameObject("hidden");
    hidden.SetTag(5);
    AddComponentWithScriptClass(hidden, CameraStandIn::kClassID);
    EXPECT_EQ(nullptr, FindMainCamera());

    GameObject& enabled = MakeActive("enabled", 5);
    Component* on = AddComponentWithScriptClass(enabled, CameraStandIn::kClassID);
    EXPECT_EQ(on, FindMainCamera());
}

TEST_F(GameObjectQueriesTest, ComponentsInChildrenInParentAndInTheHierarchy)
{
    GameObject& root = MakeActive("root");
    Attach(root, "MeshRenderer");
    GameObject& first = MakeActive("first", 0, &root);
    Attach(first, "SkinnedMeshRenderer");
    GameObject& inactive = MakeGameObject("inactive", &root);
    Attach(inactive, "MeshRenderer");
    // Active itself but under an inactive parent, so it is not active in the hierarchy. The search
    // without inactive objects must leave it out.
    GameObject& below = MakeActive("below", 0, &inactive);
    Attach(below, "MeshRenderer");

    const int renderer = StringToClassID("Renderer");
    const int meshRenderer = StringToClassID("MeshRenderer");
    std::vector<Component*> found;
    // Asking for the base class Renderer also finds the classes derived from it. Parents are
    // listed before their children.
    GetComponentsInChildren(root, false, renderer, found);
    EXPECT_EQ((std::vector<std::string>{"MeshRenderer@root", "SkinnedMeshRenderer@first"}), Names(found));
    found.clear();
    GetComponentsInChildren(root, true, renderer, found);
    EXPECT_EQ((std::vector<std::string>{"MeshRenderer@root", "SkinnedMeshRenderer@first", "MeshRenderer@inactive",
                                        "MeshRenderer@below"}),
              Names(found));
    found.clear();
    // Takes no flag for inactive objects and includes them. The skinned renderer on "first" is no
    // MeshRenderer and is left out.
    CollectComponentsInHierarchy(root, meshRenderer, found);
    EXPECT_EQ((std::vector<std::string>{"MeshRenderer@root", "MeshRenderer@inactive", "MeshRenderer@below"}), Names(found));

    // Exact classes only.
    EXPECT_EQ(nullptr, GetComponentInParent(below, renderer));
    // Index 0 is the Transform, so index 1 is the attached renderer. The search begins at the game
    // object itself: "below" finds its own, while "first" has no exact match and goes up to the
    // root.
    EXPECT_EQ(below.GetComponentAtIndex(1), GetComponentInParent(below, meshRenderer));
    EXPECT_EQ(root.GetComponentAtIndex(1), GetComponentInParent(first, meshRenderer));
    EXPECT_EQ(nullptr, GetComponentInParent(first, StringToClassID("Rigidbody")));
}

TEST_F(GameObjectQueriesTest, MessageToEveryActiveGameObjectGoesInInstanceIDOrderAndSkipsTheDestroyed)
{
    std::vector<GameObject*> listeners;
    for (const char* name : {"a", "b", "c", "d"})
    {
        GameObject& gameObject = MakeActive(name);
        AddComponentWithScriptClass(gameObject, RecordingBehaviour::kClassID);
        listeners.push_back(&gameObject);
    }
    AddComponentWithScriptClass(MakeGameObject("asleep"), RecordingBehaviour::kClassID);
    // Run-time instance IDs count down: the newest game object comes first. "d" destroys "b".
    GameObject* b = listeners[1];
    // The hook fires while "d" handles the message. "b" is then still waiting for its turn, so it
    // must be passed over without touching the destroyed object, and "a" must still be reached.
    OnReceive() = [b] { DestroyObjectImmediate(b); };

    MessageData data;
    SendMessageToEveryActiveGameObject(kLevelWasLoaded, data);
    EXPECT_EQ((std::vector<std::string>{"d", "c", "a"}), Received());
}
}  // namespace
