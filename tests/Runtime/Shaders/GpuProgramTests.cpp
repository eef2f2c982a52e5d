/*
 * Checks the way of a GPU program from its source text to the values packed for it. The first
 * tests follow creation: the marker at the start of a text and the kind of renderer choose a back
 * end, and a SubProgram takes over the program, parameters, channels and errors that come out. The
 * later tests cover GpuProgramParameters, which reserves bytes per parameter, sorts by property
 * and copies values from a material's sheet or the global one. When recording, it also notes the
 * places to be patched because their source may change. Fake back ends and recording devices stand
 * in for the real graphics layer.
 */
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "Runtime/Shaders/SubProgram.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    class FakeProgram : public GpuProgram
    {
    public:
        explicit FakeProgram(std::string text) : text(std::move(text)) {}
        std::string text;
    };

    // Records which back end was asked for which text.
    class FakeBackEnds : public GpuProgramBackEnds
    {
    public:
        GpuProgram* CreateGLESProgram(const char* source, GpuProgramOutput& output) override
        {
            // The prefix lets one list show both which back end was called and the exact text it
            // was given.
            calls.push_back(std::string("gles:") + source);
            if (reflect)
            {
                // Asks for a parameter set per fog mode; SubProgramTest relies on this to see
                // GetParameters(0) and GetParameters(1) differ.
                output.separateParameterSets = true;
                GpuProgramParameters::CreateFor(output).AddVectorParam(0, 0, 4, "_Color", GpuProgramParameters::kNoConstantBuffer,
                                                         nullptr);
                ChannelAssignments::CreateFor(output).Bind(kChannelNormal, kVertexCompNormal);
                output.errors.push_back("compiled with a warning");
            }
            // The caller owns the result and has to give it back through DestroyGpuProgram.
            return new FakeProgram(source);
        }
        GpuProgram* CreateMetalProgram(const char* source, GpuProgramOutput&) override
        {
            calls.push_back(std::string("metal:") + source);
            return new FakeProgram(source);
        }
        std::vector<std::string> calls;
        bool reflect = false;  // fill the output as a back end's reflection does
    };
}

TEST(CreateGpuProgramTest, DispatchesSupportedTextsToTheirBackEnd)
{
    struct Case
    {
        const char* source;
        GfxDeviceRenderer renderer;
        const char* call;  // null: no program
    };
    // A text makes a program only on a renderer of its own kind, so the same text appears with
    // matching and other renderers. The GLES markers are cut off before the back end sees the
    // text, while a Metal text arrives whole, "metal_vs" included.
    const Case cases[] = {
        {"!!GLES3#version 300 es", kGfxRendererOpenGLES30, "gles:#version 300 es"},
        {"!!GLES3#version 300 es", kGfxRendererOpenGLES20, nullptr},
        {"!!GLESvoid main(){}", kGfxRendererOpenGLES20, "gles:void main(){}"},
        {"!!GLESvoid main(){}", kGfxRendererOpenGLES20Alternate, "gles:void main(){}"},
        {"!!GLESvoid main(){}", kGfxRendererOpenGLES30, nullptr},
        {"metal_vs vertex", kGfxRendererMetal, "metal:metal_vs vertex"},
        {"metal_fs fragment", kGfxRendererOpenGLES30, nullptr},
        {"!!ARBvp1.0 MOV", kGfxRendererOpenGLES20, nullptr},
        {"vs_2_0 dcl", kGfxRendererNull, nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh recorder for each row keeps the calls of earlier rows out of the comparison.
        FakeBackEnds backEnds;
        ScopedInstall<GpuProgramBackEnds> install(gGpuProgramBackEnds, &backEnds);
        GpuProgramOutput output;
        GpuProgram* program = CreateGpuProgram(c.source, c.renderer, output);
        EXPECT_EQ(program != nullptr, c.call != nullptr) << c.source;
        EXPECT_EQ(backEnds.calls, c.call != nullptr ? std::vector<std::string>{c.call} : std::vector<std::string>{})
            << c.source;
        // A known text on the wrong renderer is no error: the result is null and nothing is
        // recorded.
        EXPECT_TRUE(output.errors.empty()) << c.source;
        // For the rows without a program this passes null.
        DestroyGpuProgram(program);
    }
}

TEST(CreateGpuProgramTest, ReportsErrorTextsAndUnrecognisedTexts)
{
    FakeBackEnds backEnds;
    ScopedInstall<GpuProgramBackEnds> install(gGpuProgramBackEnds, &backEnds);
    ConsoleCapture console;
    GpuProgramOutput output;

    // The "!!error" text gives one console line but no error record, so the output stays empty.
    EXPECT_EQ(CreateGpuProgram("!!error", kGfxRendererOpenGLES20, output), nullptr);
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"Shader had programs with errors, disabling subshader\n"});
    EXPECT_TRUE(output.errors.empty());

    // The message quotes only the first ten characters of the text: "hello world" becomes "hello
    // worl ...".
    EXPECT_EQ(CreateGpuProgram("hello world", kGfxRendererOpenGLES20, output), nullptr);
    EXPECT_EQ(CreateGpuProgram("", kGfxRendererNull, output), nullptr);
    // The output gathers records across calls, so both failures are listed in the order they
    // happened.
    EXPECT_EQ(output.errors, (std::vector<std::string>{"Unrecognized program string: hello worl ...", "Empty program string"}));

    // A recognised but dropped format is told as a plain console line: neither the reports nor the
    // back ends see it.
    EXPECT_EQ(CreateGpuProgram("!!ATIfs1.0 x", kGfxRendererOpenGLES20, output), nullptr);
    EXPECT_EQ(console.Lines().back(), "@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
    EXPECT_TRUE(console.Reports().empty());
    EXPECT_TRUE(backEnds.calls.empty());
}

