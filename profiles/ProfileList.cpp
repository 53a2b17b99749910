/*
 * Keeps the list of a device's profiles and carries out add, copy, rename, delete, reset, import,
 * export and select on it. The list is a JSON file in one folder that names each profile and its
 * file id, plus the selected index. Each operation rereads the list from disk through Load or
 * Refind before using it. When a list write fails, the in-memory change is undone and, where the
 * code can, so is the file change. Load repairs a missing or damaged list by scanning the folder's
 * profile files, or by creating a first profile from the default profile. Status codes map to
 * message keys through ProfileListStatusMessage.
 */
#include "profiles/ProfileList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"

namespace quorix {

namespace {

// Case matters: RebuildFromFolder picks up only files ending exactly in this text.
constexpr const char* kProfileExtension = ".Json";

// Names are compared without case, so "Profile1" counts as taken when "profile1" is listed.
bool NameTaken(const std::vector<ProfileListEntry>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const ProfileListEntry& e) { return EqualsNoCase(e.name, name); });
}

// Appends "(1)", "(2)" … to the current candidate until no entry has that name.
std::string UniqueBySuffix(const std::vector<ProfileListEntry>& entries, std::string name) {
    // With "A" and "A(1)" taken, "A" becomes "A(1)" and then "A(1)(2)", since each suffix is added
    // to the last candidate.
    for (int n = 1; NameTaken(entries, name); ++n) {
        name += "(" + std::to_string(n) + ")";
    }
    return name;
}

bool Has(const Json::Value& object, const char* key) {
    return !JsonMember(object, key).isNull();
}

// 1 keyboard (wired or receiver), 2 mouse (wired or receiver), 3 pad, 7 headset; 0 others.
int ModelKind(int deviceKind) {
    switch (deviceKind) {
        case 1:
        case 9: return 1;
        case 2:
        case 6: return 2;
        case 3: return 3;
        case 7: return 7;
        default: return 0;
    }
}

bool RemoveRegularFile(const std::string& path) {
    std::error_code error;
    // Only a regular file is removed. Errors are held in error, so a missing path or a directory
    // simply yields false.
    return std::filesystem::is_regular_file(path, error) && std::filesystem::remove(path, error);
}

}  // namespace

const char* ProfileListStatusMessage(ProfileListStatus status) {
    switch (status) {
        case ProfileListStatus::Ok: return "";
        case ProfileListStatus::TooMany: return "message_text_32";
        case ProfileListStatus::NameTaken: return "message_text_5";
        case ProfileListStatus::BlankName: return "message_text_25";
        case ProfileListStatus::NoSuchProfile: return "profile_missing_text";
        case ProfileListStatus::LastProfile: return "profile_last_text";
        case ProfileListStatus::ListUnreadable: return "profile_list_unreadable_text";
        case ProfileListStatus::WriteFailed: return "profile_write_failed_text";
        case ProfileListStatus::NotAProfile: return "profile_import_invalid_text";
        case ProfileListStatus::WrongKind: return "profile_import_wrong_kind_text";
        case ProfileListStatus::NoLeftButton: return "profile_import_no_left_button_text";
        case ProfileListStatus::Unreadable: return "profile_unreadable_text";
    }
    // Covers a status value that no case names.
    return "";
}

// The checks run in this order, so a document with both DPIStages and KeyList counts as a mouse
// (2), and so does a mouse document with SystemStages. The results use the same numbers as
// ModelKind, which lets Import compare the two directly.
int ProfileDocumentKind(const Json::Value& profile) {
    const Json::Value& device = JsonElement(JsonMember(profile, "Device"), 0);
    if (!device.isObject()) {
        return 0;
    }
    if (Has(device, "DPIStages") || Has(device, "ReportStages") || Has(device, "CorrectInfo")) {
        return 2;
    }
    if (Has(device, "SystemSetStages") || Has(device, "EQHzValueInfo") || Has(device, "CustomEQNameInfo") ||
        Has(device, "CustomEQHzValueInfo")) {
        return 7;
    }
    if (Has(device, "KeyList") || Has(device, "AudioLightInfo") || Has(device, "CustomLightMode") ||
        Has(device, "SystemStages") || Has(device, "FrameIntervalTime")) {
        return 1;
    }
    if (Has(device, "LightInfo") || Has(device, "LightList")) {
        return 3;
    }
    return 0;
}

