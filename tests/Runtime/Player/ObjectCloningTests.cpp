#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/ObjectCloning.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/ShadersClassList.h"
#include "tests/Runtime/Player/ComponentClassStandIns.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// What a holder saw when it was awoken.
struct AwakeRecord
{
    std::string gameObject;
    int awakeMode;
    int hideFlags;
    int rootID;
    Vector3f position;
};

// Shared by all holders, sources and copies alike, so it is cleared in SetUp and again once the
// scene is built.
std::vector<AwakeRecord>& AwakeRecords()
{
    static std::vector<AwakeRecord> records;
    return records;
}

// A component (under OcclusionPortal's identity) with references into and out of its hierarchy and a
// payload that can span several 256-byte blocks.
class ReferenceHolder : public Component
{
public:
    VORNA_ENGINE_CLASS(OcclusionPortal)

    explicit ReferenceHolder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    // Takes a snapshot instead of checking, because state such as the hide flags or the position
    // could still change after the awake step. A holder without a game object is recorded with an
    // empty name and position zero.
    void PostLoad(int awakeMode) override
    {
        Component::PostLoad(awakeMode);
        GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        AwakeRecords().push_back({gameObject != nullptr ? gameObject->GetName() : "", awakeMode, GetHideFlags(),
                                  m_Root.GetInstanceID(),
                                  transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0)});
    }

    static void RegisterClass()
    {
        RegisterClassAfterBase<ReferenceHolder, Component>(&ProduceObjectOfClass<ReferenceHolder>, false);
    }

    int32_t m_Value = 0;
    PPtr<GameObject> m_Root;
    PPtr<Object> m_Asset;
    PPtr<Object> m_Outside;
    std::vector<float> m_Payload;

    DECLARE_OBJECT_TRANSFER()
};

IMPLEMENT_OBJECT_TRANSFER(ReferenceHolder)

template<class TransferFunction>
void ReferenceHolder::TransferFields(TransferFunction& transfer)
{
    // The base fields come first. Writing and reading both go through this one function, so a
    // field added here is copied, and one left out keeps its default in the copy.
    Component::TransferFields(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Root, "m_Root");
    transfer.Transfer(m_Asset, "m_Asset");
    transfer.Transfer(m_Outside, "m_Outside");
    transfer.Transfer(m_Payload, "m_Payload");
}

// An asset (under Material's identity) with a payload.
class PayloadAsset : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Material)

    explicit PayloadAsset(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }

    static void RegisterClass()
    {
        RegisterClassAfterBase<PayloadAsset, NamedObject>(&ProduceObjectOfClass<PayloadAsset>, false);
    }

    std::vector<float> m_Payload;

    DECLARE_OBJECT_TRANSFER()
};

IMPLEMENT_OBJECT_TRANSFER(PayloadAsset)

template<class TransferFunction>
void PayloadAsset::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_Payload, "m_Payload");
}

// Ramp(4) gives 0, 0.5, 1, 1.5: each value differs, so shifted or repeated blocks show up, and
// halves are exact in a float, so vectors can be compared with ==.
std::vector<float> Ramp(size_t count)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(i) * 0.5f;
    return values;
}

