/*
 * Tests the four passes over a script instance's fields: binary write, binary read, type tree and
 * reference remap. The fixture installs a TestBridge and wraps the first three passes in helpers
 * that return plain bytes or text, while the remap tests drive their transfer directly. Most tests
 * build the expected stream by hand with Append and compare it with the written bytes, then read
 * it into a fresh or prepared object to see what is reused, replaced or left alone. The last two
 * tests go below the passes to the command lists, checking the depth limit and the building of one
 * cache from several threads.
 */
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldCommands.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/Runtime/Serialize/ScriptFields/ScriptFieldTestClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace scriptfieldtest
{
namespace
{
using Bytes = std::vector<uint8_t>;

// Each test gets its own bridge and so an empty object table and exception log. Instance IDs
// registered in one test are unknown in the next.
class ScriptFieldTransferTest : public testing::Test
{
protected:
    // The class comes from the static type T, not from the object, so callers must pass a pointer
    // of the exact class they want written. The write is not free of side effects: it creates
    // missing nested objects in the instance.
    template<class T>
    Bytes Write(T* instance, ScriptFieldCache* cache = nullptr)
    {
        DynamicArray<uint8_t> buffer;
        {
            MemoryCacheWriter cacher(buffer);
            BinaryWriteTransfer transfer;
            transfer.Init(0).InitWrite(cacher);
            TransferScriptInstanceWrite(transfer, instance, T::StaticClass(), cache);
            // Completes the cached output. It has to happen before the buffer is copied, and the
            // inner scope also ends the writer and its cacher first.
            EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        }
        return Bytes(buffer.begin(), buffer.end());
    }

    // Reads bytes into the instance; returns the bytes consumed.
    template<class T>
    uint64_t Read(T* instance, const Bytes& bytes, uint32_t flags = 0)
    {
        // The bytes are copied into the buffer type that the reader works on. Tests compare the
        // returned position with the input size to show that the read consumed exactly what was
        // written.
        DynamicArray<uint8_t> buffer;
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer(flags);
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        TransferScriptInstanceRead(transfer, instance, T::StaticClass(), nullptr);
        return transfer.GetCachedReader().End();
    }

    // The fields go under an artificial Base node, and only the children of the root are dumped,
    // so a script's own fields start at depth 0 without a line for Base.
    template<class T>
    std::string TypeTreeDump(T* instance)
    {
        TypeTree root;
        TypeTreeTransfer transfer(root, 0, nullptr, 0);
        transfer.BeginField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptInstanceTypeTree(transfer, instance, T::StaticClass(), nullptr);
        transfer.EndField();
        std::ostringstream out;
        for (const TypeTree& child : root.m_Children)
            Dump(child, 0, out);
        return out.str();
    }

    // Prints one line per node, indented by two spaces a level: name, type, byte size, then the
    // version if it is not 1, "array" for array nodes, the meta flags in hex and the former names.
    // A plain int field reads "number int 4 800".
    static void Dump(const TypeTree& node, int depth, std::ostringstream& out)
    {
        char flags[16];
        std::snprintf(flags, sizeof(flags), "%x", node.m_MetaFlag);
        out << std::string(depth * 2, ' ') << node.m_Name << " " << node.m_Type << " " << node.m_ByteSize;
        if (node.m_Version != 1)
            out << " v" << node.m_Version;
        if (node.m_IsArray)
            out << " array";
        out << " " << flags;
        for (const std::string& former : node.m_FormerNames)
            out << " formerly " << former;
        out << "\n";
        for (const TypeTree& child : node.m_Children)
            Dump(child, depth + 1, out);
    }

    // The order of these two members matters. The bridge is constructed before it is installed,
    // and since members are destroyed in reverse, it is uninstalled before it goes away.
    TestBridge m_Bridge;
    ScopedInstall<ScriptSerializationBridge> m_InstallBridge{gScriptSerializationBridge, &m_Bridge};
};

// Adds the value's bytes as they lie in memory, so the width depends on T alone. Callers name the
// type for that reason: Append<uint32_t>(bytes, 1) gives a one byte and three zeros on a
// little-endian machine, the same as a bool with its padding.
template<class T>
void Append(Bytes& bytes, T value)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// The stored length excludes the padding. Padding runs until the whole stream is a multiple of
// four, so the stream must begin at offset 0: "abc" gives a length of 3, three characters and one
// zero, 8 bytes in all.
void AppendString(Bytes& bytes, const char* text)
{
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    Append(bytes, length);
    bytes.insert(bytes.end(), text, text + length);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// The inventory stays null to exercise the creation of nested objects. The three fields that must
// not be stored get nonzero values, so one that slipped into the stream would show. The texture
// list has capacity 4 but two entries, which tells the count from the capacity.
Farmer* MakeFarmer(TestBridge& bridge)
{
    Farmer* farmer = dorvan::New<Farmer>();
    farmer->flag = true;
    farmer->number = 7;
    farmer->title = dorvan::NewStringUtf8("abc");
    farmer->items = dorvan::NewArrayOf<Item>(2);
    farmer->items->Data()[0] = Item{2, 1.5f};
    farmer->items->Data()[1] = Item{3, 2.5f};
    farmer->textures = List<Texture2D*>::New(4);
    farmer->textures->Add(bridge.MakeEngineObject<Texture2D>(42));
    farmer->textures->Add(nullptr);
    farmer->secret = 9;
    farmer->hidden = 5;
    farmer->skipped = 6;
    farmer->readOnly = 8;
    return farmer;
}

// The stream MakeFarmer's object must produce, 68 bytes long. The flag and the number take the
// first 8 bytes, so the title's length starts at offset 8, a position other tests rely on when
// they patch or compare bytes.
Bytes FarmerBytes()
{
    Bytes expected;
    Append<uint32_t>(expected, 1);  // flag, then three bytes of alignment
    Append<int32_t>(expected, 7);
    AppendString(expected, "abc");
    Append<int32_t>(expected, 2);
    Append<int32_t>(expected, 2);
    Append<float>(expected, 1.5f);
    Append<int32_t>(expected, 3);
    Append<float>(expected, 2.5f);
    Append<int32_t>(expected, 2);  // textures: (instance ID, 0) each
    Append<int32_t>(expected, 42);
    Append<int32_t>(expected, 0);
    Append<int32_t>(expected, 0);
    Append<int32_t>(expected, 0);
    Append<uint32_t>(expected, 1);  // inventory: created with its constructor (open), label null
    Append<int32_t>(expected, 0);
    Append<int32_t>(expected, 9);  // secret
    return expected;
}

TEST_F(ScriptFieldTransferTest, WriteProducesTheExactStreamAndCreatesMissingNestedObjects)
{
    Farmer* farmer = MakeFarmer(m_Bridge);
    // Kept from before the write, to show at the end that the write did not swap the element
    // storage.
    Item* items = farmer->items->Data();
    EXPECT_EQ(Write(farmer), FarmerBytes());
    ASSERT_NE(farmer->inventory, nullptr);
    EXPECT_TRUE(farmer->inventory->open);
    EXPECT_EQ(farmer->inventory->label, nullptr);  // written as empty, left null
    EXPECT_EQ(farmer->items->Data(), items);
}

TEST_F(ScriptFieldTransferTest, ReadRestoresEveryTransferredFieldAndNothingElse)
{
    Farmer* source = MakeFarmer(m_Bridge);
    const Bytes bytes = Write(source);

    Farmer* target = dorvan::New<Farmer>();
    // The value 11 is neither the source's 5 nor the default 0, so finding it after the read
    // proves that the field was not touched at all.
    target->hidden = 11;
    EXPECT_EQ(Read(target, bytes), bytes.size());
    EXPECT_TRUE(target->flag);
    EXPECT_EQ(target->number, 7);
    EXPECT_EQ(dorvan::ToUtf8(target->title), "abc");
    ASSERT_NE(target->items, nullptr);
    ASSERT_EQ(target->items->Length(), 2u);
    EXPECT_EQ(target->items->Data()[1].count, 3);
    EXPECT_EQ(target->items->Data()[1].weight, 2.5f);
    ASSERT_NE(target->textures, nullptr);
    ASSERT_EQ(target->textures->Count(), 2);
    // The stream holds just the ID 42. The same object comes back because the bridge still has it
    // registered under that ID.
    EXPECT_EQ((*target->textures)[0], source->textures->Get(0));
    EXPECT_EQ((*target->textures)[1], nullptr);
    ASSERT_NE(target->inventory, nullptr);
    EXPECT_TRUE(target->inventory->open);
    ASSERT_NE(target->inventory->label, nullptr);  // a null string reads back empty
    EXPECT_EQ(target->inventory->label->Length(), 0);
    EXPECT_EQ(target->secret, 9);
    EXPECT_EQ(target->hidden, 11);
    EXPECT_EQ(target->skipped, 0);
    EXPECT_EQ(target->readOnly, 0);
}

// Saved fields carry no names, only their order: data written before a field was renamed in place is read
// into the renamed field by its position. Readers of data keyed by name (the bundle builder's descriptions)
// find the former names in the type tree, below.
TEST_F(ScriptFieldTransferTest, AFieldRenamedInPlaceReadsTheStoredValueByPosition)
{
    // Both classes hold an int followed by a float, so the 8 bytes fit either one. With another
    // type or order the second class would misread them.
    Barn* saved = dorvan::New<Barn>();
    saved->hay = 12;
    saved->eggs = 3.5f;
    const Bytes bytes = Write(saved);

    RenamedBarn* loaded = dorvan::New<RenamedBarn>();
    EXPECT_EQ(Read(loaded, bytes), bytes.size());
    EXPECT_EQ(loaded->straw, 12);
    EXPECT_EQ(loaded->eggs, 3.5f);
}

TEST_F(ScriptFieldTransferTest, TheTypeTreeNamesTheFormerNamesOfARenamedField)
{
    // Only the renamed field carries the suffix; eggs keeps a plain line.
    EXPECT_EQ(TypeTreeDump(dorvan::New<RenamedBarn>()),
              "straw int 4 800 formerly hay\n"
              "eggs float 4 800\n");
}

// The arrays a read makes are the typed arrays their fields declare: managed code reads them through
// Array<T> and List<T>, which is defined only on an object of that type.
TEST_F(ScriptFieldTransferTest, ArraysTheReadMakesAreTheTypedArraysOfTheirFields)
{
    Farmer* target = dorvan::New<Farmer>();
    Read(target, Write(MakeFarmer(m_Bridge)));
    ASSERT_NE(target->items, nullptr);
    ASSERT_NE(target->textures, nullptr);
    ASSERT_NE(target->textures->m_Items, nullptr);
    // The members' static types would prove nothing, so both arrays are viewed as plain objects
    // first. The dynamic cast then tests the type the read really gave them.
    dorvan::Object* items = target->items;
    dorvan::Object* textureItems = target->textures->m_Items;
    EXPECT_NE(dynamic_cast<Array<Item>*>(items), nullptr);
    EXPECT_NE(dynamic_cast<Array<Texture2D*>*>(textureItems), nullptr);
}

TEST_F(ScriptFieldTransferTest, ValueFormsAlignmentMatricesAndRefusedFields)
{
    ConsoleCapture reports;
    Zoo* zoo = dorvan::New<Zoo>();
    zoo->small = 0xAB;
    zoo->after = -1;
    zoo->shorts = List<int16_t>::New(8);
    for (int16_t value : {1, 2, 3})
        zoo->shorts->Add(value);
    // The refused fields get contents of their own, because a field left at null or zero could go
    // unnoticed if it were stored after all.
    zoo->refusedShorts = dorvan::NewArrayOf<int16_t>(1);
    zoo->refusedLong = 99;
    for (int i = 0; i < 16; ++i)
        zoo->matrix.m[i] = static_cast<float>(i);
    zoo->color = Color{0.25f, 0.5f, 0.75f, 1.0f};
    zoo->color32 = Color32{1, 2, 3, 4};
    zoo->season = Season::Summer;
    zoo->mood = Mood::Busy;
    zoo->weather = Weather::Rain;
    zoo->nestedArrays = dorvan::NewArrayOf<Array<int32_t>*>(1);
    zoo->position = Vector3{1, 2, 3};

    Bytes expected;
    Append<uint32_t>(expected, 0xAB);  // a byte, three bytes of alignment, then the int
    Append<int32_t>(expected, -1);
    Append<int32_t>(expected, 3);  // three shorts and two bytes of alignment: 12 bytes
    Append<int16_t>(expected, 1);
    Append<int16_t>(expected, 2);
    Append<int16_t>(expected, 3);
    Append<int16_t>(expected, 0);
    // The matrix is held column by column and element i has the value i, so the first row is made
    // of elements 0, 4, 8 and 12. The read must undo this, which the memory comparison further
    // down checks.
    for (float value : {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
        Append<float>(expected, value);  // row by row
    for (float value : {0.25f, 0.5f, 0.75f, 1.0f})
        Append<float>(expected, value);
    // In little-endian order this is the bytes 1, 2, 3, 4, the components r, g, b and a as they
    // were set.
    Append<uint32_t>(expected, 0x04030201);
    Append<int32_t>(expected, 1);  // season as int
    // The next value after mood is the count for bytes. Nothing is stored for weather, which is
    // declared between them.
    Append<uint32_t>(expected, 1);  // mood as a byte, aligned
    Append<int32_t>(expected, 0);  // bytes: null, written as an empty array
    Append<int32_t>(expected, 0);  // ints
    for (float value : {1.0f, 2.0f, 3.0f})
        Append<float>(expected, value);
    EXPECT_EQ(Write(zoo), expected);
    EXPECT_EQ(zoo->bytes, nullptr);  // the write pass leaves a null array null

    // The short-based enum is refused with a message in each pass's build.
    ASSERT_GE(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Unsupported enum type 'Game.Weather' used for field 'weather' in class 'Zoo'");

    Zoo* copy = dorvan::New<Zoo>();
    // Five elements stand against a stored count of 0, so the read cannot keep this array and must
    // put a new empty one in its place.
    Array<int32_t>* ints = dorvan::NewArrayOf<int32_t>(5);
    copy->ints = ints;
    EXPECT_EQ(Read(copy, expected), expected.size());
    EXPECT_EQ(copy->small, 0xAB);
    ASSERT_EQ(copy->shorts->Count(), 3);
    EXPECT_EQ((*copy->shorts)[2], 3);
    EXPECT_EQ(std::memcmp(copy->matrix.m, zoo->matrix.m, sizeof(zoo->matrix.m)), 0);
    EXPECT_EQ(copy->color32.b, 3);
    EXPECT_EQ(copy->season, Season::Summer);
    EXPECT_EQ(copy->mood, Mood::Busy);
    EXPECT_EQ(copy->weather, Weather::Sun);  // no command
    EXPECT_EQ(copy->refusedLong, 0);
    EXPECT_EQ(copy->refusedShorts, nullptr);
    EXPECT_EQ(copy->nestedArrays, nullptr);  // arrays of arrays get no command
    ASSERT_NE(copy->bytes, nullptr);         // a count of 0 gives a null T[] an empty array
    EXPECT_EQ(copy->bytes->Length(), 0u);
    ASSERT_NE(copy->ints, ints);  // length 5 against a count of 0: replaced
    EXPECT_EQ(copy->ints->Length(), 0u);
    EXPECT_EQ(copy->position.z, 3.0f);
}

TEST_F(ScriptFieldTransferTest, BoolBytesAreStoredAsReadAndStringsEndAtTheirFirstZero)
{
    Farmer* farmer = MakeFarmer(m_Bridge);
    // The title has a zero in the middle. The comparison starts at offset 8, after the flag and
    // the number, and expects a length of 2, the two letters and two bytes of padding.
    farmer->title = dorvan::NewString(u"ab\0cd");
    Bytes bytes = Write(farmer);
    Bytes expectedTitle;
    AppendString(expectedTitle, "ab");
    EXPECT_TRUE(std::equal(expectedTitle.begin(), expectedTitle.end(), bytes.begin() + 8));

    // The first byte is the flag. A value of 2 is no regular bool, so the stored byte is looked at
    // as an integer below, which shows that the read did not turn it into 1.
    bytes[0] = 2;
    Farmer* target = dorvan::New<Farmer>();
    Read(target, bytes);
    EXPECT_EQ(reinterpret_cast<const uint8_t&>(target->flag), 2);
    EXPECT_EQ(dorvan::ToUtf8(target->title), "ab");
}

TEST_F(ScriptFieldTransferTest, ArraysAndListsAreReusedWhenTheLengthMatchesAndReplacedOtherwise)
{
    Farmer* source = MakeFarmer(m_Bridge);
    const Bytes twoItems = Write(source);

    Farmer* target = dorvan::New<Farmer>();
    Array<Item>* sameLength = dorvan::NewArrayOf<Item>(2);
    target->items = sameLength;
    // The capacity of 8 differs from the size of 2, so the test can tell which of them is compared
    // with the stored count.
    List<Texture2D*>* list = List<Texture2D*>::New(8);
    list->Add(nullptr);
    list->Add(nullptr);
    Array<Texture2D*>* listItems = list->m_Items;
    target->textures = list;
    Read(target, twoItems);
    EXPECT_EQ(target->items, sameLength);
    EXPECT_EQ(target->textures, list);
    EXPECT_EQ(target->textures->m_Items, listItems);  // size 2 = count 2: capacity 8 kept
    EXPECT_EQ(target->textures->Count(), 2);

    for (int i = 0; i < 3; ++i)
        source->textures->Add(nullptr);
    Read(target, Write(source));
    // With five stored entries the list object itself stays, but its storage is replaced. The new
    // capacity of 5 shows that the storage is made to the count, with no spare room.
    EXPECT_EQ(target->textures, list);
    EXPECT_NE(target->textures->m_Items, listItems);
    EXPECT_EQ(target->textures->Capacity(), 5);
    EXPECT_EQ(target->textures->Count(), 5);

    // A null list field receives a new list object.
    Farmer* empty = dorvan::New<Farmer>();
    source->textures = nullptr;
    Read(empty, Write(source));
    ASSERT_NE(empty->textures, nullptr);
    EXPECT_EQ(empty->textures->Count(), 0);
}

TEST_F(ScriptFieldTransferTest, ArraysOfClassesFillNullSlotsAndKeepTheArray)
{
    Holder* holder = dorvan::New<Holder>();
    holder->boxes = dorvan::NewArrayOf<Inventory*>(2);
    Array<Inventory*>* boxes = holder->boxes;
    // Writing fills the two null slots of the caller's own array with new inventories. The array
    // object stays the same, so other holders of it see the new elements too.
    Bytes bytes = Write(holder);
    EXPECT_EQ(holder->boxes, boxes);
    ASSERT_NE(boxes->Data()[0], nullptr);
    EXPECT_TRUE(boxes->Data()[1]->open);  // constructor ran

    Bytes expected;
    Append<int32_t>(expected, 2);  // boxes: two inventories (open, empty label)
    for (int i = 0; i < 2; ++i)
    {
        Append<uint32_t>(expected, 1);
        Append<int32_t>(expected, 0);
    }
    Append<int32_t>(expected, 0);  // crates: null list written as empty
    Append<int32_t>(expected, 0);  // texture: null reference
    Append<int32_t>(expected, 0);
    Append<int32_t>(expected, 0);  // textures
    Append<int32_t>(expected, 0);  // plain
    EXPECT_EQ(bytes, expected);

    Holder* target = dorvan::New<Holder>();
    target->boxes = dorvan::NewArrayOf<Inventory*>(2);
    Array<Inventory*>* targetBoxes = target->boxes;
    Inventory* kept = dorvan::New<Inventory>();
    targetBoxes->Data()[0] = kept;
    // Offset 4 is the open byte of the first box, right after the four-byte count. The constructor
    // had set open in the kept object, so finding it false shows that the data was read into the
    // existing element.
    bytes[4] = 0;  // first box closed
    Read(target, bytes);
    EXPECT_EQ(target->boxes, targetBoxes);
    EXPECT_EQ(targetBoxes->Data()[0], kept);
    EXPECT_FALSE(kept->open);
    ASSERT_NE(targetBoxes->Data()[1], nullptr);
    ASSERT_NE(target->crates, nullptr);
}

TEST_F(ScriptFieldTransferTest, CountsBeyondTheDataAreReportedAndReadAsEmpty)
{
    ConsoleCapture reports;
    Bytes bytes = FarmerBytes();
    // Turns the length from 3 into 65535, against a stream of 68 bytes. The read must report this
    // and give an empty string instead of running past the end.
    bytes[8] = 0xFF;  // the title's length: far more than the bytes left
    bytes[9] = 0xFF;
    Farmer* target = dorvan::New<Farmer>();
    Read(target, bytes);
    ASSERT_NE(target->title, nullptr);
    EXPECT_EQ(target->title->Length(), 0);
    EXPECT_GE(reports.Reports().size(), 1u);

    Holder* holder = dorvan::New<Holder>();
    Bytes classArray;
    // A negative count for boxes, the first field. The stream ends right after it, so the fields
    // that follow have no data at all.
    Append<int32_t>(classArray, -5);
    Read(holder, classArray);
    ASSERT_NE(holder->boxes, nullptr);
    EXPECT_EQ(holder->boxes->Length(), 0u);

    // Elements without stored fields take no bytes: their count is not bounded by the bytes left.
    const size_t reported = reports.Reports().size();
    Flock* flock = dorvan::New<Flock>();
    flock->markers = dorvan::NewArrayOf<Marker*>(10);
    Bytes markers = Write(flock);
    // Just the count. Although nothing follows it, the read must still create ten markers without
    // a report, so a check of the count against the remaining bytes has to leave out elements of
    // no size.
    EXPECT_EQ(markers.size(), 4u);
    Flock* readFlock = dorvan::New<Flock>();
    Read(readFlock, markers);
    ASSERT_NE(readFlock->markers, nullptr);
    ASSERT_EQ(readFlock->markers->Length(), 10u);
    EXPECT_NE(readFlock->markers->Data()[9], nullptr);
    EXPECT_EQ(reports.Reports().size(), reported);
    // The array of ten from the read before is still in place, so this also shows that a refused
    // count replaces old contents.
    Read(readFlock, classArray);
    EXPECT_EQ(readFlock->markers->Length(), 0u) << "a negative count still reads as empty";
}

TEST_F(ScriptFieldTransferTest, ReferencesResolveOnlyToObjectsOfTheFieldsClass)
{
    m_Bridge.MakeEngineObject<Texture2D>(5);
    // Registered under an ID like a real engine object, so the lookup succeeds and only the class
    // check of the field can turn it away.
    m_Bridge.Register(6, dorvan::New<Inventory>());  // not an engine object at all
    Dog* other = m_Bridge.MakeEngineObject<Dog>(7);
    Bytes bytes;
    Append<int32_t>(bytes, 0);  // boxes
    Append<int32_t>(bytes, 0);  // crates
    Append<int32_t>(bytes, 6);  // texture -> an Inventory: null
    Append<int32_t>(bytes, 0);
    Append<int32_t>(bytes, 3);  // textures: 5, 123 (missing), 0
    for (int id : {5, 123, 0})
    {
        Append<int32_t>(bytes, id);
        Append<int32_t>(bytes, 0);
    }
    // The value for plain, last in the stream. Reading it back as 4 proves that the references
    // turned down before it still consumed their two ints each.
    Append<int32_t>(bytes, 4);
    Holder* holder = dorvan::New<Holder>();
    Read(holder, bytes);
    EXPECT_EQ(holder->texture, nullptr);
    ASSERT_EQ(holder->textures->Length(), 3u);
    EXPECT_EQ(holder->textures->Data()[0]->m_InstanceID, 5);
    EXPECT_EQ(holder->textures->Data()[1], nullptr);
    EXPECT_EQ(holder->plain, 4);

    // A field of the declaring class's own type is a reference when the class is an engine object.
    Dog* dog = dorvan::New<Dog>();
    // Compare Cell::self, which is refused for having its own type. Dog is an engine object, so
    // the field is stored as an instance ID and a zero and nothing is nested.
    dog->friendDog = other;
    Bytes dogBytes;
    Append<int32_t>(dogBytes, 0);  // legs (base class first, private but admitted by the class attribute)
    Append<int32_t>(dogBytes, 0);  // tricks
    Append<int32_t>(dogBytes, 7);
    Append<int32_t>(dogBytes, 0);
    EXPECT_EQ(Write(dog), dogBytes);
}

TEST_F(ScriptFieldTransferTest, TypeTreeDescribesEveryValueKind)
{
    ConsoleCapture reports;
    Farmer* farmer = dorvan::New<Farmer>();
    // A size of -1 marks a node of variable length, and it spreads upward: Inventory has it
    // because it contains a string. The element of items has size 8, the sum of its int and its
    // float. The fields hidden, skipped and readOnly must not appear.
    EXPECT_EQ(TypeTreeDump(farmer),
              "flag UInt8 1 4900\n"
              "number int 4 800\n"
              "title string -1 8800\n"
              "  Array Array -1 array 4801\n"
              "    size int 4 801\n"
              "    data char 1 801\n"
              "items Item -1 800\n"
              "  Array Array -1 array 800\n"
              "    size int 4 800\n"
              "    data Generic Script 8 800\n"
              "      count int 4 800\n"
              "      weight float 4 800\n"
              "textures vector -1 800\n"
              "  Array Array -1 array 800\n"
              "    size int 4 800\n"
              "    data PPtr<$Texture2D> 8 800\n"
              "      m_FileID int 4 801\n"
              "      m_PathID int 4 801\n"
              "inventory Inventory -1 8800\n"
              "  open UInt8 1 4900\n"
              "  label string -1 8800\n"
              "    Array Array -1 array 4801\n"
              "      size int 4 801\n"
              "      data char 1 801\n"
              "secret int 4 800\n");
    EXPECT_NE(farmer->inventory, nullptr);  // the type tree of an instance fills null class fields

    // The Zoo dump is searched for fragments only, so these checks pin down the special forms and
    // leave the rest of the tree open. The full dump is printed when one fails.
    const std::string zoo = TypeTreeDump(dorvan::New<Zoo>());
    EXPECT_NE(zoo.find("color ColorRGBA 16 200800\n  r float 4 200800\n"), std::string::npos) << zoo;
    EXPECT_NE(zoo.find("color32 ColorRGBA 4 v2 800\n  rgba unsigned int 4 800\n"), std::string::npos) << zoo;
    EXPECT_NE(zoo.find("matrix Matrix4x4f 64 800\n  e00 float 4 800\n  e01 float"), std::string::npos) << zoo;
    EXPECT_NE(zoo.find("bytes vector -1 c800\n  Array Array -1 array 4800\n    size int 4 800\n"
                       "    data UInt8 1 800\n"),
              std::string::npos)
        << zoo;
    EXPECT_NE(zoo.find("ints vector -1 800\n"), std::string::npos) << zoo;
    // An enum of an unsupported base type goes on as a struct of no serialized fields.
    EXPECT_NE(zoo.find("weather Weather 0 800\n"), std::string::npos) << zoo;
    EXPECT_NE(zoo.find("shorts vector -1 4800\n"), std::string::npos) << zoo;
}

// Sets all four sides, so the constructor's default of 3 for left cannot show through.
RectOffset* MakeRectOffset(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset* offset = dorvan::New<RectOffset>();
    offset->left = left;
    offset->right = right;
    offset->top = top;
    offset->bottom = bottom;
    return offset;
}

TEST_F(ScriptFieldTransferTest, EngineTypesPassThroughTheirNativeValue)
{
    Tailor* tailor = dorvan::New<Tailor>();
    tailor->paddings = dorvan::NewArrayOf<RectOffset*>(2);
    tailor->paddings->Data()[0] = MakeRectOffset(1, 2, 3, 4);
    tailor->stitches = 12;

    Bytes expected;
    // The two kinds of null differ here: the null margin goes out with the constructor's left of
    // 3, the null element of paddings as four zeros.
    for (int32_t value : {3, 0, 0, 0})  // a null field is written as a new default object
        Append(expected, value);
    Append<int32_t>(expected, 2);
    for (int32_t value : {1, 2, 3, 4, 0, 0, 0, 0})  // a null element as the default native value
        Append(expected, value);
    for (int32_t value : {0, 0, 0})  // style: background (instance ID, 0), font size
        Append(expected, value);
    Append<int32_t>(expected, 0);  // styles
    Append<int32_t>(expected, 12);
    EXPECT_EQ(Write(tailor), expected);
    // Unlike the nested script classes, which the write creates in the instance, null engine
    // values stay null after being written.
    EXPECT_EQ(tailor->margin, nullptr);
    EXPECT_EQ(tailor->paddings->Data()[1], nullptr);

    // Equal length: the array and its element objects stay; a null field receives a new object.
    Tailor* target = dorvan::New<Tailor>();
    Array<RectOffset*>* paddings = dorvan::NewArrayOf<RectOffset*>(2);
    // Nines in every side make sure that each value found later came from the stream. The second
    // slot stays null, so one read covers both the reuse and the creation of an element.
    RectOffset* first = MakeRectOffset(9, 9, 9, 9);
    paddings->Data()[0] = first;
    target->paddings = paddings;
    EXPECT_EQ(Read(target, expected), expected.size());
    ASSERT_NE(target->margin, nullptr);
    EXPECT_EQ(target->margin->left, 3);
    EXPECT_EQ(target->paddings, paddings);
    EXPECT_EQ(paddings->Data()[0], first);
    EXPECT_EQ(first->bottom, 4);
    ASSERT_NE(paddings->Data()[1], nullptr);
    ASSERT_NE(target->style, nullptr);
    // One call for the one style that was read. The array of styles is empty, so it adds no
    // others.
    EXPECT_EQ(target->style->afterDeserializeCount, 1);
    EXPECT_EQ(target->stitches, 12);

    // Another length: a new array of new objects.
    tailor->paddings = dorvan::NewArrayOf<RectOffset*>(3);
    Read(target, Write(tailor));
    EXPECT_NE(target->paddings, paddings);
    // Only the source's array grew to three elements, and its slots are all null. The read still
    // creates an object for each of them.
    ASSERT_EQ(target->paddings->Length(), 3u);
    EXPECT_NE(target->paddings->Data()[2], nullptr);

    const std::string tree = TypeTreeDump(target);
    EXPECT_NE(tree.find("margin RectOffset 16 800\n  m_Left int 4 800\n  m_Right int 4 800\n"), std::string::npos)
        << tree;
    EXPECT_NE(tree.find("paddings vector -1 800\n  Array Array -1 array 800\n    size int 4 800\n"
                        "    data RectOffset 16 800\n      m_Left int 4 800\n"),
              std::string::npos)
        << tree;
    EXPECT_NE(tree.find("style GUIStyle 12 800\n  m_Background PPtr<Texture2D> 8 800\n    m_FileID int 4 801\n"),
              std::string::npos)
        << tree;
}

// Maps each ID to the next one, except 0, which stays 0 so that a null reference remains null.
// Each ID is recorded before it is mapped, so the list shows what the pass visited and in which
// order, nulls included.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID == 0 ? 0 : instanceID + 1;
    }
    std::vector<int> seen;
};

TEST_F(ScriptFieldTransferTest, RemapVisitsOnlyReferencesAndWritesBack)
{
    m_Bridge.MakeEngineObject<Texture2D>(10);
    Texture2D* eleven = m_Bridge.MakeEngineObject<Texture2D>(11);
    Holder* holder = dorvan::New<Holder>();
    holder->texture = static_cast<Texture2D*>(m_Bridge.InstanceIDToScriptingObject(10, 0));
    holder->textures = dorvan::NewArrayOf<Texture2D*>(2);
    // No object is registered under 20, so this slot is null and shows up as 0 in the recorded
    // IDs.
    holder->textures->Data()[0] = static_cast<Texture2D*>(m_Bridge.InstanceIDToScriptingObject(20, 0));
    holder->textures->Data()[1] = static_cast<Texture2D*>(m_Bridge.InstanceIDToScriptingObject(10, 0));
    holder->plain = 3;

    RecordingFunctor functor;
    ReferenceRemapTransfer collect(0, false);
    collect.SetGenerateIDFunctor(&functor);
    TransferScriptInstanceRemap(collect, holder, Holder::StaticClass(), nullptr);
    // The texture field comes first, then the two array elements. Inventories hold no references
    // and plain is a number, so neither adds an entry.
    EXPECT_EQ(functor.seen, (std::vector<int>{10, 0, 10}));
    // The functor answered 11 for this reference, but the transfer was made without write-back, so
    // the field still holds the old object.
    EXPECT_EQ(holder->texture->m_InstanceID, 10);
    Holder* empty = dorvan::New<Holder>();
    TransferScriptInstanceRemap(collect, empty, Holder::StaticClass(), nullptr);
    EXPECT_EQ(empty->textures, nullptr);  // without write-back a null array stays null

    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    TransferScriptInstanceRemap(remap, holder, Holder::StaticClass(), nullptr);
    // With write-back the new ID 11 is turned into an object through the bridge, which is why a
    // texture was registered under it beforehand.
    EXPECT_EQ(holder->texture, eleven);
    EXPECT_EQ(holder->textures->Data()[1], eleven);
    EXPECT_EQ(holder->textures->Data()[0], nullptr);
    TransferScriptInstanceRemap(remap, empty, Holder::StaticClass(), nullptr);
    ASSERT_NE(empty->textures, nullptr);  // with write-back a null array becomes an empty one
    EXPECT_EQ(empty->textures->Length(), 0u);
}

TEST_F(ScriptFieldTransferTest, RemapVisitsStyleBackgroundsAndAnnouncesTheResult)
{
    Tailor* tailor = dorvan::New<Tailor>();
    tailor->margin = MakeRectOffset(1, 1, 1, 1);
    tailor->styles = dorvan::NewArrayOf<GUIStyle*>(1);
    tailor->styles->Data()[0] = dorvan::New<GUIStyle>();
    tailor->styles->Data()[0]->backgroundID = 30;

    RecordingFunctor functor;
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    TransferScriptInstanceRemap(remap, tailor, Tailor::StaticClass(), nullptr);
    // The zero belongs to the null style field, which is visited through a default value. The
    // margin is set but contributes nothing, since offsets hold no references.
    EXPECT_EQ(functor.seen, (std::vector<int>{0, 30}));  // only the styles: the null field's default, then the array
    ASSERT_NE(tailor->style, nullptr);  // a null style receives a new object holding the result
    EXPECT_EQ(tailor->style->afterDeserializeCount, 1);
    // The style keeps its background as a bare number, so 30 becomes 31 without an object
    // registered under either ID.
    EXPECT_EQ(tailor->styles->Data()[0]->backgroundID, 31);
    EXPECT_EQ(tailor->styles->Data()[0]->afterDeserializeCount, 1);
    EXPECT_EQ(tailor->margin->left, 1);
}

TEST_F(ScriptFieldTransferTest, SerializationCallbacksRunInTheirPasses)
{
    Journal* journal = dorvan::New<Journal>();
    const Bytes bytes = Write(journal);
    EXPECT_EQ(journal->before, 1);
    EXPECT_EQ(journal->after, 0);
    Read(journal, bytes);
    EXPECT_EQ(journal->after, 1);
    // Building the type tree calls neither callback, so both counters must stand where the write
    // and the read left them.
    TypeTreeDump(journal);
    EXPECT_EQ(journal->before, 1);
    EXPECT_EQ(journal->after, 1);
}

// An exception of a constructor run for a field's new object, or of a callback, goes to the scripting
// bridge's exception log, with the object the callback ran on; the transfer goes on.
TEST_F(ScriptFieldTransferTest, ExceptionsOfConstructorsAndCallbacksGoToTheBridgesLog)
{
    Grumbler* grumbler = dorvan::New<Grumbler>();
    const Bytes bytes = Write(grumbler);
    // The write has already created the missing Sulk, whose constructor raises. Clearing the log
    // and setting the field back to null makes the read construct it again, so the two entries
    // checked below belong to the read alone.
    m_Bridge.loggedExceptions.clear();
    grumbler->sulk = nullptr;
    Read(grumbler, bytes);
    ASSERT_NE(grumbler->sulk, nullptr) << "the object is kept as constructed so far";
    ASSERT_EQ(m_Bridge.loggedExceptions.size(), 2u);
    EXPECT_EQ(m_Bridge.loggedExceptions[0].first, "sulking");
    // The constructor's exception comes first and is logged without a target. The callback's
    // follows after the fields are read and names the script it ran on.
    EXPECT_EQ(m_Bridge.loggedExceptions[0].second, nullptr);
    EXPECT_EQ(m_Bridge.loggedExceptions[1].first, "grumbling");
    EXPECT_EQ(m_Bridge.loggedExceptions[1].second, reinterpret_cast<DorvanObject*>(grumbler));
}

TEST_F(ScriptFieldTransferTest, DepthLimitIsLoggedOnceAndCutsTheCycle)
{
    ConsoleCapture reports;
    ScriptFieldCache cache;
    // The class must be set before the first request, as the command lists are built for it. The
    // recursion runs from Maze into Cell, then back and forth between Cell and Link.
    cache.klass = Maze::StaticClass();
    bool reported = false;
    const ScriptFieldCommandList* read = GetScriptCommands(&cache, kScriptPassRead, reported);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(reported);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message,
              "Serialization depth limit exceeded at 'Game::Link'. There may be an object composition cycle in one "
              "or more of your serialized classes.");
    // The start command; Cell's fields at depths 1, 3, 5, 7 (value and link commands); Link's at 2, 4, 6
    // (a cell command), none at 8.
    EXPECT_EQ(read->commands.Size(), 12u);
    EXPECT_EQ(GetScriptCommands(&cache, kScriptPassRead, reported), read);  // built once
    EXPECT_NE(GetScriptCommands(&cache, kScriptPassRemap, reported), nullptr);
    // The number 2 is not served with a list: the result is null, and the request adds no report.
    EXPECT_EQ(GetScriptCommands(&cache, 2, reported), nullptr);
    EXPECT_EQ(reports.Reports().size(), 1u);

    // Remap lists carry only reference-holding fields: nothing here.
    EXPECT_EQ(GetScriptCommands(&cache, kScriptPassRemap, reported)->commands.Size(), 0u);
}

TEST_F(ScriptFieldTransferTest, ThreadsRacingToBuildACacheAllUseTheOnePublished)
{
    ScriptFieldCache cache;
    cache.klass = Farmer::StaticClass();
    // Sized before the threads start, so each thread writes to its own element and the vector
    // never moves its storage. The index is captured by value because the loop goes on changing
    // it.
    std::vector<const ScriptFieldCommandList*> lists(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < lists.size(); ++i)
        threads.emplace_back([&cache, &lists, i] {
            bool reported = false;
            lists[i] = GetScriptCommands(&cache, kScriptPassWrite, reported);
        });
    // All threads must be joined before the results are compared. Until then the elements may
    // still be written, and the threads also refer to locals of this test.
    for (std::thread& thread : threads)
        thread.join();
    for (const ScriptFieldCommandList* list : lists)
        EXPECT_EQ(list, lists[0]);

    // The cached list writes what a list built for one call writes.
    EXPECT_EQ(Write(MakeFarmer(m_Bridge), &cache), FarmerBytes());
}
}  // namespace
}  // namespace scriptfieldtest
