/*
 * Tests three operations on script components: finding a component by its script, turning a
 * managed string into a tag number, and cloning objects that carry scripts. The fixture's helpers
 * put several behaviours on one game object and reuse a class's script asset when the manager
 * already has one. The two cloning tests first install CopyScriptOfClone in a global hook, then
 * clone, then compare the copy's script reference, managed instance and fields with the
 * original's. They check that the script is shared by ID while the instances, and the references
 * between them, belong to the copy.
 */
#include "Runtime/Player/ObjectCloning.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include "Platform/Dorvan/Runtime.h"

#include <string>
#include <utility>

namespace
{
using scriptingtest::DerivedScript;
using scriptingtest::PartnerScript;
using scriptingtest::Recorder;
using scriptingtest::StartOnly;
using scriptingtest::WellFormedScript;

class ScriptObjectOperationsTest : public ScriptBehaviourTest
{
protected:
    // Another behaviour of the script class on the same game object.
    ScriptBehaviour* AddScriptTo(GameObject& gameObject, ScriptingClassPtr klass)
    {
        // The script is set before the behaviour joins the game object, so this helper does not
        // put a scriptless behaviour into the component list.
        ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
        behaviour->SetScript(ScriptOf(klass)->GetInstanceID(), nullptr);
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }
    ScriptAsset* ScriptOf(ScriptingClassPtr klass)
    {
        // Looking up first lets a later call for the same class return the asset its behaviours
        // were given, as long as the manager still finds it.
        ScriptAsset* script = manager->FindScriptAssetForClass(klass);
        return script != nullptr ? script : CreateScriptAssetForClass(klass);
    }
};

TEST_F(ScriptObjectOperationsTest, ScriptComponentIsFoundByItsScriptsClassOrADerivedOne)
{
    GameObject* gameObject = nullptr;
    // AddScript also hands back the game object it made. The components are added in the order
    // recorder, derived, startOnly, and the searches below depend on that order.
    ScriptBehaviour* recorder = AddScript(Recorder::StaticClass(), &gameObject);
    ScriptBehaviour* derived = AddScriptTo(*gameObject, DerivedScript::StaticClass());
    ScriptBehaviour* startOnly = AddScriptTo(*gameObject, StartOnly::StaticClass());

    // startOnly was added last, so a match here means the two behaviours before it were rejected
    // by class and not taken by position.
    EXPECT_EQ(GetComponentWithScript(*gameObject, ScriptBehaviour::kClassID, ScriptOf(StartOnly::StaticClass())),
              startOnly);
    EXPECT_EQ(GetComponentWithScript(*gameObject, ScriptBehaviour::kClassID, ScriptOf(Recorder::StaticClass())),
              recorder);
    // A base script's class finds the first component whose class derives from it.
    EXPECT_EQ(GetComponentWithScript(*gameObject, ScriptBehaviour::kClassID, ScriptOf(WellFormedScript::StaticClass())),
              derived);
    // Without a script there is nothing to match, so the result is null and not the first
    // behaviour.
    EXPECT_EQ(GetComponentWithScript(*gameObject, ScriptBehaviour::kClassID, nullptr), nullptr);
    // Any other class ignores the script and takes the first component derived from the class.
    EXPECT_EQ(GetComponentWithScript(*gameObject, 8, ScriptOf(StartOnly::StaticClass())), recorder);
    EXPECT_EQ(GetComponentWithScript(*gameObject, Transform::kClassID, nullptr), nullptr);

    // A behaviour whose instance is gone is passed over.
    startOnly->ReleaseScriptInstance();
    // The same query found startOnly at the top of the test. Its component is still there, so the
    // match needs a live instance and not just a script reference.
    EXPECT_EQ(GetComponentWithScript(*gameObject, ScriptBehaviour::kClassID, ScriptOf(StartOnly::StaticClass())),
              nullptr);
}

TEST_F(ScriptObjectOperationsTest, TagNamesFromScriptsResolveOrRaise)
{
    // The tag table is static state that outlives a test, so it is reset before the fixed numbers
    // below are compared.
    TagManager::ResetTagsAndLayers();
    const std::pair<const char*, int> known[] = {{"Untagged", 0}, {"MainCamera", 5}, {"Player", 6}};
    for (const auto& [name, tag] : known)
        EXPECT_EQ(TagFromStringOrThrow(dorvan::NewStringUtf8(name)), tag) << name;

    // The lower-case entry shows that case counts: "MainCamera" gives 5 but "maincamera" raises. A
    // null string is reported as an empty name, which leaves two spaces in the message.
    const std::pair<ScriptingStringPtr, std::string> unknown[] = {
        {dorvan::NewStringUtf8("Scarecrow"), "Tag: Scarecrow is not defined!"},
        {dorvan::NewStringUtf8("maincamera"), "Tag: maincamera is not defined!"},
        {nullptr, "Tag:  is not defined!"},
    };
    for (const auto& [name, message] : unknown)
    {
        try
        {
            TagFromStringOrThrow(name);
            // Reached when nothing was thrown. The failure is not fatal, so the remaining names
            // are still tried.
            ADD_FAILURE() << message;
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            dorvan::Exception* exception = thrown.Get();
            EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "VornaException");
            EXPECT_EQ(dorvan::ToUtf8(exception->GetMessage()), message);
        }
    }
}

