// The bare side of `tapline validate` as a whole process: a program that links nothing
// but nlohmann's parser, reads a file and parses it.
//   bare_parse --write FILE   writes the 10,000-object scene the load benchmark reads
//   bare_parse FILE           reads FILE and parses it (exit 1 when it is not JSON)
// farm-bench then times `tapline validate FILE` against `bare_parse FILE`.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "LevelText.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        std::ofstream(argv[2], std::ios::binary) << tap::bench::levelText();
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_parse [--write] FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return 1;
    std::printf("%zu\n", doc.size());
    return 0;
}
