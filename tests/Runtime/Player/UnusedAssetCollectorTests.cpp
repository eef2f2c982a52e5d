/*
 * Runs UnloadUnusedAssetsImmediate over small object graphs and checks which objects are still
 * registered afterwards. The graphs are built from template classes that sit under real engine
 * class IDs and hold nothing but references, so a test decides every edge itself. The fixture also
 * installs a fake managed heap as the player services, and that heap marks whatever instance IDs a
 * test has put in its lists. A test makes objects, links them, notes their IDs, collects, and then
 * looks the IDs up again.
 */
#include "Program/EngineClassTable.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <initializer_list>
#include <vector>

namespace
{
// A class of the engine class table whose only field is a list of references.
template<int ID, class Base>
class Referrer : public Base
{
public:
    static constexpr int kClassID = ID;
    // The ID has to be in the engine class table, because the lookup result is dereferenced
    // without a check.
    static const char* GetClassStringStatic() { return FindEngineClassDescription(ID)->name; }

    explicit Referrer(MemoryLabel label) : Base(label) {}
    int GetClassID() const override { return ID; }
    // Only this level's list is passed on. A class derived from another Referrer, such as
    // MeshRenderer, has a references field of its own that hides the one in its base, and the
    // base's list is not transferred.
    void TransferRemapReferences(ReferenceRemapTransfer& transfer) override
    {
        transfer.Transfer(references, "m_References");
    }

    // Appends, so a second call adds to the earlier references instead of replacing them.
    void Refer(std::initializer_list<const Object*> objects)
    {
        for (const Object* object : objects)
            references.emplace_back(object);
    }

    static void RegisterClass()
    {
        // The class table decides whether the class is abstract. An abstract one is registered
        // without a factory, so it serves as a base but has nothing to produce it with.
        const bool isAbstract = FindEngineClassDescription(ID)->isAbstract;
        RegisterClassAfterBase<Referrer, Base>(isAbstract ? nullptr : &ProduceObjectOfClass<Referrer>, isAbstract);
    }
    static void AddToClassRegistry() { RegisterClassCallbacks(ID, &RegisterClass, nullptr, nullptr, nullptr); }

    std::vector<PPtr<Object>> references;
};

using Material = Referrer<21, NamedObject>;
using TextureBase = Referrer<27, NamedObject>;
using Texture2D = Referrer<28, TextureBase>;      // a leaf: marked, never followed
using AssetBundle = Referrer<142, NamedObject>;  // a root and a leaf
using TextMesh = Referrer<102, Component>;       // a scene component
using RendererBase = Referrer<25, Component>;
using MeshRenderer = Referrer<23, RendererBase>;        // read directly once a reader is registered
using SkinnedMeshRenderer = Referrer<137, RendererBase>;  // derived from the same base: no reader of its own
using Behaviour = Referrer<8, Component>;
using ScriptBehaviour = Referrer<114, Behaviour>;       // read directly only with the managed heap included

// A reader that passes only the first reference, as the mesh renderer's leaves out its static batch root.
template<class T>
void ReadFirstReference(Object& object, UnusedAssetMarkFunction* mark, void* collector)
{
    // The list must not be empty, since front() on an empty vector is undefined. The cast is
    // unchecked too, so the function may be registered only under the class ID of the same T.
    mark(collector, static_cast<T&>(object).references.front().GetInstanceID());
}

// Marks the instance IDs it is given, as the managed heap's scan would: those of the static fields while
// it scans them, the last batch only when the scan ends.
class ManagedHeap : public PlayerServices
{
public:
    // The callback and its context are kept because the two later calls receive nothing but the
    // scan handle. The handle is this object itself, which lets those calls check that they got
    // back what was returned here.
    void* BeginManagedScan(MarkFunction* mark, void* context, int) override
    {
        m_Mark = mark;
        m_Context = context;
        return this;
    }
    void ScanManagedStatics(void* scan) override
    {
        EXPECT_EQ(this, scan);
        for (int instanceID : referenced)
            m_Mark(m_Context, instanceID);
    }
    // These marks arrive after the statics have been scanned, so the collector still has to follow
    // references from objects marked this late.
    void EndManagedScan(void* scan) override
    {
        EXPECT_EQ(this, scan);
        for (int instanceID : reportedAtEnd)
            m_Mark(m_Context, instanceID);
    }
    // Both lists hold instance IDs, not pointers, and stay empty unless a test fills them; an
    // empty heap marks nothing.
    std::vector<int> referenced;
    std::vector<int> reportedAtEnd;

private:
    MarkFunction* m_Mark = nullptr;
    void* m_Context = nullptr;
};

// Registers the classes above, replaces the player services with the fake heap and offers helpers
// to make objects and to look them up by ID.
class UnusedAssetCollectorTest : public PlayerTest
{
protected:
    void AddTestClasses() override
    {
        Material::AddToClassRegistry();
        TextureBase::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
        AssetBundle::AddToClassRegistry();
        TextMesh::AddToClassRegistry();
        RendererBase::AddToClassRegistry();
        MeshRenderer::AddToClassRegistry();
        SkinnedMeshRenderer::AddToClassRegistry();
        Behaviour::AddToClassRegistry();
        ScriptBehaviour::AddToClassRegistry();
    }

