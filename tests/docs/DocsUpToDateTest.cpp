// The component reference and the scene schema in docs/ are made from the registry:
// a component or field added without `tapline docs` shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/io/Docs.h"
#include "engine/base/JsonText.h"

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
