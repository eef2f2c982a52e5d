/*
 * Checks the class registry, the per-class callbacks and the optional module table against
 * expectations worked out separately. Classes are registered first, then InitializeEngineClasses
 * is called, and after that the tests query names, bases and derivation. The callback and module
 * tests count or record hook runs in namespace-level variables, which outlive a single test and
 * are therefore reset before they are used again. Duplicates are treated differently in the three
 * places: the first class registration stays, the later callbacks replace the earlier ones, and a
 * repeated module record is simply appended.
 */
#include "Program/EngineClassTable.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/WholeClassTable.h"
#include "tests/support/ConsoleCapture.h"

#include "Runtime/Core/Objects/LevelGameManager.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{
// Adds nothing to ObjectModelTest; it gives these tests a suite name of their own.
class ClassRegistryTest : public ObjectModelTest
{
};

// Whether d is b or derives from it, walking the table's base IDs (independently of the registry).
bool TableDerives(int d, int b)
{
    // The walk ends when a base ID has no row, which is how it leaves the root. From 224 it meets
    // 4 and answers true; from 4 it climbs past the root without meeting 224 and answers false.
    for (const EngineClassDescription* row = FindEngineClassDescription(d); row != nullptr;
         row = FindEngineClassDescription(row->baseClassID))
    {
        if (row->classID == b)
            return true;
    }
    return false;
}

TEST_F(ClassRegistryTest, MatrixOfTheWholeClassTreeFollowsEveryBaseChain)
{
    RegisterWholeClassTable();
    InitializeEngineClasses();

    ASSERT_EQ(158, GetEngineClassTableSize());
    for (int d = 0; d < kClassIDSpace; ++d)
    {
        const EngineClassDescription* row = FindEngineClassDescription(d);
        // The registry and the table must agree on the gaps too: an ID without a row must have no
        // entry.
        ASSERT_EQ(row != nullptr, GetClassInfo(d) != nullptr) << d;
        if (row == nullptr)
            continue;
        EXPECT_STREQ(row->name, ClassIDToString(d));
        EXPECT_EQ(d, StringToClassID(row->name));
        // The table may give a negative base ID, while GetSuperClassID answers 0 there, so the
        // expected value is clamped.
        EXPECT_EQ(std::max(row->baseClassID, 0), GetSuperClassID(d)) << d;
        // Covers unassigned values of b as well, for which both sides must say no. ASSERT stops at
        // the first mismatch instead of printing one for a large part of the matrix.
        for (int b = 0; b < kClassIDSpace; ++b)
            ASSERT_EQ(TableDerives(d, b), IsDerivedFromClassID(d, b)) << d << " from " << b;
    }

    EXPECT_TRUE(IsDerivedFromClassID(224, 4));   // RectTransform is a Transform
    EXPECT_FALSE(IsDerivedFromClassID(4, 224));
    EXPECT_TRUE(IsDerivedFromClassID(235, 0));
    EXPECT_TRUE(IsDerivedFromClassID(185, 21));  // ProceduralMaterial is a Material
}

TEST_F(ClassRegistryTest, QueriesOutsideTheRegistryAnswerNothing)
{
    RegisterWholeClassTable();
    InitializeEngineClasses();

    // Negative IDs, the unused 7 between registered ones, and IDs above those the table uses.
    const int outside[] = {-2, -1, 7, 236, 4095, 100000};
    for (int id : outside)
    {
        EXPECT_FALSE(IsDerivedFromClassID(id, 0)) << id;
        EXPECT_FALSE(IsDerivedFromClassID(1, id)) << id;
        EXPECT_EQ(nullptr, GetClassInfo(id)) << id;
        EXPECT_STREQ("", ClassIDToString(id)) << id;
        // An unknown ID gets the same 0 as a class whose base is Object, so a caller that must
        // tell them apart has to ask GetClassInfo.
        EXPECT_EQ(0, GetSuperClassID(id)) << id;
        std::vector<int> derived;
        FindAllDerivedClasses(id, derived, false);
        EXPECT_TRUE(derived.empty()) << id;
    }
    // A leading part of "Transform" must not match; names are compared whole.
    EXPECT_EQ(-1, StringToClassID("Transfor"));
    EXPECT_EQ(-1, StringToClassID(""));
}

