/*
 * Edits and reads INI-style files line by line. A file is read into lines, WriteIniValues rebuilds
 * the line list with the new values placed in their section, and the result replaces the file
 * through a temporary file and a rename. Section and key names compare without regard to ASCII
 * case.
 */
#include "app/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quorix {

namespace {

std::string Trim(const std::string& s) {
    // Strips spaces, tabs and carriage returns at both ends; a blank line gives an empty string.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool IsSectionLine(const std::string& line, std::string* name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    // The name is trimmed inside the brackets, so "[ Main ]" names the section "Main".
    if (name) *name = Trim(t.substr(1, t.size() - 2));
    return true;
}

// Key of a "key=value" line, or empty.
std::string KeyOf(const std::string& line) {
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : Trim(line.substr(0, eq));
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // A CRLF file loses its carriage returns here, and the rewrite ends every line with '\n'
        // only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool WriteWhole(const std::string& path, const std::string& text) {
    // The temporary file sits beside the target, so rename replaces it in one step; the loop
    // resumes after partial writes, and fsync runs before the rename.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // On failure the temporary file is removed and the target is left untouched; on success the
    // file takes the temporary's 0600 mode.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> lines = ReadLines(path);
    // written[i] makes each value appear once: a second line with the same key in the section is
    // dropped.
    std::vector<bool> written(values.size(), false);
    // One value is one line: a line break in a value would start a new key.
    std::vector<std::pair<std::string, std::string>> clean = values;
    for (auto& entry : clean)
        for (char& c : entry.second)
            if (c == '\n' || c == '\r') c = ' ';
    std::vector<std::string> out;
    bool inSection = false, sectionSeen = false;

    // Appends every value not yet written at the end of the current section, just before the next
    // header.
    auto flushMissing = [&] {
        for (size_t i = 0; i < clean.size(); ++i)
            if (!written[i]) {
                out.push_back(clean[i].first + "=" + clean[i].second);
                written[i] = true;
            }
    };
    for (const std::string& line : lines) {
        std::string name;
        if (IsSectionLine(line, &name)) {
            if (inSection) flushMissing();
            // A repeated header of the section gets no values, because the first occurrence has
            // already taken them all.
            inSection = SameName(name, section);
            sectionSeen = sectionSeen || inSection;
            out.push_back(line);
            continue;
        }
        if (inSection) {
            std::string key = KeyOf(line);
            bool replaced = false;
            for (size_t i = 0; i < clean.size() && !key.empty(); ++i)
                if (SameName(key, clean[i].first)) {
                    if (!written[i]) out.push_back(clean[i].first + "=" + clean[i].second);
                    written[i] = true;
                    replaced = true;
                    break;
                }
            if (replaced) continue;
        }
        out.push_back(line);
    }
    if (inSection) flushMissing();
    // When there is no such section, its header and all the values go at the end of the file.
    if (!sectionSeen) {
        out.push_back("[" + section + "]");
        flushMissing();
    }
    std::ostringstream text;
    for (const std::string& line : out) text << line << '\n';
    return WriteWhole(path, text.str());
}

std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key) {
    bool inSection = false;
    for (const std::string& line : ReadLines(path)) {
        std::string name;
        if (IsSectionLine(line, &name)) {
            inSection = SameName(name, section);
            continue;
        }
        // The first matching key under any header of the section wins; its value is everything
        // after the first '=', trimmed.
        if (inSection && SameName(KeyOf(line), key)) return Trim(line.substr(line.find('=') + 1));
    }
    return {};
}

}  // namespace quorix
