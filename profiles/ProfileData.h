#pragma once
// Profile objects: the JSON documents of one device and typed access to their members.
//
// A profile file holds {"Device": [device document, ...], "profilename", "profileUUID"}; the
// device's own document is the element at the document index (0 for every kind). The object
// keeps the current device document, a scratch document (to edit another profile without
// disturbing the current one) and the light configuration in memory. Setters change only the
// memory; SaveDocument / SaveScratchDocument write the file. Getters return copies and refresh
// the cached copy of what they read.
//
// Folders are never computed here: the owner passes every path. No locking: one thread uses
// an object at a time.

#include <json/json.h>

#include <string>
#include <vector>

#include "profiles/ProfileRecords.h"

namespace quorix {

class CBasicProfiledata {
public:
    CBasicProfiledata() = default;
    virtual ~CBasicProfiledata() = default;
    CBasicProfiledata(const CBasicProfiledata&) = delete;
    CBasicProfiledata& operator=(const CBasicProfiledata&) = delete;

    // ---- paths (the setters ignore an empty path) ----
    void SetProfilePath(const std::string& path);
    const std::string& GetProfilePath() const { return profilePath_; }
    // The device model's default profile file: seeds a profile that lacks the device's document.
    void SetFallbackPath(const std::string& path);
    const std::string& GetFallbackPath() const { return fallbackPath_; }
    void SetLightConfigPath(const std::string& path);
    const std::string& GetLightConfigPath() const { return lightConfigPath_; }
    // A relative effect-file "Guid" is taken relative to this folder; with none set, relative
    // to the process's current folder.
    void SetLightEffectFolder(const std::string& folder) { lightEffectFolder_ = folder; }
    // Which "LightInfo" list of the light configuration the effect lookup reads: the device's
    // light index (the list its mode names come from). -1 (the default) uses the document index.
    void SetLightConfigIndex(int index) { lightConfigIndex_ = index; }
    void SetDocumentIndex(int index);
    int GetDocumentIndex() const { return documentIndex_; }

    // ---- documents ----
    // Reads the device document from the profile file at `path`. When the file lacks it (no
    // file, no element, not JSON), it is seeded from the fallback file and the profile file is
    // written; a damaged file is first kept aside as "<path>.damaged-<id>".
    Json::Value LoadDocument(const std::string& path);
    Json::Value LoadScratchDocument(const std::string& path);
    Json::Value LoadLightConfig(const std::string& path);

    Json::Value& Document() { return document_; }
    const Json::Value& Document() const { return document_; }
    Json::Value& ScratchDocument() { return scratch_; }
    const Json::Value& LightConfig() const { return lightConfig_; }

    // ---- lighting ----
    LightSetting GetLightInfo();
    void SetLightInfo(const LightSetting& setting);
    AudioLightSetting GetAudioLightInfo();
    void SetAudioLightInfo(const AudioLightSetting& setting);
    std::vector<LightSetting> GetLightList();
    // The effect frames of the selected light mode (the mode of the last Get/SetLightInfo).
    std::vector<LightEffectFrame> GetLightEffectFrames();

    // ---- key lists ----
    std::vector<KeyListEntry> GetKeyList();
    void SetKeyList(const std::vector<KeyListEntry>& entries);
    std::vector<KeyListEntry> GetScratchKeyList();
    void SetScratchKeyList(const std::vector<KeyListEntry>& entries);

    // Cached copies of the last values read or written.
    const LightSetting& CachedLightInfo() const { return lightInfo_; }
    const std::vector<LightEffectFrame>& CachedLightEffectFrames() const { return effectFrames_; }

    // ---- saving: true when the file is on disk; a failure leaves the old file as it was ----
    // The current device document into the profile file.
    virtual bool SaveDocument();
    // Puts `document` into the "Device" array of the file at `path` (other members survive).
    virtual bool WriteDeviceDocument(const Json::Value& document, const std::string& path);
    // The scratch document into the profile file at `path`.
    virtual bool SaveScratchDocument(const std::string& path);
    // A whole JSON value to `path`.
    virtual bool WriteDocument(const Json::Value& value, const std::string& path);

protected:
    Json::Value LoadInto(Json::Value& slot, const std::string& path);

    // Typed member access on the current document, shared by the subclasses.
    const Json::Value& Member(const char* key) const;
    Json::Value& MemberForWrite(const char* key);

    std::string profilePath_;
    std::string fallbackPath_;
    std::string lightConfigPath_;
    std::string lightEffectFolder_;
    int lightConfigIndex_ = -1;
    int documentIndex_ = 0;

    Json::Value document_;
    Json::Value scratch_;
    Json::Value lightConfig_;

    LightSetting lightInfo_;
    AudioLightSetting audioLightInfo_;
    std::vector<LightSetting> lightList_;
    std::vector<LightEffectFrame> effectFrames_;
    std::vector<KeyListEntry> keyList_;
    std::vector<KeyListEntry> scratchKeyList_;
};

class CKeyboardProfiledata : public CBasicProfiledata {
public:
    KeyboardSystemStages GetSystemStages();
    void SetSystemStages(const KeyboardSystemStages& stages);
    int GetFrameIntervalTime();
    void SetFrameIntervalTime(int milliseconds);
    void SetDefaultMainPage(int value);
    // The first `count` colours of custom group `group`; missing entries are written as zeros.
    std::vector<CustomLightColor> GetCustomLightColors(int group, int count);
    void SetCustomLightColors(int group, const std::vector<CustomLightColor>& colors);
    int GetCustomLightGroupIndex();
    void SetCustomLightGroupIndex(int group);

private:
    KeyboardSystemStages systemStages_;
    std::vector<CustomLightColor> customColors_;
    int customGroupIndex_ = 0;
};

class CMouseProfiledata : public CBasicProfiledata {
public:
    // Stored stages replace the cached ones index by index; cached stages beyond the stored
    // count stay. Also reads the active stage.
    std::vector<DpiStage> GetDpiStages();
    void SetDpiStages(const std::vector<DpiStage>& stages);
    int GetActiveDpiStage() const { return activeDpiStage_; }  // cached, not read
    void SetActiveDpiStage(int stage);
    MouseSystemStages GetMouseSystemStages();
    void SetMouseSystemStages(const MouseSystemStages& stages);
    std::vector<CorrectInfoEntry> GetCorrectInfo();

private:
    std::vector<DpiStage> dpiStages_;
    int activeDpiStage_ = 0;
    MouseSystemStages systemStages_;
    std::vector<CorrectInfoEntry> correctInfo_;
};

// The "EQHzValueInfo" slot of an equaliser type: 1–12 stay, 13 (custom) has none (0), every
// other value uses slot 1.
int EqSlot(int eqType);

inline constexpr int kEqBandCount = 10;

class CDo6533Profiledata : public CBasicProfiledata {
public:
    HeadsetSystemSetStages GetSystemSetStages();
    void SetSystemSetStages(const HeadsetSystemSetStages& stages);
    // Ten band values of the type's slot; an unstored slot is written as ten zeros. Type 13
    // has no values and writes nothing.
    std::vector<int> GetEqValues(int eqType);
    void SetEqValues(int eqType, const std::vector<int>& values);
    std::vector<std::string> GetCustomEqNames();
    void SetCustomEqNames(const std::vector<std::string>& names);
    std::vector<int> GetCustomEqValues(int index);
    void SetCustomEqValues(int index, const std::vector<int>& values);

private:
    HeadsetSystemSetStages systemSetStages_;
    std::vector<int> eqValues_;
};

}  // namespace quorix
