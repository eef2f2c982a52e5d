/*
 * Checks the managed core library from C++: text, lists, dictionaries, string building, delegates
 * and number conversion. Literals enter through S and results come back through ToUtf8, so
 * expectations are plain UTF-8. A managed failure arrives as a C++ ManagedThrow, which Raises
 * reduces to a bool. The list test also reads the class through the dorvan_ functions, and the
 * collection test builds its objects on a thread that ends before the collector runs. In the
 * delegate tests Counter's m_Total shows which targets ran.
 */
#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using namespace dorvan;
using namespace dorvantest;

namespace
{
String* S(const char* text)
{
    return NewStringUtf8(text);
}

// True only when body throws a managed exception whose class is exactly E. A subclass does not
// count, so an ArgumentNullException fails a check for ArgumentException. No throw gives false,
// and a C++ exception of another type passes through to the test runner.
template<class E>
bool Raises(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const ManagedThrow& thrown)
    {
        return thrown.Get()->GetClass() == E::StaticClass();
    }
    return false;
}

TEST(Strings, CommonOperations)
{
    // Offsets used below: two spaces, Carrot at 2, commas at 8, 15 and 16, Potato at 9, Leek at 17
    // and a last space at 21.
    String* crop = S("  Carrot,Potato,,Leek ");
    EXPECT_EQ(ToUtf8(Trim(crop)), "Carrot,Potato,,Leek");
    EXPECT_EQ(ToUtf8(TrimStart(crop)), "Carrot,Potato,,Leek ");
    EXPECT_EQ(ToUtf8(TrimEnd(crop)), "  Carrot,Potato,,Leek");
    Array<String*>* parts = Split(Trim(crop), u",");
    // The adjacent commas give an empty third part. Passing true drops it, which leaves three.
    ASSERT_EQ(parts->Length(), 4u);
    EXPECT_EQ(ToUtf8((*parts)[2]), "");
    EXPECT_EQ(Split(Trim(crop), u",", true)->Length(), 3u);
    EXPECT_EQ(ToUtf8(Join(S("|"), parts)), "Carrot|Potato||Leek");
    EXPECT_EQ(IndexOf(crop, S("Potato")), 9);
    EXPECT_EQ(IndexOf(crop, u'z'), -1);
    EXPECT_EQ(LastIndexOf(crop, u','), 16);
    EXPECT_EQ(ToUtf8(Substring(crop, 2, 6)), "Carrot");
    // The replacement contains the searched text, so the search must go on after what it inserted;
    // scanning that again would match without end.
    EXPECT_EQ(ToUtf8(Replace(S("a-b-c"), S("-"), S("--"))), "a--b--c");
    EXPECT_EQ(ToUtf8(Replace(S("a-b"), u'-', u'+')), "a+b");
    EXPECT_EQ(ToUtf8(ToUpperInvariant(S("Straße"))), "STRAßE") << "only ASCII letters change";
    EXPECT_EQ(ToUtf8(ToLowerInvariant(S("LEEK"))), "leek");
    EXPECT_TRUE(StartsWith(crop, S("  Ca")));
    EXPECT_TRUE(EndsWith(crop, S("Leek ")));
    // The suffix is longer than the text, so a start computed as 2 - 4 would be negative.
    EXPECT_FALSE(EndsWith(S("ek"), S("Leek")));
    EXPECT_TRUE(Contains(crop, S("")));
    EXPECT_EQ(ToUtf8(Concat(nullptr, S("x"))), "x");
    EXPECT_TRUE(StringEquals(S("same"), S("same")));
    EXPECT_FALSE(StringEquals(S("same"), nullptr));
    EXPECT_LT(CompareOrdinal(S("Apple"), S("apple")), 0);
    // The default comparison is culture-aware, not unit by unit: a letter sorts by the letter first, then by
    // its case (small first), and an accented letter just after its plain one.
    struct Ordered
    {
        const char* first;
        const char* second;
    } const ordered[] = {{"apple", "Apple"}, {"Apple", "banana"}, {"b", "B"}, {"B", "c"}, {"e", "\xC3\xA9"},
                         {"\xC3\xA9", "f"}, {"walk1", "walk10"}, {"walk10", "walk2"}, {"-4", "item"}};
    // Both directions are checked, so a comparison that gives the same sign whatever the order
    // fails. The pair walk10 and walk2 shows that digits sort as characters, not as numbers.
    for (const Ordered& pair : ordered)
    {
        EXPECT_LT(Compare(S(pair.first), S(pair.second)), 0) << pair.first << " before " << pair.second;
        EXPECT_GT(Compare(S(pair.second), S(pair.first)), 0) << pair.second << " after " << pair.first;
    }
    // The same pair gives opposite signs: by unit 'B' (0x42) comes before 'a' (0x61), by culture
    // the letter a comes before b.
    EXPECT_LT(CompareOrdinal(S("B"), S("a")), 0);
    EXPECT_GT(Compare(S("B"), S("a")), 0);
    EXPECT_EQ(Compare(S("same"), S("same")), 0);
    // Null sorts before the empty string and equals only itself; neither call raises.
    EXPECT_LT(Compare(nullptr, S("")), 0);
    EXPECT_EQ(Compare(nullptr, nullptr), 0);
    EXPECT_EQ(StringHash(S("hash")), StringHash(S("hash")));
    EXPECT_TRUE(IsNullOrEmpty(nullptr));
    EXPECT_TRUE(IsNullOrEmpty(S("")));
}

