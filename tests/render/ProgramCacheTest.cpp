// Linked shader programs are kept as the driver's binaries and loaded from there on
// the next start; a binary cut short is compiled and written again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/app/Window.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlResources.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

namespace fs = std::filesystem;

struct CacheFolder {
    fs::path path = fs::temp_directory_path() / ("tapline-programs-" + std::to_string(::getpid()));
    CacheFolder() {
        fs::remove_all(path);
        setProgramCache(path);
    }
    ~CacheFolder() {
        setProgramCache({});
        fs::remove_all(path);
    }
};

TEST(ProgramCache, ASecondStartLoadsTheProgramsTheFirstLinkedAndABrokenOneIsMadeAgain) {
    Window window;
    std::string error;
    ASSERT_TRUE(window.open({64, 64, false, false, true, "programs"}, &error)) << error;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats == 0) GTEST_SKIP() << "this driver offers no program binaries";
    CacheFolder cache;
    auto world = test::makeWorld();

    const ProgramCounts start = programCounts();
    { GlRenderer first(*world); }
    const ProgramCounts afterFirst = programCounts();
    const int programs = afterFirst.compiled - start.compiled;
    EXPECT_GE(programs, 5) << "the scene's programs and the sprites'";
    EXPECT_EQ(afterFirst.written - start.written, programs);
    EXPECT_EQ(afterFirst.loaded, start.loaded);

    { GlRenderer second(*world); }
    const ProgramCounts afterSecond = programCounts();
    EXPECT_EQ(afterSecond.compiled, afterFirst.compiled) << "nothing compiled the second time";
    EXPECT_EQ(afterSecond.loaded - afterFirst.loaded, programs);

    // A binary cut short (a crash while it was written by hand, a full disk) is not used.
    fs::path one;
    for (const auto& e : fs::directory_iterator(cache.path)) one = e.path();
    ASSERT_FALSE(one.empty());
    fs::resize_file(one, fs::file_size(one) / 2);
    { GlRenderer third(*world); }
    const ProgramCounts afterThird = programCounts();
    EXPECT_EQ(afterThird.compiled - afterSecond.compiled, 1);
    EXPECT_EQ(afterThird.written - afterSecond.written, 1);
    EXPECT_EQ(afterThird.loaded - afterSecond.loaded, programs - 1);
    EXPECT_GT(fs::file_size(one), 64u) << "written whole again";
}

}  // namespace
}  // namespace tap
