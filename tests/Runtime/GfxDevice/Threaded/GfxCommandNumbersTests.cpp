// Command ids travel in the ring and in recorded display lists: once given, a command keeps its number.

#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Guards the numeric id of every graphics command against change. The table below holds one name
// and number for each command, written out by hand. DeclaredCommands gathers the same pairs from
// kGfxCommandNames, and the test compares the two as maps keyed by name, so the order of the
// entries has no effect. A new command needs a new entry in the table, while an existing entry's
// number has to stay as it is.
struct PinnedCommandNumber
{
    const char* name;
    int32_t number;
};

// The numbers are literals and not the enumerators themselves, since a table built from the
// declarations would follow any renumbering and the comparison could not fail. Entries need not be
// sorted or contiguous: SetRenderFlag with 10016 stands after GatherRenderThreadStats with 10095,
// and numbers such as 10002 have no entry at all.
constexpr PinnedCommandNumber kPinnedCommandNumbers[] = {
    {"InvalidateState", 10001},
    {"SetDeviceOption", 10003},
    {"Clear", 10004},
    {"SetUserBackfaceMode", 10005},
    {"SetInvertProjectionMatrix", 10006},
    {"CreateBlendState", 10008},
    {"CreateDepthState", 10009},
    {"CreateStencilState", 10010},
    {"CreateRasterState", 10011},
    {"SetBlendState", 10012},
    {"SetDepthState", 10013},
    {"SetStencilState", 10014},
    {"SetRasterState", 10015},
    {"SetWorldMatrix", 10017},
    {"SetViewMatrix", 10018},
    {"SetProjectionMatrix", 10019},
    {"SetInverseScale", 10020},
    {"SetNormalizationBackface", 10021},
    {"SetFixedFunctionLighting", 10022},
    {"SetMaterial", 10023},
    {"SetColor", 10024},
    {"SetViewport", 10025},
    {"SetScissorRect", 10026},
    {"DisableScissor", 10027},
    {"CreateTextureCombiners", 10028},
    {"DeleteTextureCombiners", 10029},
    {"SetTextureCombiners", 10030},
    {"SetTexture", 10031},
    {"SetTextureParams", 10032},
    {"SetTextureTransform", 10033},
    {"SetTextureName", 10034},
    {"SetMaterialProperties", 10035},
    {"CreateGpuProgram", 10036},
    {"SetShaders", 10037},
    {"CreateShaderParameters", 10038},
    {"DestroySubProgram", 10039},
    {"SetConstantBufferInfo", 10040},
    {"DisableLights", 10041},
    {"SetLight", 10042},
    {"SetAmbient", 10043},
    {"EnableFog", 10044},
    {"DisableFog", 10045},
    {"BeginSkinning", 10046},
    {"SkinMesh", 10047},
    {"EndSkinning", 10048},
    {"BeginDynamicBatching", 10049},
    {"DynamicBatchMesh", 10050},
    {"EndDynamicBatching", 10051},
    {"BeginStaticBatching", 10052},
    {"StaticBatchMesh", 10053},
    {"DynamicBatchSprite", 10054},
    {"EndStaticBatching", 10055},
    {"AddBatchingStats", 10056},
    {"CreateRenderColorSurface", 10057},
    {"CreateRenderDepthSurface", 10058},
    {"DestroyRenderSurface", 10059},
    {"DiscardContents", 10060},
    {"SetRenderTargets", 10061},
    {"SetRenderTargetsWithFlags", 10062},
    {"ResolveColorSurface", 10063},
    {"ResolveDepthIntoTexture", 10064},
    {"SetSurfaceFlags", 10065},
    {"UploadTexture2D", 10066},
    {"UploadTextureSubData2D", 10067},
    {"UploadTextureCube", 10068},
    {"UploadTexture3D", 10069},
    {"DeleteTexture", 10070},
    {"CreateSparseTexture", 10071},
    {"UploadSparseTextureTile", 10072},
    {"BeginFrame", 10073},
    {"EndFrame", 10074},
    {"PresentFrame", 10075},
    {"FinishRendering", 10077},
    {"InsertCPUFence", 10078},
    {"ImmediateVertex", 10079},
    {"ImmediateNormal", 10080},
    {"ImmediateColor", 10081},
    {"ImmediateTexCoordAll", 10082},
    {"ImmediateTexCoord", 10083},
    {"ImmediateBegin", 10084},
    {"ImmediateEnd", 10085},
    {"CaptureScreenshot", 10086},
    {"ReadbackImage", 10087},
    {"GrabIntoRenderTexture", 10088},
    {"FlushCommands", 10089},
    {"ResetFrameStats", 10090},
    {"BeginFrameStats", 10091},
    {"EndFrameStats", 10092},
    {"SynchronizeStats", 10093},
    {"RestoreStats", 10094},
    {"GatherRenderThreadStats", 10095},
    {"SetRenderFlag", 10016},
    {"SetWireframe", 10097},
    {"Quit", 10099},
    {"VBOSetVertexData", 10100},
    {"VBOSetIndexData", 10101},
    {"VBODraw", 10102},
    {"VBODrawCustomIndexed", 10103},
    {"VBORebuildBuffers", 10104},
    {"VBOWriteStream", 10105},
    {"VBOSetStreamMode", 10107},
    {"VBOSetIndexDataDynamic", 10108},
    {"VBOCreate", 10113},
    {"VBODelete", 10114},
    {"VBORenderThreadHook", 10115},
    {"DynamicChunk", 10116},
    {"DynamicDrawChunk", 10117},
    {"CallDisplayList", 10118},
    {"EndDisplayList", 10119},
    {"AcquireDevice", 10126},
    {"ReleaseDevice", 10127},
    {"IssueRenderEvent", 10137},
    {"ReadRemoteCaps", 10155},
    {"DrawNullGeometry", 10153},
    {"DrawNullGeometryIndirect", 10154},
    {"SetComputeBufferData", 10138},
    {"GetComputeBufferData", 10139},
    {"CopyComputeBufferCount", 10140},
    {"SetRandomWriteTargetTexture", 10141},
    {"SetRandomWriteTargetBuffer", 10142},
    {"ClearRandomWriteTargets", 10143},
    {"CreateComputeProgram", 10144},
    {"DestroyComputeProgram", 10145},
    {"CreateComputeConstantBuffers", 10146},
    {"DestroyComputeConstantBuffers", 10147},
    {"CreateComputeBuffer", 10148},
    {"DestroyComputeBuffer", 10149},
    {"UpdateComputeConstantBuffers", 10150},
    {"UpdateComputeResources", 10151},
    {"DispatchComputeProgram", 10152},
    {"DeleteGPUSkinningInfo", 10157},
    {"SkinOnGPU", 10158},
    {"UpdateSkinSourceData", 10159},
    {"UpdateSkinBonePoses", 10160},
    {"SetActiveDisplay", 10162},
    {"SetDisplayParameter", 10163},
};

