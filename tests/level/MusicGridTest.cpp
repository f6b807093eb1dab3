// The music of every bundled level is on its tap grid, measured with aubio: the
// onsets aubioonset finds lie on the taps, and the beat aubiotrack follows has the
// score's tempo. Two renditions of each level's music are measured: the file as sox
// decodes it, and what a player hears, the clip decoded by the engine and mixed by its
// own mixer at the output rate in device-sized buffers. A file whose header lies and a
// mixer that plays a clip at the wrong rate both show up, and the message says which.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "studio/HeadlessRun.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

extern char** environ;

namespace tap::test {
namespace {

namespace fs = std::filesystem;

/// Runs a program (no shell) and returns what it printed; nullopt when it could not
/// start or did not exit with 0, with the reason in `why`.
std::optional<std::string> runTool(const std::vector<std::string>& args, std::string* why) {
    int out[2];
    if (pipe(out) != 0) {
        *why = "no pipe";
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (err != 0) {
        close(out[0]);
        *why = args[0] + " did not start (" + std::strerror(err) + "; scripts/setup installs aubio-tools and sox)";
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = args[0] + " failed on " + args.back();
        return std::nullopt;
    }
    return text;
}

std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct BundledLevel {
    std::string name;
    fs::path music;
    std::vector<double> taps;
    double bpm = 0;
};

/// The score's tempo ("bpm 120"); 0 when it names none.
double scoreTempo(const fs::path& score) {
    std::ifstream in(score);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        double bpm = 0;
        if (words >> key && key == "bpm" && words >> bpm) return bpm;
    }
    return 0;
}

/// Every level folder with music and a tap list: the levels and the kit's demo levels.
std::vector<BundledLevel> bundledLevels() {
    std::vector<BundledLevel> levels;
    std::vector<fs::path> folders;
    for (const char* where : {"levels", "demos"})
        if (fs::is_directory(kContent / where))
            for (const auto& dir : fs::directory_iterator(kContent / where)) folders.push_back(dir.path());
    for (const fs::path& dir : folders) {
        const fs::path music = dir / "music.ogg", taps = dir / "taps.txt";
        if (!fs::is_directory(dir) || !fs::exists(music) || !fs::exists(taps)) continue;
        BundledLevel l{dir.parent_path().filename().string() + "/" + dir.filename().string(), music, {},
                       scoreTempo(dir / "score.txt")};
        std::string error;
        if (auto list = game::TapList::read(taps, &error)) l.taps = list->times;
        else ADD_FAILURE() << error;
        levels.push_back(std::move(l));
    }
    std::sort(levels.begin(), levels.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return levels;
}

/// What the engine plays: the clip decoded by the engine, mixed by its mixer at the
/// output rate in the device's buffer size, from music time 0 (the start tap).
fs::path mixedByTheEngine(const fs::path& music, const fs::path& wav) {
    auto clip = AudioClip::load(music);
    Mixer mixer(Audio::kSampleRate);
    VoiceId v = mixer.add(clip);
    mixer.play(v);
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(Audio::kBufferFrames) * Mixer::kChannels);
    while (mixer.playing(v)) {
        mixer.mix(buffer.data(), Audio::kBufferFrames);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    saveAudioFile(*AudioClip::fromSamples(mixer.sampleRate(), Mixer::kChannels, std::move(out)), wav);
    return wav;
}

/// The beat period of aubiotrack's beats: each beat numbered from the one before by
/// the median interval (a missed beat counts two), then the least-squares slope of
/// time over number, so that the analysis hop (about 5 ms) does not decide it.
double beatPeriod(const std::vector<double>& beats) {
    if (beats.size() < 8) return NAN;
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    const double rough = median(gaps);
    double k = 0, sk = 0, st = 0, skk = 0, skt = 0, n = 0;
    for (size_t i = 0; i < beats.size(); ++i) {
        if (i > 0) k += std::max(1.0, std::round(gaps[i - 1] / rough));
        const double t = beats[i];
        sk += k, st += t, skk += k * k, skt += k * t, n += 1;
    }
    return (n * skt - sk * st) / (n * skk - sk * sk);
}

struct Measured {
    double medianMs = NAN;     // median distance from a tap to its nearest onset
    double medianSignedMs = NAN;  // the same, onset minus tap: negative when the music is early
    double worstMs = 0;
    double worstTap = 0;
    double period = NAN;
    size_t taps = 0, onsets = 0, beats = 0;
};

std::optional<Measured> measure(const fs::path& wav, const std::vector<double>& taps, std::string* why) {
    auto onsetText = runTool({"aubioonset", "-i", wav.string(), "-O", "hfc", "-t", "0.3"}, why);
    if (!onsetText) return std::nullopt;
    // aubiotrack's default hop of 512 frames (11.6 ms at 44.1 kHz) leaves its tempo off
    // by about half a percent on music that is exactly on the beat; a hop of 128 frames
    // measures a steady beat to within 0.01 %.
    auto beatText = runTool({"aubiotrack", "-B", "1024", "-H", "128", "-i", wav.string()}, why);
    if (!beatText) return std::nullopt;
    const auto onsets = numbersIn(*onsetText);
    const auto beats = numbersIn(*beatText);
    Measured m;
    m.onsets = onsets.size();
    m.beats = beats.size();
    m.period = beatPeriod(beats);
    if (onsets.empty()) return m;
    std::vector<double> dist, signedDist;
    for (size_t i = 1; i < taps.size(); ++i) {  // the start tap turns nothing and need not be on a note
        const double tap = taps[i];
        auto it = std::lower_bound(onsets.begin(), onsets.end(), tap);
        double best = it == onsets.end() ? onsets.back() : *it;
        if (it != onsets.begin() && std::abs(*(it - 1) - tap) < std::abs(best - tap)) best = *(it - 1);
        const double d = (best - tap) * 1000;
        dist.push_back(std::abs(d));
        signedDist.push_back(d);
        if (std::abs(d) > m.worstMs) m.worstMs = std::abs(d), m.worstTap = tap;
    }
    m.taps = dist.size();
    m.medianMs = median(dist);
    m.medianSignedMs = median(signedDist);
    return m;
}

TEST(BundledMusic, OnsetsAndBeatOfEveryLevelsMusicLieOnItsTapGridAsTheFileAndAsTheEnginePlaysIt) {
    constexpr double kMaxMedianMs = 20;
    constexpr double kMaxWorstMs = 30;
    constexpr double kMaxPeriodError = 0.005;
    const auto levels = bundledLevels();
    ASSERT_FALSE(levels.empty()) << "no level under " << (kContent / "levels") << " has music.ogg and taps.txt";
    const fs::path dir = uniqueTempDir("tapline-music-grid");
    for (const BundledLevel& level : levels) {
        SCOPED_TRACE("level " + level.name);
        ASSERT_GT(level.bpm, 0) << level.name << "/score.txt names no tempo (bpm)";
        ASSERT_GE(level.taps.size(), 8u) << level.name << "/taps.txt: too few taps to measure the music by";
        const double grid = 60 / level.bpm;

        std::string why;
        // "demos/animators" names a folder inside content/, not one in the scratch folder.
        std::string stem = level.name;
        std::replace(stem.begin(), stem.end(), '/', '-');
        const fs::path asFile = dir / (stem + "-file.wav");
        ASSERT_TRUE(runTool({"sox", "-V1", level.music.string(), asFile.string()}, &why)) << why;
        const fs::path asPlayed = mixedByTheEngine(level.music, dir / (stem + "-engine.wav"));

        const std::pair<std::string, fs::path> renditions[] = {
            {"the file (decoded by sox)", asFile},
            {"the engine's mix (its decoder and mixer at " + std::to_string(Audio::kSampleRate) + " Hz)", asPlayed}};
        for (const auto& [what, wav] : renditions) {
            auto m = measure(wav, level.taps, &why);
            ASSERT_TRUE(m) << why;
            char says[640];
            std::snprintf(says, sizeof says,
                          "%s/music.ogg, %s: %zu taps, %zu onsets; nearest onset to a tap: median %.1f ms "
                          "(onset minus tap %+.1f ms), worst %.1f ms at the tap at %.3f s; beat period %.4f s "
                          "from %zu beats against the grid's %.4f s (%.0f bpm), off by %+.2f %%",
                          level.name.c_str(), what.c_str(), m->taps, m->onsets, m->medianMs, m->medianSignedMs, m->worstMs,
                          m->worstTap, m->period, m->beats, grid, level.bpm, (m->period / grid - 1) * 100);
            EXPECT_LE(m->medianMs, kMaxMedianMs) << "the onsets are off the taps: " << says;
            // A level of the game (not a kit demo) has a note under every one of its taps,
            // as the file holds it (the detector's threshold hears a soft note in the
            // resampled mix now and then, not always: the median above covers that one).
            if (level.name.rfind("levels/", 0) == 0 && wav == asFile) {
                EXPECT_LE(m->worstMs, kMaxWorstMs) << "a tap with no note under it: " << says;
            }
            EXPECT_LE(std::abs(m->period / grid - 1), kMaxPeriodError) << "the beat is off the tempo: " << says;
            std::printf("%s\n", says);
        }
    }
}

}  // namespace
}  // namespace tap::test