TEST_F(ClassRegistryTest, FindAllDerivedClassesListsComponentsInAscendingOrder)
{
    RegisterWholeClassTable();
    InitializeEngineClasses();

    std::vector<int> creatable;
    FindAllDerivedClasses(kClassIDComponent, creatable, true);
    std::vector<int> all;
    FindAllDerivedClasses(kClassIDComponent, all, false);

    EXPECT_TRUE(std::is_sorted(creatable.begin(), creatable.end()));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // A sample of the 13 abstract components: the filter must drop them from the first list and
    // keep them in the second.
    for (int abstractID : {8, 25, 53, 56, 57, 180, 230})
    {
        EXPECT_EQ(creatable.end(), std::find(creatable.begin(), creatable.end(), abstractID)) << abstractID;
        EXPECT_NE(all.end(), std::find(all.begin(), all.end(), abstractID)) << abstractID;
    }
    // The class asked about is part of its own result, and comes first because its derived classes
    // here have higher IDs.
    EXPECT_EQ(kClassIDComponent, all.front());
    for (int id : creatable)
        EXPECT_FALSE(GetClassInfo(id)->isAbstract) << id;
    EXPECT_EQ(all.size(), creatable.size() + 13u);  // the abstract components of the table
}

// The registry's entry of a class: its name, base and abstractness.
const ClassInfo* ExpectEntry(int classID, const char* name, int base, bool isAbstract)
{
    const ClassInfo* info = GetClassInfo(classID);
    EXPECT_NE(nullptr, info) << name;
    // EXPECT_NE records the failure but carries on, so the null has to be caught before it is
    // dereferenced. ASSERT can't be used in a function that returns a value; callers assert on the
    // result instead.
    if (info == nullptr)
        return nullptr;
    EXPECT_STREQ(name, info->name);
    EXPECT_EQ(base, GetSuperClassID(classID)) << name;
    EXPECT_EQ(isAbstract, info->isAbstract) << name;
    return info;
}

TEST_F(ClassRegistryTest, CoreClassesRegisterThemselvesWithTheirBasesFirst)
{
    RegisterAllClasses();
    InitializeEngineClasses();

    struct Expected
    {
        int classID;
        const char* name;
        int base;
        bool isAbstract;
        bool creatable;
    };
    // EditorExtension is the one entry here that is not abstract, and the one expected to have a
    // factory.
    const Expected expected[] = {
        {0, "Object", 0, true, false},          {18, "EditorExtension", 0, false, true},
        {9, "GameManager", 0, true, false},     {3, "LevelGameManager", 9, true, false},
        {6, "GlobalGameManager", 9, true, false},
    };
    for (const Expected& e : expected)
    {
        const ClassInfo* info = ExpectEntry(e.classID, e.name, e.base, e.isAbstract);
        ASSERT_NE(nullptr, info) << e.name;
        EXPECT_EQ(e.creatable, info->factory != nullptr) << e.name;
        // These classes are Object or derive from it, so none can be smaller than Object itself.
        EXPECT_GE(info->size, static_cast<int>(sizeof(Object)));
    }
    EXPECT_EQ(static_cast<int>(sizeof(LevelGameManager)), GetClassInfo(3)->size);
    EXPECT_TRUE(IsDerivedFromClassID(3, 9));
    // 3 and 6 share the base 9, and siblings don't derive from one another.
    EXPECT_FALSE(IsDerivedFromClassID(3, 6));
}

