// Web addresses handed to the system: only http and https, and always as one argument
// of the opener's argument vector, never through a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/app/UrlOpener.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

TEST(UrlOpener, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses) {
    struct Case {
        std::string url;
        bool web;
    };
    const Case cases[] = {
        {"https://example.org", true},
        {"http://example.org/a/b?c=d#e", true},
        {"HTTPS://Example.org/", true},
        {"https://example.org/?q=$(id);rm&x=`y`|z'\"", true},  // shell characters stay text
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"http:/example.org", false},
        {" https://example.org", false},
        {"-https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {std::string("https://example.org/\0x", 22), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UrlOpener::isWebAddress(c.url), c.web);
    }
}

struct Opener : ::testing::Test {
    fs::path dir = uniqueTempDir("tapline-url-opener");
    std::unique_ptr<World> world = makeWorld();
    UrlOpener& opener = world->service<UrlOpener>();

    /// A stand-in for xdg-open that writes how many arguments it got and each on a line.
    void SetUp() override {
        fs::path script = dir / "opener";
        std::ofstream(script) << "#!/bin/sh\nout='" << (dir / "args").string()
                              << "'\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\"\n"
                              << "mv \"$out.tmp\" \"$out\"\n";
        fs::permissions(script, fs::perms::owner_all);
        opener.setProgram(script.string());
    }
    /// The lines the stand-in wrote, once it has ended (empty when it never ran).
    std::vector<std::string> args() {
        for (int i = 0; i < 500 && opener.running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "args");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST_F(Opener, AnAddressWithShellCharactersGoesAsOneArgumentAndNothingOfItRuns) {
    // What a shell would run (${IFS} stands for the space an address cannot hold).
    const std::string url = "https://example.org/?q=$(touch${IFS}" + (dir / "ran").string() + ");touch${IFS}" +
                            (dir / "ran2").string() + "&x=`touch${IFS}" + (dir / "ran3").string() + "`|'\"";
    EXPECT_TRUE(opener.open(url));
    EXPECT_EQ(args(), (std::vector<std::string>{"1", url}));
    for (const char* f : {"ran", "ran2", "ran3"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
}

TEST_F(Opener, OtherAddressesAreRefusedWithALogLineAndNothingIsStarted) {
    LogCapture log;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(opener.open(url));
    }
    EXPECT_EQ(log.count("open url: refused"), 3);
    EXPECT_TRUE(log.contains("refused 'file:///etc/passwd': only http and https web addresses are opened"));
    EXPECT_TRUE(args().empty());
}

TEST_F(Opener, AMissingProgramIsReported) {
    opener.setProgram((dir / "no-such-opener").string());
    LogCapture log;
    EXPECT_FALSE(opener.open("https://example.org"));
    EXPECT_TRUE(log.contains("open url: could not start"));
}

}  // namespace
}  // namespace tap::test