TEST_F(ScriptObjectOperationsTest, CopiedScriptComponentsKeepTheirScriptWithAnInstanceOfTheirOwn)
{
    // Cloning reaches the script copy through this global hook, so it is installed before
    // CloneObject runs and held in a named local that lasts for the whole test.
    ScopedInstall<CopyScriptFromOriginalFunction> copyScript(gCopyScriptFromOriginal, &CopyScriptOfClone);
    GameObject* gameObject = nullptr;
    ScriptBehaviour* original = AddScript(Recorder::StaticClass(), &gameObject);
    // Drops what was logged while the original was set up, so that the count of Awake below covers
    // the cloning alone.
    TakeLog();

    // Cloning a component copies its game object and returns the matching component of the copy,
    // hence the "(Clone)" name checked below.
    auto* copy = dynamic_cast<ScriptBehaviour*>(CloneObject(*original));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy->GetName(), "Holder(Clone)");
    EXPECT_EQ(copy->GetScriptInstanceID(), original->GetScriptInstanceID());
    ASSERT_NE(copy->GetInstance(), nullptr);
    EXPECT_NE(copy->GetInstance(), original->GetInstance());
    EXPECT_EQ(ScriptingObjectGetClass(copy->GetInstance()), Recorder::StaticClass());
    // The copy's instance is constructed and then awoken once, by code.
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Awake"), 1);
}
// A row and its child label, the row's field naming the label: its copy names the label's copy, whether
// the row is shown or kept hidden, and also when the label's behaviour was added from its class before
// the class had a script (it keeps no script reference, but the class has one by the time of the copy).
TEST_F(ScriptObjectOperationsTest, ClonedHierarchiesReferToTheirOwnCopiesWhateverTheirScriptsOrActivity)
{
    ScopedInstall<CopyScriptFromOriginalFunction> copyScript(gCopyScriptFromOriginal, &CopyScriptOfClone);
    struct Case
    {
        const char* name;
        bool active;
        bool labelFromClass;
    };
    for (const Case& c : {Case{"shown, scripted", true, false}, Case{"hidden, scripted", false, false},
                          Case{"shown, label from its class", true, true}, Case{"hidden, label from its class", false, true}})
    {
        SCOPED_TRACE(c.name);
        // The reports add up across the four cases, so each case compares with its own starting
        // count and not with zero.
        const int missingBefore = Reports().CountReports("The referenced script on this Behaviour is missing!");
        GameObject* row = ::CreateGameObject("Row");
        GameObject* cell = ::CreateGameObject("Cell");
        cell->GetTransform()->SetParent(row->GetTransform(), Transform::kWorldPositionStays);
        ScriptBehaviour* label = Produce<ScriptBehaviour>();
        if (c.labelFromClass)
        {
            // An earlier case leaves a PartnerScript asset behind. It must go before the label is
            // built, or the class would already have a script: the third case removes the asset of
            // the first two, and the fourth removes the one that the third made again.
            if (ScriptAsset* script = manager->FindScriptAssetForClass(PartnerScript::StaticClass()))
                DestroySingleObject(script);
            label->RebuildScriptInstance(PartnerScript::StaticClass(), nullptr);
            ASSERT_EQ(label->GetScriptInstanceID(), 0);
        }
        else
            label->SetScript(ScriptOf(PartnerScript::StaticClass())->GetInstanceID(), nullptr);
        cell->AddComponentInternal(label);
        // In the cases without an asset, ScriptOf creates it here, after the label was built.
        // Moving this line above the label would give the class a script too early.
        ScriptBehaviour* rowScript = AddScriptTo(*row, PartnerScript::StaticClass());
        static_cast<PartnerScript*>(rowScript->GetInstance())->m_Partner =
            static_cast<PartnerScript*>(label->GetInstance());
        row->SetActive(c.active);

        auto* copy = dynamic_cast<ScriptBehaviour*>(CloneObject(*rowScript));
        ASSERT_NE(copy, nullptr);
        GameObject* copyRow = copy->GetGameObjectPtr();
        ASSERT_NE(copyRow, row);
        EXPECT_EQ(copyRow->IsActive(), c.active);
        ASSERT_EQ(copyRow->GetTransform()->GetChildCount(), 1);
        GameObject* copyCell = copyRow->GetTransform()->GetChild(0)->GetGameObjectPtr();
        // The cell's transform comes first and the label was added after it, so the label's copy
        // is at index 1.
        ASSERT_EQ(copyCell->GetComponentCount(), 2);
        auto* copyLabel = dynamic_cast<ScriptBehaviour*>(copyCell->GetComponentAtIndex(1));
        ASSERT_NE(copyLabel, nullptr);
        // For a label built from its class both IDs are 0, yet the copy must still have an
        // instance, as the next check demands.
        EXPECT_EQ(copyLabel->GetScriptInstanceID(), label->GetScriptInstanceID());
        ASSERT_NE(copyLabel->GetInstance(), nullptr);
        EXPECT_NE(copyLabel->GetInstance(), label->GetInstance());
        // A plain copy of the field would still name the original label's instance. The reference
        // has to be redirected to the instance inside the cloned hierarchy.
        EXPECT_EQ(static_cast<PartnerScript*>(copy->GetInstance())->m_Partner, copyLabel->GetInstance());
        EXPECT_EQ(static_cast<PartnerScript*>(rowScript->GetInstance())->m_Partner, label->GetInstance())
            << "the original keeps its own";
        EXPECT_EQ(Reports().CountReports("The referenced script on this Behaviour is missing!"), missingBefore);
    }
}
}  // namespace