TEST(CreateGpuProgramTest, WithoutBackEndsNoProgramIsMade)
{
    // No back ends are installed here, so even a text that fits its renderer gives null, and
    // without an error.
    GpuProgramOutput output;
    EXPECT_EQ(CreateGpuProgram("!!GLESvoid main(){}", kGfxRendererOpenGLES20, output), nullptr);
    EXPECT_TRUE(output.errors.empty());
}

TEST(SubProgramTest, TakesWhatCreationProducedAndItsErrorsReplaceTheShaders)
{
    FakeBackEnds backEnds;
    backEnds.reflect = true;
    ScopedInstall<GpuProgramBackEnds> install(gGpuProgramBackEnds, &backEnds);
    // The sub-program makes its program through the current device, so a device of the matching
    // kind must be installed first.
    RecordingGfxDevice device(kGfxRendererOpenGLES20);
    ScopedGfxDevice installDevice(&device);
    ShaderErrors errors;
    // An older record that the creation below is expected to throw away.
    errors.AddError("Parse warning", 3, true);

    Prismel::SubProgram made("!!GLESvoid main(){}", errors);
    ASSERT_NE(made.GetGpuProgram(), nullptr);
    // The back end's single "_Color" vector lands in set 0; set 1 is a separate object that starts
    // empty.
    EXPECT_EQ(made.GetParameters(0).GetValueParams().size(), 1u);
    EXPECT_NE(&made.GetParameters(1), &made.GetParameters(0)) << "a back end that links per fog mode";
    EXPECT_TRUE(made.GetParameters(1).GetValueParams().empty());
    // The source mask has one bit per channel, so one binding of the normal channel gives just
    // that bit.
    EXPECT_EQ(made.GetChannels().GetSourceMask(), 1u << kChannelNormal);
    // Captures the list by reference, so each call shows the messages as they are at that moment.
    const auto messages = [&errors] {
        std::vector<std::string> list;
        for (const ShaderError& error : errors.GetErrors())
            list.push_back(error.message);
        return list;
    };
    EXPECT_EQ(messages(), std::vector<std::string>{"compiled with a warning"}) << "the parse warning is dropped";

    Prismel::SubProgram unrecognised("hello world", errors);
    EXPECT_EQ(unrecognised.GetGpuProgram(), nullptr);
    // No back end asked for separate sets here, so every fog mode index tried falls back to the
    // same set.
    EXPECT_EQ(&unrecognised.GetParameters(3), &unrecognised.GetParameters(0));
    EXPECT_EQ(messages(), std::vector<std::string>{"Unrecognized program string: hello worl ..."})
        << "the records before are replaced, not merged";

    // With reflect off the back end adds no record, so creation has nothing to put in place of
    // this warning.
    errors.AddError("Parse warning", 3, true);
    backEnds.reflect = false;
    Prismel::SubProgram quiet("!!GLESvoid main(){}", errors);
    EXPECT_EQ(messages().back(), "Parse warning") << "a program without records leaves the list as it is";
}