// Compares each axis with a tolerance, since rotated positions carry rounding errors.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class ObjectCloningTest : public ComponentClassTest
{
protected:
    void RegisterOwnClasses() override
    {
        ReferenceHolder::RegisterClass();
        PayloadAsset::RegisterClass();
    }
    void SetUp() override
    {
        ComponentClassTest::SetUp();
        AwakeRecords().clear();
    }

    // The cast holds because RegisterOwnClasses registered ReferenceHolder under this class name.
    ReferenceHolder& AddHolder(GameObject& gameObject)
    {
        return static_cast<ReferenceHolder&>(Attach(gameObject, "OcclusionPortal"));
    }

    // root (holder) -> first (holder referring to root, the asset and an outside object) -> leaf;
    // root -> second.
    void BuildScene()
    {
        asset = Produce<PayloadAsset>();
        asset->SetName("crop");
        outside = &MakeGameObject("barn");
        root = &MakeGameObject("farm");
        first = &MakeGameObject("field", root);
        leaf = &MakeGameObject("plot", first);
        second = &MakeGameObject("pond", root);
        rootHolder = &AddHolder(*root);
        rootHolder->m_Value = 7;
        fieldHolder = &AddHolder(*first);
        fieldHolder->m_Value = 11;
        // One reference of each kind: to an object of the hierarchy, to an asset, and to a game
        // object outside it. Each has its own rule when copied.
        fieldHolder->m_Root = root;
        fieldHolder->m_Asset = PPtr<Object>(asset);
        fieldHolder->m_Outside = PPtr<Object>(outside);
        first->GetTransform()->SetLocalPosition(Vector3f(1, 2, 3));
        leaf->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
        // Activates the objects only after the holders are filled in.
        for (GameObject* gameObject : {outside, root, first, leaf, second})
            gameObject->SetActive(true);
        // Drops whatever the source holders recorded so far, so that later counts cover the copies
        // alone.
        AwakeRecords().clear();
    }

    static GameObject& GameObjectOf(Transform* transform) { return *transform->GetGameObjectPtr(); }

    PayloadAsset* asset = nullptr;
    GameObject* outside = nullptr;
    GameObject* root = nullptr;
    GameObject* first = nullptr;
    GameObject* leaf = nullptr;
    GameObject* second = nullptr;
    ReferenceHolder* rootHolder = nullptr;
    ReferenceHolder* fieldHolder = nullptr;
};

TEST_F(ObjectCloningTest, HierarchyIsCopiedWithReferencesInsideRedirectedAndOutsideKept)
{
    BuildScene();
    GameObject* copy = dynamic_cast<GameObject*>(CloneObject(*root));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, root);

    EXPECT_STREQ(copy->GetName(), "farm(Clone)");
    // The copy must have the same component classes in the same order as the source.
    EXPECT_EQ(ClassNames(*copy), ClassNames(*root));
    Transform* copyTransform = copy->GetTransform();
    ASSERT_EQ(copyTransform->GetChildCount(), 2);
    EXPECT_EQ(copyTransform->GetParent(), nullptr);
    GameObject& copyField = GameObjectOf(copyTransform->GetChild(0));
    GameObject& copyPond = GameObjectOf(copyTransform->GetChild(1));
    EXPECT_STREQ(copyField.GetName(), "field") << "only the copied root is renamed";
    EXPECT_STREQ(copyPond.GetName(), "pond");
    EXPECT_NE(&copyField, first);
    EXPECT_EQ(copyField.GetTransform()->GetParent(), copyTransform);
    ASSERT_EQ(copyField.GetTransform()->GetChildCount(), 1);
    GameObject& copyPlot = GameObjectOf(copyField.GetTransform()->GetChild(0));
    EXPECT_STREQ(copyPlot.GetName(), "plot");
    EXPECT_TRUE(Near(copyField.GetTransform()->GetLocalPosition(), Vector3f(1, 2, 3)));
    EXPECT_TRUE(Near(copyPlot.GetTransform()->GetLocalScale(), Vector3f(2, 2, 2)));
    // The plot has no offset of its own and the farm stands at the origin, so its world position
    // is the field's local one; its own scale does not move it.
    EXPECT_TRUE(Near(copyPlot.GetTransform()->GetPosition(), Vector3f(1, 2, 3)));

    auto* copyFieldHolder = dynamic_cast<ReferenceHolder*>(copyField.FindComponentOfExactClass(ReferenceHolder::kClassID));
    ASSERT_NE(copyFieldHolder, nullptr);
    EXPECT_NE(copyFieldHolder, fieldHolder);
    EXPECT_EQ(copyFieldHolder->GetGameObjectPtr(), &copyField);
    EXPECT_EQ(copyFieldHolder->m_Value, 11);
    EXPECT_EQ(copyFieldHolder->m_Root.GetInstanceID(), copy->GetInstanceID()) << "inside the set: the copy";
    EXPECT_EQ(copyFieldHolder->m_Asset.GetInstanceID(), asset->GetInstanceID()) << "an asset stays";
    EXPECT_EQ(copyFieldHolder->m_Outside.GetInstanceID(), outside->GetInstanceID()) << "outside the set: the same";

    // The source is untouched.
    EXPECT_STREQ(root->GetName(), "farm");
    // Redirecting references must change the copies only; the source holder still has to point to
    // the source root.
    EXPECT_EQ(fieldHolder->m_Root.GetInstanceID(), root->GetInstanceID());
    EXPECT_EQ(root->GetTransform()->GetChildCount(), 2);
    EXPECT_EQ(first->GetTransform()->GetParent(), root->GetTransform());
}