// A registration is entered as its caller gives it, whatever the engine's own classes say; the engine's
// registration of the same ID later keeps the first entry. Only an ID outside the class-ID space, which
// the class matrix does not span, is refused.
TEST_F(ClassRegistryTest, RegistrationsAreEnteredAsGivenAndTheFirstOneStays)
{
    ConsoleCapture console;
    Object::RegisterClass();
    RegisterEngineClass(1, 0, "GameObjekt", 8, nullptr, false);   // another name and base than the engine's
    RegisterEngineClass(7, 0, "Unknown", 12, nullptr, true);      // an ID the engine has no class for
    // The highest ID that is still accepted, with the 7 entered just above as its base. The next
    // line uses the first ID beyond the space.
    RegisterEngineClass(kClassIDSpace - 1, 7, "Last", 16, nullptr, false);
    RegisterEngineClass(kClassIDSpace, 0, "Outside", 8, nullptr, false);
    RegisterEngineClass(-3, 0, "Negative", 8, nullptr, false);
    InitializeEngineClasses();

    EXPECT_EQ(2, console.LinesContaining("is outside the class-ID space and cannot be registered"));
    EXPECT_EQ(nullptr, GetClassInfo(kClassIDSpace));
    EXPECT_EQ(-1, StringToClassID("Outside"));
    EXPECT_EQ(-1, StringToClassID("Negative"));
    const struct
    {
        int classID;
        const char* name;
        int base;
        int size;
        bool isAbstract;
    } entered[] = {{1, "GameObjekt", 0, 8, false}, {7, "Unknown", 0, 12, true}, {kClassIDSpace - 1, "Last", 7, 16, false}};
    for (const auto& e : entered)
    {
        const ClassInfo* info = ExpectEntry(e.classID, e.name, e.base, e.isAbstract);
        ASSERT_NE(nullptr, info) << e.name;
        EXPECT_EQ(e.size, info->size) << e.name;
    }
    EXPECT_EQ(kClassIDSpace - 1, StringToClassID("Last"));
    // Derivation follows the bases as registered, even between two IDs that the engine's own table
    // doesn't have.
    EXPECT_TRUE(IsDerivedFromClassID(kClassIDSpace - 1, 7));
}

TEST_F(ClassRegistryTest, SecondRegistrationOfAClassKeepsTheFirstSilently)
{
    ConsoleCapture console;
    Object::RegisterClass();
    RegisterEngineClass(18, 0, "EditorExtension", 100, nullptr, false);
    RegisterEngineClass(18, 0, "EditorExtension", 200, nullptr, false);
    // Read without InitializeEngineClasses having run in this test: the entry can be queried as
    // soon as it is registered.
    EXPECT_EQ(100, GetClassInfo(18)->size);
    EXPECT_EQ(0u, console.Lines().size());
}

// Written by the hooks below, which take no arguments and so can report only through globals. The
// recorders push the ID of the class they are registered for.
int gHookCalls[4];
std::vector<int> gHookOrder;
void FirstInitialize() { ++gHookCalls[0]; }
void SecondInitialize() { ++gHookCalls[1]; }
void RecordTimeManager() { gHookOrder.push_back(5); }
void RecordGameObject() { gHookOrder.push_back(1); }
void RecordTransform() { gHookOrder.push_back(4); }

TEST_F(ClassRegistryTest, DuplicateClassCallbacksAreReportedOnceAndTheLaterWin)
{
    ConsoleCapture console;
    gHookCalls[0] = gHookCalls[1] = 0;
    RegisterClassCallbacks(5, nullptr, FirstInitialize, nullptr, nullptr);
    RegisterClassCallbacks(5, nullptr, SecondInitialize, nullptr, nullptr);
    // Only the second function runs, so the later registration replaced the first rather than
    // joining it.
    CallClassInitializeHooks();

    EXPECT_EQ(1, console.LinesContaining("ClassID: 5 is already registered. ClassID's have to be unique"));
    EXPECT_EQ(0, gHookCalls[0]);
    EXPECT_EQ(1, gHookCalls[1]);
}

TEST_F(ClassRegistryTest, HooksRunInAscendingClassIDAndCleanupForgetsThem)
{
    gHookOrder.clear();
    RegisterClassCallbacks(5, nullptr, nullptr, RecordTimeManager, nullptr);
    // The same function serves as post-initialize and as cleanup hook, so a 1 in the order can
    // come from either pass.
    RegisterClassCallbacks(1, nullptr, nullptr, RecordGameObject, RecordGameObject);
    RegisterClassCallbacks(4, nullptr, nullptr, RecordTransform, nullptr);
    CallClassPostInitializeHooks();
    EXPECT_EQ((std::vector<int>{1, 4, 5}), gHookOrder);

    CallClassCleanupHooks();
    CallClassPostInitializeHooks();
    // The last 1 comes from the cleanup pass. The second post-initialize pass adds nothing,
    // because cleanup dropped the registrations; otherwise 1, 4, 5 would follow again.
    EXPECT_EQ((std::vector<int>{1, 4, 5, 1}), gHookOrder);
}
}

