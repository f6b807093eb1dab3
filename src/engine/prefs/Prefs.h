#pragma once
// The persistent preferences store: string keys mapping to 32-bit ints or floats.
// A missing key reads 0; a key read as the other type reads 0. Saved as JSON through
// a temporary file that is flushed to the disk and renamed over the old one (the
// folder is flushed after the rename), so a crash or a power cut never leaves half a
// file. An unreadable file is kept aside under a new name with a warning, and the
// store starts empty. Setting a key to the value it holds is no change: the store
// stays clean, and a world that saves changed prefs at the end of each frame writes
// once per change, not once per frame.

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
    /// Counts every change (a new value, a deleted key) since the store was made.
    uint64_t changes() const { return changes_; }
    /// Counts the saves that went to the file (made or failed).
    uint64_t saves() const { return saves_; }
    const std::filesystem::path& file() const { return file_; }
    size_t size() const { return values_.size(); }

private:
    void load();
    void set(std::string_view key, std::variant<int32_t, float> value);
    void changed();
    std::filesystem::path file_;
    std::map<std::string, std::variant<int32_t, float>, std::less<>> values_;
    bool dirty_ = false;
    bool saveFailing_ = false;  // the last save failed (and said so)
    uint64_t changes_ = 0;
    uint64_t saves_ = 0;
};

}  // namespace tap
