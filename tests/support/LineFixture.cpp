/*
 * Sets up a fresh world with the line's track for each test. SetUp makes the world and calls load,
 * which swaps in a scene and looks the line up again.
 */
#include "support/LineFixture.h"

#include "engine/io/SceneFile.h"
#include "engine/physics/BoxCollider.h"
#include "support/TestWorld.h"

namespace tap::test {

std::filesystem::path fixturePath(const std::filesystem::path& relative) {
    return std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests" / "fixtures" / relative;
}

void LineFixture::SetUp() {
    world = makeWorld();
    load("line/track.json");
}

void LineFixture::load(const std::filesystem::path& relative) {
    auto result = loadSceneFile(*world, fixturePath(relative));
    // A failed assertion returns only from load: under SetUp the test body is then skipped, but a
    // test calling load itself runs on.
    ASSERT_TRUE(result.ok()) << problemsText(result.problems);
    world->setScene(std::move(result.scene));
    line_ = world->findFirst<game::MainLine>();
    ASSERT_TRUE(line_);
}

SceneObject LineFixture::addBox(std::string name, Vec3 pos, Vec3 scale, std::string tag, bool zone) {
    SceneObject o = world->create(std::move(name));
    o.setPosition(pos);
    o.setLocalScale(scale);
    o.setTag(std::move(tag));
    o.add<BoxCollider>().setTrigger(zone);
    return o;
}

}  // namespace tap::test
