// Update on 10 000 enabled script components through the update list, against invoking the same managed
// method on the same objects directly through the runtime in a loop, in the same run. The update list
// may cost at most 1.5 times the direct loop (compare the two times per iteration).

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/BehaviourManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Scripting/ScriptingClasses.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <vector>

namespace
{
// Runs one managed Update method on the same objects in two ways, through the behaviour manager
// and by direct runtime calls. GetScene builds the shared Scene on first use, outside the timed
// loops: it brings up the engine and the managed runtime, creates the objects and runs one update
// so that pending behaviours are already taken in. Both benchmarks count one item per behaviour,
// so their rates compare directly. They also advance the same m_Turns counters, which nothing here
// reads back.
constexpr int kBehaviours = 10000;

// The three classes down to BenchScriptBehaviour add no members. They give Spinner a chain of
// managed bases, registered below under the engine's own class names rather than their C++ names.
class BenchObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(BenchObject)
};
class BenchComponent : public BenchObject
{
    DORVAN_CLASS(BenchComponent)
};
class BenchScriptBehaviour : public BenchComponent
{
    DORVAN_CLASS(BenchScriptBehaviour)
};
// Update is a single increment, so the measured time is nearly all the cost of reaching the
// method.
class Spinner : public BenchScriptBehaviour
{
    DORVAN_CLASS(Spinner)
public:
    int32_t m_Turns;
    void Update() { ++m_Turns; }
};

DORVAN_DEFINE_CLASS(BenchObject, "VornaEngine", "Object", "VornaEngine", dorvan::Object) {}
DORVAN_DEFINE_CLASS(BenchComponent, "VornaEngine", "Component", "VornaEngine", BenchObject) {}
DORVAN_DEFINE_CLASS(BenchScriptBehaviour, "VornaEngine", "ScriptBehaviour", "VornaEngine", BenchComponent) {}
// The image name "Bench" pairs with "Bench.dll" in the assembly names given to the manager, as
// "VornaEngine" does for the base classes.
DORVAN_DEFINE_CLASS(Spinner, "Bench", "Spinner", "Bench", BenchScriptBehaviour)
{
    c.Field("m_Turns", &Spinner::m_Turns);
    // Registers the method by name. Scene later fetches it from a behaviour through
    // kScriptMethodUpdate, and the direct loop invokes that result.
    c.Method<&Spinner::Update>("Update");
}

// Drops the message without formatting it.
int Quiet(int, const char*, va_list)
{
    return 0;
}

// The engine with 10 000 active game objects, each with one Spinner component.
struct Scene
{
    // The order matters: the thread ID and the runtime come first, the managed classes are
    // registered before the manager loads its assemblies, and the object registries exist before
    // engine classes are registered and objects are produced.
    Scene()
    {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        gConsolePrintCallback.Install(&Quiet);  // the bench image lacks most engine classes
        dorvan_start_runtime("DORVAN Root Domain");
        dorvan::RegisterClasses({&BenchObject::StaticClass, &BenchComponent::StaticClass,
                                 &BenchScriptBehaviour::StaticClass, &Spinner::StaticClass});
        gScriptingObjectBridge.Install(&GetEngineScriptingObjectBridge());
        CreateObjectRegistries();
        CreateObjectEventPool();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterPlayerManagerClasses();
        RegisterScriptingClasses();
        InitializeEngineClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();
        auto* manager = static_cast<DorvanManager*>(
            ProduceObject(DorvanManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The manager is placed in the context before PostLoad runs, and it has its assembly names
        // by then too.
        SetManagerInContext(kDorvanManager, manager);
        manager->SetAssemblyNames({"VornaEngine.dll", "Bench.dll"});
        manager->PostLoad(0);
        // Takes Quiet out again once the manager has loaded, so messages from building the scene
        // and from the measured loops are not swallowed.
        gConsolePrintCallback.Install(nullptr);

        // One script asset serves the whole scene; the behaviours refer to it by instance ID.
        const int script = CreateScriptAssetForClass(Spinner::StaticClass())->GetInstanceID();
        for (int i = 0; i < kBehaviours; ++i)
        {
            auto* gameObject =
                static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // The object is made active and the behaviour gets its script before the two are
            // joined, so the component arrives complete on an active object.
            gameObject->SetActive(true);
            auto* behaviour = static_cast<ScriptBehaviour*>(
                ProduceObject(ScriptBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            behaviour->SetScript(script, nullptr);
            gameObject->AddComponentInternal(behaviour);
            behaviours.push_back(behaviour);
        }
        // The behaviours share one class, so the first one's method is valid for the rest. front()
        // needs at least one element, so kBehaviours must stay above zero.
        update = behaviours.front()->GetMethod(kScriptMethodUpdate).method;
        GetBehaviourManager().Update();  // the first walk takes the pending behaviours in
    }

    // Plain pointers in creation order; Scene does not delete the behaviours.
    std::vector<ScriptBehaviour*> behaviours;
    DorvanMethod* update = nullptr;
};

// Whichever benchmark runs first builds the scene, and the other finds it ready.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// The scene is fetched for its set-up as well as for the count: without it there would be no
// behaviours for the manager to update.
void BM_UpdateList(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.behaviours.size()));
}
BENCHMARK(BM_UpdateList);

// Reads the managed instance from the behaviour inside the timed loop, so that lookup is part of
// the direct cost. One iteration makes 10000 calls.
void BM_DirectInvoke(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (ScriptBehaviour* behaviour : scene.behaviours)
        {
            DorvanException* exception = nullptr;
            // The null third argument is the parameter list, as Update takes none. The exception
            // slot is reset before the call, so a value from one object cannot carry over to the
            // next.
            dorvan_runtime_invoke(scene.update, behaviour->GetInstance(), nullptr, &exception);
            benchmark::DoNotOptimize(exception);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.behaviours.size()));
}
BENCHMARK(BM_DirectInvoke);
}  // namespace
