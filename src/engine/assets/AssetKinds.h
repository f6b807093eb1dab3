#pragma once
// Asset kinds by type name. A scene file lists its assets as entries
//   {"id": "click", "type": "AudioClip", "file": "music/click.wav"}
// and the reader hands each entry to the kind registered under its "type". A kind
// is registered once, next to the asset class, so the scene reader never needs to
// know it:
//
//   // AudioClip.cpp
//   TAP_ASSET_KIND(tap::AudioClip, "a decoded sound file") {
//       kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
//           auto file = in.file("file");        // resolved inside the project folder
//           if (!file) return nullptr;          // the problem is already reported
//           ...decode *file...; on failure: in.problem("file", "not a sound file"); return nullptr;
//       };
//       kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) {
//           out.entry()["file"] = a.path;
//       };
//   }
//
// Readers may run on a background thread (background scene loads): they read files
// and build the asset, and touch no world, scene or service.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reflect/ComponentType.h"
#include "engine/reflect/Type.h"

namespace tap {

/// What an asset reader gets: its entry of the file, and ways to reach files and
/// other assets of the same scene. Every problem it reports stops the scene loading.
class AssetReadContext {
public:
    virtual ~AssetReadContext() = default;
    /// The whole entry: {"id": ..., "type": ..., and the kind's own keys}.
    virtual const nlohmann::json& entry() const = 0;
    virtual const std::string& id() const = 0;
    /// The file named by the string under `key`, resolved inside the project folder.
    /// Reports a problem and returns nothing when the key is missing or not a string,
    /// when the path leaves the project folder, or when there is no such file.
    /// On success the asset's `path` should be set to the string as written.
    virtual std::optional<std::filesystem::path> file(std::string_view key) = 0;
    /// Another asset of the scene named by the id under `key` (null or missing: none).
    /// Reports a dangling id, or an asset that is not a `typeName` (empty: any type).
    virtual std::shared_ptr<Asset> asset(std::string_view key, std::string_view typeName) = 0;
    /// Reports a problem at the value under `key` of this entry (empty: the entry; a
    /// path such as "colors/_EmissionColor" reaches deeper).
    virtual void problem(std::string_view key, std::string message) = 0;
    /// Whether the world the scene is read for plays its sounds: a headless world never
    /// does, so a sound's file is checked and its length read, its samples left undecoded.
    virtual bool heard() const { return true; }
    /// Whether anything may draw the scene's pictures: a headless world never does, so a
    /// picture's header is checked and its pixels decoded only when something needs them.
    virtual bool seen() const { return true; }
    /// Whether the read is there to check the files (validating): a kind then checks
    /// each file in full, whether or not the world would use all of it.
    virtual bool checksAll() const { return false; }
    /// Whether the read shares its work with other reads of the same scene files (a level
    /// check's runs): what a kind decodes from a file may then be kept for them.
    virtual bool keeps() const { return false; }
    /// What this kind decoded from `file` in an earlier read, when the read keeps; else
    /// null. What is kept is never changed: a reader copies it into the asset it makes.
    virtual std::shared_ptr<const void> kept(const std::filesystem::path& file) const {
        (void)file;
        return nullptr;
    }
    virtual void keep(const std::filesystem::path& file, std::shared_ptr<const void> decoded) {
        (void)file, (void)decoded;
    }

    template <class A>
    std::shared_ptr<A> assetAt(std::string_view key) {
        return std::dynamic_pointer_cast<A>(asset(key, AssetName<A>::value));
    }
};

/// What an asset writer gets: the entry it fills ("id" and "type" are already set).
class AssetWriteContext {
public:
    virtual ~AssetWriteContext() = default;
    virtual nlohmann::ordered_json& entry() = 0;
    /// The id under which another asset is written; it is added to the file if needed.
    virtual std::string idOf(const std::shared_ptr<Asset>& asset) = 0;
};

struct AssetKind {
    std::string typeName;  // as in TAP_ASSET: "Material", "AudioClip"
    std::type_index type = typeid(void);
    std::string help;      // one line for the component reference
    /// Builds the asset from its entry; null after reporting what was wrong.
    std::function<std::shared_ptr<Asset>(AssetReadContext&)> read;
    /// Fills the entry of an asset of this kind for writing a scene back.
    std::function<void(const Asset&, AssetWriteContext&)> write;
};

/// Every registered asset kind.
class AssetKinds {
public:
    static AssetKinds& instance();
    void add(AssetKind kind);
    const AssetKind* find(std::string_view typeName) const;
    /// The kind of an asset object, by its dynamic type.
    const AssetKind* find(const Asset& asset) const;
    /// The registered name closest to `typeName` (for "did you mean").
    std::string closest(std::string_view typeName) const;
    std::vector<const AssetKind*> all() const;

private:
    std::map<std::string, AssetKind, std::less<>> kinds_;
};

namespace detail {
struct AssetKindRegistration {
    template <class F>
    AssetKindRegistration(AssetKind kind, F&& fill) {
        fill(kind);
        AssetKinds::instance().add(std::move(kind));
    }
};
template <class A>
AssetKind assetKindOf(std::string help) {
    AssetKind k;
    k.typeName = AssetName<A>::value;
    k.type = typeid(A);
    k.help = std::move(help);
    return k;
}
}  // namespace detail

}  // namespace tap

/// At global scope in the asset's source, followed by a body that fills `kind`.
#define TAP_ASSET_KIND(A, HELP)                                                              \
    static void TAP_CONCAT(tapAssetKindFill_, __LINE__)(::tap::AssetKind & kind);             \
    static ::tap::detail::AssetKindRegistration TAP_CONCAT(tapAssetKind_, __LINE__){         \
        ::tap::detail::assetKindOf<A>(HELP), TAP_CONCAT(tapAssetKindFill_, __LINE__)};        \
    static void TAP_CONCAT(tapAssetKindFill_, __LINE__)([[maybe_unused]] ::tap::AssetKind & kind)
