/*
 * Gives each test its own folder, made by mkdtemp under the system temp path and removed with its
 * contents when the object is destroyed, plus whole-file text helpers. Paths are plain strings, so
 * folder / "name" builds a file path inside it.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards, plus small file helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quorix::test {

class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-profiles-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside the buffer it is given, which is why the
        // pattern's own data is passed and then kept as the path.
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TestFolder() {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Names in a folder that start with `prefix`.
inline int CountFilesStartingWith(const std::string& folder, const std::string& prefix) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // rfind at position 0 can only match at the start, so this is a starts-with test.
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            ++n;
        }
    }
    return n;
}

}  // namespace quorix::test