namespace
{
    // A program that tells when it is deleted.
    class CountedProgram : public GpuProgram
    {
    public:
        // Keeps a reference to the caller's counter, so the counter must outlive the program.
        explicit CountedProgram(int& deleted) : m_Deleted(deleted) {}
        ~CountedProgram() override { ++m_Deleted; }

    private:
        int& m_Deleted;
    };

    // Records which programs it was asked to make and destroy, and makes them as the base does.
    class ProgramRecordingDevice : public RecordingGfxDevice
    {
    public:
        ProgramRecordingDevice() : RecordingGfxDevice(kGfxRendererOpenGLES20) {}
        GpuProgram* CreateGpuProgram(const char* source, GpuProgramOutput& output) override
        {
            created.push_back(source);
            // The qualified call runs the base version; an unqualified one would call this
            // override again without end.
            GpuProgram* program = RecordingGfxDevice::CreateGpuProgram(source, output);
            made.push_back(program);
            return program;
        }
        void DestroyGpuProgram(GpuProgram* program) override
        {
            // Recorded before the deletion. The stored pointers are later only compared as values,
            // not followed.
            destroyed.push_back(program);
            RecordingGfxDevice::DestroyGpuProgram(program);
        }
        std::vector<std::string> created;
        std::vector<GpuProgram*> made;
        std::vector<GpuProgram*> destroyed;
    };
}

TEST(GfxDeviceProgramTest, TheBaseMakesProgramsThroughTheSharedFactoryForItsKindAndDeletesThem)
{
    FakeBackEnds backEnds;
    ScopedInstall<GpuProgramBackEnds> install(gGpuProgramBackEnds, &backEnds);
    // Neither device is installed as the current one: the calls go to them directly, and each uses
    // its own renderer kind to judge the text.
    RecordingGfxDevice gles(kGfxRendererOpenGLES20);
    RecordingGfxDevice metal(kGfxRendererMetal);
    GpuProgramOutput output;

    GpuProgram* program = gles.CreateGpuProgram("!!GLESvoid main(){}", output);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(gles.CreateGpuProgram("metal_vs vertex", output), nullptr) << "a text for another device kind";
    GpuProgram* metalProgram = metal.CreateGpuProgram("metal_vs vertex", output);
    EXPECT_NE(metalProgram, nullptr);
    EXPECT_EQ(backEnds.calls, (std::vector<std::string>{"gles:void main(){}", "metal:metal_vs vertex"}));
    // Unlike the text for another device, an empty text leaves a record, the only one in the
    // output after all these calls.
    EXPECT_EQ(gles.CreateGpuProgram("", output), nullptr);
    EXPECT_EQ(output.errors, std::vector<std::string>{"Empty program string"});
    gles.DestroyGpuProgram(program);
    metal.DestroyGpuProgram(metalProgram);

    int deleted = 0;
    // The device sees only a GpuProgram pointer, so the counter moves only if the destructor is
    // virtual.
    gles.DestroyGpuProgram(new CountedProgram(deleted));
    gles.DestroyGpuProgram(nullptr);
    EXPECT_EQ(deleted, 1) << "deleted through the program's virtual destructor; null is nothing";
}

