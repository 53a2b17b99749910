#include "profiles/ProfileList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"

namespace quorix {

namespace {

constexpr const char* kProfileExtension = ".Json";

bool NameTaken(const std::vector<ProfileListEntry>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const ProfileListEntry& e) { return EqualsNoCase(e.name, name); });
}

// Appends "(1)", "(2)" … to the current candidate until no entry has that name.
std::string UniqueBySuffix(const std::vector<ProfileListEntry>& entries, std::string name) {
    for (int n = 1; NameTaken(entries, name); ++n) {
        name += "(" + std::to_string(n) + ")";
    }
    return name;
}

}  // namespace

bool IsSafeProfileUuid(const std::string& uuid) {
    if (uuid.empty()) {
        return false;
    }
    for (char c : uuid) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') {
            return false;
        }
    }
    return uuid.find("..") == std::string::npos;
}

CProfileList::CProfileList(std::string folder, std::string defaultProfilePath, int deviceKind)
    : folder_(std::move(folder)), defaultProfilePath_(std::move(defaultProfilePath)), deviceKind_(deviceKind) {
    if (!folder_.empty() && folder_.back() != '/') {
        folder_ += '/';
    }
}

std::string CProfileList::ListPath() const {
    return folder_ + kProfileListFileName;
}

std::string CProfileList::ProfilePath(const std::string& uuid) const {
    return folder_ + uuid + kProfileExtension;
}

std::string CProfileList::CurrentProfileUUID() const {
    return current_ >= 0 && current_ < static_cast<int>(entries_.size()) ? entries_[current_].uuid : std::string();
}

int CProfileList::CurrentIndex() const {
    return current_;
}

bool CProfileList::Load() {
    entries_.clear();
    current_ = -1;

    Json::Value document;
    const JsonFileState state = ReadJsonFileState(ListPath(), document);
    if (state == JsonFileState::Parsed && ParseList(document)) {
        if (!entries_.empty()) {
            return true;
        }
    } else if (state != JsonFileState::Missing) {
        // Damaged: keep it beside, never write over it.
        if (!SetAsideDamagedFile(ListPath())) {
            RebuildFromFolder();
            return false;
        }
    }

    // No usable list: the profiles already in the folder, else a first "profile1".
    RebuildFromFolder();
    if (entries_.empty()) {
        ProfileListEntry first;
        first.name = "profile1";
        first.uuid = NewUuid();
        entries_.push_back(first);
        current_ = 0;
        if (!WriteProfileFromDefault(first.name, first.uuid)) {
            DebugOutput("first profile could not be written: " + ProfilePath(first.uuid));
        }
    }
    if (!WriteList()) {
        DebugOutput("profile list could not be written: " + ListPath());
        return false;
    }
    return true;
}

bool CProfileList::ParseList(const Json::Value& document) {
    if (!document.isObject()) {
        return false;
    }
    const Json::Value& list = JsonMember(document, "profilelist");
    if (!list.isNull() && !list.isArray()) {
        return false;
    }
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& element = list[i];
        ProfileListEntry entry;
        entry.name = JsonString(JsonMember(element, "profilename"));
        entry.uuid = JsonString(JsonMember(element, "profileUUID"));
        if (!IsSafeProfileUuid(entry.uuid)) {
            DebugOutput("profile list entry without a usable id skipped");
            continue;
        }
        const bool duplicate = std::any_of(entries_.begin(), entries_.end(),
                                           [&](const ProfileListEntry& e) { return e.uuid == entry.uuid; });
        if (duplicate) {
            continue;
        }
        entries_.push_back(std::move(entry));
    }
    if (!entries_.empty()) {
        const int64_t select = JsonInt(JsonMember(document, "profileselect"));
        current_ = static_cast<int>(std::clamp<int64_t>(select, 0, static_cast<int64_t>(entries_.size()) - 1));
    }
    return true;
}

void CProfileList::RebuildFromFolder() {
    entries_.clear();
    current_ = -1;
    std::vector<std::string> uuids;
    std::error_code error;
    std::filesystem::directory_iterator it(folder_.empty() ? std::string(".") : folder_, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string file = it->path().filename().string();
        const std::string ext = kProfileExtension;
        if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0) {
            continue;
        }
        const std::string uuid = file.substr(0, file.size() - ext.size());
        std::error_code typeError;
        if (IsSafeProfileUuid(uuid) && it->is_regular_file(typeError)) {
            uuids.push_back(uuid);
        }
    }
    std::sort(uuids.begin(), uuids.end());  // timestamp ids: creation order
    for (const std::string& uuid : uuids) {
        Json::Value profile = ReadJsonValue(ProfilePath(uuid));
        if (!profile.isObject()) {
            continue;
        }
        std::string name = JsonString(JsonMember(profile, "profilename"));
        if (IsBlank(name)) {
            name = uuid;
        }
        ProfileListEntry entry;
        entry.name = UniqueBySuffix(entries_, name);
        entry.uuid = uuid;
        entries_.push_back(std::move(entry));
    }
    if (!entries_.empty()) {
        current_ = 0;
        DebugOutput("profile list rebuilt from " + std::to_string(entries_.size()) + " profile files");
    }
}

bool CProfileList::WriteProfileFromDefault(const std::string& name, const std::string& uuid) const {
    Json::Value profile = ReadJsonValue(defaultProfilePath_);
    if (!profile.isObject()) {
        profile = Json::Value(Json::objectValue);
    }
    profile["profilename"] = name;
    profile["profileUUID"] = uuid;
    return WriteJsonFile(ProfilePath(uuid), profile);
}

Json::Value CProfileList::ListDocument() const {
    Json::Value document(Json::objectValue);
    Json::Value& list = document["profilelist"] = Json::Value(Json::arrayValue);
    for (const ProfileListEntry& entry : entries_) {
        Json::Value element(Json::objectValue);
        element["profilename"] = entry.name;
        element["profileUUID"] = entry.uuid;
        element["profileislink"] = 0;
        element["profilelinkmame"] = "";
        list.append(element);
    }
    document["profileselect"] = std::max(current_, 0);
    return document;
}

bool CProfileList::WriteList() const {
    return WriteJsonFile(ListPath(), ListDocument());
}

std::string CProfileList::NewUuid() const {
    // Two ids made within one millisecond would be equal: count on until free.
    const std::string base = MakeTimestampId();
    std::string uuid = base;
    std::error_code error;
    for (int n = 1;; ++n) {
        const bool listed = std::any_of(entries_.begin(), entries_.end(),
                                        [&](const ProfileListEntry& e) { return e.uuid == uuid; });
        if (!listed && !std::filesystem::exists(ProfilePath(uuid), error)) {
            return uuid;
        }
        uuid = base + "_" + std::to_string(n);
    }
}

}  // namespace quorix