TEST_F(ObjectCloningTest, CloningAComponentCopiesItsWholeGameObjectAndAnswersTheComponentsCopy)
{
    BuildScene();
    // The answer is the copied component, so its game object has to be reached through it.
    Object* copy = CloneObject(*fieldHolder);
    auto* holderCopy = dynamic_cast<ReferenceHolder*>(copy);
    ASSERT_NE(holderCopy, nullptr);
    GameObject* copyObject = holderCopy->GetGameObjectPtr();
    ASSERT_NE(copyObject, nullptr);
    EXPECT_NE(copyObject, first);
    EXPECT_STREQ(copyObject->GetName(), "field(Clone)");
    EXPECT_EQ(copyObject->GetTransform()->GetParent(), nullptr) << "the copy of a child is a root";
    ASSERT_EQ(copyObject->GetTransform()->GetChildCount(), 1) << "descendants come along";
    EXPECT_STREQ(GameObjectOf(copyObject->GetTransform()->GetChild(0)).GetName(), "plot");
    // The root was not part of the copied set, so the reference to it stays.
    EXPECT_EQ(holderCopy->m_Root.GetInstanceID(), root->GetInstanceID());
}

TEST_F(ObjectCloningTest, CopiesAreAwokenOnceAllExistWithHideFlagsClearedAndPlacementDone)
{
    BuildScene();
    // Flags are set on two game objects only; the ASSERT below makes sure that they reached the
    // component too, or the later check for 0 would prove nothing.
    root->SetHideFlags(1);
    first->SetHideFlags(1);
    ASSERT_EQ(fieldHolder->GetHideFlags(), 1);

    const Vector3f position(10, 0, -4);
    // A quarter turn about y: sine and cosine of 45 degrees are both 0.7071.
    const Quaternionf rotation(0, 0.70710678f, 0, 0.70710678f);
    auto* copy = dynamic_cast<GameObject*>(InstantiateObject(*root, position, rotation));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "farm(Clone)");
    EXPECT_TRUE(Near(copy->GetTransform()->GetPosition(), position));
    EXPECT_EQ(copy->GetHideFlags(), 0);
    EXPECT_EQ(root->GetHideFlags(), 1);

    // Both holders are awoken by code, see the copied root already, and see the final placement.
    ASSERT_EQ(AwakeRecords().size(), 2u);
    for (const AwakeRecord& record : AwakeRecords())
    {
        EXPECT_EQ(record.awakeMode, kInstantiateOrReplaceAwake);
        EXPECT_EQ(record.hideFlags, 0);
    }
    // Table order follows the source instance IDs; the test looks the records up by game object.
    const bool rootFirst = AwakeRecords()[0].gameObject == "farm(Clone)";
    const AwakeRecord& rootRecord = AwakeRecords()[rootFirst ? 0 : 1];
    const AwakeRecord& fieldRecord = AwakeRecords()[rootFirst ? 1 : 0];
    EXPECT_EQ(rootRecord.gameObject, "farm(Clone)");
    EXPECT_TRUE(Near(rootRecord.position, position));
    EXPECT_EQ(fieldRecord.gameObject, "field");
    // The reference must already lead to the new root during the awake call, not just after the
    // operation.
    EXPECT_EQ(fieldRecord.rootID, copy->GetInstanceID());
    // The child at local (1, 2, 3) under a root turned 90 degrees about y.
    EXPECT_TRUE(Near(fieldRecord.position, Vector3f(13, 2, -5)));
}

