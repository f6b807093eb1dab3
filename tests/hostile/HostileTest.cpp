// Files and options made to take all the memory or all the time of the game. Shared
// levels come from other people, so each is refused clearly, or played capped, in
// bounded memory and time. Every case runs in a child process with 1 GB of address
// space beyond the test program's and a time limit; its own bound on memory is much
// lower. A case prints its figures (time, peak memory) for docs/reliability.md.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Texture.h"
#include "engine/world/World.h"
#include "game/animation/BriefAnimation.h"
#include "game/tools/TapRecording.h"
#include "game/tools/ToolFiles.h"
#include "hostile/Contained.h"
#include "hostile/HostileFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

// Built on the source folder set at compile time, so the tap list cases find this level whatever
// folder the tests are started from.
const fs::path kLevel = fs::path(TAPLINE_SOURCE_DIR) / "tests/fixtures/level/level.json";

// One row of the table in cases(). The rows are filled by position, so a field added or moved here
// shifts the values of the rows below: a row ending in `64, 0, 20` means 64 MB, no limit on output
// and 20 seconds. When `command` is not empty the program is run and `work` is not called.
struct Hostile {
    std::string name;
    /// Writes the case's files into its folder (before the limits: making a file is
    /// not reading it).
    std::function<void(const fs::path& dir)> make;
    /// Either the tapline command's arguments ("{}" stands for the case's folder) ...
    std::vector<std::string> command;
    /// ... or work done inside the child, which says what came of it.
    std::function<std::string(const fs::path& dir)> work;
    // What the child must return. For `work` the child returns 0 once its whole answer is written,
    // so those rows keep 0; for a command it is the program's own exit code.
    int exitCode = 0;
    // Each string is searched for by itself, so their order in the output is not checked.
    std::vector<std::string> says;   // each is in the output
    // Passes on empty output too, so it means something only beside a `says` that proves the case
    // got as far as printing.
    std::vector<std::string> never;  // none is
    // Compared with Contained::grewMb(), which is measured for a command from the peak of
    // `--version`. The hard limit that kills the child is the separate, larger one in Limits.
    double mb = 128;                 // the most the child may grow over the test program
    // Zero switches the check off, so it cannot ask for a child that prints nothing.
    size_t maxOutput = 0;            // when set, the most it may print
    // Rows about files or scripts that could hold a reader up set this lower, so that a hang fails
    // in 20 or 30 seconds.
    double seconds = 60;             // the time limit
};

// Both arguments are pasted in as they are, with no escaping, and must be whole JSON arrays.
std::string sceneWith(const std::string& objects, const std::string& assets = "[]") {
    return R"({"assets": )" + assets + R"(, "objects": )" + objects + "}";
}

// The full size is reserved first, so megabytes of text are built without growing the string again
// and again.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

/// A chain of `n` objects, each the parent of the next.
std::string chainScene(int n) {
    std::string objects = "[";
    // Forty bytes an object is enough for five-digit numbers: `,\n{"id": "o99999", "parent":
    // "o99998"}` is 38 bytes.
    objects.reserve(static_cast<size_t>(n) * 40);
    for (int i = 0; i < n; ++i) {
        objects += (i ? ",\n" : "\n") + std::string(R"({"id": "o)") + std::to_string(i) + "\"";
        // Object 0 is the root and names no parent, so n objects carry n - 1 parent keys.
        if (i) objects += R"(, "parent": "o)" + std::to_string(i - 1) + "\"";
        objects += "}";
    }
    return sceneWith(objects + "]");
}

// Follows a link, and gives an empty string for a file that cannot be opened; outsideAndTarget()
// therefore calls a deleted outside file "changed".
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// What became of a file outside the folder a writer was given, and of the name the
/// writer wrote.
std::string outsideAndTarget(const fs::path& outside, const fs::path& target) {
    // The text compared is what the cases write into their `outside` file. The link test comes
    // before the regular file test because is_regular_file() follows links and would call a link
    // to a file "a file".
    return "outside " + std::string(fileText(outside) == "outside" ? "untouched" : "changed") + ", " +
           target.filename().string() + (fs::is_symlink(target) ? " a link" : fs::is_regular_file(target) ? " a file" : " gone");
}

/// Log lines said while `work` ran, one a line.
std::string logged(const std::function<void()>& work) {
    // Capturing starts before the work and the lines are read after it returns, so what a World
    // says while being destroyed inside `work` is included.
    LogCapture logs;
    work();
    std::string out;
    for (auto& l : logs.lines()) out += l + "\n";
    return out;
}

