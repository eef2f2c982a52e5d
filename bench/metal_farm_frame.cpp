// The farm game's screen (the login window over the field) through the player on a Metal profile
// ("ipadair2") against the same screen on the OpenGL ES 3.0 profile of the same size ("ipadair"), in the
// same run: 1536x2048, headless, on the scripted clock, without a game server. Each iteration plays both
// profiles twice, for kShortRun and for kLongRun frames, each in a fresh process and container, and takes
// the frames between the two runs' ends, so that start-up and shutdown cancel out. Reported per frame:
// "metal_cpu_ms" and "es_cpu_ms", the CPU time of all of the player's threads (the Metal stand-in's GPU
// thread and the GL driver's rasterizer threads included), their ratio "cpu_ratio" (target: at most 1.5),
// the wall times "metal_ms" and "es_ms" with "wall_ratio", and "metal_peak_mib" / "es_peak_mib", the
// resident peak of the longer runs. The benchmark's own time is the Metal profile's wall time per frame.
//
// The player and the farm bundle are taken from this program's folder (build/player,
// build/bundles/farm). Usage: bench_metal_farm_frame [benchmark flags].

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// The start-up scene gives way to the game scene after 3 scripted seconds (180 frames).
constexpr int kShortRun = 240;
constexpr int kLongRun = 480;

struct PlayerRun
{
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double peakMiB = 0;
};

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// Plays the farm bundle for the frames on the profile in a fresh container; false when the player failed.
bool PlayFarm(const char* profile, int frames, PlayerRun& run)
{
    const fs::path folder = ProgramFolder();
    char containerTemplate[] = "/tmp/vorna-farm-frame-XXXXXX";
    if (mkdtemp(containerTemplate) == nullptr)
        return false;
    const std::string player = (folder / "player").string();
    const std::string bundle = (folder / "bundles" / "farm").string();
    const std::string frameCount = std::to_string(frames);
    std::vector<std::string> arguments = {player,        "--bundle", bundle, "--container", containerTemplate,
                                          "--device",    profile,    "--headless", "--scripted-clock",
                                          "--frames",    frameCount};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    bool ok = false;
    if (spawned == 0)
    {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        {
            run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
            run.peakMiB = double(usage.ru_maxrss) / 1024.0;
            ok = true;
        }
    }
    std::error_code ignored;
    fs::remove_all(containerTemplate, ignored);
    return ok;
}

void BM_FarmScreenMetalAgainstGLES30(benchmark::State& state)
{
    double metalCpu = 0, esCpu = 0, metalWall = 0, esWall = 0, metalPeak = 0, esPeak = 0;
    for (auto _ : state)
    {
        PlayerRun metalShort, metalLong, esShort, esLong;
        if (!PlayFarm("ipadair2", kShortRun, metalShort) || !PlayFarm("ipadair2", kLongRun, metalLong) ||
            !PlayFarm("ipadair", kShortRun, esShort) || !PlayFarm("ipadair", kLongRun, esLong))
        {
            state.SkipWithError("the player failed (is it built, with the farm bundle, next to this program?)");
            return;
        }
        const double frames = kLongRun - kShortRun;
        const double metalFrame = (metalLong.wallSeconds - metalShort.wallSeconds) / frames;
        state.SetIterationTime(metalFrame > 0 ? metalFrame : 0);
        metalWall += metalFrame;
        esWall += (esLong.wallSeconds - esShort.wallSeconds) / frames;
        metalCpu += (metalLong.cpuSeconds - metalShort.cpuSeconds) / frames;
        esCpu += (esLong.cpuSeconds - esShort.cpuSeconds) / frames;
        metalPeak += metalLong.peakMiB;
        esPeak += esLong.peakMiB;
    }
    const double runs = double(state.iterations());
    state.counters["metal_cpu_ms"] = metalCpu / runs * 1e3;
    state.counters["es_cpu_ms"] = esCpu / runs * 1e3;
    state.counters["cpu_ratio"] = esCpu > 0 ? metalCpu / esCpu : 0.0;
    state.counters["metal_ms"] = metalWall / runs * 1e3;
    state.counters["es_ms"] = esWall / runs * 1e3;
    state.counters["wall_ratio"] = esWall > 0 ? metalWall / esWall : 0.0;
    state.counters["metal_peak_mib"] = metalPeak / runs;
    state.counters["es_peak_mib"] = esPeak / runs;
}
BENCHMARK(BM_FarmScreenMetalAgainstGLES30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
