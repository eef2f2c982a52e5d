/*
 * Exercises a growable list's storage, removal, sorting, enumeration and lookup, checking both the
 * items in use and the raw slots behind them. One helper builds a list by adding values in order,
 * and another copies the first count slots into a vector for comparison. Some tests read past
 * count on purpose, since the backing array outlives the items it held. The last test also goes
 * through class metadata, to check that the lookups can be found by name for several element
 * types.
 */
#include "Scripts/Kit/Tools/BufferList.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Kit/Input/UICamera.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Kiru::BufferList;
using IntList = BufferList<int32_t>;

// A list that has no array yet yields two null pointers, which form an empty range, so it compares
// equal to an empty vector.
std::vector<int32_t> InUse(IntList* list)
{
    return std::vector<int32_t>(list->items ? list->items->Data() : nullptr,
                                list->items ? list->items->Data() + list->count : nullptr);
}

// Negative when a sorts first. The subtraction holds only while the difference fits in int32_t, as
// with the small values used here.
int32_t Ascending(int32_t a, int32_t b)
{
    return a - b;
}

// Goes through Add, so a short list has spare slots behind count; the tests on vacated slots and
// trimming depend on them.
IntList* Filled(std::initializer_list<int32_t> values)
{
    IntList* list = IntList::New();
    for (int32_t value : values)
        list->Add(value);
    return list;
}

TEST(BufferListTest, GrowsFrom32ByDoublingAndKeepsOrder)
{
    IntList* list = IntList::New();
    EXPECT_EQ(list->items, nullptr);
    list->Add(0);
    EXPECT_EQ(list->Capacity(), 32);
    // The 33rd item no longer fits the first array of 32, so this loop forces exactly one growth;
    // the value check below then proves the old items were carried over.
    for (int32_t i = 1; i < 33; ++i)
        list->Add(i);
    EXPECT_EQ(list->Capacity(), 64);
    ASSERT_EQ(list->count, 33);
    for (int32_t i = 0; i < 33; ++i)
        EXPECT_EQ((*list)[i], i);
}

TEST(BufferListTest, ClearKeepsTheArrayAndItsContents)
{
    IntList* list = Filled({7, 8});
    auto* array = list->items;
    list->Clear();
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->items, array);
    // Get is not limited by count: slot 0 still reads 7 although the list is empty.
    EXPECT_EQ(list->Get(0), 7);
}

TEST(BufferListTest, InsertOutsideTheItemsAppendsAndInsideShifts)
{
    struct Case
    {
        int32_t index;
        std::vector<int32_t> expected;
    };
    // Index 3 equals count, -1 lies before the items and 10 beyond them, and all three append.
    // Index 2 puts 9 before the old third item.
    const Case cases[] = {{3, {1, 2, 3, 9}}, {-1, {1, 2, 3, 9}}, {10, {1, 2, 3, 9}}, {0, {9, 1, 2, 3}}, {2, {1, 2, 9, 3}}};
    for (const Case& c : cases)
    {
        IntList* list = Filled({1, 2, 3});
        list->Insert(c.index, 9);
        EXPECT_EQ(InUse(list), c.expected) << "index " << c.index;
    }
    IntList* full = IntList::New();
    for (int32_t i = 0; i < 32; ++i)
        full->Add(i);
    // With no spare slot the array has to grow before the items shift; the last old item, 31,
    // moves from index 31 to index 32.
    full->Insert(0, -1);
    EXPECT_EQ(full->Capacity(), 64);
    EXPECT_EQ(full->count, 33);
    EXPECT_EQ((*full)[0], -1);
    EXPECT_EQ((*full)[32], 31);
}

TEST(BufferListTest, RemovalResetsTheVacatedSlot)
{
    IntList* list = Filled({1, 2, 3});
    EXPECT_TRUE(list->Remove(2));
    EXPECT_EQ(InUse(list), (std::vector<int32_t>{1, 3}));
    // Slot 2 held 3 before the shift; it now reads the default 0 instead of a stale copy.
    EXPECT_EQ(list->Get(2), 0);
    EXPECT_FALSE(list->Remove(5));
    EXPECT_EQ(list->count, 2);
    list->RemoveAt(-1);
    // Index 2 equals count here, so it counts as outside even though the array has that slot.
    list->RemoveAt(2);
    EXPECT_EQ(InUse(list), (std::vector<int32_t>{1, 3}));
    EXPECT_FALSE(IntList::New()->Remove(1));

    // A reference list keeps no removed object in its spare slots.
    auto* objects = BufferList<dorvan::Object*>::New();
    dorvan::Object* a = dorvan::NewStringUtf8("a");
    dorvan::Object* b = dorvan::NewStringUtf8("b");
    objects->Add(a);
    objects->Add(b);
    objects->RemoveAt(0);
    EXPECT_EQ(objects->items->Data()[0], b);
    EXPECT_EQ(objects->items->Data()[1], nullptr);
}

