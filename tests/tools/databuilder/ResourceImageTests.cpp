/*
 * Checks that number arrays can be kept outside an object's serialized bytes, in a separate image
 * file, and still be read back by the engine. The fixture registers a small asset class and
 * generates a type tree from a throwaway instance. The tests use that tree to ask which fields may
 * go to an image, and to encode two objects whose samples collect in one shared buffer. The
 * serialized file and the buffer are written side by side into a temporary folder, which the
 * fixture makes the current directory so that loading works by relative name.
 */
#include "Runtime/Core/Files/File.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/databuilder/FieldValues.h"

#include <fstream>

namespace
{
// An asset whose read pass takes its samples from the file's "res" image; the next array is inline.
class SampleAsset : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(TextAsset)

    explicit SampleAsset(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }

    static void RegisterClass()
    {
        RegisterClassAfterBase<SampleAsset, NamedObject>(&ProduceObjectOfClass<SampleAsset>, false);
    }
    static void AddToClassRegistry() { RegisterClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr); }

    DECLARE_OBJECT_TRANSFER()

    std::vector<float> m_Samples;
    std::vector<int32_t> m_Inline;
};

IMPLEMENT_OBJECT_TRANSFER(SampleAsset)

template<class TransferFunction>
void SampleAsset::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    // Has to come right before m_Samples, the array that is to be taken from the image. Transfers
    // that don't read drop this branch at compile time and so need no cached reader.
    if constexpr (TransferFunction::IsReading())
        transfer.GetCachedReader().SetActiveResourceImage(kResourceImageRes);
    transfer.Transfer(m_Samples, "m_Samples");
    transfer.Transfer(m_Inline, "m_Inline");
}

class ResourceImageLayoutTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        SampleAsset::AddToClassRegistry();
        InitializeEngineClasses();
        SampleAsset* sample = Produce<SampleAsset>();
        GenerateTypeTree(*sample, tree, TransferFlags::FileReferences);
        // The instance served just to describe the layout; the objects under test come from the
        // file.
        DestroySingleObject(sample);
        SetCurrentDirectory(folder.Path());
        CreatePersistentManager();
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        DestroyPersistentManager();
        ClearCurrentDirectory();
    }

    SampleAsset* Load(int pathID)
    {
        // The path ID is the number the object was written under. A missing object or one of
        // another class gives null, so the cast is reached just for a matching class ID.
        Object* object =
            LoadObjectByInstanceID(GetPersistentManager()->PathAndLocalIDToInstanceID("samples.assets", pathID));
        return object != nullptr && object->GetClassID() == SampleAsset::kClassID ? static_cast<SampleAsset*>(object)
                                                                                  : nullptr;
    }

    TypeTree tree;
    TemporaryFolder folder;
    ConsoleCapture reports;
};

TEST_F(ResourceImageLayoutTest, OnlyArraysOfNumbersGoToAnImage)
{
    EXPECT_TRUE(CanHoldInResourceImage(tree, "m_Samples"));
    EXPECT_TRUE(CanHoldInResourceImage(tree, "m_Inline"));
    EXPECT_FALSE(CanHoldInResourceImage(tree, "m_Name"));
    EXPECT_FALSE(CanHoldInResourceImage(tree, "m_Missing"));
}

// Two objects share the image: the second one's samples start after the first one's. The engine's
// reader takes them from the image and reads the field after them inline.
TEST_F(ResourceImageLayoutTest, ImageFieldsAreReadFromTheImageByTheEnginesReader)
{
    const nlohmann::json values[] = {
        {{"m_Name", "Rain"}, {"m_Samples", {0.25, -1.0}}, {"m_Inline", {7}}},
        {{"m_Name", "Wind"}, {"m_Samples", {0.5, 1.5, 2.5}}, {"m_Inline", {8, 9}}},
    };
    std::vector<uint8_t> image;
    // Holds a pointer to the buffer, so both rounds of the loop append to the same image: 2
    // floats, then 3, which makes 20 bytes with Wind's samples starting at byte 8.
    const ResourceImageFields imageFields = {{"m_Samples", &image}};
    SerializedFileWriter writer("samples.assets");
    for (int index = 0; index < 2; ++index)
    {
        const std::vector<uint8_t> bytes = EncodeFieldValues(tree, values[index], nullptr, imageFields);
        writer.AddObjectData(index + 1, SampleAsset::kClassID, bytes.data(), bytes.size());
    }
    EXPECT_EQ(5u * sizeof(float), image.size());
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("samples.assets")));
    // The image takes the serialized file's name plus ".res". The temporary stream closes at the
    // end of the statement, so the bytes are written out before the first load.
    std::ofstream(folder.PathTo("samples.assets.res"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    SampleAsset* rain = Load(1);
    SampleAsset* wind = Load(2);
    ASSERT_NE(nullptr, rain);
    ASSERT_NE(nullptr, wind);
    EXPECT_STREQ("Rain", rain->GetName());
    EXPECT_EQ((std::vector<float>{0.25f, -1.0f}), rain->m_Samples);
    // A correct value here shows that reading went back to the object's own bytes after the image
    // array.
    EXPECT_EQ(std::vector<int32_t>{7}, rain->m_Inline);
    EXPECT_STREQ("Wind", wind->GetName());
    EXPECT_EQ((std::vector<float>{0.5f, 1.5f, 2.5f}), wind->m_Samples);
    EXPECT_EQ((std::vector<int32_t>{8, 9}), wind->m_Inline);
    EXPECT_TRUE(reports.Lines().empty());
}
}  // namespace