TEST(SubProgramTest, TheCurrentDeviceMakesAndDestroysItsProgram)
{
    FakeBackEnds backEnds;
    ScopedInstall<GpuProgramBackEnds> install(gGpuProgramBackEnds, &backEnds);
    ProgramRecordingDevice device;
    ScopedGfxDevice installDevice(&device);
    ShaderErrors errors;
    int deleted = 0;
    // Ownership passes to the sub-program at SetGpuProgram, so nothing here deletes it. The
    // counter is declared outside the block so that it is still there when the sub-program's end
    // deletes the program.
    CountedProgram* replacement = new CountedProgram(deleted);
    {
        Prismel::SubProgram made("!!GLESvoid main(){}", errors);
        EXPECT_EQ(device.created, std::vector<std::string>{"!!GLESvoid main(){}"}) << "the whole text reaches the device";
        ASSERT_EQ(device.made.size(), 1u);
        EXPECT_EQ(made.GetGpuProgram(), device.made[0]);

        // Replacing must destroy the former program at once, through the device that made it.
        made.SetGpuProgram(replacement);
        EXPECT_EQ(device.destroyed, std::vector<GpuProgram*>{device.made[0]}) << "the replaced program";
    }
    // Leaving the block destroyed the replacement as well, once, and after the program it had
    // replaced.
    EXPECT_EQ(device.destroyed, (std::vector<GpuProgram*>{device.made[0], replacement}));
    EXPECT_EQ(deleted, 1);
}

namespace
{
    class GpuProgramParametersTest : public ShaderStateTest
    {
    protected:
        GpuProgramParameters parameters;
        UsedPropertySet used;
    };

    // Takes a value off the packed bytes and moves the caller's cursor past it. Packed values need
    // not be aligned for T, so the bytes are copied out instead of being read through a cast
    // pointer.
    template<class T>
    T Read(const uint8_t*& cursor)
    {
        T value;
        std::memcpy(&value, cursor, sizeof(T));
        cursor += sizeof(T);
        return value;
    }
}

TEST_F(GpuProgramParametersTest, EachKindReservesItsValueBytesAndBuiltinsNone)
{
    // A built-in matrix goes to its own table as a bare location. It takes no value bytes and does
    // not change the status from kEmpty.
    parameters.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, GpuProgramParameters::kNoConstantBuffer, &used);
    EXPECT_EQ(parameters.GetValueSize(), 0);
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kEmpty);
    EXPECT_EQ(parameters.GetBuiltinParams().matrices[0].location, 0);

    // A matrix takes 68 bytes: a 4-byte element count and 16 floats of 4 bytes.
    parameters.AddMatrixParam(1, 0, "_Matrix", 4, 4, GpuProgramParameters::kNoConstantBuffer, &used);
    EXPECT_EQ(parameters.GetValueSize(), 68);
    parameters.AddVectorParam(2, 7, 4, "_Color", GpuProgramParameters::kNoConstantBuffer, &used);
    EXPECT_EQ(parameters.GetValueSize(), 68 + 16);
    // A texture takes 88 bytes, the size of one TextureBinding, and a buffer below takes the 8
    // bytes of a 64-bit handle.
    parameters.AddTextureParam(3, 0, "_MainTex", kTexDimCode2D, &used);
    EXPECT_EQ(parameters.GetValueSize(), 68 + 16 + 88);
    parameters.AddBufferParam(4, "_Buffer", &used);
    EXPECT_EQ(parameters.GetValueSize(), 68 + 16 + 88 + 8);
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kChanged);

    // "_Color" is already in the used set and the light colour is a built-in, so neither may add
    // to the set: its four names stay "_Matrix", "_Color", "_MainTex" and "_Buffer", and its bytes
    // stay at 180.
    parameters.AddVectorParam(5, 0, 4, "_Color", GpuProgramParameters::kNoConstantBuffer, &used);
    parameters.AddVectorParam(6, 0, 4, "vorna_LightColor0", GpuProgramParameters::kNoConstantBuffer, &used);
    EXPECT_EQ(used.names.size(), 4u) << "each material property once; global built-ins not at all";
    EXPECT_EQ(used.valueBytes, 68 + 16 + 88 + 8);
}

