/*
 * Checks what the runtime has in place from its start: the metadata file, the root domain, the
 * attached main thread and the class descriptions. The metadata tests write a good, damaged or
 * missing file to a temporary folder, start the runtime on it and read the recorded reports, since
 * a bad file does not make the start fail. Later tests define classes of their own to show that
 * descriptions are built once under racing threads and that metadata depends on registered
 * classes, not on used ones.
 */
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/MetadataFile.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/Platform/Dorvan/TestClasses.h"
#include "tests/support/TemporaryFolder.h"

#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace dorvan;
using namespace dorvantest;

namespace
{
class MetadataFileTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The setting outlives the test but the folder belongs to it, so the directory is reset
        // before the fixture's members are destroyed.
        dorvan_set_data_directory(nullptr);
    }
    void Write(const std::string& bytes)
    {
        m_Folder.WriteFile("global-metadata.dat", bytes);
    }
    void Start()
    {
        // The directory has to be set before the start, which looks for the metadata there.
        dorvan_set_data_directory(m_Folder.Path().c_str());
        EXPECT_NE(dorvan_start_runtime("DORVAN Root Domain"), nullptr) << "start has no failure result";
    }

    TemporaryFolder m_Folder;
    StatusRecorder m_Recorder;
};

TEST_F(MetadataFileTest, WrittenMetadataValidatesAtStart)
{
    std::string error;
    ASSERT_TRUE(WriteMetadataFile(m_Folder.PathTo("global-metadata.dat"), &error)) << error;
    Start();
    // The message is evaluated just when the check fails, so front() is not called on an empty
    // list.
    EXPECT_EQ(m_Recorder.Count(), 0u) << m_Recorder.Texts().front();
    EXPECT_TRUE(dorvan_runtime_metadata_valid());
}

TEST_F(MetadataFileTest, DamagedOrForeignMetadataIsReported)
{
    std::string good = BuildMetadata();
    // Cutting off the second half keeps the magic at the front, so the damage is found by the
    // checksum.
    std::string truncated = good.substr(0, good.size() / 2);
    std::string flipped = good;
    // Flips a single bit in the middle; the length and the magic stay as they were.
    flipped[good.size() / 2] ^= 0x20;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a metadata file"},
        {"truncated", truncated, "checksum"},
        {"flipped byte", flipped, "checksum"},
        {"another magic", "XXXX" + good.substr(4), "not a metadata file"},
    };
    for (const Case& test : cases)
    {
        std::string error;
        EXPECT_FALSE(ValidateMetadata(test.bytes, &error)) << test.what;
        // The reason need only appear somewhere in the message, so its wording can grow around it.
        EXPECT_NE(error.find(test.reason), std::string::npos) << test.what << ": " << error;
    }
    // The same damage seen through a file: the start reports it once and leaves the metadata
    // marked as not valid.
    Write(truncated);
    Start();
    ASSERT_EQ(m_Recorder.Count(), 1u);
    EXPECT_NE(m_Recorder.Texts()[0].find("does not match this program"), std::string::npos) << m_Recorder.Texts()[0];
    EXPECT_FALSE(dorvan_runtime_metadata_valid());
}

TEST_F(MetadataFileTest, MissingMetadataIsReported)
{
    // Nothing was written to the folder, so the report must name the file that was looked for.
    Start();
    ASSERT_EQ(m_Recorder.Count(), 1u);
    EXPECT_NE(m_Recorder.Texts()[0].find("global-metadata.dat"), std::string::npos);
}

TEST(Startup, RootDomainAndMainThreadAreKnown)
{
    DorvanDomain* domain = dorvan_current_domain();
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->name, "DORVAN Root Domain");
    EXPECT_NE(dorvan_thread_current(), nullptr) << "the main thread is attached from the start";
    EXPECT_EQ(dorvan_thread_attach(domain), dorvan_thread_current()) << "attaching an attached thread is a no-op";
}

TEST(Startup, EnumsCarryTheirUnderlyingTypeAndValues)
{
    Class* season = ClassOf<Season>();
    EXPECT_TRUE(dorvan_class_is_enum(season));
    EXPECT_TRUE(dorvan_class_is_valuetype(season));
    EXPECT_EQ(dorvan_class_enum_basetype(season), CoreClass(kTypeInt32));
    EXPECT_EQ(dorvan_class_enum_basetype(Plant::StaticClass()), nullptr);
    // Starts at a value other than the expected one, so the check shows that the call wrote it.
    // Enum constants are read as static fields: Autumn gives 2.
    int32_t value = -1;
    dorvan_field_static_get_value(dorvan_class_get_field_from_name(season, "Autumn"), &value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(UnboxValue<int32_t>(BoxValue(Season::Winter)), 3) << "an enum unboxes as its underlying type";
}
}  // namespace

namespace
{
// Both fields refer to the class itself, one directly and one through an array, so describing it
// meets its own type before the description is finished.
class RaceSeed : public dorvan::Object
{
    DORVAN_CLASS(RaceSeed)
public:
    RaceSeed* m_Next;
    dorvan::Array<RaceSeed*>* m_Others;
};

DORVAN_DEFINE_CLASS(RaceSeed, "Test.Game", "RaceSeed", "Test.Game", dorvan::Object)
{
    c.Field("m_Next", &RaceSeed::m_Next);
    c.Field("m_Others", &RaceSeed::m_Others);
}

TEST(Startup, ClassesDescribeOnceWhenThreadsRaceForThem)
{
    // Sized before the threads start, so each thread writes its own slot and the vector does not
    // move. The slots are read after the joins.
    std::vector<dorvan::Class*> seen(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = RaceSeed::StaticClass(); });
    for (std::thread& thread : threads)
        thread.join();
    for (dorvan::Class* klass : seen)
        EXPECT_EQ(klass, seen[0]);
    // A second description would add the two fields again and give 4.
    EXPECT_EQ(seen[0]->fields.size(), 2u) << "described exactly once";
    EXPECT_EQ(seen[0]->fields[0].type->klass, seen[0]) << "a field of the class's own type";
    EXPECT_EQ(dorvan_class_from_name(seen[0]->image, "Test.Game", "RaceSeed"), seen[0]);
}
}  // namespace

namespace
{
// Not registered until its test does so, which lets that test compare the metadata before and
// after.
class LateCrop : public dorvan::Object
{
    DORVAN_CLASS(LateCrop)
public:
    int32_t m_Yield;
};

DORVAN_DEFINE_CLASS(LateCrop, "Test.Game", "LateCrop", "Test.Game", dorvan::Object)
{
    c.Field("m_Yield", &LateCrop::m_Yield);
}

TEST(Startup, MetadataCoversListedClassesOnly)
{
    std::string before = dorvan::BuildMetadata();
    LateCrop::StaticClass();
    EXPECT_EQ(dorvan::BuildMetadata(), before) << "a class used but not listed does not change the metadata";
    // Registration, unlike use, adds the class to what the metadata covers, so the bytes built
    // earlier no longer match and the error names Test.Game.
    dorvan::RegisterClasses({&LateCrop::StaticClass});
    std::string error;
    EXPECT_FALSE(dorvan::ValidateMetadata(before, &error)) << "the program now lists one class more";
    EXPECT_NE(error.find("Test.Game"), std::string::npos) << error;
    // Metadata built after the registration validates again.
    EXPECT_TRUE(dorvan::ValidateMetadata(dorvan::BuildMetadata(), &error)) << error;
}
}  // namespace