bool HasLeftButton(const Json::Value& profile) {
    const Json::Value& keys = JsonMember(JsonElement(JsonMember(profile, "Device"), 0), "KeyList");
    for (Json::ArrayIndex i = 0; i < JsonSize(keys); ++i) {
        const int64_t a = JsonInt(JsonMember(keys[i], "Assignment"));
        // Matches a packed assignment whose bits 16–23 are 0x10, whose bits 8–15 are 0x01 and
        // whose low byte is 0, such as 0x100100. Only the first Device element's KeyList is
        // searched.
        if (((a >> 16) & 0xFF) == 0x10 && ((a >> 8) & 0xFF) == 0x01 && (a & 0xFF) == 0) {
            return true;
        }
    }
    return false;
}

std::string NewProfileName(const std::vector<ProfileListEntry>& entries) {
    // Counts up from profile1 and returns the first name no entry holds, ignoring case. With
    // profile1 and profile3 listed, it returns profile2.
    for (int n = 1;; ++n) {
        std::string name = "profile" + std::to_string(n);
        if (!NameTaken(entries, name)) {
            return name;
        }
    }
}

std::string CopyProfileName(const std::vector<ProfileListEntry>& entries, const std::string& name) {
    // Adds " copy" again while the name is taken: "A copy", then "A copy copy".
    std::string copy = name + " copy";
    while (NameTaken(entries, copy)) {
        copy += " copy";
    }
    return copy;
}

std::string ImportProfileName(const std::vector<ProfileListEntry>& entries, const std::string& name) {
    return UniqueBySuffix(entries, name);
}

std::string ValidUtf8Name(const std::string& name) {
    // A name that isn't valid UTF-8 is passed through Utf8ToWide and back through WideToUtf8.
    return IsValidUtf8(name) ? name : WideToUtf8(Utf8ToWide(name));
}

bool IsSafeProfileUuid(const std::string& uuid) {
    if (uuid.empty()) {
        return false;
    }
    for (char c : uuid) {
        // Separators, a drive colon and NUL are refused here, and ".." is refused below, so
        // ProfilePath(uuid) names a single file directly inside folder_.
        if (c == '/' || c == '\\' || c == ':' || c == '\0') {
            return false;
        }
    }
    return uuid.find("..") == std::string::npos;
}

CProfileList::CProfileList(std::string folder, std::string defaultProfilePath, int deviceKind)
    : folder_(std::move(folder)), defaultProfilePath_(std::move(defaultProfilePath)), deviceKind_(deviceKind) {
    // The trailing '/' lets ListPath and ProfilePath join by plain concatenation. An empty folder
    // stays empty, so paths are then relative to the current folder.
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
    // Empty whenever current_ is out of range, for example -1 after a rebuild that found no
    // profile files.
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
    // A parsed list that ParseList rejects, such as a non-object root, falls to the else branch
    // and is set aside like an unparsable one. A parsed list with no usable entries goes straight
    // to the rebuild and is then overwritten.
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
        // The list entry exists even if its profile file can't be written; that failure is only
        // logged.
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
    // A missing list is accepted and gives no entries, which makes Load rebuild.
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
        // The first entry with a given id wins, and later duplicates are dropped.
        const bool duplicate = std::any_of(entries_.begin(), entries_.end(),
                                           [&](const ProfileListEntry& e) { return e.uuid == entry.uuid; });
        if (duplicate) {
            continue;
        }
        entries_.push_back(std::move(entry));
    }
    if (!entries_.empty()) {
        const int64_t select = JsonInt(JsonMember(document, "profileselect"));
        // The selection is clamped to the entries kept: with three entries, 9 selects 2 and -4
        // selects 0.
        current_ = static_cast<int>(std::clamp<int64_t>(select, 0, static_cast<int64_t>(entries_.size()) - 1));
    }
    return true;
}