TEST(BufferListTest, PopTrimAndToArray)
{
    // Popping an empty list returns the default value and does not throw.
    EXPECT_EQ(IntList::New()->Pop(), 0);
    IntList* list = Filled({1, 2});
    EXPECT_EQ(list->Pop(), 2);
    EXPECT_EQ(InUse(list), (std::vector<int32_t>{1}));

    IntList* five = Filled({1, 2, 3, 4, 5});
    five->TrimToSize();
    EXPECT_EQ(five->Capacity(), 5);
    five->Add(6);
    // Doubling the trimmed 5 would give only 10, but growth has a floor of 32.
    EXPECT_EQ(five->Capacity(), 32);

    IntList* empty = Filled({1});
    empty->Clear();
    // Clear alone keeps the array; ToArray on an empty list lets go of it and returns null.
    EXPECT_EQ(empty->ToArray(), nullptr);
    EXPECT_EQ(empty->items, nullptr);

    IntList* full = IntList::New();
    for (int32_t i = 0; i < 32; ++i)
        full->Add(i);
    // When count equals capacity there is nothing to trim, so the caller gets the list's own
    // array, not a copy.
    auto* own = full->items;
    EXPECT_EQ(full->ToArray(), own);
}

TEST(BufferListTest, SortIsStableAndCallsNothingForShortLists)
{
    IntList* list = Filled({3, 1, 2});
    list->SortWith([](int32_t a, int32_t b) { return a - b; });
    EXPECT_EQ(InUse(list), (std::vector<int32_t>{1, 2, 3}));

    // Pairs ordered by their first value only: equal ones keep their order.
    auto* pairs = BufferList<VornaEngine::Vector2>::New();
    // The second value records the order of adding. Key 0 has tag 4, key 1 has tags 1 and 3, key 2
    // has tags 0 and 2, which gives 4, 1, 3, 0, 2 after a stable sort.
    for (auto [key, tag] : {std::pair{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}})
        pairs->Add(VornaEngine::Vector2(float(key), float(tag)));
    pairs->SortWith([](const VornaEngine::Vector2& a, const VornaEngine::Vector2& b) { return int(a.x - b.x); });
    std::vector<float> tags;
    for (int32_t i = 0; i < pairs->count; ++i)
        tags.push_back((*pairs)[i].y);
    EXPECT_EQ(tags, (std::vector<float>{4, 1, 3, 0, 2}));

    int calls = 0;
    IntList* same = Filled({5, 4, 3});
    same->SortWith([&](int32_t, int32_t) { ++calls; return 0; });
    // Three items have two neighbouring pairs, and as no pair is swapped no second pass follows.
    EXPECT_EQ(calls, 2);  // one pass
    EXPECT_EQ(InUse(same), (std::vector<int32_t>{5, 4, 3}));
    calls = 0;
    Filled({1})->SortWith([&](int32_t, int32_t) { ++calls; return 0; });
    IntList::New()->SortWith([&](int32_t, int32_t) { ++calls; return 0; });
    EXPECT_EQ(calls, 0);

    // Through the delegate form; without a compare function a sort of two items fails.
    IntList* byDelegate = Filled({2, 1});
    byDelegate->Sort(IntList::CompareFunc::Bind<&Ascending>());
    EXPECT_EQ(InUse(byDelegate), (std::vector<int32_t>{1, 2}));
    EXPECT_THROW(byDelegate->Sort(nullptr), dorvan::ManagedThrow);
    // With a single item the missing compare function is never needed, so no failure arises.
    EXPECT_NO_THROW(Filled({1})->Sort(nullptr));
}