// The culture's forms map every letter, and its search matches by collation rather than unit by unit.
TEST(Strings, CultureAwareCaseAndSearch)
{
    EXPECT_EQ(ToUtf8(ToLower(S("\u00C9P\u00C9E \u0394\u0399 LEEK"))), "\u00E9p\u00E9e \u03B4\u03B9 leek");
    EXPECT_TRUE(EqualsOrdinalIgnoreCase(S("\u00C9p\u00E9e"), S("\u00E9P\u00C9E")));
    EXPECT_TRUE(EqualsOrdinalIgnoreCase(S("Leek"), S("lEEK")));
    EXPECT_FALSE(EqualsOrdinalIgnoreCase(S("Leek"), S("Leeks")));
    // The composed letter is one UTF-16 unit and the combining form two, so an ordinal comparison
    // cannot match them.
    EXPECT_FALSE(EqualsOrdinalIgnoreCase(S("\u00E9"), S("e\u0301"))) << "ordinal: forms stay apart";
    EXPECT_FALSE(EqualsOrdinalIgnoreCase(S("a"), nullptr));
    EXPECT_TRUE(EqualsOrdinalIgnoreCase(nullptr, nullptr));
    const struct
    {
        const char* text;
        const char* value;
        // Index of the first match, or -1. An empty value matches at 0.
        int32_t at;
    } searches[] = {
        {"carrot seed", "seed", 7},
        {"carrot seed", "", 0},
        {"carrot seed", "Seed", -1},  // the case still counts
        {"e\u0301p\u00E9e", "\u00E9p\u00E9e", 0},  // a combining accent matches the composed letter
        {"xx\u00E9p\u00E9e", "e\u0301p", 2},
        {"e\u0301p\u00E9e", "epee", -1},  // the accent still counts
        {"", "a", -1},
    };
    for (const auto& c : searches)
        EXPECT_EQ(IndexOfCulture(S(c.text), S(c.value)), c.at) << c.text << " / " << c.value;
    EXPECT_TRUE(Raises<ArgumentNullException>([] { IndexOfCulture(S("abc"), nullptr); }));
    EXPECT_TRUE(Raises<ArgumentNullException>([] { ToLower(nullptr); }));
}

TEST(Strings, BadArgumentsRaise)
{
    // Start 2 plus length 2 ends at 4, past the three characters.
    EXPECT_TRUE(Raises<ArgumentOutOfRangeException>([] { Substring(S("abc"), 2, 2); }));
    EXPECT_TRUE(Raises<ArgumentOutOfRangeException>([] { Substring(S("abc"), -1); }));
    EXPECT_TRUE(Raises<ArgumentNullException>([] { IndexOf(S("abc"), nullptr); }));
    EXPECT_TRUE(Raises<ArgumentNullException>([] { Trim(nullptr); }));
    // An empty search text has no defined place to match, so it is refused instead of returning
    // the text unchanged.
    EXPECT_TRUE(Raises<ArgumentException>([] { Replace(S("abc"), S(""), S("x")); }));
}