// Only stores the rows: `make` and `work` are lambdas that run later, in a child. Files and large
// strings must be made inside them and not here, or the test program itself would hold that memory
// for the whole run.
std::vector<Hostile> cases() {
    std::vector<Hostile> c;
    // The "{}" is replaced by the case's folder in the test body, as the folder is not known yet.
    auto validate = [](const std::string& file) { return std::vector<std::string>{"validate", "{}/" + file}; };
    auto runTaps = [](const std::string& taps) {
        return std::vector<std::string>{"run", "--headless", kLevel.string(), "--taps", taps};
    };

    // --- sound files
    c.push_back({"FlacWhoseHeaderSaysTwoGigabytesLoadsWhatItHolds",
                 [](const fs::path& d) { lyingFlac(d / "lie.flac", 0.1, uint64_t(1) << 28); }, {},
                 [](const fs::path& d) {
                     // 0.1 seconds is 4800 frames, and 38400 bytes for them is 8 bytes a frame. At
                     // that size the 2^28 frames the header names would take 2^31 bytes, so the
                     // exact count shows that memory follows the frames found and not the header.
                     auto clip = AudioClip::load(d / "lie.flac");
                     return "frames " + std::to_string(clip->frames()) + (clip->streamed() ? ", streamed" : ", in memory") +
                            ", " + std::to_string(AudioClip::decodedBytes()) + " bytes decoded";
                 },
                 0, {"frames 4800, in memory, 38400 bytes decoded"}, {}, 32});
    // Six headers of 2 GB each claim 12 GB together, yet the scene must pass with 64 MB for the
    // whole program.
    c.push_back({"SixSuchFlacsInOneSceneAreValid",
                 [](const fs::path& d) {
                     std::string assets = "[";
                     for (int i = 0; i < 6; ++i) {
                         lyingFlac(d / ("lie" + std::to_string(i) + ".flac"), 0.1, uint64_t(1) << 28);
                         assets += std::string(i ? "," : "") + R"({"id": "m)" + std::to_string(i) +
                                   R"(", "type": "AudioClip", "file": "lie)" + std::to_string(i) + R"(.flac"})";
                     }
                     writeFile(d / "scene.json", sceneWith("[]", assets + "]"));
                 },
                 validate("scene.json"), {}, 0, {"scene.json: ok"}, {}, 64});
    c.push_back({"WavWhoseDataChunkSaysFourGigabytesLoadsWhatItHolds",
                 [](const fs::path& d) {
                     // Two channels of 16 bits make 4 bytes a frame, so these 192000 bytes are
                     // 48000 frames, the number the case expects back.
                     wavWith(d / "lie.wav", 2, 48000, 48000 * 4);
                     // Opened for reading as well as writing because opening for output alone
                     // would empty the file.
                     std::fstream f(d / "lie.wav", std::ios::in | std::ios::out | std::ios::binary);
                     f.seekp(40);  // the data chunk's size
                     // Little-endian 0xfffffff0, that is 4294967280 bytes: a multiple of the
                     // 4-byte frame, so only the end of the file tells that the size is untrue.
                     f.write("\xf0\xff\xff\xff", 4);
                 },
                 {},
                 [](const fs::path& d) { return "frames " + std::to_string(AudioClip::load(d / "lie.wav")->frames()); }, 0,
                 {"frames 48000"}, {}, 32});
    c.push_back({"WavNaming1000ChannelsIsRefused", [](const fs::path& d) { wavWith(d / "wide.wav", 1000, 48000, 4000); },
                 {},
                 [](const fs::path& d) {
                     // The message of the refusal is the answer, and "loaded" is in the row's
                     // `never` list, so a file that loads fails the case by name. Only AudioError
                     // is turned into an answer.
                     try {
                         AudioClip::load(d / "wide.wav");
                         return std::string("loaded");
                     } catch (const AudioError& e) {
                         return std::string(e.what());
                     }
                 },
                 0, {"wide.wav", "1000 channels"}, {"loaded"}, 32});
    c.push_back({"WavNaming20MegahertzIsRefused", [](const fs::path& d) { wavWith(d / "fast.wav", 2, 20000000, 4000); },
                 {},
                 [](const fs::path& d) {
                     // As with the 1000 channels, but here the rate is the odd value and the
                     // channel count is ordinary, so the message has to name the rate.
                     try {
                         AudioClip::load(d / "fast.wav");
                         return std::string("loaded");
                     } catch (const AudioError& e) {
                         return std::string(e.what());
                     }
                 },
                 0, {"fast.wav", "at 20000000 Hz"}, {"loaded"}, 32});
    c.push_back({"MalformedOggIsRefusedAndLibvorbisLeakIsTheOnlyOneLeftOut",
                 [](const fs::path& d) {
                     // Starts from a proper Ogg file made by the engine, so that the first page
                     // still reads as Vorbis and decoding gets as far as the scrambled part.
                     saveAudioFile(*AudioClip::tone(0.5, 440, 44100), d / "bad.ogg");
                     std::string bytes;
                     {
                         // The inner block closes the file before it is written again below.
                         std::ifstream in(d / "bad.ogg", std::ios::binary);
                         bytes.assign(std::istreambuf_iterator<char>(in), {});
                     }
                     // Scramble the setup header (the codebooks), past the first page.
                     const size_t second = bytes.find("OggS", 4);
                     // A fixed seed, so the same bytes are written on each run and a failure can
                     // be repeated.
                     std::mt19937 rng(1);
                     // Begins 400 bytes into the second page to leave its page header alone, and
                     // stops at the end of a short file.
                     for (size_t i = second + 400; i < std::min(bytes.size(), second + 2000); ++i)
                         bytes[i] = static_cast<char>(rng() & 0xff);
                     // A leak report of a sanitizer build would land in the program's output,
                     // which is why the row has "LeakSanitizer" under `never`.
                     writeFile(d / "bad.ogg", bytes);
                     writeFile(d / "scene.json",
                               sceneWith("[]", R"([{"id": "music", "type": "AudioClip", "file": "bad.ogg"}])"));
                 },
                 validate("scene.json"), {}, 1, {"/assets/0/file", "'bad.ogg': cannot decode it"}, {"LeakSanitizer"}, 64});
    // 53 minutes are 3180 seconds, or 152640000 frames at 48 kHz. Decoded to stereo floats they
    // would take about 1.2 GB, so the bound of 48 MB holds only if the clip is streamed.
    c.push_back({"FiftyThreeMinutesOfMusicStreamInLittleMemoryAndPlayToTheirEnd",
                 [](const fs::path& d) { steppedFlac(d / "long.flac", 53); }, {},
                 [](const fs::path& d) {
                     // Has to exist before the load, or a "longer than" warning given by it would
                     // be missed and the case would say "not capped".
                     LogCapture logs;
                     auto clip = AudioClip::load(d / "long.flac");
                     std::ostringstream out;
                     out << (clip->streamed() ? "streamed" : "in memory") << ", " << clip->length() << " s, "
                         << AudioClip::decodedBytes() << " bytes decoded; "
                         << (logs.contains("longer than") ? "capped" : "not capped");
                     // The last half second, through the mixer: each output frame is the
                     // file's own frame, to the sample, and it ends with the file.
                     Mixer m(48000);
                     // The mixer runs at the file's own 48 kHz, so an output frame can be compared
                     // directly with a frame of the file.
                     VoiceId v = m.add(clip);
                     m.seek(v, 3179.5);
                     m.play(v);
                     std::vector<float> buf(2 * 256);
                     // Starts at 3179.5 x 48000 = 152616000, the frame the voice was moved to,
                     // which leaves 24000 to compare.
                     int64_t frame = int64_t(3179.5 * 48000), wrong = 0;
                     // Runs until the voice stops by itself; a voice that never ended would be
                     // caught by the case's time limit.
                     while (m.playing(v)) {
                         m.mix(buf.data(), 256);
                         // The rest is 93.75 blocks of 256, so the last block runs past the end of
                         // the file and the second condition keeps its tail out. A frame wrong in
                         // either channel or in both counts once.
                         for (int i = 0; i < 256 && frame < clip->frames(); ++i, ++frame)
                             wrong += buf[2 * i] != levelAt(frame) || buf[2 * i + 1] != levelAt(frame);
                     }
                     out << "; played to " << m.time(v) << " s, " << wrong << " frames wrong";
                     return out.str();
                 },
                 0, {"streamed, 3180 s, 0 bytes decoded; not capped; played to 3180 s, 0 frames wrong"}, {}, 48});

    // --- pictures
    c.push_back({"PngBombOf16384SquaredIsRefusedFromItsHeader",
                 [](const fs::path& d) {
                     // The pixel data is honest: a grey row is 16384 bytes plus one filter byte,
                     // times 16384 rows, about 268 MB unpacked. The picture is thus refused for
                     // its size and not for data that does not fit it.
                     writeFile(d / "bomb.png", pngWith(16384, 16384, 0, zlibZeros(uint64_t(16385) * 16384)));
                     writeFile(d / "scene.json", sceneWith("[]", R"([{"id": "p", "type": "Texture", "file": "bomb.png"}])"));
                 },
                 validate("scene.json"), {}, 1, {"the picture is 16384 x 16384 pixels; a texture is at most 4096 a side"}, {},
                 64});
    c.push_back({"SmallPngWhoseDataUnpacksToHalfAGigabyteIsRefused",
                 [](const fs::path& d) {
                     // A 64 x 64 RGBA picture needs 64 x (1 + 64 x 4) = 16448 bytes, while this
                     // stream unpacks to 536870912. The header is acceptable here, so the
                     // unpacking itself has to stop early.
                     writeFile(d / "bomb.png", pngWith(64, 64, 6, zlibZeros(uint64_t(512) << 20)));
                     writeFile(d / "scene.json", sceneWith("[]", R"([{"id": "p", "type": "Texture", "file": "bomb.png"}])"));
                 },
                 validate("scene.json"), {}, 1, {"its compressed pixels unpack to more than a 64 x 64 picture holds"}, {}, 64});

    // --- scenes
    c.push_back({"ParticleEffectOfABillionParticlesASecondIsRefused",
                 [](const fs::path& d) {
                     // Two values are out of range in one component, and both messages are
                     // expected, so the check must go on after the first.
                     writeFile(d / "scene.json",
                               sceneWith(R"([{"components": [{"type": "ParticleEffect", "rate": 1e9, "maxParticles": 2147483647}]}])"));
                 },
                 validate("scene.json"), {}, 1,
                 {"1e+09 is out of range for rate (0 to 10000)", "2.14748e+09 is out of range for maxParticles (0 to 100000)"},
                 {}, 64});
    c.push_back({"ParticleEffectSetByCodeKeepsToItsCaps", nullptr, {},
                 [](const fs::path&) {
                     // Sets the fields directly, without the range checks a scene file passes
                     // through, so the component has to hold its caps while it runs.
                     WorldOptions o;
                     o.headless = true;
                     World world(o);
                     auto& fx = world.create("Sparks").add<ParticleEffect>();
                     fx.rate = 1e9f;
                     fx.maxParticles = INT32_MAX;
                     // Longer than the eleven seconds simulated, so no particle dies and the count
                     // is purely what was let in.
                     fx.lifetime = 100;
                     size_t afterOne = 0;
                     // At 10000 a second, eleven seconds would give 110000 particles; the expected
                     // 100000 shows the second cap at work, and the count after one second shows
                     // the first.
                     for (int i = 0; i < 11 * 60; ++i) {
                         world.step(1.f / 60);
                         // Step 59 is the sixtieth, one simulated second.
                         if (i == 59) afterOne = fx.particles().size();
                     }
                     return std::to_string(afterOne) + " after a second, " + std::to_string(fx.particles().size()) +
                            " after eleven";
                 },
                 0, {"10000 after a second, 100000 after eleven"}, {}, 64});
    c.push_back({"DynamicColliderOf3e38IsRefused",
                 [](const fs::path& d) {
                     // 3.4e38 is just under the largest float, so it reads as a finite number and
                     // only a range check can turn it down.
                     writeFile(d / "scene.json", sceneWith(R"([{"components": [{"type": "BoxCollider", "size": [3.4e38, 3.4e38, 3.4e38]},
                                                                             {"type": "RigidBody"}]}])"));
                 },
                 validate("scene.json"), {}, 1, {"/objects/0/components/0/size/0: 3.4e+38 is out of range for size"}, {}, 64});
    c.push_back({"BodiesOf3e38AndOfScale1e30SetByCodeRunAmongStaticBoxes", nullptr, {},
                 [](const fs::path&) {
                     // Finishing the steps is the whole test: a crash shows up as a signal and an
                     // endless search as the time limit.
                     LogCapture quiet;
                     WorldOptions o;
                     o.headless = true;
                     World world(o);
                     // Colliders without a RigidBody, from x = 0 to 398 in seven lanes 40 apart,
                     // so that the huge bodies have many neighbours to be tested against.
                     for (int i = 0; i < 200; ++i) {
                         SceneObject b = world.create("Block");
                         b.setPosition({float(i) * 2, 0, float(i % 7) * 40});
                         b.add<BoxCollider>();
                     }
                     SceneObject huge = world.create("Huge");
                     huge.setPosition({0, 3, 0});
                     // Finite, but doubling it already overflows a float to infinity.
                     huge.add<BoxCollider>().setSize({3.4e38f, 3.4e38f, 3.4e38f});
                     huge.add<RigidBody>();
                     SceneObject scaled = world.create("Scaled");
                     scaled.setPosition({10, 3, 0});
                     // Reaches a huge size by the other way, through the object's scale, with the
                     // collider's own size left at its default.
                     scaled.setLocalScale({1e30f, 1e30f, 1e30f});
                     scaled.add<BoxCollider>();
                     scaled.add<RigidBody>();
                     for (int i = 0; i < 60; ++i) world.step(1.f / 60);
                     return "ran " + std::to_string(world.frame()) + " frames";
                 },
                 0, {"ran 60 frames"}, {}, 64});
    c.push_back({"UnknownTypeOfAMegabyteIsReportedAtOnce",
                 [](const fs::path& d) {
                     // The type name is 1048576 bytes long. The message must give its beginning
                     // and its length, and the whole output has to stay within 600 bytes.
                     writeFile(d / "scene.json",
                               sceneWith(R"([{"components": [{"type": ")" + std::string(1 << 20, 'x') + R"("}]}])"));
                 },
                 validate("scene.json"), {}, 1, {"/objects/0/components/0/type: unknown component type 'xxxx", "(1048576 bytes)'"}, {}, 128, 600});
    c.push_back({"MissingIdOfAMegabyteAmong5000IdsIsReportedAtOnce",
                 [](const fs::path& d) {
                     // Each id made by the loop begins with "object", so the missing id, which is
                     // nothing but 'y', matches none of them however alike the endings are.
                     std::string objects = "[";
                     for (int i = 0; i < 5000; ++i)
                         objects += R"({"id": "object)" + std::to_string(i) + std::string(40, 'y') + R"("},)";
                     // Object 5000, after 0 to 4999, which is the index the expected message
                     // names. It also closes the list after the comma left by the loop.
                     objects += R"({"id": "lost", "parent": ")" + std::string(1 << 20, 'y') + R"("}])";
                     writeFile(d / "scene.json", sceneWith(objects));
                 },
                 validate("scene.json"), {}, 1, {"/objects/5000/parent: no object with id 'yyyy"}, {}, 128});
    // One megabyte over the limit, and opening like a real scene. The bound of 32 MB is below the
    // file's size, so reading it in before refusing it would fail the case.
    c.push_back({"SceneFileOf65MegabytesIsRefusedUnread",
                 [](const fs::path& d) { sparseFile(d / "scene.json", uint64_t(65) << 20, R"({"objects": [)"); },
                 validate("scene.json"), {}, 1, {"scene.json: is larger than 64 MB"}, {}, 32});
    c.push_back({"TenThousandCollidersOnOneObjectPlay",
                 [](const fs::path& d) {
                     std::string zones;
                     // A grid of 100 x 100 triggers half a unit apart: number 205 is at x = 5 x
                     // 0.5 = 2.5 and z = 2 x 0.5 = 1. The division by 100 is done on whole numbers
                     // before the scaling, which keeps the rows straight.
                     for (int i = 0; i < 10000; ++i)
                         zones += std::string(i ? "," : "") + R"({"type": "BoxCollider", "isTrigger": true, "center": [)" +
                                  std::to_string(i % 100 * 0.5) + ", 0, " + std::to_string(i / 100 * 0.5) + "]}";
                     // The second object is 50 wide in x and z and set over the grid, so one
                     // moving body touches a great many triggers of one object at once.
                     writeFile(d / "scene.json",
                               sceneWith(R"([{"name": "Many", "components": [)" + zones + R"(]},
                                  {"name": "Body", "position": [20, 0.5, 20], "scale": [50, 1, 50],
                                   "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "useGravity": false}]}])"));
                 },
                 {"run", "--headless", "{}/scene.json", "--seconds", "1"}, {}, 0, {"frames: 60 at 60 fps"}, {}, 256});

    // --- options
    for (auto [option, value, says] : {std::tuple{"--seconds", "nan", "--seconds: 'nan' is not a number"},
                                       std::tuple{"--fps", "nan", "--fps: 'nan' is not a number"},
                                       std::tuple{"--seconds", "1e300", "--seconds: 1e300 is out of range (0.001 to 86400)"},
                                       std::tuple{"--fps", "inf", "--fps: 'inf' is not a number"}}) {
        // `option + 2` steps over the two dashes, since gtest does not take them in a name;
        // "--seconds" with "1e300" becomes "SecondsHugeIsRefused" and "--fps" with "inf" becomes
        // "FpsinfIsRefused".
        std::string name = std::string(option + 2) + (std::string(value) == "1e300" ? "Huge" : value) + "IsRefused";
        name[0] = static_cast<char>(std::toupper(name[0]));
        c.push_back({name, nullptr, {"run", "--headless", "demo", option, value}, {}, 105, {says}, {}, 32});
    }

    // --- tap lists
    c.push_back({"TapListThatIsAFolderIsRefusedByName", [](const fs::path& d) { fs::create_directories(d / "taps"); },
                 runTaps("{}/taps"), {}, 2, {"taps: is a folder, not a file"}, {}, 128});
    c.push_back({"TapListWithTenMegabytesOfEscapesShowsAShortSafeLine",
                 [](const fs::path& d) {
                     // The second line is 11 bytes of "1", a title escape and its bell, then
                     // 2097152 colour escapes of 5 bytes: 10485771, the length the message must
                     // give. It must be quoted with the escapes spelt out, so a raw escape byte is
                     // under `never`.
                     writeFile(d / "taps.txt", "0\n1\x1b]0;owned\x07" + repeat("\x1b[31m", 2 << 20) + "\n");
                 },
                 runTaps("{}/taps.txt"), {}, 2,
                 {"taps.txt:2: '1\\x1b]0;owned\\x07\\x1b[31m", "... (10485771 bytes)' is not a time in seconds"}, {"\x1b"},
                 128, 600});
    // One megabyte over the limit for tap lists. The file is a hole after its first line, so
    // making it costs no disk space.
    c.push_back({"TapListOf17MegabytesIsRefusedUnread",
                 [](const fs::path& d) { sparseFile(d / "taps.txt", uint64_t(17) << 20, "0\n"); }, runTaps("{}/taps.txt"),
                 {}, 2, {"taps.txt: is larger than 16 MB"}, {}, 128});

    // --- prefs
    c.push_back({"PrefsIntOf2To64Minus1IsNotMinusOne",
                 [](const fs::path& d) {
                     // 2^64 - 1 fits an unsigned 64-bit number but not a signed one, where a plain
                     // conversion would turn it into -1.
                     writeFile(d / "prefs.json", R"({"entries": [{"key": "best", "int": 18446744073709551615}]})");
                 },
                 {},
                 [](const fs::path& d) {
                     LogCapture logs;
                     Prefs p(d / "prefs.json");
                     // A key that is not there reads as 0, so "best 0" together with "0 keys"
                     // shows that the entry was dropped and not stored with another value.
                     return std::to_string(p.size()) + " keys, best " + std::to_string(p.getInt("best")) +
                            (fs::exists(d / "prefs.json.unreadable") ? ", kept aside" : "") +
                            (logs.contains("int out of range for key best") ? ", out of range" : "");
                 },
                 0, {"0 keys, best 0, kept aside, out of range"}, {}, 32});
    // Far over the 16 MB limit, with a bound of 32 MB on memory, so the file has to be judged by
    // its size and moved aside without being loaded.
    c.push_back({"PrefsFileOf130MegabytesIsKeptAsideUnread",
                 [](const fs::path& d) { sparseFile(d / "prefs.json", uint64_t(130) << 20, R"({"entries": [)"); }, {},
                 [](const fs::path& d) {
                     LogCapture logs;
                     Prefs p(d / "prefs.json");
                     return std::to_string(p.size()) + " keys" +
                            (fs::exists(d / "prefs.json.unreadable") ? ", kept aside" : "") +
                            (logs.contains("is larger than 16 MB") ? ", too large" : "");
                 },
                 0, {"0 keys, kept aside, too large"}, {}, 32});

    // --- deep trees
    for (int n : {1000, 100000}) {
        // `n` is captured by value because the lambda runs long after this loop is over. Code that
        // called itself once a level would go 100000 calls deep on the larger chain.
        c.push_back({"ChainOf" + std::to_string(n) + "ObjectsValidates",
                     [n](const fs::path& d) { writeFile(d / "scene.json", chainScene(n)); }, validate("scene.json"), {}, 0,
                     {"scene.json: ok"}, {}, 512});
    }
    // 0.05 seconds at 60 frames a second is 3 frames. The exit code 0 also covers the end of the
    // run, when the deep tree is destroyed.
    c.push_back({"ChainOf100000ObjectsRunsAndIsTakenDown",
                 [](const fs::path& d) { writeFile(d / "scene.json", chainScene(100000)); },
                 {"run", "--headless", "{}/scene.json", "--seconds", "0.05"}, {}, 0, {"frames: 3 at 60 fps"}, {}, 512});

    c.push_back({"ChainOf20000ObjectsIsWrittenBackWhole", [](const fs::path& d) { writeFile(d / "scene.json", chainScene(20000)); },
                 {},
                 [](const fs::path& d) {
                     WorldOptions o;
                     o.headless = true;
                     World world(o);
                     SceneLoadResult r = loadSceneFile(world, d / "scene.json");
                     // A scene that does not load answers with its problems, which then show in
                     // the failure message in place of the expected count.
                     if (!r.ok()) return problemsText(r.problems);
                     const std::string text = writeSceneText(*r.scene);
                     size_t parents = 0;
                     // Moving on by one after each match keeps find() from returning the same one
                     // for ever. 20000 objects in a chain have 19999 parents, so a lower count
                     // means that links were lost in writing.
                     for (size_t at = 0; (at = text.find("\"parent\"", at)) != std::string::npos; ++at) ++parents;
                     return "written with " + std::to_string(parents) + " parents";
                 },
                 0, {"written with 19999 parents"}, {}, 256});

    // --- files that never end
    c.push_back({"SceneThatIsAPipeIsRefusedAtOnce",
                 [](const fs::path& d) { ::mkfifo((d / "scene.json").c_str(), 0600); }, validate("scene.json"), {}, 1,
                 {"scene.json: is not a regular file"}, {}, 64, 0, 20});
    // Opening a pipe for reading waits until someone opens it for writing, which nobody does here.
    // The 20 second limit turns such a wait into a failure.
    c.push_back({"ReadCTimeNamingAPipeIsRefusedAtOnce",
                 [](const fs::path& d) { ::mkfifo((d / "times.txt").c_str(), 0600); }, {},
                 [](const fs::path& d) {
                     return logged([&] {
                         WorldOptions o;
                         o.headless = true;
                         // The file name given to the component below is looked up in this folder.
                         o.projectFolder = d;
                         World world(o);
                         world.create("Reader").add<game::readCTime>().fileName = "times.txt";
                         // One step lets the component run and read its file; the World is then
                         // destroyed before the log lines are collected.
                         world.step(1.f / 60);
                     });
                 },
                 0, {"times.txt': is not a regular file"}, {}, 64, 0, 20});

    // --- outside text in messages
    c.push_back({"ReadCTimeListOfEscapesIsQuotedShortAndSafe",
                 [](const fs::path& d) { writeFile(d / "times.txt", "1,\x1b]0;owned\x07" + repeat("\x1b[31m", 1 << 20) + ",2"); },
                 {},
                 [](const fs::path& d) {
                     // The item after "1," is 10 bytes of title escape plus 1048576 x 5 bytes, the
                     // 5242890 in the message. Only the 1 before it counts as read: the 2 after it
                     // is not reached.
                     return logged([&] {
                         WorldOptions o;
                         o.headless = true;
                         o.projectFolder = d;
                         World world(o);
                         world.create("Reader").add<game::readCTime>().fileName = "times.txt";
                         world.step(1.f / 60);
                     });
                 },
                 0, {"'\\x1b]0;owned\\x07\\x1b[31m", "(5242890 bytes)' is not a time: the list stops there (1 times read)"},
                 {"\x1b"}, 64, 2000});
    c.push_back({"SceneProblemsQuoteEscapesAndNulsSafely",
                 [](const fs::path& d) {
                     // The raw string leaves the backslashes to the JSON reader, so the escape,
                     // bell and NUL bytes exist only after parsing. The NUL stands inside the file
                     // name, where a message built from a C string would end at "a".
                     writeFile(d / "scene.json", R"({"objects": [{"\u001b]0;owned\u0007": 1}],
                         "assets": [{"id": "p", "type": "Texture", "file": "a\u0000b\u001b[2J.png"}]})");
                 },
                 validate("scene.json"), {}, 1,
                 {"unknown key '\\x1b]0;owned\\x07' of an object", "'a\\x00b\\x1b[2J.png' leaves the project folder"},
                 {"\x1b"}, 64, 1000});
    c.push_back({"PrefsKeyOfEscapesIsQuotedSafely",
                 [](const fs::path& d) {
                     // 4294967296 is 2^32, too large for the entry's int, which is what brings the
                     // odd key into a log line.
                     writeFile(d / "prefs.json", R"({"entries": [{"key": "\u001b[2J\u0000x", "int": 4294967296}]})");
                 },
                 {}, [](const fs::path& d) { return logged([&] { Prefs p(d / "prefs.json"); }); }, 0,
                 {"int out of range for key \\x1b[2J\\x00x"}, {"\x1b"}, 32, 1000});

    // --- deep JSON
    c.push_back({"PrefsOfSixteenMebibytesOfBracketsIsKeptAside",
                 [](const fs::path& d) { writeFile(d / "prefs.json", std::string(size_t(16) << 20, '[')); }, {},
                 [](const fs::path& d) {
                     // Starts at 1 so that a 0 in the answer can only have come from the Prefs.
                     size_t keys = 1;
                     std::string said = logged([&] { keys = Prefs(d / "prefs.json").size(); });
                     return said + std::to_string(keys) + " keys" + (fs::exists(d / "prefs.json.unreadable") ? ", kept aside" : "");
                 },
                 0, {"nested deeper than 128 levels", "0 keys, kept aside"}, {}, 96});

    // --- writes through planted links
    c.push_back({"PrefsSaveLeavesLinksAtOldTemporaryNamesAlone",
                 [](const fs::path& d) {
                     writeFile(d / "outside", "outside");
                     fs::create_directories(d / "data");
                     // Links at names a save might use for its temporary file. Writing through one
                     // of them would change `outside`.
                     for (const char* name : {"prefs.json.tmp", "prefs.json.saving", ".prefs.json.tmp"})
                         fs::create_symlink(d / "outside", d / "data" / name);
                 },
                 {},
                 [](const fs::path& d) {
                     Prefs p(d / "data" / "prefs.json");
                     p.setInt("best", 1);
                     const bool saved = p.save();
                     // Three planted links and the new prefs.json make 4 names; a temporary file
                     // left behind would make it 5.
                     return std::string(saved ? "saved, " : "not saved, ") + outsideAndTarget(d / "outside", d / "data" / "prefs.json") +
                            ", " + std::to_string(test::namesIn(d / "data").size()) + " names";
                 },
                 0, {"saved, outside untouched, prefs.json a file, 4 names"}, {}, 32});
    c.push_back({"ToolFileWriteLeavesALinkAtItsOldTemporaryNameAloneAndRefusesALinkOutOfTheProject",
                 [](const fs::path& d) {
                     writeFile(d / "outside", "outside");
                     fs::create_directories(d / "project");
                     fs::create_symlink(d / "outside", d / "project" / "taps.txt.tmp");
                     // Unlike the link above, this one is at the very name that will be written,
                     // which has to be refused.
                     fs::create_symlink(d / "outside", d / "project" / "record.txt");
                 },
                 {},
                 [](const fs::path& d) {
                     WorldOptions o;
                     o.headless = true;
                     o.projectFolder = d / "project";
                     World world(o);
                     auto& c = world.create("Tool").add<game::readCTime>();
                     const bool a = game::writeToolFile(c, "SaveFile", "taps.txt", "1\n");
                     // Must return false and leave the link as it was, so the answer expects
                     // "record.txt a link".
                     const bool b = game::writeToolFile(c, "SaveFile", "record.txt", "2\n");
                     // A link at the name itself points out of the project: the name is refused.
                     return std::string(a ? "written, " : "not written, ") +
                            outsideAndTarget(d / "outside", d / "project" / "taps.txt") + "; " +
                            (b ? "written, " : "refused, ") + outsideAndTarget(d / "outside", d / "project" / "record.txt");
                 },
                 0, {"written, outside untouched, taps.txt a file; refused, outside untouched, record.txt a link"}, {}, 32});
    c.push_back({"SavedSceneReplacesALinkAtItsNameAndLeavesItsTargetAlone",
                 [](const fs::path& d) {
                     writeFile(d / "outside", "outside");
                     fs::create_directories(d / "project");
                     // Here the link at the final name is to be replaced by a file, where
                     // writeToolFile() refuses one.
                     fs::create_symlink(d / "outside", d / "project" / "level.json");
                     fs::create_symlink(d / "outside", d / "project" / "level.json.tmp");
                 },
                 {},
                 [](const fs::path& d) {
                     WorldOptions o;
                     o.headless = true;
                     World world(o);
                     world.create("Block");
                     std::string error;
                     const bool saved = saveScene(world.scene(), d / "project" / "level.json", &error);
                     // The error text is put into the answer so that a failed save explains itself
                     // in the test's output.
                     return std::string(saved ? "saved, " : "not saved (" + error + "), ") +
                            outsideAndTarget(d / "outside", d / "project" / "level.json");
                 },
                 0, {"saved, outside untouched, level.json a file"}, {}, 32});

    // --- repeated failures
    c.push_back({"PrefsThatCannotBeSavedSayItOnce", nullptr, {},
                 [](const fs::path& d) {
                     uint64_t saves = 0;
                     const std::string log = logged([&] {
                         // Declared before the World so that it still holds while the World is
                         // destroyed, in case that saves too.
                         test::FileSizeLimit nothing(0);  // as a read-only folder is to anyone but root
                         WorldOptions o;
                         o.headless = true;
                         o.prefsFile = d / "prefs.json";
                         World world(o);
                         for (int i = 0; i < 30; ++i) {
                             // A new value on each frame gives each step something to save: 30
                             // attempts are counted, but the failure may be said only once.
                             world.prefs().setInt("best", i);
                             world.step(1.f / 60);
                         }
                         // Read while the World still exists, as the prefs belong to it.
                         saves = world.prefs().saves();
                     });
                     size_t said = 0;
                     for (size_t at = 0; (at = log.find("prefs could not be saved", at)) != std::string::npos; ++at) ++said;
                     return std::to_string(said) + " said, " + std::to_string(saves) + " saves";
                 },
                 0, {"1 said, 30 saves"}, {}, 32});
    c.push_back({"BriefScriptOf10000EntriesWithABadLastLineIsReadOnce", nullptr, {},
                 [](const fs::path&) {
                     uint64_t failed = 0;
                     const std::string said = logged([&] {
                         WorldOptions o;
                         o.headless = true;
                         World world(o);
                         SceneObject pillar = world.create("Pillar");
                         auto& brief = world.create("Brief").add<game::BriefAnimation>();
                         // Each text is 9 + 200 x 2 = 409 bytes, so the 10000 entries hold about 4
                         // MB. Reading them again on each of the 3000 frames would mean 12 GB of
                         // text, far too much for the 30 second limit.
                         brief.animations.resize(10000, {pillar, 0, "MoveY 5 0" + repeat(" 1", 200), {}, {}});
                         // The two spaces leave the first number empty. Being last, the entry is
                         // reached only after the 9999 good ones.
                         brief.animations.back().Brief = "Rot  90";
                         for (int i = 0; i < 3000; ++i) world.step(1.f / 60);
                         // Counts frames and not readings: it goes up on each of the 3000 steps
                         // although the script is not read again.
                         failed = brief.readFailures();
                     });
                     return said + std::to_string(failed) + " failed frames";
                 },
                 0, {"entry 9999 \"Rot  90\": number 1 is empty", "3000 failed frames"}, {}, 64, 0, 30});
    return c;
}