// The commands as the command set declares them (VORNA_GFX_COMMANDS).
std::map<std::string, int32_t> DeclaredCommands()
{
    // Sorting by name makes the result independent of the declaration order, and a failed
    // comparison then prints both maps in the same order.
    std::map<std::string, int32_t> declared;
    // A map holds one value for each key, so a second declaration of a name would vanish silently.
    // The second member of emplace's result is false in that case, which reports the duplicate by
    // name while the first id stays in the map.
    for (const GfxCommandName& command : kGfxCommandNames)
        EXPECT_TRUE(declared.emplace(command.name, command.id).second) << command.name << " is declared twice";
    return declared;
}

// Equality of whole maps checks both directions. A declared command without an entry, an entry
// whose command is gone, and a command with another number each make the maps differ. Renaming a
// command fails too, because the name is the key.
TEST(GfxCommandNumbersTest, EveryDeclaredCommandKeepsItsNumber)
{
    const std::map<std::string, int32_t> declared = DeclaredCommands();
    // The table is copied into the same map type as the declarations so that one comparison covers
    // names, numbers and the count of commands.
    std::map<std::string, int32_t> pinned;
    for (const PinnedCommandNumber& command : kPinnedCommandNumbers)
        pinned.emplace(command.name, command.number);
    EXPECT_EQ(declared, pinned);
}
} // namespace