void CProfileList::RebuildFromFolder() {
    entries_.clear();
    current_ = -1;
    std::vector<std::string> uuids;
    std::error_code error;
    // Iteration errors are held in error and end the loop. Whatever was collected so far is still
    // used.
    std::filesystem::directory_iterator it(folder_.empty() ? std::string(".") : folder_, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string file = it->path().filename().string();
        const std::string ext = kProfileExtension;
        // The name must be longer than the extension, so a file named just ".Json" is never picked
        // up.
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
        // Files that don't read as a JSON object are skipped rather than listed.
        if (!profile.isObject()) {
            continue;
        }
        std::string name = JsonString(JsonMember(profile, "profilename"));
        // A blank stored name falls back to the id. UniqueBySuffix then keeps the names distinct
        // under case-insensitive comparison.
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
    // A missing or non-object default profile still yields a file holding just the name and the
    // id.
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
    // Each entry is written with a fixed profileislink of 0 and an empty profilelinkmame.
    Json::Value& list = document["profilelist"] = Json::Value(Json::arrayValue);
    for (const ProfileListEntry& entry : entries_) {
        Json::Value element(Json::objectValue);
        element["profilename"] = entry.name;
        element["profileUUID"] = entry.uuid;
        element["profileislink"] = 0;
        element["profilelinkmame"] = "";
        list.append(element);
    }
    // A current_ of -1 is stored as 0.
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
        // An id is free only if no entry lists it and no file with that name exists. After base,
        // the candidates are base_1, base_2 and so on.
        if (!listed && !std::filesystem::exists(ProfilePath(uuid), error)) {
            return uuid;
        }
        uuid = base + "_" + std::to_string(n);
    }
}

int CProfileList::IndexOf(const std::string& uuid) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].uuid == uuid) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CProfileList::Refind(int index, ProfileListStatus& status) {
    // index refers to the list as last loaded. Its id is captured before the reload, so a list
    // changed on disk in between still leads to the same profile, or to NoSuchProfile if that
    // profile was removed.
    if (index < 0 || index >= static_cast<int>(entries_.size())) {
        status = ProfileListStatus::NoSuchProfile;
        return -1;
    }
    const std::string uuid = entries_[index].uuid;
    if (!Load()) {
        status = ProfileListStatus::ListUnreadable;
        return -1;
    }
    const int found = IndexOf(uuid);
    status = found < 0 ? ProfileListStatus::NoSuchProfile : ProfileListStatus::Ok;
    return found;
}

ProfileListStatus CProfileList::AppendWritten(const std::string& name, const std::string& uuid, int* newIndex) {
    ProfileListEntry entry;
    entry.name = name;
    entry.uuid = uuid;
    entries_.push_back(std::move(entry));
    // The profile file is already written. If the list can't be written, the entry is popped and
    // the new file is removed.
    if (!WriteList()) {
        entries_.pop_back();
        RemoveRegularFile(ProfilePath(uuid));
        return ProfileListStatus::WriteFailed;
    }
    if (newIndex) {
        *newIndex = static_cast<int>(entries_.size()) - 1;
    }
    return ProfileListStatus::Ok;
}

ProfileListStatus CProfileList::Add(int* newIndex) {
    if (!Load()) {
        return ProfileListStatus::ListUnreadable;
    }
    // The limit applies to the freshly loaded list, so profiles added elsewhere count toward it.
    if (entries_.size() >= static_cast<size_t>(kMaxProfiles)) {
        return ProfileListStatus::TooMany;
    }
    const std::string name = NewProfileName(entries_);
    const std::string uuid = NewUuid();
    if (!WriteProfileFromDefault(name, uuid)) {
        return ProfileListStatus::WriteFailed;
    }
    return AppendWritten(name, uuid, newIndex);
}