// gtest names a case by its name, not by its bytes.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

// Holds nothing itself: each test gets its row of cases() through GetParam().
class HostileInput : public ::testing::TestWithParam<Hostile> {};

// Runs one row: makes its files in a folder of its own, runs the program or the work in a limited
// child, removes the folder and then checks the ending, the exit code, the output and the memory.
TEST_P(HostileInput, IsRefusedOrCappedInBoundedMemoryAndTime) {
    const Hostile& h = GetParam();
    // The process id and the case's name keep test programs running side by side out of each
    // other's folders.
    const fs::path dir = fs::temp_directory_path() / ("tapline-hostile-" + std::to_string(::getpid()) + "-" + h.name);
    // A run that was killed may have left a folder of the same name, and its files would mix with
    // this case's.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Done in a child of its own so that memory used to build large files does not raise the level
    // the measured child starts from.
    if (h.make) runApart([&] { h.make(dir); });
    Limits limits;  // 1 GB over the test program
    limits.seconds = h.seconds;
    Contained r;
    if (!h.command.empty()) {
        std::vector<std::string> args{TAPLINE_PROGRAM};
        // A copy, since the "{}" in it is replaced; only the first one in an argument is.
        for (std::string a : h.command) {
            if (auto at = a.find("{}"); at != std::string::npos) a.replace(at, 2, dir.string());
            args.push_back(a);
        }
        r = runProgram(args, limits);
    } else {
        r = runContained(
            [&](int out) {
                const std::string said = h.work(dir) + "\n";
                // An answer that could not be written in full makes the exit code 1, so a cut
                // output is not taken for a complete one.
                return write(out, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1;
            },
            limits);
    }
    // Comes before the checks because ASSERT_TRUE leaves the function when it fails, and the
    // folder would stay behind.
    fs::remove_all(dir);
    // For failure messages only; the checks below search the whole output.
    const std::string shown = r.output.size() > 2000 ? r.output.substr(0, 2000) + "..." : r.output;
    // Printed before the checks, so the figures of a failing case are seen as well.
    std::printf("hostile %s: %s\n", h.name.c_str(), r.describe().c_str());
    // Stops here for a child that was killed: its exit code and output would only add misleading
    // failures.
    ASSERT_TRUE(r.exited) << r.describe() << "\n" << shown;
    EXPECT_EQ(r.exitCode, h.exitCode) << shown;
    for (const std::string& s : h.says) EXPECT_NE(r.output.find(s), std::string::npos) << "missing: " << s << "\n" << shown;
    for (const std::string& s : h.never) EXPECT_EQ(r.output.find(s), std::string::npos) << "found: " << s << "\n" << shown;
    EXPECT_LE(r.grewMb(), h.mb) << r.describe();
    if (h.maxOutput) {
        EXPECT_LE(r.output.size(), h.maxOutput) << shown;
    }
    // Whatever a file held, what reaches a terminal holds no control byte but line ends and tabs.
    const auto control = std::find_if(r.output.begin(), r.output.end(), [](char ch) {
        // Where char is signed, the bytes from 0x80 up are negative and would count as control
        // bytes, so any UTF-8 text would fail without this cast.
        const auto u = static_cast<unsigned char>(ch);
        return (u < 0x20 && u != '\n' && u != '\t') || u == 0x7f;
    });
    EXPECT_EQ(control, r.output.end()) << "a control byte at " << (control - r.output.begin()) << "\n" << shown;
}

// cases() is called once to fill the suite. The row's name becomes the test's name, so it must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Hostile>& i) { return i.param.name; });

}  // namespace
}  // namespace tap::test
