#pragma once
// The profile list of one device model: "ProfileList.ini" (a JSON document despite its name)
// in the model's data folder, naming the profiles in display order and the selected one. Each
// profile is the file folder + uuid + ".Json", whose "profilename"/"profileUUID" repeat the
// entry's.
//
// No UI here: operations return a status, the page shows its message.
//
// Safety: a list that cannot be read is never overwritten: it is set aside as
// "ProfileList.ini.damaged-<time>" and the list is rebuilt from the profile files in the
// folder. A UUID names a file in the folder, so one with a path part ('/', '\', ':', "..") or
// an empty one is dropped when the list is read.

#include <json/json.h>

#include <string>
#include <vector>

namespace quorix {

struct ProfileListEntry {
    std::string name, uuid;
    int isLink = 0;
    std::string linkName;
};

inline constexpr const char* kProfileListFileName = "ProfileList.ini";
inline constexpr int kMaxProfiles = 50;  // what Add allows; copy and import may go beyond

enum class ProfileListStatus {
    Ok,
    TooMany,         // Add with 50 profiles listed
    NameTaken,       // another profile has the name, ignoring case
    BlankName,       // empty or white space only
    NoSuchProfile,   // the index is not in the list (or the profile left it meanwhile)
    LastProfile,     // the only profile is never deleted
    ListUnreadable,  // the list could be neither read nor rebuilt: nothing was written
    WriteFailed,     // a file could not be written: everything is as it was
    NotAProfile,     // import: not a profile document
    WrongKind,       // import: a profile of another kind of device
    NoLeftButton,    // import: a mouse profile whose keys have no left button
    Unreadable,      // the profile (export) or the default profile (reset) cannot be read
};

// The message key shown for a status ("" for Ok).
const char* ProfileListStatusMessage(ProfileListStatus status);

// The device kind (1 keyboard, 2 mouse, 3 pad, 7 headset) whose document a profile holds,
// judged by the members only that kind has; 0 when it holds no device document.
int ProfileDocumentKind(const Json::Value& profile);
// True when a mouse profile's key list gives some key the left button.
bool HasLeftButton(const Json::Value& profile);

// Naming rules. Names are compared ignoring case.
// "profile%d" with the smallest n >= 1 not taken.
std::string NewProfileName(const std::vector<ProfileListEntry>& entries);
// "%s copy", again and again until free.
std::string CopyProfileName(const std::vector<ProfileListEntry>& entries, const std::string& name);
// name, name(1), name(1)(2) … : each suffix is added to the last candidate.
std::string ImportProfileName(const std::vector<ProfileListEntry>& entries, const std::string& name);
// Invalid UTF-8 bytes replaced, so the list stays readable.
std::string ValidUtf8Name(const std::string& name);

// True when the UUID names a file inside the folder (not empty, no path parts).
bool IsSafeProfileUuid(const std::string& uuid);

class CProfileList {
public:
    // folder: the device model's data folder ('/'-terminated); defaultProfilePath: the model's
    // shipped default profile file; deviceKind: the model kind (1 keyboard, 2 mouse, 3 pad,
    // 7 headset).
    CProfileList(std::string folder, std::string defaultProfilePath, int deviceKind);

    // Reads "ProfileList.ini". A missing or empty list is rebuilt from the profile files
    // already in the folder, or, when there are none, seeded with "profile1" (a copy of the
    // default profile file with "profilename"/"profileUUID" set, written as
    // folder + uuid + ".Json"). A damaged list is set aside first. False only when no list
    // could be read or created; Entries() may then still hold what was found in the folder.
    bool Load();

    std::string CurrentProfileUUID() const;  // "" when none
    int CurrentIndex() const;                // -1 when the list is empty
    const std::vector<ProfileListEntry>& Entries() const { return entries_; }
    std::string ProfilePath(const std::string& uuid) const;  // folder + uuid + ".Json"

    // The operations below take an index into Entries() as last read, re-read the list from
    // disk, find that profile there by its id and write the list back at once. A failed
    // write leaves both the list and the profile files as they were.

    // Appends "profile%d" made from the default profile; the selection stays.
    ProfileListStatus Add(int* newIndex = nullptr);
    // Appends a copy of profile `index` named "%s copy"; the selection stays.
    ProfileListStatus Copy(int index, int* newIndex = nullptr);
    // Renames profile `index` in the list and in its file.
    ProfileListStatus Rename(int index, const std::string& name);
    // Removes profile `index` from the list (written first), then deletes its file. The
    // recorded selection becomes the one before it (0 for the first); `newSelection` gets it.
    ProfileListStatus Delete(int index, int* newSelection = nullptr);
    // Rewrites profile `index` from the default profile, keeping its names; a headset keeps
    // its custom equalisers.
    ProfileListStatus Reset(int index);
    // Adds the profile file at `path` under its file name (made unique with "(%d)"), after
    // checking it is a profile of this device's kind.
    ProfileListStatus Import(const std::string& path, int* newIndex = nullptr);
    // Copies profile `index`'s file unchanged to `path`; refused when it cannot be read.
    ProfileListStatus Export(int index, const std::string& path);
    // Records `index` as the selection; CurrentProfileUUID follows.
    ProfileListStatus Select(int index);

    // Index of the entry with that id; -1 when none.
    int IndexOf(const std::string& uuid) const;

    const std::string& Folder() const { return folder_; }
    const std::string& DefaultProfilePath() const { return defaultProfilePath_; }
    int DeviceKind() const { return deviceKind_; }
    std::string ListPath() const;

private:
    // Re-reads the list and finds the profile entries_[index] named before: its new index,
    // or -1 with `status` set.
    int Refind(int index, ProfileListStatus& status);
    // Appends an entry for a profile file just written; removes the file again when the
    // list cannot be written.
    ProfileListStatus AppendWritten(const std::string& name, const std::string& uuid, int* newIndex);
    // Entries from a parsed list document; false when it is no list of ours.
    bool ParseList(const Json::Value& document);
    // Entries from the profile files in the folder, oldest first.
    void RebuildFromFolder();
    // Writes a new profile file from the default one with the two names set.
    bool WriteProfileFromDefault(const std::string& name, const std::string& uuid) const;
    bool WriteList() const;
    Json::Value ListDocument() const;
    std::string NewUuid() const;

    std::string folder_;
    std::string defaultProfilePath_;
    int deviceKind_ = 0;
    std::vector<ProfileListEntry> entries_;
    int current_ = -1;
};

}  // namespace quorix
