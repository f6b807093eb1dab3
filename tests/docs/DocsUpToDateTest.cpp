// The component reference, the scene schema and the level plan reference in docs/ are
// made from the registry and the plan's table: a component, field or plan key added
// without `tapline docs` shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/io/Docs.h"
#include "engine/base/JsonText.h"
#include "studio/TrackBuilder.h"

namespace {
std::string readDoc(const char* name) {
    std::ifstream in(std::string(TAPLINE_SOURCE_DIR) + "/docs/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(Docs, ComponentReferenceAndSchemaAreUpToDate) {
    EXPECT_EQ(readDoc("components.md"), tap::componentReference()) << "run `tapline docs` and commit docs/";
    std::string schema = tap::jsonText(nlohmann::ordered_json::parse(tap::sceneSchema().dump()));
    EXPECT_EQ(readDoc("scene.schema.json"), schema) << "run `tapline docs` and commit docs/";
}

TEST(Docs, LevelPlanReferenceIsUpToDate) {
    EXPECT_EQ(readDoc("level-plan-reference.md"), tap::game::levelPlanReference()) << "run `tapline docs` and commit docs/";
}