    // With the default of 0 the flags stay as production left them.
    template<class T>
    T* Make(int hideFlags = 0)
    {
        T* object = Produce<T>();
        if (hideFlags != 0)
            object->SetHideFlags(hideFlags);
        return object;
    }

    // Takes IDs because a pointer to a collected object would dangle. The answers come in the
    // order of the IDs, so expected values are matched by position.
    std::vector<bool> Alive(std::initializer_list<int> instanceIDs)
    {
        std::vector<bool> alive;
        for (int instanceID : instanceIDs)
            alive.push_back(FindObjectInRegistry(instanceID) != nullptr);
        return alive;
    }

    // Must stay declared before installHeap: members are destroyed in reverse order, so the heap
    // outlives the installation that points to it.
    ManagedHeap heap;
    ScopedInstall<PlayerServices> installHeap{gPlayerServices, &heap};
};

// Puts every kind of root and leaf into one graph and collects once, without the managed heap.
TEST_F(UnusedAssetCollectorTest, FreesExactlyWhatNothingReaches)
{
    // Reached from a scene component: a material and its texture.
    Texture2D* usedTexture = Make<Texture2D>();
    Material* usedMaterial = Make<Material>();
    usedMaterial->Refer({usedTexture});
    GameObject* holder = Make<GameObject>();
    TextMesh* component = Make<TextMesh>();
    holder->AddComponentInternal(component);
    // Completes the chain from holder through component and usedMaterial to usedTexture.
    component->Refer({usedMaterial});
    // Reached by nothing: a material and the texture only it uses.
    Texture2D* strayTexture = Make<Texture2D>();
    Material* strayMaterial = Make<Material>();
    strayMaterial->Refer({strayTexture});
    // A bundle keeps itself, not what it lists.
    Material* listed = Make<Material>();
    AssetBundle* bundle = Make<AssetBundle>();
    bundle->Refer({listed});
    // Kept by hide flag 4, with what it references.
    Texture2D* keptTexture = Make<Texture2D>();
    Material* kept = Make<Material>(4);
    kept->Refer({keptTexture});
    // A scene game object without components is never the collector's.
    GameObject* empty = Make<GameObject>();

    // The IDs are read before collecting, while all the pointers are still valid.
    const std::initializer_list<int> ids = {
        usedTexture->GetInstanceID(), usedMaterial->GetInstanceID(), holder->GetInstanceID(),
        component->GetInstanceID(), strayTexture->GetInstanceID(), strayMaterial->GetInstanceID(),
        listed->GetInstanceID(), bundle->GetInstanceID(), keptTexture->GetInstanceID(), kept->GetInstanceID(),
        empty->GetInstanceID()};
    UnloadUnusedAssetsImmediate(false);
    // The three false entries are strayTexture, strayMaterial and listed, which is also the count
    // of 3 expected in the log line below.
    EXPECT_EQ((std::vector<bool>{true, true, true, true, false, false, false, true, true, true, true}), Alive(ids));
    EXPECT_EQ(1, reports.LinesContaining("Unloading 3 unused Assets to reduce memory usage."));
}

// A class with a registered reader is followed through it, by its exact class; every other class, and a
// script component without the managed heap, through its serialized references.
TEST_F(UnusedAssetCollectorTest, RegisteredReadersReplaceTheSerializedReferencesOfTheirExactClass)
{
    RegisterUnusedAssetReferenceReader(MeshRenderer::kClassID, &ReadFirstReference<MeshRenderer>);
    RegisterUnusedAssetReferenceReader(ScriptBehaviour::kClassID, &ReadFirstReference<ScriptBehaviour>);
    // Readers outlast a single test, so a destructor removes them again however the test body is
    // left; a null reader clears the entry.
    struct Unregister
    {
        ~Unregister()
        {
            RegisterUnusedAssetReferenceReader(MeshRenderer::kClassID, nullptr);
            RegisterUnusedAssetReferenceReader(ScriptBehaviour::kClassID, nullptr);
        }
    } unregister;
    struct Case
    {
        int classID;
        bool includeManaged;
        // The first material is expected to survive in every case. The second survives only if the
        // serialized references were followed, because the reader passes just the front one.
        bool secondKept;
    };
    for (const Case& test : {Case{MeshRenderer::kClassID, false, false}, Case{MeshRenderer::kClassID, true, false},
                             Case{SkinnedMeshRenderer::kClassID, false, true},
                             Case{ScriptBehaviour::kClassID, true, false},
                             Case{ScriptBehaviour::kClassID, false, true}})
    {
        Material* first = Make<Material>();
        Material* second = Make<Material>();
        GameObject* holder = Make<GameObject>();
        // The class is known only at run time here, so the object is made by its ID instead of
        // through Make.
        auto* component = static_cast<Component*>(ProduceObject(test.classID, 0, kMemBaseObject, kCreateObjectDefault));
        holder->AddComponentInternal(component);
        const std::vector<PPtr<Object>> references = {PPtr<Object>(first), PPtr<Object>(second)};
        // The cast has to name the exact class. Going through RendererBase would fill the hidden
        // base list, which neither the reader nor the transfer of the derived class looks at.
        if (test.classID == MeshRenderer::kClassID)
            static_cast<MeshRenderer*>(component)->references = references;
        else if (test.classID == SkinnedMeshRenderer::kClassID)
            static_cast<SkinnedMeshRenderer*>(component)->references = references;
        else
            static_cast<ScriptBehaviour*>(component)->references = references;
        const std::initializer_list<int> ids = {first->GetInstanceID(), second->GetInstanceID()};
        UnloadUnusedAssetsImmediate(test.includeManaged);
        // For example, ScriptBehaviour gives {true, false} with the managed heap, through its
        // reader, and {true, true} without it, through the transfer.
        EXPECT_EQ((std::vector<bool>{true, test.secondKept}), Alive(ids))
            << test.classID << (test.includeManaged ? " with" : " without") << " the managed heap";
        // Removes the root that held the materials, so that the next collection can free them
        // before the following case.
        DestroyObjectImmediate(holder);
        UnloadUnusedAssetsImmediate(false);
    }
}

TEST_F(UnusedAssetCollectorTest, TheManagedHeapKeepsWhatItReferencesOnlyWhenIncluded)
{
    // Both rounds fill the heap lists alike; only the flag differs, so in the second round the
    // filled lists must have no effect.
    for (bool includeManaged : {true, false})
    {
        Texture2D* texture = Make<Texture2D>();
        Material* material = Make<Material>();
        material->Refer({texture});
        // Reported when the scan ends: what it references is still followed.
        Texture2D* lateTexture = Make<Texture2D>();
        Material* late = Make<Material>();
        late->Refer({lateTexture});
        // Only the two materials are reported. The textures can survive only if the collector goes
        // on from a marked material to its references.
        heap.referenced = {material->GetInstanceID()};
        heap.reportedAtEnd = {late->GetInstanceID()};
        const std::initializer_list<int> ids = {material->GetInstanceID(), texture->GetInstanceID(),
                                                late->GetInstanceID(), lateTexture->GetInstanceID()};
        UnloadUnusedAssetsImmediate(includeManaged);
        // All four share one fate: four times true with the heap included, four times false
        // without it.
        EXPECT_EQ(std::vector<bool>(4, includeManaged), Alive(ids)) << includeManaged;
        // Emptied so that no ID from this round is left for a later scan; the collection below
        // then frees what the first round kept.
        heap.referenced.clear();
        heap.reportedAtEnd.clear();
        UnloadUnusedAssetsImmediate(false);
    }
}

TEST_F(UnusedAssetCollectorTest, GlobalManagersAndWhatTheyReferenceStay)
{
    Texture2D* texture = Make<Texture2D>();
    Material* manager = Make<Material>();
    manager->Refer({texture});
    // The manager slot is the only thing that holds this material, and through it the texture. The
    // heap is included below, but its lists are empty and keep nothing.
    SetManagerInContext(kResourceManager, manager);
    const std::initializer_list<int> ids = {manager->GetInstanceID(), texture->GetInstanceID()};
    UnloadUnusedAssetsImmediate(true);
    EXPECT_EQ((std::vector<bool>{true, true}), Alive(ids));
}

TEST_F(UnusedAssetCollectorTest, WithNothingUnusedItReportsNoneAndTheObjectCount)
{
    UnloadUnusedAssetsImmediate(true);
    // Counted after the collection, to match the number of loaded objects that the log line gives
    // for that moment.
    const int count = FindObjectsOfClass(kClassIDObject, nullptr, false);
    EXPECT_EQ(1, reports.LinesContaining(
                     FormatToString("Unloading 0 unused Assets to reduce memory usage. Loaded Objects now: %d.", count)));
    EXPECT_EQ(1, reports.LinesContaining("Total: "));
    EXPECT_FALSE(reports.HasReport(
        "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
}
}
