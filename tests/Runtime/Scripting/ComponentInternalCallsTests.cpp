/*
 * Tests the internal calls on components and game objects: tags, transforms, component searches,
 * message broadcasts, layers and finding by name. Holder builds small hierarchies in which a game
 * object carries a Recorder script, so searches have something to find and broadcasts leave
 * entries in the shared log. Managed arguments come from the short fixture helpers, and results
 * are compared by object identity. Expected failures appear in two forms, as a raised managed
 * exception or as a console report with the state left unchanged.
 */
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ComponentInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"
#include "tests/Runtime/Scripting/ScriptTestClasses.h"
#include "tests/Runtime/Scripting/ScriptingTestImage.h"

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using dorvan::InternalCall;
using scriptingtest::Recorder;

class ComponentInternalCallsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        RegisterEngineInternalCalls();
        // Tags and layers are global, so they are reset to keep one test's definitions out of the
        // next.
        TagManager::ResetTagsAndLayers();
    }
    static ScriptingObjectPtr W(Object* object) { return GetOrCreateScriptingWrapper(object); }
    static ScriptingObjectPtr TypeOf(ScriptingClassPtr klass) { return ScriptingClassGetReflectionType(klass); }
    static ScriptingStringPtr S(const char* text) { return dorvan::NewStringUtf8(text); }

    // A game object with a transform under the parent, holding a recorder script.
    GameObject* Holder(const char* name, GameObject* parent, ScriptBehaviour** behaviourOut = nullptr)
    {
        // The parent is set before the script is added, so the object is already in its place in
        // the hierarchy when the component arrives. A null parent leaves it a root.
        GameObject* gameObject = ::CreateGameObject(name);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), Transform::kWorldPositionStays);
        ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
        // The first holder creates the script asset for Recorder and later ones find and share it,
        // so one class does not end up with several assets.
        ScriptAsset* script = manager->FindScriptAssetForClass(Recorder::StaticClass());
        if (script == nullptr)
            script = CreateScriptAssetForClass(Recorder::StaticClass());
        // The script is assigned before the component joins the game object, so the component
        // already has its class when it is added.
        behaviour->SetScript(script->GetInstanceID(), nullptr);
        gameObject->AddComponentInternal(behaviour);
        if (behaviourOut != nullptr)
            *behaviourOut = behaviour;
        return gameObject;
    }
};

// Handles shared by several tests. They are created before a fixture exists, and the names are
// registered in SetUp, so they can be called only from within a test.
InternalCall<ScriptingStringPtr(ScriptingObjectPtr)> s_GetTag("VornaEngine.Component::get_tag");
InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr)> s_SetTag("VornaEngine.Component::set_tag");
InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr)> s_SetGameObjectTag("VornaEngine.GameObject::set_tag");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr)> s_InternalGetTransform("VornaEngine.Component::InternalGetTransform");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr)> s_InternalGetGameObject("VornaEngine.Component::InternalGetGameObject");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingObjectPtr)> s_ComponentGetComponent(
    "VornaEngine.Component::GetComponent");
InternalCall<ScriptingArrayPtr(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t)> s_GetComponents(
    "VornaEngine.GameObject::GetComponentsInternal");
InternalCall<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingObjectPtr)>
    s_GetComponentsForList("VornaEngine.GameObject::GetComponentsForListInternal");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingObjectPtr)> s_GameObjectGetComponent(
    "VornaEngine.GameObject::GetComponent");

TEST_F(ComponentInternalCallsTest, DetachedComponentsRaiseAndTagsResolveOrRaise)
{
    // Produced on its own, without a game object, which is the state the "not attached" checks
    // look for.
    Transform* detached = Produce<Transform>();
    ScriptingObjectPtr wrapper = W(detached);
    ASSERT_NE(wrapper, nullptr);
    const std::pair<std::string, std::string> notAttached{"VornaException",
                                                          "The component is not attached to any game object!"};
    EXPECT_EQ(RaisedManagedException([&] { s_GetTag(wrapper); }), notAttached);
    EXPECT_EQ(RaisedManagedException([&] { s_SetTag(wrapper, S("Player")); }), notAttached);
    EXPECT_EQ(RaisedManagedException([&] { s_InternalGetTransform(wrapper); }), notAttached);
    // Asking a detached component for its game object has a truthful answer, null, whereas its tag
    // and transform exist only through the game object.
    EXPECT_EQ(s_InternalGetGameObject(wrapper), nullptr);  // the one call that answers instead

    GameObject* barn = ::CreateGameObject("Barn");
    ScriptingObjectPtr transform = W(barn->GetTransform());
    EXPECT_EQ(ScriptingStringToCpp(s_GetTag(transform)), "Untagged");
    s_SetTag(transform, S("Player"));
    EXPECT_EQ(ScriptingStringToCpp(s_GetTag(transform)), "Player");
    // Set through the game object this time. An unknown tag name raises an exception instead of
    // being added to the tag list.
    EXPECT_EQ(RaisedManagedException([&] { s_SetGameObjectTag(W(barn), S("Cow")); }),
              std::make_pair(std::string("VornaException"), std::string("Tag: Cow is not defined!")));
    // Set natively to get past the name check of the managed setter. The number is stored without
    // complaint, and the error appears only when the tag is read and has no name to return.
    barn->SetTag(12345);  // a tag number without a name
    EXPECT_EQ(RaisedManagedException([&] { s_GetTag(transform); }),
              std::make_pair(std::string("VornaException"), std::string("GameObject has undefined tag!")));
    EXPECT_EQ(s_InternalGetTransform(transform), transform);
}