TEST_F(GpuProgramParametersTest, MakeReadySortsByPropertyAndFindsAcrossConstantBuffers)
{
    // The returned index is what later calls pass to place a parameter inside this buffer.
    const int buffer = parameters.AddConstantBuffer("PerMaterial", 32, 0);
    parameters.AddVectorParam(10, 0, 4, "_Zeta", GpuProgramParameters::kNoConstantBuffer, nullptr);
    parameters.AddVectorParam(11, 0, 4, "_Alpha", GpuProgramParameters::kNoConstantBuffer, nullptr);
    parameters.AddVectorParam(12, 0, 4, "_InBuffer", buffer, nullptr);
    parameters.MakeReady();
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kReady);
    const auto& values = parameters.GetValueParams();
    // Only two of the three are here, because "_InBuffer" is kept in the list of its constant
    // buffer.
    ASSERT_EQ(values.size(), 2u);
    // The order is by id, not by text, and ids depend on what was interned earlier in the process,
    // so the test compares the neighbours without saying which comes first.
    EXPECT_LT(values[0].name, values[1].name);

    // Starts at a value that is no valid answer, so the checks below prove that the search writes
    // it.
    int constantBuffer = 99;
    const GpuProgramParameters::ValueParameter* found = parameters.FindValueParam(FastPropertyName("_InBuffer"), constantBuffer);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->location, 12);
    EXPECT_EQ(constantBuffer, buffer);
    found = parameters.FindValueParam(FastPropertyName("_Alpha"), constantBuffer);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->location, 11);
    EXPECT_EQ(constantBuffer, GpuProgramParameters::kNoConstantBuffer);
    EXPECT_EQ(parameters.FindValueParam(FastPropertyName("_Missing"), constantBuffer), nullptr);

    ConsoleCapture console;
    // Only one constant buffer exists, so index 5 is unknown. The parameter is reported and
    // dropped, and because nothing was added the status stays kReady instead of going back to
    // kChanged.
    parameters.AddVectorParam(13, 0, 4, "_Lost", 5, nullptr);
    EXPECT_EQ(console.CountReports("GPU program parameter in unknown constant buffer 5"), 1);
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kReady);
}

TEST_F(GpuProgramParametersTest, PrepareValuesPacksEveryKindInOrder)
{
    Prismel::PropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_Scalar"), 2.5f);
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 2, 3, 4));
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    sheet.SetArray(FastPropertyName("_Matrix"), 16, matrix);
    sheet.SetBuffer(FastPropertyName("_Buffer"), 0x1234);
    FakeTexture texture(9, kTexDimCode2D);
    sheet.SetTexture(FastPropertyName("_MainTex"), &texture);

    parameters.AddVectorParam(0, 0, 1, "_Scalar", GpuProgramParameters::kNoConstantBuffer, nullptr);
    parameters.AddMatrixParam(1, 0, "_Matrix", 4, 4, GpuProgramParameters::kNoConstantBuffer, nullptr);
    // The block is added before the texture and the buffer to show that the packed order follows
    // the kind and not the order of the calls.
    const int buffer = parameters.AddConstantBuffer("Block", 16, 0);
    parameters.AddVectorParam(0, 0, 4, "_Color", buffer, nullptr);
    parameters.AddTextureParam(2, 0, "_MainTex", kTexDimCode2D, nullptr);
    parameters.AddBufferParam(3, "_Buffer", nullptr);

    // The filler makes an unwritten byte visible: a component expected to be 0 must really have
    // been written.
    std::vector<uint8_t> values(size_t(parameters.GetValueSize()), 0xEE);
    const uint8_t* end = parameters.PrepareValues(&sheet, values.data());
    // The end pointer must agree with GetValueSize, since callers size their memory by it.
    EXPECT_EQ(end, values.data() + values.size());

    const uint8_t* cursor = values.data();
    // The program's own list comes first, in property-id order.
    for (const auto& parameter : parameters.GetValueParams())
    {
        if (parameter.name == FastPropertyName("_Scalar"))
        {
            EXPECT_EQ(Read<float>(cursor), 2.5f);
            EXPECT_EQ(Read<float>(cursor), 0.0f);
            // A one-component value still fills a four-float slot; this skips the last two floats.
            cursor += 8;
        }
        else
        {
            // The matrix starts with its element count. Its first and last floats are checked, and
            // the 14 between them are skipped.
            EXPECT_EQ(Read<int32_t>(cursor), 16);
            EXPECT_EQ(Read<float>(cursor), 0.0f);
            cursor += 14 * 4;
            EXPECT_EQ(Read<float>(cursor), 15.0f);
        }
    }
    EXPECT_EQ(Read<float>(cursor), 1.0f) << "the constant buffer's values follow the program's";
    cursor += 12;
    // Textures follow all the values, and buffers follow the textures.
    const Prismel::TextureBinding binding = Read<Prismel::TextureBinding>(cursor);
    EXPECT_EQ(binding.texture, 9u);
    EXPECT_EQ(binding.propertyId, FastPropertyName("_MainTex").GetId());
    EXPECT_EQ(Read<uint64_t>(cursor), 0x1234u);
}

