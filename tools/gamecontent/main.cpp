// gamecontent <folder> [<description>]: writes the farm game's content (atlases, pictures, tone clips,
// configuration text, XML sample) and the farm bundle's description (farm.json) into the folder, for the
// bundle builder. The built-in resources (default font, GUI skin, hidden shaders) are taken from the
// other description when one is given, so the farm bundle's built-in file is the sample bundle's.

#include "Scripts/Game/GameLiterals.h"
#include "tools/gamecontent/FarmDescription.h"
#include "tools/gamecontent/GameContent.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

// Every write goes through the one flag ok and the one string error: after the first failure the
// later writes are skipped, so the message printed at the end belongs to the write that failed.
// Exit code 2 means wrong usage, 1 a failure and 0 success.
int main(int argc, char** argv)
{
    namespace Literals = FarmGame::Literals;
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: %s <output folder> [<description with built-ins>]\n", argv[0]);
        return 2;
    }
    // The error_code overloads report trouble through code instead of throwing. A folder that
    // already exists is not an error, so the tool can be run again over its own output.
    std::error_code code;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], code);
    std::filesystem::create_directories(folder, code);
    if (code)
    {
        std::fprintf(stderr, "gamecontent: cannot make %s: %s\n", argv[1], code.message().c_str());
        return 1;
    }
    const std::string base = folder.string();
    std::string error;
    // The && chain stops at the first write that returns false, which also spares the drawing of
    // the pictures after it.
    bool ok = gamecontent::WritePng(gamecontent::MakeAtlas(), base + "/atlas.png", error) &&
              gamecontent::WritePng(gamecontent::MakeAvatar(), base + "/avatar.png", error) &&
              gamecontent::WritePng(gamecontent::MakeIcon(), base + "/icon.png", error) &&
              gamecontent::WritePng(gamecontent::MakePlaceholder(), base + "/placeholder.png", error) &&
              gamecontent::WritePng(gamecontent::MakeFieldAtlas(), base + "/field-atlas.png", error) &&
              gamecontent::WritePng(gamecontent::MakeItemPicture(Literals::kKindCount),
                                    base + "/" + gamecontent::FestivalPrize::kPictureFile, error) &&
              gamecontent::WritePng(gamecontent::MakeStartupPicture(), base + "/" + Literals::kStartupPictureFile, error);
    // Starts at 2 because avatar 1, the default, has already been written as avatar.png.
    for (int number = 2; ok && number <= gamecontent::kAvatarCount; ++number)
        ok = gamecontent::WritePng(gamecontent::MakeAvatar(number), base + "/" + gamecontent::AvatarFile(number), error);
    for (const Literals::ToneClip& tone : Literals::kToneClips)
    {
        if (!ok)
            break;
        const std::vector<uint8_t> wav = gamecontent::MakeToneWav(tone.hertz, tone.seconds);
        ok = gamecontent::WriteBytes(base + "/" + tone.name + ".wav", wav.data(), wav.size(), error);
    }
    const std::string config = gamecontent::MakeConfigText(Literals::kDefaultServerHost, Literals::kDefaultServerPort);
    const std::string xml = gamecontent::MakeXmlSample();
    nlohmann::json farm = gamecontent::MakeFarmDescription(base);
    if (argc == 3)
    {
        std::ifstream in(argv[2]);
        // With exceptions switched off, a missing or malformed file gives a discarded value
        // instead of a throw, so one test covers both. Leaving here comes before farm.json is
        // written, though the pictures and clips are already in the folder.
        const nlohmann::json other = nlohmann::json::parse(in, nullptr, false);
        if (other.is_discarded() || !other.contains("builtins"))
        {
            std::fprintf(stderr, "gamecontent: %s is no description with built-ins\n", argv[2]);
            return 1;
        }
        // Replaces just this key; the rest of the description stays as made for the farm bundle.
        farm["builtins"] = other["builtins"];
    }
    const std::string description = farm.dump(1) + "\n";
    // Testing ok first keeps an earlier error text intact. The description goes last, so a run
    // that failed before it writes no new farm.json.
    ok = ok && gamecontent::WriteBytes(base + "/farmconfig.txt", config.data(), config.size(), error) &&
         gamecontent::WriteBytes(base + "/records.xml", xml.data(), xml.size(), error) &&
         gamecontent::WriteBytes(base + "/farm.json", description.data(), description.size(), error);
    if (!ok)
    {
        std::fprintf(stderr, "gamecontent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
