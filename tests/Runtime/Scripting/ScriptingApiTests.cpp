/*
 * Checks the thin scripting API over the managed runtime: arrays, strings, engine object wrappers,
 * method searches, the method registry and class queries. Most tests build managed objects from
 * the Farmer and Gardener classes or from engine wrappers, then read them back through a second
 * route to show that both agree. Gardener derives from Farmer and declares its own Update with one
 * parameter, which is what the method searches turn on. Null arguments are tried throughout and
 * give an empty or zero result.
 */
#include "Runtime/Scripting/ScriptingApi.h"
#include "tests/Runtime/Scripting/ScriptingTestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace scriptingtest;

namespace
{
class ScriptingApiTest : public ScriptingBridgeTest
{
protected:
    void SetUp() override
    {
        ScriptingBridgeTest::SetUp();
        // Runs after the base fixture's set-up, so the manager is loaded before a test body
        // starts.
        LoadManager();
    }
};

TEST_F(ScriptingApiTest, ArraysAreAddressedThroughTheirHeader)
{
    EXPECT_EQ(ScriptingArrayLength(nullptr), 0u);
    // The elements are object references, so the element size is that of a pointer.
    ScriptingArrayPtr farmers = ScriptingArrayNew(Farmer::StaticClass(), sizeof(void*), 3);
    ASSERT_NE(farmers, nullptr);
    EXPECT_EQ(ScriptingArrayLength(farmers), 3u);
    // Elements start 32 bytes into the array object. With 8-byte references, element 2 would be at
    // 32 + 2 * 8 = 48.
    EXPECT_EQ(ScriptingArrayObjectElementAddress(farmers, 0),
              reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(farmers) + 32));
    ScriptingObjectPtr farmer = ScriptingObjectNew(Farmer::StaticClass());
    ScriptingArraySetObjectElement(farmers, 2, farmer);
    EXPECT_EQ(ScriptingArrayGetObjectElement(farmers, 2), farmer);
    // Index 1 was not written, so this shows that a new array starts out with null references.
    EXPECT_EQ(ScriptingArrayGetObjectElement(farmers, 1), nullptr);
    EXPECT_EQ(ScriptingClassGetArrayElementSize(ScriptingObjectGetClass(farmers)), 8);
    // The array class derived from the element class is the very class of the array made above, so
    // class pointers can be compared.
    EXPECT_EQ(ScriptingArrayClassOf(Farmer::StaticClass()), ScriptingObjectGetClass(farmers));
}

TEST_F(ScriptingApiTest, StringsConvertBothWays)
{
    EXPECT_EQ(ScriptingStringToCpp(nullptr), "");
    // Holds UTF-8 sequences of two, three and four bytes. The four-byte one needs a surrogate pair
    // in UTF-16, so it would break a conversion that goes unit by unit.
    const std::string text = "Mohn \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x8C\xBD";
    EXPECT_EQ(ScriptingStringToCpp(ScriptingStringNew(text.c_str())), text);
    // The length cuts the text: the first 3 characters of "carrots" are "car".
    EXPECT_EQ(ScriptingStringToCpp(ScriptingStringNewWithLength("carrots", 3)), "car");
    EXPECT_EQ(ScriptingStringToCpp(ScriptingStringNew(nullptr)), "");
}

TEST_F(ScriptingApiTest, WrapperFieldsAndHandleBoundObjects)
{
    ScriptingObjectPtr wrapper = ScriptingObjectNew(EngineTransform::StaticClass());
    int native = 0;
    ScriptingWrapperSetInstanceID(wrapper, -42);
    ScriptingWrapperSetCachedPtr(wrapper, &native);
    EXPECT_EQ(ScriptingWrapperGetInstanceID(wrapper), -42);
    EXPECT_EQ(ScriptingWrapperGetCachedPtr(wrapper), &native);
    // Reads the ID from the runtime's own struct, so the setter and the declared field layout must
    // agree.
    EXPECT_EQ(static_cast<dorvan::EngineObjectWrapper*>(ScriptingObjectToRuntimeObject(wrapper))->m_InstanceID, -42);
    EXPECT_EQ(ScriptingWrapperGetInstanceID(nullptr), 0);
    EXPECT_EQ(ScriptingWrapperGetCachedPtr(nullptr), nullptr);

    struct Record
    {
        ScriptingGCHandle handle = 0;
    } record;
    EXPECT_EQ(GetOrCreateManagedObjectForHandle(nullptr, &record.handle, FakeList::StaticClass()), nullptr);
    // The first call makes the managed object, stores the record's address in it and writes a
    // handle into the record. The call further down finds that handle and returns the same object.
    ScriptingObjectPtr bound = GetOrCreateManagedObjectForHandle(&record, &record.handle, FakeList::StaticClass());
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(record.handle, 0u);
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<FakeList*>(ScriptingObjectToRuntimeObject(bound))->m_First), &record)
        << "the record's address is in the object's first field";
    EXPECT_EQ(GetOrCreateManagedObjectForHandle(&record, &record.handle, FakeList::StaticClass()), bound);
    // Record has no destructor, so the test must free the handle itself.
    ScriptingGCHandleFree(record.handle);
}