namespace
{
int gModuleRuns = 0;
// Distinct module functions, to fill the table.
template <size_t I>
void CountOtherModuleRun()
{
    ++gModuleRuns;
}
template <size_t... I>
constexpr std::array<ClassCallback, sizeof...(I)> MakeModuleRuns(std::index_sequence<I...>)
{
    // Expands to one function address per index, in index order.
    return {&CountOtherModuleRun<I>...};
}
// One more than the table holds: the function at index kMaxModules is the one that must be
// refused.
constexpr auto kOtherModules = MakeModuleRuns(std::make_index_sequence<kMaxModules + 1>());
}

namespace
{
int gModuleFills = 0;
int gModuleClassHooks = 0;
int gModuleCallHooks = 0;
void ModuleClasses() { ++gModuleClassHooks; }
void ModuleCalls() { ++gModuleCallHooks; }
void LateModuleClasses() { ++gModuleClassHooks; }
// A class hook that registers one more module while the table is being run.
void AddLateModule() { RegisterModule({&LateModuleClasses, nullptr}); }
// The callback that supplies the modules. Its counter shows that the table is filled once, however
// many passes ask for it.
void FillModules()
{
    ++gModuleFills;
    RegisterModule({&ModuleClasses, &ModuleCalls});
    RegisterModule({&AddLateModule, nullptr});
}

TEST_F(ClassRegistryTest, OptionalModulesFillTheTableOnceAndRunTheirHooks)
{
    ConsoleCapture capture;
    // The counts and record positions below assume an empty table at the start.
    ASSERT_EQ(GetModuleCount(), 0);
    SetAllModulesRegistration(&FillModules);
    // The managed calls asked for first fill the table themselves.
    RegisterModuleManagedCalls();
    EXPECT_EQ(gModuleFills, 1);
    // Two records were filled in, but the second has no managed-call hook and is skipped.
    EXPECT_EQ(gModuleCallHooks, 1);
    EXPECT_EQ(GetModuleCount(), 2);
    RegisterModuleClasses();
    EXPECT_EQ(gModuleFills, 1);
    // The module added by a hook is run in the same pass.
    EXPECT_EQ(GetModuleCount(), 3);
    // One run of ModuleClasses and one of LateModuleClasses. AddLateModule, which ran between
    // them, appended the latter as record 2 and counts nothing itself.
    EXPECT_EQ(gModuleClassHooks, 2);
    EXPECT_EQ(GetModuleRecord(2).registerClasses, &LateModuleClasses);

    // A record registered again is appended again, and its hooks run once for each place.
    RegisterModule({&ModuleClasses, &ModuleCalls});
    EXPECT_EQ(GetModuleCount(), 4);
    EXPECT_EQ(GetModuleRecord(3).registerClasses, &ModuleClasses);
    gModuleClassHooks = gModuleCallHooks = 0;
    RegisterModuleManagedCalls();
    // Records 0 and 3 both hold ModuleCalls; records 1 and 2 have no such hook.
    EXPECT_EQ(gModuleCallHooks, 2);
    EXPECT_EQ(gModuleFills, 1);
    // Places 0 to 3 are taken, so this fills exactly the rest, and no report may appear before the
    // table is full.
    for (int i = 4; i < kMaxModules; ++i)
        RegisterModule({kOtherModules[size_t(i)], nullptr});
    EXPECT_EQ(GetModuleCount(), kMaxModules);
    EXPECT_TRUE(capture.Reports().empty());
    // The table is full: a further record is reported and refused.
    RegisterModule({kOtherModules[kMaxModules], nullptr});
    EXPECT_TRUE(capture.HasReport("The module table is full: a module's class registration was refused."));
    EXPECT_EQ(GetModuleCount(), kMaxModules);

    // The class registration runs every record's class hook in table order, the refused one's not.
    gModuleClassHooks = gModuleRuns = 0;
    RegisterAllClasses();
    EXPECT_EQ(gModuleFills, 1);
    // Records 0, 2 and 3 count here. Record 1 is AddLateModule again, whose attempt to append
    // finds the table full, so no fourth run follows.
    EXPECT_EQ(gModuleClassHooks, 3);
    // The fillers in places 4 to kMaxModules - 1; a run of the refused function would make it one
    // more.
    EXPECT_EQ(gModuleRuns, kMaxModules - 4);
    // The callback is global, so it is cleared to keep later tests from filling the table with
    // these modules.
    SetAllModulesRegistration(nullptr);
}
}  // namespace
