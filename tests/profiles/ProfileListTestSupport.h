#pragma once
// Shared by the profile list tests: default profiles, list documents and a way to make every
// file write fail (also for root, whom permissions do not stop).

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include <sys/resource.h>

#include "TestFolder.h"
#include "profiles/JsonFile.h"

namespace quorix::test {

inline std::string DefaultProfile(const char* name) {
    return std::string(QUORIX_SOURCE_DIR) + "/DefaultData/" + name;
}

inline std::string ModelFolder(const TestFolder& root, const std::string& model) {
    std::filesystem::create_directories(root / model);
    return root / model + "/";
}

inline Json::Value ProfileListDocument(std::initializer_list<std::pair<const char*, const char*>> entries,
                                       int select) {
    Json::Value document(Json::objectValue);
    document["profilelist"] = Json::Value(Json::arrayValue);
    for (const auto& [name, uuid] : entries) {
        Json::Value e;
        e["profilename"] = name;
        e["profileUUID"] = uuid;
        e["profileislink"] = 0;
        e["profilelinkmame"] = "";
        document["profilelist"].append(e);
    }
    document["profileselect"] = select;
    return document;
}

// While alive, writing any byte to a file fails (as on a full or read-only disk); renames
// and deletes still work.
class NoFileWrites {
public:
    NoFileWrites() {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit none = old_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileWrites() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    NoFileWrites(const NoFileWrites&) = delete;
    NoFileWrites& operator=(const NoFileWrites&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace quorix::test