TEST_F(ScriptingApiTest, MethodSearchFollowsTheFlagsAndTheBaseClasses)
{
    // The count of -1 leaves the number of parameters open and the flag does the filtering.
    // Gardener's own Update takes a parameter, so the search passes it over and finds Farmer's.
    ScriptingMethodPtr parameterless = ScriptingClassGetMethodFromNameFlags(Gardener::StaticClass(), "Update", -1,
                                                                            kScriptingMethodNoParameters);
    ASSERT_FALSE(parameterless.IsNull());
    EXPECT_EQ(ScriptingMethodGetDeclaringClass(parameterless), Farmer::StaticClass());
    EXPECT_EQ(ScriptingMethodGetParameterCount(parameterless), 0);
    // With the base classes shut out, the one Update left is Gardener's, which has a parameter, so
    // nothing matches.
    EXPECT_TRUE(ScriptingClassGetMethodFromNameFlags(Gardener::StaticClass(), "Update", -1,
                                                     kScriptingMethodNoParameters | kScriptingMethodDeclaredOnly)
                    .IsNull());
    // The 0 means no flags, not no parameters: the method found is Gardener's Update, which has
    // one parameter.
    ScriptingMethodPtr own = ScriptingFindMethodInHierarchy(Gardener::StaticClass(), "Update", 0);
    EXPECT_EQ(ScriptingMethodGetDeclaringClass(own), Gardener::StaticClass());
    EXPECT_NE(ScriptingMethodGetParameterType(own, 0), nullptr);
    EXPECT_EQ(ScriptingMethodGetParameterType(own, 1), nullptr);
    EXPECT_TRUE(ScriptingFindMethodInHierarchy(nullptr, "Update", 0).IsNull());
    // The assembly name does not narrow the search: Farmer is found under this name, and the
    // registry lookup in the next test succeeds with "Wrong.dll".
    EXPECT_FALSE(ScriptingFindMethodInClass("Other.dll", "Game", "Farmer", "Harvest", 0).IsNull());

    std::vector<ScriptingMethodPtr> methods;
    ScriptingClassGetMethods(Gardener::StaticClass(), methods);
    ASSERT_EQ(methods.size(), 1u) << "own methods only";
    EXPECT_STREQ(ScriptingMethodGetName(methods[0]), "Update");
}