TEST_F(GpuProgramParametersTest, RecordingPatchesValuesFromChangingSourcesOnly)
{
    // The global sheet has to be set up before it can be fetched and filled.
    Prismel::InitializeGlobalState();
    Prismel::PropertySheet& global = Prismel::GetGlobalProperties();
    global.SetVector(FastPropertyName("_GlobalColor"), Vector4f(5, 6, 7, 8));
    Prismel::PropertySheet sheet;
    sheet.SetVector(FastPropertyName("_OwnColor"), Vector4f(1, 2, 3, 4));

    parameters.AddVectorParam(0, 0, 4, "_OwnColor", GpuProgramParameters::kNoConstantBuffer, nullptr);
    parameters.AddVectorParam(1, 0, 4, "_GlobalColor", GpuProgramParameters::kNoConstantBuffer, nullptr);
    parameters.AddVectorParam(2, 0, 1, "_Unset", GpuProgramParameters::kNoConstantBuffer, nullptr);
    parameters.AddTextureParam(3, 0, "_UnsetTex", kTexDimCode2D, nullptr);

    // The block starts a little before this program's values, as in a display list.
    std::vector<uint8_t> block(32 + size_t(parameters.GetValueSize()));
    GfxPatchInfo patches;
    bool missingTexture = false;
    // This form also takes the start of the block, because patch offsets count from there and not
    // from the program's first value.
    const uint8_t* end = parameters.PrepareValues(&sheet, block.data() + 32, block.data(), patches, missingTexture);
    EXPECT_EQ(end, block.data() + block.size());
    // "_UnsetTex" is in neither sheet, and the flag tells the caller so.
    EXPECT_TRUE(missingTexture);

    // Each of the three values takes 16 bytes from offset 32 on, so they start at 32, 48 and 64 in
    // list order, and the texture follows at 80.
    std::map<int32_t, size_t> offsetOf;  // the expected offset of each value parameter, in packed order
    size_t offset = 32;
    for (const auto& parameter : parameters.GetValueParams())
    {
        offsetOf[parameter.name.GetId()] = offset;
        offset += 16;
    }
    const auto& vectors = patches.patches[GfxPatchInfo::kVector];
    ASSERT_EQ(vectors.size(), 1u) << "the material's own value needs no patch";
    EXPECT_EQ(vectors[0].name, FastPropertyName("_GlobalColor"));
    // The patch keeps the address inside the global sheet and not a copy of the value, so a later
    // change there can be picked up.
    EXPECT_EQ(vectors[0].value, global.GetVectorPointer(FastPropertyName("_GlobalColor")));
    EXPECT_EQ(vectors[0].offset, offsetOf[FastPropertyName("_GlobalColor").GetId()]);
    // The number of components chooses the list: "_Unset" has one, so it is a float patch,
    // although its slot is 16 bytes wide.
    const auto& floats = patches.patches[GfxPatchInfo::kFloat];
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0].value, nullptr) << "a property set nowhere has no value to point at";
    EXPECT_EQ(floats[0].offset, offsetOf[FastPropertyName("_Unset").GetId()]);
    ASSERT_EQ(patches.texturePatches.size(), 1u);
    EXPECT_EQ(patches.texturePatches[0].offset, offset);
    EXPECT_EQ(patches.texturePatches[0].flags, uint32_t(GfxPatchInfo::kTextureAnimated));

    // Empties the list of each value kind and the texture list, so the same patch info can be
    // filled again.
    GpuProgramParameters::ClearBufferBindings(patches);
    for (const auto& list : patches.patches)
        EXPECT_TRUE(list.empty());
    EXPECT_TRUE(patches.texturePatches.empty());
}