TEST(List, GrowsKeepsOrderAndHasTheSerializedLayout)
{
    // After the loop and the insert the list is -1, 0 to 9. RemoveAt(5) takes out the value 4,
    // since the insert moved each value up by one, and Remove(9) works by value. Nine items are
    // left.
    List<int32_t>* numbers = List<int32_t>::New();
    for (int32_t i = 0; i < 10; ++i)
        numbers->Add(i);
    numbers->Insert(0, -1);
    numbers->RemoveAt(5);
    EXPECT_TRUE(numbers->Remove(9));
    EXPECT_FALSE(numbers->Remove(42));
    std::vector<int32_t> seen(numbers->begin(), numbers->end());
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 0, 1, 2, 3, 5, 6, 7, 8}));
    EXPECT_GE(numbers->Capacity(), numbers->Count());
    // With nine items the last valid index is 8, so 9 is the first one refused.
    EXPECT_TRUE(Raises<ArgumentOutOfRangeException>([&] { (*numbers)[9]; }));
    EXPECT_TRUE(Raises<ArgumentOutOfRangeException>([&] { numbers->Insert(11, 0); }));

    Class* klass = numbers->GetClass();
    EXPECT_STREQ(dorvan_class_get_name(klass), "List`1");
    EXPECT_EQ(dorvan_class_get_image(klass), dorvan_get_core_library_image());
    EXPECT_TRUE(dorvan_class_is_generic(klass));
    EXPECT_EQ(dorvan_type_get_type(dorvan_class_get_type(klass)), kTypeGenericInstance);
    // The iterator starts null and moves on with each call. The first field is dropped on purpose,
    // because the check is about the second.
    void* iterator = nullptr;
    dorvan_class_get_fields(klass, &iterator);
    Field* items = dorvan_class_get_fields(klass, &iterator);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(dorvan_field_get_name(items), "_items") << "the item array is the second field";
    // The offset counts from the start of the object itself, so it is added to the object pointer
    // with no correction for a header.
    EXPECT_EQ(*reinterpret_cast<ArrayBase**>(reinterpret_cast<char*>(numbers) + dorvan_field_get_offset(items)),
              numbers->m_Items);
    Field* size = dorvan_class_get_field_from_name(klass, "_size");
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(numbers) + dorvan_field_get_offset(size)), 9);
    EXPECT_EQ(dorvan_class_from_name(dorvan_get_core_library_image(), "System.Collections.Generic", "List`1"),
              ListDefinition::StaticClass());
    // An instantiation leads back to the shared definition and lists its type arguments by index.
    // Past the last index the answer is null, and the definition, being no instantiation, has no
    // definition of its own.
    EXPECT_EQ(dorvan_class_get_generic_definition(klass), ListDefinition::StaticClass());
    EXPECT_EQ(dorvan_class_get_generic_argument(klass, 0), CoreClass(kTypeInt32));
    EXPECT_EQ(dorvan_class_get_generic_argument(klass, 1), nullptr);
    EXPECT_EQ(dorvan_class_get_generic_definition(ListDefinition::StaticClass()), nullptr);
    EXPECT_NE(List<Plant*>::StaticClass(), klass) << "each instantiation has its own class";
}

TEST(List, StringItemsCompareByContent)
{
    List<String*>* names = List<String*>::New();
    names->Add(S("oak"));
    names->Add(nullptr);
    // The searched string is made by a separate call from the stored one, and null is an item that
    // can be found like another.
    EXPECT_EQ(names->IndexOf(S("oak")), 0);
    EXPECT_EQ(names->IndexOf(nullptr), 1);
    EXPECT_EQ(ToUtf8(names->ToArray()->Data()[0]), "oak");
}

