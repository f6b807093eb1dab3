#pragma once
// One thing wrong in a file a person wrote: which file, where in it (a JSON pointer
// such as "/objects/3/components/0/Speed") and what was expected there.

#include <string>
#include <vector>

namespace tap {

struct Problem {
    std::string file;     // as the reader was given it
    std::string path;     // JSON pointer of the bad value; empty for the file as a whole
    std::string message;  // "expected a number, found a string"

    /// "levels/one.json: /objects/3/components/0/Speed: expected a number, found a string"
    std::string text() const;
};

using Problems = std::vector<Problem>;

/// Every problem on its own line.
std::string problemsText(const Problems& problems);

}  // namespace tap
