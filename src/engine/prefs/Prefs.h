#pragma once
// The persistent preferences store: string keys mapping to 32-bit ints or floats.
// A missing key reads 0; a key read as the other type reads 0. Saved as JSON through
// a temporary file and a rename, so a crash never leaves half a file. An unreadable
// file is kept aside under a new name with a warning, and the store starts empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace tap {

class Prefs {
public:
    /// An empty store that never touches the disk.
    Prefs() = default;
    /// The store kept in `file` (read now if it exists).
    explicit Prefs(std::filesystem::path file);

    /// $TAPLINE_DATA_DIR, else $XDG_DATA_HOME/tapline, else ~/.local/share/tapline.
    static std::filesystem::path defaultFolder();

    int32_t getInt(std::string_view key) const;
    float getFloat(std::string_view key) const;
    void setInt(std::string_view key, int32_t value);
    void setFloat(std::string_view key, float value);
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();
    /// Writes the store to its file. False (with a log line) when it could not.
    bool save();
    bool dirty() const { return dirty_; }
    const std::filesystem::path& file() const { return file_; }
    size_t size() const { return values_.size(); }

private:
    void load();
    std::filesystem::path file_;
    std::map<std::string, std::variant<int32_t, float>, std::less<>> values_;
    bool dirty_ = false;
};

}  // namespace tap