TEST_F(ComponentInternalCallsTest, ComponentSearchesFollowTypeActivityAndDirection)
{
    ScriptBehaviour* rootScript = nullptr;
    ScriptBehaviour* childScript = nullptr;
    ScriptBehaviour* grandchildScript = nullptr;
    // Three levels, each with one transform and one Recorder, so the length of a result shows
    // directly how many levels a search visited.
    GameObject* root = Holder("Root", nullptr, &rootScript);
    GameObject* child = Holder("Child", root, &childScript);
    GameObject* grandchild = Holder("Grandchild", child, &grandchildScript);
    ScriptingObjectPtr transformType = TypeOf(scriptingtest::EngineTransform::StaticClass());
    ScriptingObjectPtr recorderType = TypeOf(Recorder::StaticClass());

    // For a script component the managed result is the script instance itself, hence GetInstance
    // here and wrappers for the transforms.
    EXPECT_EQ(s_GameObjectGetComponent(W(root), recorderType), rootScript->GetInstance());
    EXPECT_EQ(s_ComponentGetComponent(W(child->GetTransform()), recorderType), childScript->GetInstance());
    EXPECT_EQ(RaisedManagedException([&] { s_GameObjectGetComponent(W(root), nullptr); }),
              std::make_pair(std::string("ArgumentException"), std::string("Type cannot be null.")));

    // In these calls the second number makes the search recursive, the third includes inactive
    // objects and the fourth turns it towards the parents. Downwards from the root the order is
    // root, child, grandchild, so index 2 is the grandchild.
    ScriptingArrayPtr down = s_GetComponents(W(root), recorderType, 1, 1, 0, 0);
    ASSERT_EQ(ScriptingArrayLength(down), 3u);
    EXPECT_EQ(ScriptingArrayGetObjectElement(down, 2), grandchildScript->GetInstance());
    // Upwards the search begins with the object itself: index 0 is the grandchild, index 1 the
    // child and index 2 the root.
    ScriptingArrayPtr up = s_GetComponents(W(grandchild), transformType, 1, 1, 0, 1);
    ASSERT_EQ(ScriptingArrayLength(up), 3u);
    EXPECT_EQ(ScriptingArrayGetObjectElement(up, 0), W(grandchild->GetTransform()));
    EXPECT_EQ(ScriptingArrayGetObjectElement(up, 2), W(root->GetTransform()));
    EXPECT_EQ(ScriptingArrayLength(s_GetComponents(W(root), transformType, 1, 0, 0, 0)), 1u);

    // Deactivating the child also makes the grandchild inactive through its parent, so the
    // recursive count falls from 3 to 1 and not to 2. Including inactive objects brings it back to
    // 3.
    child->SetActive(false);
    EXPECT_EQ(ScriptingArrayLength(s_GetComponents(W(root), recorderType, 1, 1, 0, 0)), 1u);
    EXPECT_EQ(ScriptingArrayLength(s_GetComponents(W(root), recorderType, 1, 1, 1, 0)), 3u);
    // The starting object gets no exception: an inactive one does not even report its own
    // components unless inactive objects are included.
    EXPECT_EQ(ScriptingArrayLength(s_GetComponents(W(child), recorderType, 1, 0, 0, 0)), 0u);
    // GetComponent finds components of inactive game objects.
    EXPECT_EQ(s_GameObjectGetComponent(W(child), recorderType), childScript->GetInstance());

    // A script component of the class whose script cannot have an instance (an abstract class) is matched
    // by its class all the same, and is null to scripts.
    GameObject* shed = Holder("Shed", nullptr);
    ScriptBehaviour* abstract = Produce<ScriptBehaviour>();
    abstract->RebuildScriptInstance(scriptingtest::AbstractScript::StaticClass(), nullptr);
    shed->AddComponentInternal(abstract);
    ASSERT_EQ(abstract->GetInstance(), nullptr);
    ScriptingObjectPtr abstractType = TypeOf(scriptingtest::AbstractScript::StaticClass());
    EXPECT_EQ(s_GameObjectGetComponent(W(shed), abstractType), nullptr);
    // The match counts although it has no instance, so the array has length 1 with a null element.
    // Callers cannot take the length as the number of usable components.
    ScriptingArrayPtr matched = s_GetComponents(W(shed), abstractType, 1, 0, 0, 0);
    ASSERT_EQ(ScriptingArrayLength(matched), 1u);
    EXPECT_EQ(ScriptingArrayGetObjectElement(matched, 0), nullptr);
}