ProfileListStatus CProfileList::Copy(int index, int* newIndex) {
    ProfileListStatus status;
    const int i = Refind(index, status);
    if (i < 0) {
        return status;
    }
    // The name is made unique before the source is read. With "A" and "A copy" listed, the copy is
    // named "A copy copy".
    const std::string name = CopyProfileName(entries_, entries_[i].name);
    Json::Value profile = ReadJsonValue(ProfilePath(entries_[i].uuid));
    if (!profile.isObject()) {
        // A profile never saved yet holds the defaults.
        profile = ReadJsonValue(defaultProfilePath_);
        if (!profile.isObject()) {
            profile = Json::Value(Json::objectValue);
        }
    }
    const std::string uuid = NewUuid();
    profile["profilename"] = name;
    profile["profileUUID"] = uuid;
    if (!WriteJsonFile(ProfilePath(uuid), profile)) {
        return ProfileListStatus::WriteFailed;
    }
    return AppendWritten(name, uuid, newIndex);
}

ProfileListStatus CProfileList::Rename(int index, const std::string& newName) {
    if (IsBlank(newName)) {
        return ProfileListStatus::BlankName;
    }
    const std::string name = ValidUtf8Name(newName);
    ProfileListStatus status;
    const int i = Refind(index, status);
    if (i < 0) {
        return status;
    }
    for (size_t j = 0; j < entries_.size(); ++j) {
        // The entry being renamed is skipped, so changing only the case of its own name is
        // allowed.
        if (static_cast<int>(j) != i && EqualsNoCase(entries_[j].name, name)) {
            return ProfileListStatus::NameTaken;
        }
    }
    const std::string path = ProfilePath(entries_[i].uuid);
    bool readable = true;
    Json::Value profile = ReadJsonForRewrite(path, &readable);
    if (!readable) {
        return ProfileListStatus::WriteFailed;
    }
    // The earlier content is kept so the file change can be undone if the list write fails.
    const Json::Value before = profile;
    profile["profilename"] = name;
    profile["profileUUID"] = entries_[i].uuid;
    if (!WriteJsonFile(path, profile)) {
        return ProfileListStatus::WriteFailed;
    }
    const std::string oldName = entries_[i].name;
    entries_[i].name = name;
    if (!WriteList()) {
        entries_[i].name = oldName;
        // A null earlier value leads to removing the file instead of writing null back.
        if (before.isNull()) {
            RemoveRegularFile(path);
        } else {
            WriteJsonFile(path, before);
        }
        return ProfileListStatus::WriteFailed;
    }
    return ProfileListStatus::Ok;
}

ProfileListStatus CProfileList::Delete(int index, int* newSelection) {
    ProfileListStatus status;
    const int i = Refind(index, status);
    if (i < 0) {
        return status;
    }
    // The list must keep one profile, so a one-entry list is refused.
    if (entries_.size() < 2) {
        return ProfileListStatus::LastProfile;
    }
    const ProfileListEntry removed = entries_[i];
    const int oldCurrent = current_;
    // The entry before the deleted one becomes selected, or the first entry when index 0 is
    // deleted; deleting index 2 of 4 selects 1.
    const int selection = i > 0 ? i - 1 : 0;
    entries_.erase(entries_.begin() + i);
    current_ = selection;
    // The list first: a list naming a deleted file is worse than a file no list names.
    if (!WriteList()) {
        entries_.insert(entries_.begin() + i, removed);
        current_ = oldCurrent;
        return ProfileListStatus::WriteFailed;
    }
    // A file that can't be removed stays on disk unlisted, and the delete still succeeds.
    if (!RemoveRegularFile(ProfilePath(removed.uuid))) {
        DebugOutput("deleted profile's file stays: " + ProfilePath(removed.uuid));
    }
    if (newSelection) {
        *newSelection = selection;
    }
    return ProfileListStatus::Ok;
}