TEST_F(ObjectCloningTest, AssetsAreCopiedAloneAcrossBlocksAndEachCopyAddsTheSuffix)
{
    PayloadAsset* original = Produce<PayloadAsset>();
    original->SetName("seeds");
    original->m_Payload = Ramp(300);  // 1200 bytes: five blocks

    auto* copy = dynamic_cast<PayloadAsset*>(CloneObject(*original));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "seeds(Clone)");
    EXPECT_EQ(copy->m_Payload, original->m_Payload);
    std::vector<Object*> assets;
    // Just the original and its copy: cloning an asset brings no other assets along.
    FindObjectsOfClass(PayloadAsset::kClassID, &assets, false);
    EXPECT_EQ(assets.size(), 2u);

    auto* copyOfCopy = dynamic_cast<PayloadAsset*>(CloneObject(*copy));
    ASSERT_NE(copyOfCopy, nullptr);
    // The suffix is appended to the name as it stands, even when the name already ends with it.
    EXPECT_STREQ(copyOfCopy->GetName(), "seeds(Clone)(Clone)");
}

TEST_F(ObjectCloningTest, EachObjectOfOneOperationReadsOnlyItsOwnBytes)
{
    // A long object first, then a short one over the same blocks: the short one must not see the tail.
    BuildScene();
    // 500 floats take 2000 bytes, several blocks' worth, against 4 bytes for the other holder. If
    // the reader went by what the blocks hold and not by the object's own length, it could run
    // into the longer payload.
    rootHolder->m_Payload = Ramp(500);
    fieldHolder->m_Payload = {1.5f};
    auto* copy = dynamic_cast<GameObject*>(CloneObject(*root));
    ASSERT_NE(copy, nullptr);
    auto* rootCopy = dynamic_cast<ReferenceHolder*>(copy->FindComponentOfExactClass(ReferenceHolder::kClassID));
    auto* fieldCopy = dynamic_cast<ReferenceHolder*>(
        GameObjectOf(copy->GetTransform()->GetChild(0)).FindComponentOfExactClass(ReferenceHolder::kClassID));
    ASSERT_NE(rootCopy, nullptr);
    ASSERT_NE(fieldCopy, nullptr);
    EXPECT_EQ(rootCopy->m_Payload, rootHolder->m_Payload);
    EXPECT_EQ(fieldCopy->m_Payload, std::vector<float>{1.5f});
    // Reading past or short of an object's data would be a fault worth a report, so none may
    // appear.
    EXPECT_EQ(reports.Reports().size(), 0u);
}

TEST_F(ObjectCloningTest, CopiesDestroyedBeforeTheAwakeStepAreSkipped)
{
    BuildScene();
    // The count taken here includes the five objects of the scene; the copies are measured against
    // it.
    const size_t before = LiveGameObjectNames().size();
    CloneRemapTable remap;
    // This call does only the copying and fills the table from source to copy; the awake step is
    // left to the caller, which gives the test room to destroy something in between.
    Object* copy = CloneObjectImpl(*first, remap);
    ASSERT_NE(copy, nullptr);
    // The field and its child, the plot, make two new game objects.
    EXPECT_EQ(LiveGameObjectNames().size(), before + 2);
    DestroyObjectImmediate(copy);
    // The table still lists the destroyed copies, holder included, so each entry has to be looked
    // up again before it is awoken.
    AwakeClonedObjects(remap);
    EXPECT_EQ(LiveGameObjectNames().size(), before);
    // The copied holder died before its turn, so it must have left no record.
    EXPECT_TRUE(AwakeRecords().empty());
}
}  // namespace
