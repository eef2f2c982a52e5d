// The two JSON readers of the platform bridges on the texts they get (an SMS result message, a picked
// contact) and on a 2 KB document (a country-zone list), each beside nlohmann::json parsing the same
// UTF-8 text in the same run. The codecs read managed strings, which is what message delivery hands
// them; the baseline reads the std::string. Report the ratio codec / nlohmann per text.

#include <benchmark/benchmark.h>

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Network/Json/JsonCodec.h"
#include "Scripts/Network/Json/JsonStreamCodec.h"
#include "Scripts/Network/NetworkClasses.h"

#include <nlohmann/json.hpp>

#include <string>

namespace
{
std::string ZoneDocument()
{
    std::string text = "{\"action\":3,\"status\":1,\"zones\":[";
    const char* countries[] = {"Arland", "Bersa", "Corvain", "Dunmere", "Estvale", "Ferrow", "Galdor", "Hesk"};
    for (int i = 0; text.size() < 1950; ++i)
    {
        if (i)
            text += ",";
        text += "{\"zone\":\"" + std::to_string(30 + i) + "\",\"country\":\"" + countries[i % 8] +
                "\",\"rule\":\"^\\\\d{" + std::to_string(7 + i % 5) + "}$\",\"weight\":" + std::to_string(i * 1.25) + "}";
    }
    return text + "]}";
}

const std::string& TextOf(int which)
{
    static const std::string texts[] = {
        "{\"action\":1,\"status\":1,\"res\":\"getCodeSuccess\"}",
        "{\n  \"name\" : \"Ada King\",\n  \"number\" : \"+44 20 7946 0000\",\n  \"email\" : \"ada@example.org\"\n}",
        ZoneDocument(),
    };
    return texts[which];
}

dorvan::String* ManagedText(int which)
{
    static bool started = [] {
        GameNet::RegisterNetworkClasses();
        dorvan_start_runtime("DORVAN Root Domain");
        return true;
    }();
    (void)started;
    static dorvan::Handle<dorvan::String> handles[3];
    if (!handles[which])
        handles[which] = dorvan::Handle<dorvan::String>(dorvan::NewStringUtf8(TextOf(which)));
    return handles[which].Get();
}

void SetLabel(benchmark::State& state)
{
    static const char* names[] = {"sms_result", "contact", "zones_2kb"};
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextOf(int(state.range(0))).size()));
}

void BM_JsonCodecDecode(benchmark::State& state)
{
    dorvan::String* text = ManagedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GameNet::JsonCodec::Decode(text));
    SetLabel(state);
}

void BM_JsonStreamCodecDeserialize(benchmark::State& state)
{
    dorvan::String* text = ManagedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GameNet::JsonStreamCodec::Deserialize(text));
    SetLabel(state);
}

void BM_NlohmannParse(benchmark::State& state)
{
    const std::string& text = TextOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    SetLabel(state);
}
}  // namespace

BENCHMARK(BM_NlohmannParse)->DenseRange(0, 2);
BENCHMARK(BM_JsonCodecDecode)->DenseRange(0, 2);
BENCHMARK(BM_JsonStreamCodecDeserialize)->DenseRange(0, 2);