ProfileListStatus CProfileList::Reset(int index) {
    ProfileListStatus status;
    const int i = Refind(index, status);
    if (i < 0) {
        return status;
    }
    // An unreadable default fails the reset before the existing file is touched.
    Json::Value profile = ReadJsonValue(defaultProfilePath_);
    if (!profile.isObject()) {
        return ProfileListStatus::Unreadable;
    }
    const std::string path = ProfilePath(entries_[i].uuid);
    profile["profilename"] = entries_[i].name;
    profile["profileUUID"] = entries_[i].uuid;
    if (ModelKind(deviceKind_) == 7) {
        // The user's own equalisers survive a reset.
        const Json::Value current = ReadJsonValue(path);
        const Json::Value& from = JsonElement(JsonMember(current, "Device"), 0);
        Json::Value* to = JsonArraySlot(JsonObjectSlot(profile, "Device"), 0);
        // Each key is copied only when the current file's first Device element has it and the
        // default has a first Device slot.
        for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
            if (to && !JsonMember(from, key).isNull()) {
                JsonObjectSlot(*to, key) = from[key];
            }
        }
    }
    return WriteJsonFile(path, profile) ? ProfileListStatus::Ok : ProfileListStatus::WriteFailed;
}

ProfileListStatus CProfileList::Import(const std::string& path, int* newIndex) {
    Json::Value profile;
    // These checks run before the list is loaded. The file must parse to an object with string
    // profilename and profileUUID, and its document kind must match the model's unless the model
    // kind is 0. When the device is a mouse, the profile also needs a KeyList entry that
    // HasLeftButton accepts.
    if (ReadJsonFileState(path, profile) != JsonFileState::Parsed || !profile.isObject() ||
        !JsonMember(profile, "profilename").isString() || !JsonMember(profile, "profileUUID").isString()) {
        return ProfileListStatus::NotAProfile;
    }
    const int documentKind = ProfileDocumentKind(profile);
    if (documentKind == 0) {
        return ProfileListStatus::NotAProfile;
    }
    const int modelKind = ModelKind(deviceKind_);
    if (modelKind != 0 && documentKind != modelKind) {
        return ProfileListStatus::WrongKind;
    }
    if (modelKind == 2 && !HasLeftButton(profile)) {
        return ProfileListStatus::NoLeftButton;
    }
    if (!Load()) {
        return ProfileListStatus::ListUnreadable;
    }
    // The new name prefers the imported file's base name, then its stored profilename, then a
    // fresh profileN, and it gets a numeric suffix if taken.
    std::string base = ValidUtf8Name(FileBaseName(path));
    if (IsBlank(base)) {
        base = ValidUtf8Name(JsonString(profile["profilename"]));
    }
    if (IsBlank(base)) {
        base = NewProfileName(entries_);
    }
    const std::string name = ImportProfileName(entries_, base);
    const std::string uuid = NewUuid();
    // The stored id is always replaced by a new one, so an import never takes over an existing
    // profile's file.
    profile["profilename"] = name;
    profile["profileUUID"] = uuid;
    if (!WriteJsonFile(ProfilePath(uuid), profile)) {
        return ProfileListStatus::WriteFailed;
    }
    const ProfileListStatus appended = AppendWritten(name, uuid, newIndex);
    if (appended == ProfileListStatus::Ok) {
        // A profile saved under an empty id once: no list names it.
        RemoveRegularFile(folder_ + kProfileExtension);
    }
    return appended;
}

ProfileListStatus CProfileList::Export(int index, const std::string& path) {
    ProfileListStatus status;
    const int i = Refind(index, status);
    if (i < 0) {
        return status;
    }
    const std::string source = ProfilePath(entries_[i].uuid);
    Json::Value profile;
    // The source must parse to an object before it is exported. The file itself, not the parsed
    // value, is handed to CopyFileAtomically.
    if (ReadJsonFileState(source, profile) != JsonFileState::Parsed || !profile.isObject()) {
        return ProfileListStatus::Unreadable;
    }
    return CopyFileAtomically(source, path) ? ProfileListStatus::Ok : ProfileListStatus::WriteFailed;
}

ProfileListStatus CProfileList::Select(int index) {
    ProfileListStatus status;
    const int i = Refind(index, status);
    if (i < 0) {
        return status;
    }
    const int oldCurrent = current_;
    // If the list write fails, the previous selection is restored in memory.
    current_ = i;
    if (!WriteList()) {
        current_ = oldCurrent;
        return ProfileListStatus::WriteFailed;
    }
    return ProfileListStatus::Ok;
}

}  // namespace quorix