TEST(BufferListTest, EnumerationSeesChangesMadeWhileItRuns)
{
    auto* none = IntList::New()->GetEnumerator();
    EXPECT_FALSE(none->MoveNext());

    IntList* list = Filled({1, 2});
    auto* enumerator = list->GetEnumerator();
    std::vector<int32_t> seen;
    while (enumerator->MoveNext())
    {
        seen.push_back(enumerator->GetCurrent());
        // Adds only after the first item; adding on each step would keep the loop running, because
        // MoveNext looks at the current count.
        if (seen.size() == 1)
            list->Add(3);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_THROW(enumerator->Reset(), dorvan::ManagedThrow);
}

TEST(BufferListTest, ContainsAndIndexOfUseTheValuesEquality)
{
    auto* points = BufferList<VornaEngine::Vector3>::New();
    // Looks up before any Add, when the list has no array to search.
    EXPECT_FALSE(points->Contains(VornaEngine::Vector3(1, 2, 3)));
    EXPECT_EQ(points->IndexOf(VornaEngine::Vector3(1, 2, 3)), -1);
    points->Add(VornaEngine::Vector3(0, 0, 0));
    points->Add(VornaEngine::Vector3(1, 2, 3));
    EXPECT_EQ(points->IndexOf(VornaEngine::Vector3(1, 2, 3)), 1);
    EXPECT_TRUE(points->Remove(VornaEngine::Vector3(1, 2, 3)));
    EXPECT_FALSE(points->Contains(VornaEngine::Vector3(1, 2, 3)));
    // All components equal: values a millionth apart (equal to the vectors' approximate operator) differ.
    EXPECT_FALSE(points->Contains(VornaEngine::Vector3(0, 0, 1e-6f)));
    EXPECT_FALSE(points->Remove(VornaEngine::Vector3(1e-6f, 0, 0)));
    auto* uvs = BufferList<VornaEngine::Vector2>::New();
    uvs->Add(VornaEngine::Vector2(0.5f, 0.5f));
    EXPECT_EQ(uvs->IndexOf(VornaEngine::Vector2(0.5f, 0.500001f)), -1);
    EXPECT_EQ(uvs->IndexOf(VornaEngine::Vector2(0.5f, 0.5f)), 0);

    // Managed callers reach the lookups and the sort by name.
    points->Add(VornaEngine::Vector3(4, 5, 6));
    dorvan::Object* item = dorvan::BoxValue(VornaEngine::Vector3(4, 5, 6));
    for (const char* name : {"Contains", "IndexOf", "Remove", "Sort"})
        ASSERT_NE(dorvan::FindMethod(points->GetClass(), name, 1, 0), nullptr) << name;
    // The earlier Remove took out (1, 2, 3), so the list holds the zero vector and then (4, 5, 6),
    // which makes the expected index 1.
    dorvan::Object* index = dorvan::InvokeBoxed(dorvan::FindMethod(points->GetClass(), "IndexOf", 1, 0), points, &item, 1);
    EXPECT_EQ(dorvan::UnboxValue<int32_t>(index), 1);

    // Every element type offers the lookups: colours, bytes of colours and the event camera's hit
    // entries compare all their fields.
    auto* colours = BufferList<VornaEngine::Color32>::New();
    colours->Add(VornaEngine::Color32(1, 2, 3, 4));
    colours->Add(VornaEngine::Color32(5, 6, 7, 8));
    EXPECT_EQ(colours->IndexOf(VornaEngine::Color32(5, 6, 7, 8)), 1);
    EXPECT_FALSE(colours->Contains(VornaEngine::Color32(5, 6, 7, 9)));
    auto* tints = BufferList<VornaEngine::Color>::New();
    tints->Add(VornaEngine::Color(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_TRUE(tints->Remove(VornaEngine::Color(0.5f, 0.25f, 1.0f, 1.0f)));
    EXPECT_EQ(tints->count, 0);
    auto* hits = BufferList<Kiru::UICameraHitCandidate>::New();
    Kiru::UICameraHitCandidate near{};
    near.depth = 3;
    near.point = VornaEngine::Vector3(1, 2, 3);
    // Copying keeps all other fields equal, so the failed lookup can only come from the distance
    // nested in the hit.
    Kiru::UICameraHitCandidate far = near;
    far.hit.m_Distance = 10.0f;
    hits->Add(near);
    EXPECT_EQ(hits->IndexOf(near), 0);
    EXPECT_EQ(hits->IndexOf(far), -1);
    for (dorvan::Object* list : {static_cast<dorvan::Object*>(colours), static_cast<dorvan::Object*>(tints),
                                 static_cast<dorvan::Object*>(hits)})
        for (const char* name : {"Contains", "IndexOf", "Remove"})
            EXPECT_NE(dorvan::FindMethod(list->GetClass(), name, 1, 0), nullptr) << name;
}
}  // namespace
