#pragma once
// A small key/value settings file for the few per-user settings (the language id):
// one "KEY=VALUE" per line, '#' starts a comment. Saving writes a temporary file, syncs it
// and renames it over the old one, so a crash leaves either the old or the new file.

#include <map>
#include <optional>
#include <string>

namespace quorix {

class SettingsStore {
public:
    explicit SettingsStore(std::string path) : path_(std::move(path)) {}

    // $XDG_CONFIG_HOME (or ~/.config) + "/" + appName + "/settings.conf".
    static std::string DefaultPath(const std::string& appName);

    const std::string& Path() const { return path_; }

    // Reads the file. False when it does not exist or cannot be read (values are then
    // empty). Lines that are not "KEY=VALUE" are skipped.
    bool Load();
    bool Exists() const;

    std::optional<std::string> Get(const std::string& key) const;
    std::optional<int32_t> GetInt32(const std::string& key) const;  // decimal, in range
    // False for a key that is not [A-Za-z0-9_.-]+ or a value with a line break.
    bool Set(const std::string& key, const std::string& value);

    // Writes atomically, creating the folder when missing.
    bool Save() const;

private:
    std::string path_;
    std::map<std::string, std::string> values_;
};

}  // namespace quorix
