// The farm's readers over packages from the server's side: the input is a receive size and a byte
// stream of frames, as for the client's receive path; the decoded slot, slot list, mode, item and farm
// packages go through the client's dispatch to screens that apply the farm's readers to their values
// (the amount cut to one decimal, the whole amount, the decimal numbers, the growth-stage choice).
// Malformed input must end in a managed exception of the reader or be dropped, never fault, and the
// growth-stage choice must stay within the kind's six sprites.

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Network/Client/FrameReader.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/GameClientFuzzing.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/fuzz/WireFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace GameNet;
namespace Literals = FarmGame::Literals;

namespace
{
PackageHost* gFieldHost = nullptr;

template<class Read>
void Reading(Read read)
{
    try
    {
        read();
    }
    catch (const dorvan::ManagedThrow&)
    {
        // A text that is no number, or a point at its end: the reader's own failure.
    }
}

void CheckStage(int32_t kind, int32_t amount, int32_t state)
{
    const char* sprite = FarmGame::GrowthSpriteName(kind, amount, state);
    const bool known = kind >= 1 && kind <= Literals::kKindCount;
    if (!known || (amount < 0 && state != 2))
    {
        if (sprite != nullptr)
            std::abort();
        return;
    }
    if (sprite == nullptr)
        std::abort();
    const char* const* stages = &Literals::kGrowthSprites[(kind - 1) * Literals::kStageCount];
    if (std::find(stages, stages + Literals::kStageCount, sprite) == stages + Literals::kStageCount)
        std::abort();
    if (state == 2 && sprite != stages[5])
        std::abort();
}

void ReadAmount(int32_t kind, const std::string& text, int32_t state)
{
    dorvan::String* managed = dorvan::NewStringUtf8(text);
    Reading([&] {
        dorvan::String* cut = FarmGame::CutAmountText(managed);
        const std::string shown = dorvan::ToUtf8(cut);
        const size_t point = shown.find('.');
        if (text.find('.') == std::string::npos ? shown != text : point == std::string::npos)
            std::abort();
        FarmGame::ParseFloatText(cut);
    });
    Reading([&] { CheckStage(kind, FarmGame::WholeAmount(managed), state); });
}

class FieldReaders : public GameScreens
{
public:
    void SlotFieldUpdateSlot(int32_t kind, const std::string& text, int32_t, int32_t count) override
    {
        ReadAmount(kind, text, count);
    }
    void SlotFieldSpawnItem(int32_t, const std::string& text) override { ReadAmount(1, text, 1); }
    void SlotFieldPlaceItems(const std::map<int32_t, std::string>& slots) override
    {
        for (const auto& [slot, text] : slots)
            ReadAmount(slot % 9, text, 1);
    }
    void MainViewSetSlotState(int32_t kind, const std::string& text, int32_t, int32_t count) override
    {
        ReadAmount(kind, text, count);
    }
    void MainViewPlaceItems(const std::map<int32_t, std::string>& items) override
    {
        for (const auto& [slot, text] : items)
            ReadAmount(slot % 9, text, 2);
    }
    void ModeShow(const std::string& first, const std::string& second, int32_t) override
    {
        Reading([&] { FarmGame::ParseFloatText(dorvan::NewStringUtf8(first)); });
        Reading([&] { FarmGame::ParseFloatText(dorvan::NewStringUtf8(second)); });
    }
    void ItemListAddItem(int32_t kind, const std::string& text) override { ReadAmount(kind, text, 1); }
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    fuzz::SilenceEngineReports();
    RegisterEngineInternalCalls();
    fuzz::StartManagedRuntime();
    GameSchema::SetText(fuzz::GameSchemaText());
    gFieldHost = fuzz::NewGameHost(GameSchemaText());
    static dorvan::Handle<PackageHost> hostHandle(gFieldHost);
    static FieldReaders readers;
    InstallGameScreens(&readers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    if (size < 1 || size > 1 << 20)
        return -1;
    GameNetClient* client = fuzz::ReceiveGameStream(gFieldHost, data, size);
    while (client->QueuedCount() > 0)
        client->Pump();
    return 0;
}