TEST_F(ComponentInternalCallsTest, ResultsListsAreFilledInPlaceOrGrown)
{
    GameObject* root = Holder("Root", nullptr);
    Holder("Child", root);
    ScriptingObjectPtr recorderType = TypeOf(Recorder::StaticClass());
    // Room for eight and only two results, so the existing array must be reused. The stale string
    // takes slot 0 and has to be overwritten, not kept with the results added after it.
    auto* list = dorvan::List<dorvan::Object*>::New(8);
    auto* keptItems = list->m_Items;
    list->Add(dorvan::NewStringUtf8("stale"));
    // Taken after Add, which may change the version itself. Filling must raise it exactly once
    // however many items are written, so that the change is visible to code watching the version.
    const int32_t version = list->m_Version;
    s_GetComponentsForList(W(root), recorderType, recorderType, 1, 0, 0, list);
    EXPECT_EQ(list->m_Size, 2);
    EXPECT_EQ(list->m_Version, version + 1);
    EXPECT_EQ(list->m_Items, keptItems);
    // Slots past the new size must be null, since a leftover reference there would keep its object
    // alive unseen.
    for (size_t i = 2; i < 8; ++i)
        EXPECT_EQ(list->m_Items->Data()[i], nullptr) << i;

    // One slot cannot hold two results, so the list gets a new array, of exactly the needed length
    // 2.
    auto* small = dorvan::List<dorvan::Object*>::New(1);
    s_GetComponentsForList(W(root), recorderType, recorderType, 1, 0, 0, small);
    EXPECT_EQ(small->m_Size, 2);
    EXPECT_EQ(small->m_Items->Length(), 2u);

    EXPECT_EQ(RaisedManagedException([&] { s_GetComponentsForList(W(root), recorderType, recorderType, 1, 0, 0, nullptr); }),
              std::make_pair(std::string("ArgumentException"), std::string("The results list cannot be null")));
}

TEST_F(ComponentInternalCallsTest, BroadcastReachesTheSubtreeAndLayersStayInRange)
{
    static InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr, int32_t)> s_Broadcast(
        "VornaEngine.Component::BroadcastMessage");
    static InternalCall<void(ScriptingObjectPtr, int32_t)> s_SetLayer("VornaEngine.GameObject::set_layer");
    static InternalCall<int32_t(ScriptingObjectPtr)> s_GetLayer("VornaEngine.GameObject::get_layer");
    static InternalCall<ScriptingObjectPtr(ScriptingStringPtr)> s_Find("VornaEngine.GameObject::Find");

    GameObject* root = Holder("Root", nullptr);
    GameObject* child = Holder("Child", root);
    Holder("Grandchild", child);
    // The frame lets the start-up callbacks happen now and TakeLog drops their entries, so the log
    // checked below holds only what the broadcast caused.
    RunFrame();
    TakeLog();
    // Sent through the root's transform, yet it reaches the scripts of the whole game object tree,
    // once for each of the three holders.
    s_Broadcast(W(root->GetTransform()), S("OnBecameVisible"), nullptr, 1);
    EXPECT_EQ(Joined(TakeLog()), "OnBecameVisible OnBecameVisible OnBecameVisible");
    s_Broadcast(W(root->GetTransform()), S("NoSuchMethod"), nullptr, 0);
    EXPECT_EQ(Joined(TakeLog()), "");
    // The native form tells whether any script of the tree received it.
    EXPECT_TRUE(BroadcastMessageToScripts(*root, "OnBecameVisible", nullptr));
    EXPECT_FALSE(BroadcastMessageToScripts(*root, "NoSuchMethod", nullptr));
    TakeLog();

    // A valid layer is set first, so the loop can show that a rejected value leaves 8 in place
    // instead of falling back to 0.
    s_SetLayer(W(root), 8);
    EXPECT_EQ(s_GetLayer(W(root)), 8);
    // Keeping only the low five bits would turn these into 0, 31 and 0, all valid layers, so the
    // range must be tested on the full signed value.
    for (int32_t bad : {32, -1, -32})
    {
        s_SetLayer(W(root), bad);
        EXPECT_EQ(s_GetLayer(W(root)), 8) << bad;
    }
    // One report for each of the three rejected values: unlike a bad tag, a bad layer is reported
    // and does not raise an exception.
    EXPECT_EQ(Reports().CountReports("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 3);

    EXPECT_EQ(s_Find(S("Root")), W(root));
    // A null name is treated like a name that matches nothing.
    EXPECT_EQ(s_Find(nullptr), nullptr);
    EXPECT_EQ(s_Find(S("Cellar")), nullptr);
}
}  // namespace