TEST(Dictionary, AddFindReplaceRemove)
{
    auto* stock = Dictionary<String*, int32_t>::New();
    for (int i = 0; i < 100; ++i)
        stock->Add(S(("crop" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(stock->Count(), 100);
    EXPECT_EQ(stock->Get(S("crop42")), 42) << "string keys compare by content";
    // Add refuses a key that is present, while Set on the next line overwrites its value.
    EXPECT_TRUE(Raises<ArgumentException>([&] { stock->Add(S("crop1"), 0); }));
    stock->Set(S("crop1"), -1);
    EXPECT_EQ(stock->Get(S("crop1")), -1);
    EXPECT_TRUE(stock->Remove(S("crop50")));
    EXPECT_FALSE(stock->Remove(S("crop50")));
    EXPECT_FALSE(stock->ContainsKey(S("crop50")));
    EXPECT_TRUE(Raises<KeyNotFoundException>([&] { stock->Get(S("crop50")); }));
    // Starts non-zero so that the 0 below proves a failed lookup writes the default value.
    int32_t value = 7;
    EXPECT_FALSE(stock->TryGetValue(S("nothing"), value));
    EXPECT_EQ(value, 0);
    stock->Add(S("reused"), 5);  // takes the freed entry
    EXPECT_EQ(stock->Get(S("reused")), 5);
    int sum = 0, count = 0;
    stock->ForEach([&](String*, int32_t v) { sum += v, ++count; });
    EXPECT_EQ(count, 100);
    // 0 to 99 add up to 4950. Changing crop1 from 1 to -1 takes off 2, removing crop50 takes off
    // 50 and the reused entry adds 5, which gives 4903. One removal and one addition leave the
    // count at 100.
    EXPECT_EQ(sum, 4950 - 1 - 50 - 1 + 5);
    // A null key raises even for a plain query; it is not reported as absent.
    EXPECT_TRUE(Raises<ArgumentNullException>([&] { stock->ContainsKey(nullptr); }));
    stock->Clear();
    EXPECT_EQ(stock->Count(), 0);
    EXPECT_FALSE(stock->ContainsKey(S("crop1")));
}

TEST(Collections, ContentsSurviveCollectionAndAreSeenByTheScan)
{
    uint32_t handle = 0;
    // The objects are made on a thread that has ended before the collection, so its stack cannot
    // keep them alive. The main thread receives only the handle number, and join makes that write
    // visible to it.
    std::thread([&] {
        DorvanThread* thread = dorvan_thread_attach(dorvan_current_domain());
        auto* map = Dictionary<int32_t, Asset*>::New();
        List<Asset*>* list = List<Asset*>::New();
        for (int32_t i = 0; i < 50; ++i)
        {
            Asset* asset = New<Asset>();
            asset->m_Id = i;
            map->Add(i, asset);
            list->Add(asset);
        }
        AssetHolder* holder = New<AssetHolder>();
        holder->m_Asset = New<Asset>();
        holder->m_More = list->ToArray();
        handle = NewHandle(map);
        AssetHolder::s_Current = holder;
        dorvan_thread_detach(thread);
    }).join();
    CollectGarbage();
    // The cast is valid because the handle was made from this very map.
    auto* map = static_cast<Dictionary<int32_t, Asset*>*>(HandleTarget(handle));
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(map->Get(i)->m_Id, i);

    std::vector<Object*> found;
    // The callback gets objects in batches and may run more than once, so it appends to the vector
    // passed as user data.
    DorvanLivenessState* state = dorvan_liveness_begin(
        Asset::StaticClass(), 1000,
        [](DorvanObject** objects, int count, void* user) {
            static_cast<std::vector<Object*>*>(user)->insert(static_cast<std::vector<Object*>*>(user)->end(), objects,
                                                             objects + count);
        },
        &found, nullptr, nullptr);
    dorvan_liveness_from_root(map, state);
    dorvan_liveness_end(state);
    // 51 assets exist, but the one in holder->m_Asset is not reachable from the map, so it must
    // not be found.
    EXPECT_EQ(found.size(), 50u) << "a dictionary's values are reached through its registered arrays";
    // The static and the handle would otherwise keep these objects alive for the tests that
    // follow.
    AssetHolder::s_Current = nullptr;
    FreeHandle(handle);
}

TEST(StringBuilder, BuildsAndEdits)
{
    StringBuilder* builder = StringBuilder::New();
    builder->AppendUtf8("Day ")->Append(int64_t(12))->Append(u':')->AppendLine(S(" sunny"));
    for (int i = 0; i < 20; ++i)
        builder->Append(S("ab"));
    // "Day " is 4, "12" is 2, ':' is 1, " sunny" is 6 and the line end is 1, which makes 14;
    // twenty times "ab" adds 40. Remove(14, 40) then cuts exactly that tail.
    EXPECT_EQ(builder->Length(), 14 + 40);
    builder->Remove(14, 40)->Insert(0, S(">"));
    EXPECT_EQ(ToUtf8(builder->ToString()), ">Day 12: sunny\n");
    // The text is now 15 long, and 10 plus 10 reaches past it.
    EXPECT_TRUE(Raises<ArgumentOutOfRangeException>([&] { builder->Remove(10, 10); }));
    // The cast selects the String* overload. A null string appends nothing.
    EXPECT_EQ(ToUtf8(builder->Clear()->Append(static_cast<String*>(nullptr))->ToString()), "");
}

// Target for the delegate tests. Add and Twice return the running total, so both the result and
// m_Total show what ran. The tests rely on New leaving m_Total at 0.
class Counter : public Object
{
    DORVAN_CLASS(Counter)
public:
    int32_t m_Total;
    int32_t Add(int32_t value) { return m_Total += value; }
    int32_t Twice(int32_t value) { return m_Total += 2 * value; }
    // Raises before touching m_Total and needs no return, as Raise throws.
    int32_t Fail(int32_t) { Raise<InvalidOperationException>("stop"); }
};

DORVAN_DEFINE_CLASS(Counter, "Test.Game", "Counter", "Test.Game", Object)
{
    c.Field("m_Total", &Counter::m_Total);
    // Only Add is registered, because only Add is looked up by name; the others are bound through
    // member pointers.
    c.Method<&Counter::Add>("Add");
}

int32_t Negative(int32_t value)
{
    return -value;
}

TEST(Delegates, MulticastCallsInOrderAndRemovesTheLastOccurrence)
{
    using Handler = DelegateOf<int32_t(int32_t)>;
    Counter* counter = New<Counter>();
    Handler* add = Handler::Bind<&Counter::Add>(counter);
    Handler* twice = Handler::Bind<&Counter::Twice>(counter);
    // Order is add, twice, add, Negative. Invoke(1) brings the total to 1, 3 and 4, then Negative
    // returns -1.
    Handler* chain = Combine(Combine(Combine(add, twice), add), Handler::Bind<&Negative>());
    EXPECT_EQ(chain->Invoke(1), -1) << "the last delegate's result";
    EXPECT_EQ(counter->m_Total, 4);

    // The delegate to remove is a new one, so it is matched by target and method, not by address.
    Handler* withoutAdd = Remove(chain, Handler::Bind<&Counter::Add>(counter));
    ASSERT_NE(withoutAdd->m_InvocationList, nullptr);
    EXPECT_EQ(withoutAdd->m_InvocationList->Length(), 3u);
    EXPECT_EQ(withoutAdd->m_InvocationList->Data()[0], add) << "the last occurrence went, the first stayed";
    EXPECT_EQ(withoutAdd->m_InvocationList->Data()[1], twice);
    // Removing the only delegate leaves null, not an empty chain.
    EXPECT_EQ(Remove(add, add), nullptr);
    EXPECT_EQ(Remove(Combine(add, twice), add), twice) << "one left is that single delegate";
    // The type is spelled out because nullptr gives the compiler nothing to deduce it from.
    EXPECT_EQ(Combine<Handler>(nullptr, add), add);
    EXPECT_EQ(Remove<Handler>(nullptr, add), nullptr);
    EXPECT_TRUE(IsSubclassOf(chain->GetClass(), MulticastDelegate::StaticClass(), false));
    EXPECT_STREQ(dorvan_class_get_name(chain->GetClass()), "Func`2");
    // Uses the untyped form, since the two delegates have different C++ types.
    EXPECT_TRUE(Raises<ArgumentException>([&] {
        CombineDelegates(add, DelegateOf<void()>::Bind<&dorvan::RaiseNullReference>());
    })) << "delegates of different types do not combine";
}

TEST(Delegates, ExceptionStopsTheChainAndMethodDelegatesInvoke)
{
    using Handler = DelegateOf<int32_t(int32_t)>;
    Counter* counter = New<Counter>();
    // Fail comes first, so a total of 0 afterwards proves that Add never ran.
    Handler* chain = Combine(Handler::Bind<&Counter::Fail>(counter), Handler::Bind<&Counter::Add>(counter));
    EXPECT_TRUE(Raises<InvalidOperationException>([&] { chain->Invoke(5); }));
    EXPECT_EQ(counter->m_Total, 0);

    const Method* add = FindMethod(Counter::StaticClass(), "Add", 1, 0);
    Handler* fromMethod = Handler::FromMethod(counter, add);
    EXPECT_EQ(fromMethod->Invoke(3), 3);
    // Add returns an int32_t, so a delegate type returning void does not fit although the
    // parameter does.
    EXPECT_TRUE(Raises<ArgumentException>([&] { DelegateOf<void(int32_t)>::FromMethod(counter, add); }));
    // A bad target is refused when the delegate is bound, before there is anything to invoke.
    EXPECT_TRUE(Raises<ArgumentNullException>([&] { Handler::Bind<&Counter::Add>(nullptr); }));
    EXPECT_TRUE(Raises<InvalidCastException>([&] { Handler::Bind<&Counter::Add>(New<Plant>()); }));
}
}  // namespace


namespace
{
TEST(Numbers, FormatAsTheInvariantCulture)
{
    // A float is written with up to 7 significant digits and a double with up to 15: 123456789
    // becomes 1.234568E+08 as a float, and a third gets fifteen threes. Negative zero loses its
    // sign.
    struct Case
    {
        double value;
        bool single;
        const char* text;
    } cases[] = {
        {0.1, true, "0.1"},           {1e10, true, "1E+10"},          {123456789.0, true, "1.234568E+08"},
        {-0.0, true, "0"},            {2.5, false, "2.5"},            {1.0 / 3.0, false, "0.333333333333333"},
        {NAN, false, "NaN"},          {-INFINITY, true, "-Infinity"}, {100, false, "100"},
    };
    for (const Case& test : cases)
    {
        // The cast picks the overload and does the narrowing; the table itself holds doubles.
        String* text = test.single ? ToString(static_cast<float>(test.value)) : ToString(test.value);
        EXPECT_EQ(ToUtf8(text), test.text) << test.value;
    }
    EXPECT_EQ(ToUtf8(ToString(int32_t(-42))), "-42");
    // The magnitude of INT64_MIN does not fit an int64_t, so negating it before writing the digits
    // would overflow.
    EXPECT_EQ(ToUtf8(ToString(INT64_MIN)), "-9223372036854775808");
}

TEST(Numbers, ParseChecksFormatAndRange)
{
    EXPECT_EQ(ParseInt32(S("  -17 ")), -17);
    EXPECT_EQ(ParseInt32(S("+2147483647")), INT32_MAX);
    // One above INT32_MAX. The text is well formed, so this is an overflow and not a format error.
    EXPECT_TRUE(Raises<OverflowException>([] { ParseInt32(S("2147483648")); }));
    // Twenty digits exceed even an unsigned 64-bit integer, so a plain accumulator would wrap
    // before a final range check.
    EXPECT_TRUE(Raises<OverflowException>([] { ParseInt64(S("99999999999999999999")); }));
    for (const char* bad : {"", " ", "-", "12a", "1 2", "0x10", "\xD9\xA3"})  // the last is an Arabic-Indic digit
        EXPECT_TRUE(Raises<FormatException>([bad] { ParseInt32(S(bad)); })) << bad;
    EXPECT_TRUE(Raises<ArgumentNullException>([] { ParseInt32(nullptr); }));
    // Starts at 5 so that the 0 below proves a failed parse clears the output.
    int32_t value = 5;
    EXPECT_FALSE(TryParseInt32(S("x"), value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(TryParseInt32(S("31"), value));
    EXPECT_EQ(value, 31);

    EXPECT_EQ(ParseDouble(S("1.5e3")), 1500.0);
    EXPECT_EQ(ParseDouble(S("-.25")), -0.25);
    // The C function strtod accepts nan, inf and 0x1p3; this parser must refuse them.
    for (const char* bad : {".", "1e", "nan", "inf", "0x1p3", "1.2.3"})
        EXPECT_TRUE(Raises<FormatException>([bad] { ParseDouble(S(bad)); })) << bad;
    // Beyond the largest double, about 1.8e308. It raises instead of giving infinity.
    EXPECT_TRUE(Raises<OverflowException>([] { ParseDouble(S("1e400")); }));
    double parsed = 1;
    // Null counts as a failed parse here, whereas ParseInt32 raises on it.
    EXPECT_FALSE(TryParseDouble(nullptr, parsed));
    EXPECT_EQ(parsed, 0.0);
}
}  // namespace
