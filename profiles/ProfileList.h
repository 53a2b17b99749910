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

    const std::string& Folder() const { return folder_; }
    const std::string& DefaultProfilePath() const { return defaultProfilePath_; }
    int DeviceKind() const { return deviceKind_; }
    std::string ListPath() const;

private:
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