TEST_F(ScriptingApiTest, RegistryListsMethodsClassByClassAndItsThunksForward)
{
    // Joins name and parameter count, so Update with one parameter reads "Update1". "Sum10" is Sum
    // with ten parameters, which is why the parameterless list leaves it out.
    auto names = [](const std::vector<ScriptingMethodPtr>& methods) {
        std::vector<std::string> result;
        for (ScriptingMethodPtr method : methods)
            result.push_back(ScriptingMethodGetName(method) + std::to_string(ScriptingMethodGetParameterCount(method)));
        return result;
    };
    ScriptingMethodRegistry& registry = GetScriptingMethodRegistry();
    const std::vector<std::string> farmerParameterless = {"Harvest0", "Count0", "Rest0", "Nothing0", "Update0"};
    std::vector<std::string> expected = {"Update1", "Add2", "Greet1", "Harvest0", "IsRipe1", "Count0", "Rest0",
                                         "Nothing0", "Sum10", "Update0"};
    std::vector<std::string> all = names(registry.AllMethodsInClass(Gardener::StaticClass(), kScriptingMethodInstanceOnly));
    // Compares the first ten entries and ignores what follows them. Taking the smaller size keeps
    // a list that is too short from being padded with empty strings.
    all.resize(std::min(all.size(), expected.size()));
    EXPECT_EQ(all, expected) << "own methods first, then the base's, each in the runtime's order";
    EXPECT_EQ(names(registry.AllMethodsInClass(Gardener::StaticClass(), kScriptingMethodNoParameters)),
              farmerParameterless);
    EXPECT_EQ(names(registry.AllMethodsInClass(Gardener::StaticClass(), kScriptingMethodDeclaredOnly)),
              std::vector<std::string>{"Update1"});
    EXPECT_TRUE(registry.AllMethodsInClass(Farmer::StaticClass(), kScriptingMethodStaticOnly).empty());
    EXPECT_TRUE(registry.AllMethodsInClass(nullptr, 0).empty());
    // Harvest is asked of Gardener but declared by Farmer, so the registry must climb to the base
    // and return the same method pointer.
    EXPECT_EQ(registry.GetMethod("Wrong.dll", "Game", "Gardener", "Harvest", 0),
              ScriptingFindMethodInClass("", "Game", "Farmer", "Harvest", 0));

    ScriptingMethodPtr add = ScriptingClassGetMethodFromName(Farmer::StaticClass(), "Add", 2);
    // The thunks take a registry as an extra first argument and must give the same answers as the
    // direct functions.
    EXPECT_EQ(ScriptingMethodGetParameterCountThunk(registry, add), 2);
    EXPECT_EQ(ScriptingMethodGetParameterTypeThunk(registry, add, 1), ScriptingMethodGetParameterType(add, 1));
    ScriptingObjectPtr farmer = ScriptingObjectNew(Farmer::StaticClass());
    EXPECT_EQ(ScriptingObjectGetClassThunk(GetScriptingTypeRegistry(), farmer), Farmer::StaticClass());
    EXPECT_EQ(ScriptingClassFromSystemTypeThunk(GetScriptingTypeRegistry(),
                                                ScriptingClassGetReflectionType(Farmer::StaticClass())),
              Farmer::StaticClass());
}

TEST_F(ScriptingApiTest, ClassQueries)
{
    EXPECT_TRUE(ScriptingClassIsSubclassOf(EngineTransform::StaticClass(), EngineObject::StaticClass()));
    // A class counts as a subclass of itself, so callers need no separate equality test.
    EXPECT_TRUE(ScriptingClassIsSubclassOf(EngineObject::StaticClass(), EngineObject::StaticClass()));
    EXPECT_FALSE(ScriptingClassIsSubclassOf(EngineObject::StaticClass(), EngineTransform::StaticClass()));
    EXPECT_EQ(ScriptingClassGetParent(EngineTransform::StaticClass()), EngineComponent::StaticClass());
    EXPECT_STREQ(ScriptingClassGetNamespace(EngineTransform::StaticClass()), "VornaEngine");

    EXPECT_FALSE(ScriptingClassIsGenericList(FakeList::StaticClass()));
    EXPECT_EQ(ScriptingGenericListItemsField(FakeList::StaticClass()), nullptr)
        << "a List`1 outside the core library is no list";
    EXPECT_EQ(ScriptingGenericListItemsField(nullptr), nullptr);

    EXPECT_EQ(ScriptingClassGetReflectionType(nullptr), nullptr);
    EXPECT_EQ(ScriptingClassFromReflectionType(ScriptingClassGetReflectionType(Farmer::StaticClass())),
              Farmer::StaticClass());
    EXPECT_EQ(ScriptingClassFromReflectionType(nullptr), nullptr);
    // Farmer is not an enum, so it has no underlying type to return.
    EXPECT_EQ(ScriptingClassGetEnumBaseType(Farmer::StaticClass()), nullptr);
    // The static bit is set as well, so the test must pick out the access bits and not compare the
    // whole value.
    EXPECT_TRUE(ScriptingFieldIsPublic(DORVAN_FIELD_PUBLIC | DORVAN_FIELD_STATIC));
    EXPECT_FALSE(ScriptingFieldIsPublic(DORVAN_FIELD_PRIVATE));
}
}  // namespace