TEST_F(GpuProgramParametersTest, FetchedFixedFunctionValuesArePatchedLikeProgramValues)
{
    Prismel::InitializeGlobalState();
    Prismel::GetGlobalProperties().SetFloat(FastPropertyName("_GlobalShine"), 0.75f);
    Prismel::PropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_Shine"), 0.25f);
    sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1, 2, 3, 4));
    FakeTexture texture(9, kTexDimCode2D);
    sheet.SetTexture(FastPropertyName("_MainTex"), &texture);

    // Exactly the room needed: four single floats, two colours of 16 bytes each and one texture
    // binding. The cursor must end at its very end.
    uint8_t block[4 * 4 + 16 + 16 + sizeof(Prismel::TextureBinding)];
    GfxPatchInfo patches;
    uint8_t* cursor = block;
    // An id of -1 marks a constant, so the 3.0 is written as it is; with a real id the value comes
    // from the sheets. Despite the name, each of these calls writes a single float.
    cursor = GpuProgramParameters::FetchVectorValue(patches, ShaderPropertyRef{3.0f, -1}, cursor, block, &sheet);
    cursor = GpuProgramParameters::FetchVectorValue(
        patches, ShaderPropertyRef{0.0f, FastPropertyName("_Shine").GetId()}, cursor, block, &sheet);
    cursor = GpuProgramParameters::FetchVectorValue(
        patches, ShaderPropertyRef{0.0f, FastPropertyName("_GlobalShine").GetId()}, cursor, block, &sheet);
    cursor = GpuProgramParameters::FetchVectorValue(patches, ShaderPropertyRef{9.0f, -1}, cursor, block, &sheet);
    ShaderColorRef tint;
    // With a vector id the whole colour is read as one property; without it, as for the mixed
    // colour below, each of the four components is resolved by itself.
    tint.vectorId = FastPropertyName("_Tint").GetId();
    cursor = GpuProgramParameters::FetchMatrixValue(patches, tint, cursor, block, &sheet);
    ShaderColorRef mixed;
    // Only the third component names a property. The others keep their defaults, which come out as
    // 0 in the block.
    mixed.components[2] = ShaderPropertyRef{0.0f, FastPropertyName("_GlobalShine").GetId()};
    cursor = GpuProgramParameters::FetchMatrixValue(patches, mixed, cursor, block, &sheet);
    cursor = GpuProgramParameters::FetchTextureValue(patches, FastPropertyName("_MainTex"), FastPropertyName(), 0,
                                                     cursor, block, &sheet);
    EXPECT_EQ(cursor, block + sizeof(block));

    const uint8_t* read = block;
    EXPECT_EQ(Read<float>(read), 3.0f);
    EXPECT_EQ(Read<float>(read), 0.25f);
    EXPECT_EQ(Read<float>(read), 0.75f);
    EXPECT_EQ(Read<float>(read), 9.0f);
    EXPECT_EQ(Read<Vector4f>(read), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Read<Vector4f>(read), Vector4f(0, 0, 0.75f, 0));
    EXPECT_EQ(Read<Prismel::TextureBinding>(read).texture, 9u);

    const auto& floats = patches.patches[GfxPatchInfo::kFloat];
    ASSERT_EQ(floats.size(), 2u) << "constants and the material's own values need no patch";
    // "_GlobalShine" is the third single float, and 2 * 4 = 8.
    EXPECT_EQ(floats[0].offset, 8u);
    // Past the four floats and the tint (16 + 16), the third component of the mixed colour lies 8
    // bytes further, at 40.
    EXPECT_EQ(floats[1].offset, 16u + 16u + 8u);
    // The tint comes from the material's own sheet, and the mixed colour is patched by component,
    // so no whole vector is listed.
    EXPECT_TRUE(patches.patches[GfxPatchInfo::kVector].empty());
    EXPECT_TRUE(patches.texturePatches.empty());
}
