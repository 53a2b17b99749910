#pragma once
// Shared by the profile list tests: default profiles, list documents and a way to make every
// file write fail (also for root, whom permissions do not stop).

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>


#include "TestFolder.h"
#include "tests/platform/NoFileWrites.h"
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

using quorix::testing::NoFileWrites;

}  // namespace quorix::test
