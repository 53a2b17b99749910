#pragma once
// The device object base: one per connected peripheral. It is at once the device's page (a
// horizontal layout of the toolkit) and the owner of what the program knows about the
// device: its command and notification links, the information block, the profile document,
// the software light engine with its light thread, the sync threads and the data paths.
//
// The page is optional. Every page operation works through the toolkit interface on
// controls found by name and does nothing when a control is missing, so the object runs
// (and is tested) with no page and no window.
//
// Threads:
// - UI thread: every page operation, PresentFrame (from the device option control's timer),
//   the editors' calls.
// - Light thread: LightTick (renderers, custom effect sequence, per-LED list). It never
//   touches a control; the LED frame is a row of atomic entries that PresentFrame reads.
// - Sync threads (one per notification channel, A and B): block in a read of the
//   notification channel; stopping cancels that read, so they end within their wait.
//   They never touch a control either. Work for the UI thread (timer 1002 on the device
//   option control) is handed over by posting kMsgDeviceTimerRequest to the main window
//   handle; the main window answers it on the UI thread with OnTimerRequest. Without a
//   main window handle the request goes to the timer request sink (tests) or is dropped.
// - Device lock: light record, custom effect sequence. Effect lock: per-LED effect state.
//
// Data paths are computed from the folders the owner gives (SetFolders); this layer never
// asks where the program or the user's data live. Each device model has its own folder under
// the user data root (SetDeviceFolderName); everything the device stores lives there.
//
// Profile flow (UI thread): LoadProfile takes the selected entry of the folder's profile
// list (seeding "profile1" from the model's default profile when there is none), loads that
// document into the profile object, copies its key list and light record and calls
// ApplyLightSettings. Every change is followed by SaveProfile. Kinds override LoadProfile
// by calling the base first, then adding their own steps; the connection and the
// device-changed read come in two halves (reads on the work queue, the rest on the UI thread).

#include "devices/DeviceInfoBlock.h"
#include "devices/DeviceWorkQueue.h"
#include "devices/LightTables.h"
#include "devices/WorkerThread.h"
#include "profiles/MacroLibrary.h"
#include "link/DeviceLink.h"
#include "link/DeviceSlot.h"
#include "profiles/ProfileData.h"
#include "profiles/ProfileRecords.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorix {

// Private window message: a device asks the UI thread to start a timer on its device
// option control. wParam = the CZentraUSBDevice* (check it against the device list before
// use), lParam = timer id | elapse ms << 16. The handler calls OnTimerRequest(lParam).
inline constexpr unsigned kMsgDeviceTimerRequest = 0x0D20;
inline constexpr unsigned kTimerPresentFrame = 1000;
inline constexpr unsigned kTimerDeviceChanged = 1002;

inline constexpr int kMaxLedCount = 170;
inline constexpr int kMarqueeLength = 23;

// Consumer notification codes the base handles.
inline constexpr uint16_t kEventSettingsChanged = 0x401;

// One LED frame entry.
struct LedColour {
    uint8_t red = 0, green = 0, blue = 0, intensity = 0;
    bool operator==(const LedColour&) const = default;
    uint32_t Packed() const { return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(intensity) << 24; }
    static LedColour FromPacked(uint32_t v) {
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
};

// The colour an LED button shows: 0xFF000000 | each of red, green, blue × intensity / 255.
UiColor LedButtonColour(const LedColour& entry);

// The per-LED counters of the per-LED light list (beside its 14-byte setting).
struct LedEffectCounters {
    uint8_t phase = 0;
    uint8_t hue = 0;
    uint8_t counter = 0;
    bool on = false;
    uint32_t toggleTime = 0;  // engine ms of the last blink toggle
};

// Which name list SetLightNameMap replaces (filled by LoadLightNames).
enum class LightNameList : int { Macro = 0, LightMode, Area, CustomLight };

class CZentraUSBDevice : public CHorizontalLayoutUI, public INotifyUI {
public:
    // backend: the HID backend of both links (null: the process-wide default).
    explicit CZentraUSBDevice(std::shared_ptr<HidBackend> backend = nullptr);
    ~CZentraUSBDevice() override;

    std::string GetClass() const override { return "ZentraUSBDevice"; }
    // A notification whose sender is a control inside this page is passed to the handlers
    // registered with AddPageHandler.
    void Notify(TNotifyUI& msg) override;

    // ---- virtual operations, in slot order ----
    // Collects the key and LED buttons. The page's notifications reach Notify through the
    // main window's routing, not through the paint manager (that would deliver them twice).
    virtual void InitPage();                                              // 139
    // The profile's light record, per-LED light list and custom effect sequence into the
    // light engine. Kinds add their own device image.
    virtual void ApplyLightSettings();                                    // 140
    virtual void RenderBreathing();                                       // 141
    virtual void RenderBreathingFourColours();                            // 142
    virtual void RenderStatic();                                          // 143
    virtual void RenderSpectrum();                                        // 144
    virtual void RenderBlink();                                           // 145
    virtual void RenderBlinkFourColours();                                // 146
    virtual void RenderOff();                                             // 147
    virtual void PresentFrame();                                          // 148
    virtual void SetLedColour(int index, LedColour entry);               // 149
    virtual LedColour GetLedColour(int index) const;                      // 150
    // FinishConnection(ConnectionIo()) in a row, for callers that are not the UI's queue.
    virtual void OnConnected() { FinishConnection(ConnectionIo()); }      // 151
    // FinishDeviceChanged(DeviceChangedIo()) in a row.
    virtual void OnDeviceChanged() { FinishDeviceChanged(DeviceChangedIo()); }  // 152
    virtual void Reserved153() {}                                         // 153
    virtual void Reserved154() {}                                         // 154
    virtual void ReadPowerStatus() {}                                     // 155
    virtual int IsReceiverDeviceOnline() { return 1; }                    // 156
    // Paths, the selected profile of the folder's list, its document, key list and light
    // record, then ApplyLightSettings. IsProfileLoaded tells whether a profile was read (not
    // without folders, or when no list could be read or created).
    virtual void LoadProfile();                                           // 157
    // Base: the name lists (LoadLightNames).
    virtual void RefreshPage();                                           // 158
    virtual void CheckMacroKeys() {}                                      // 159
    // Factory settings: the model's default document into the selected profile file, applied
    // and shown. False when the default could not be read or the save failed.
    virtual bool ReloadProfile();                                         // 160
    virtual std::vector<int> CollectUsedMacros() { return {}; }           // 161
    virtual int WriteKeyAssignments(const std::vector<KeyListEntry>&) { return 0; }  // 162
    virtual int WriteProfileKeyAssignments() { return 0; }                // 163
    virtual int WriteMacros(const std::vector<int>&) { return 0; }        // 164
    // The arguments after profile are the kind's own: keyboard (active), mouse (b0, b59,
    // screen width, screen height); the pad and headset take profile only.
    virtual int WriteSettings(int /*profile*/, int /*a1*/ = 0, int /*a2*/ = 0, int /*a3*/ = 0, int /*a4*/ = 0) {
        return 0;
    }                                                                     // 165
    // Macro names of the folder's macro list, light mode names / visible flags / values and
    // area names of "default_light.json", custom light names of the light configuration, all
    // at the model index.
    virtual void LoadLightNames();                                        // 166
    virtual void SetLightNameMap(LightNameList list, std::vector<std::string> names);  // 167
    virtual void StepKeyIntensity(int led, int mode);                     // 168
    virtual void MarkPressedLeds();                                       // 169
    virtual void RotateMarquee(unsigned direction);                       // 170
    virtual void ClearEffectBuffers();                                    // 171
    virtual void SetPageType(int type);                                   // 172
    virtual int GetPageType() const { return pageType_; }                 // 173
    // Profile, fallback and light configuration paths on the profile object; the first time a
    // folder is used, the shipped light configuration is copied into it.
    virtual void SetDataPaths();                                          // 174
    virtual std::string GetProfileName() { return profile_->GetProfilePath(); }  // 175
    // The current document into the selected profile file. True when it is on disk.
    virtual bool SaveProfile();                                           // 176
    virtual void SetModelIndex(int n) { modelIndex_ = n; }                // 177
    virtual int GetModelIndex() const { return modelIndex_; }             // 178
    virtual void SetLightRecord(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);  // 179
    virtual void SetAudioLightInfo(uint32_t w0, uint32_t w1, uint32_t w2);            // 180
    virtual std::array<uint32_t, 3> GetAudioLightInfo();                              // 181
    virtual void SetSelectedKey(int n) { selectedKey_ = n; }              // 182
    virtual void OnAudioLevels(const uint32_t* /*levels*/, int /*count*/) {}  // 183
    virtual void OnAudioBands(const uint32_t* /*values*/, int /*count*/) {}   // 184
    virtual void BuildPage() {}                                           // 185
    virtual std::array<uint32_t, 4> GetLightRecord() const;               // 186
    virtual void RenderDevice1() {}                                       // 187
    virtual void RenderDevice2() {}                                       // 188
    virtual void RenderDevice3() {}                                       // 189

    // ---- settings writes in two halves (the work queue) ----
    // Whether the kind sends a settings record at all (lighting edits of a kind that does not
    // only save the profile).
    virtual bool SendsSettingsRecord() const { return false; }
    // The bytes WriteSettings would send now, built on the UI thread from the object's state
    // (same arguments); empty when they cannot be built (SendSettingsBytes then fails).
    virtual std::vector<uint8_t> BuildSettingsBytes(int /*profile*/, int /*a1*/ = 0, int /*a2*/ = 0, int /*a3*/ = 0,
                                                    int /*a4*/ = 0) {
        return {};
    }
    // Sends bytes from BuildSettingsBytes (on the work queue). A command result.
    virtual int SendSettingsBytes(int /*profile*/, const std::vector<uint8_t>& /*bytes*/) { return 0; }
    // The settings write as a job body, everything it needs taken now (UI thread); the body
    // runs on the work queue and touches nothing the UI thread owns. Empty when the kind sends
    // no record. Base: BuildSettingsBytes now, SendSettingsBytes in the body.
    virtual std::function<int()> MakeSettingsWrite(int profile, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);
    // Queues a settings job of the current profile (MakeSettingsWrite); done gets the result
    // on the UI thread. 0 (nothing queued) when the kind sends no record.
    uint64_t SubmitSettingsWrite(int profile, std::function<void(const WorkResult&)> done, const void* owner = nullptr,
                                 int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);

    // ---- the connection and the device-changed read, in two halves ----
    // The Io half runs on the work queue: only the reads, into the device's handover (a copy
    // the worker fills and the UI half takes out, never a document or a control). The Finish
    // half runs on the UI thread with the Io half's result: profile, page, the writes that
    // follow (queued) and the threads. A Finish half given a failed result takes nothing back.
    // Base: whether the device answers at all (the information block, 0x03); nothing follows.
    virtual int ConnectionIo();
    virtual void FinishConnection(int /*ioResult*/) {}
    virtual int DeviceChangedIo();
    virtual void FinishDeviceChanged(int /*ioResult*/) {}

    // ---- key table and macros in one job ----
    // What a key save or a profile switch sends, built on the UI thread from the key list and
    // the macro library (the kind's own format).
    struct KeyWritePlan {
        bool valid = false;               // false: the kind has no key table, or the device's
        int invalidResult = 0;            // own table was never read (this result)
        std::vector<uint8_t> table;       // the key table with the macros it plays
        std::vector<uint8_t> tableWithoutMacros;  // macro keys on their defaults
        std::vector<uint8_t> macroArea;   // empty: no macro to write
        bool playsMacros = false;         // table refers to macros
        int macroStatus = 0;              // 0 fine; > 0 overflow units; < 0 library unreadable
        // When the macros cannot go (macroStatus): send the macro-free table (a profile
        // switch: the new table must not play the old macros) or nothing (a key save).
        bool plainTableWhenMacrosCannotGo = false;
        // Set by a plan built on the work queue after the device's tables were read there:
        // the information block read with them, for the UI thread to take.
        bool infoRead = false;
        DeviceInfoBlock info;
    };
    struct KeyWriteOutcome {
        int macros = 0;  // 0 written (or none); > 0 overflow units; < 0 a failure (kMacroResult... / result)
        int table = 0;   // result of the table that went (1 success); 0 when none was tried
        bool tableWithoutMacros = false;  // the macro-free table went (the macros did not)
    };
    virtual KeyWritePlan BuildKeyWrite(const std::vector<KeyListEntry>& /*keyList*/) { return {}; }
    // On the work queue, for a plan refused because the device's own key table was never
    // read (kResultImageNotRead): reads it into the device image and builds the plan there
    // (the information block read with it goes back in the plan, never into InfoBlock() from
    // the worker). Base: the plan unchanged.
    virtual KeyWritePlan ReadTablesAndBuildKeyWrite(const std::vector<KeyListEntry>& /*keyList*/, KeyWritePlan plan) {
        return plan;
    }
    // On the work queue: the macros, then the table. A macro write that fails leaves the key
    // table unwritten (the device keeps its own table). Macros that cannot be written
    // (overflow, library) send the macro-free table or nothing (plan).
    virtual KeyWriteOutcome SendKeyWrite(const KeyWritePlan& /*plan*/) { return {}; }
    // The order and rules of SendKeyWrite for a kind with a key table: sendMacros gives 0 when
    // the area went (else the outcome's macro value), sendTable the table's result.
    using BytesSender = std::function<int(const std::vector<uint8_t>&)>;
    static KeyWriteOutcome RunKeyWritePlan(const KeyWritePlan& plan, const BytesSender& sendMacros,
                                           const BytesSender& sendTable);
    // Queues SendKeyWrite of a plan built now from keyList, tied to the current profile; done
    // gets the outcome on the UI thread (dropped: nothing sent). 0 when the kind has no key
    // table (done is not called).
    uint64_t SubmitKeyWrite(const std::vector<KeyListEntry>& keyList,
                            std::function<void(const WorkResult&, const KeyWriteOutcome&)> done,
                            const void* owner = nullptr);

    // A profile switch, reset or delete: the settings record (arguments as WriteSettings
    // after profile 0) and the key table with its macros of the loaded profile, built now and
    // sent as one job. A settings write that fails sends nothing more (each further command
    // would only wait for the device again).
    struct ProfileWriteOutcome {
        bool settingsSent = false;
        int settings = 0;  // its result when sent
        bool keysSent = false;
        KeyWriteOutcome keys;
    };
    uint64_t SubmitProfileWrite(std::function<void(const WorkResult&, const ProfileWriteOutcome&)> done,
                                const void* owner = nullptr, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);

    // ---- binding and set-up by the device manager ----
    // Page-table row: LED count, key count, power widget flag, light configuration name;
    // sizes the button lists, the LED frame and the per-LED effect state. False when out of range.
    bool ApplyPageRow(int row);
    int GetPageRow() const { return pageRow_; }
    // Stores the slot record, its kind and collection role.
    void BindSlot(const DeviceSlot& slot);
    const DeviceSlot& GetSlot() const { return slot_; }
    int GetKind() const { return kind_; }
    int GetCollectionRole() const { return collectionRole_; }
    // Stores the flag only (UI thread; nothing is sent). SendHostLightControl, on the work
    // queue, tells the device: command 0x1C while the flag is on and the device is a wired
    // keyboard (kind 1); 1 when nothing is due.
    void SetHostLightControl(bool on);
    int SendHostLightControl();
    // The connection sequence has run at least once (set by the owner after OnConnected): only
    // then does the object hold the device's own settings, so only then may they be sent again
    // after a replug or a resume.
    bool HasConnected() const { return hasConnected_; }
    void MarkConnected() { hasConnected_ = true; }
    bool GetHostLightControl() const { return hostLightControl_; }
    bool HasPowerWidget() const { return hasPowerWidget_; }
    int GetLedCount() const { return ledCount_; }
    int GetKeyCount() const { return keyCount_; }

    // UI references (set by the device manager; null when absent).
    void SetDeviceOption(CControlUI* control) { deviceOption_ = control; }
    CControlUI* GetDeviceOption() const { return deviceOption_; }
    void SetPowerWidget(CControlUI* control) { powerWidget_ = control; }
    CControlUI* GetPowerWidget() const { return powerWidget_; }
    void SetProfileControl(CControlUI* control) { profileControl_ = control; }
    CControlUI* GetProfileControl() const { return profileControl_; }
    void SetLightControl(CControlUI* control) { lightControl_ = control; }
    CControlUI* GetLightControl() const { return lightControl_; }
    void SetMainWindow(WindowHandle window) { mainWindow_ = window; }  // before threads start
    WindowHandle GetMainWindow() const { return mainWindow_; }

    // Names and folders. Folders end with '/'.
    void SetFolders(std::string defaultDataFolder, std::string userDataRoot);
    void SetDeviceFolderName(std::string name) { deviceFolderName_ = std::move(name); }
    const std::string& GetDeviceFolderName() const { return deviceFolderName_; }
    void SetProfileId(std::string id) { profileId_ = std::move(id); }
    const std::string& GetProfileId() const { return profileId_; }
    void SetDefaultProfileName(std::string name) { defaultProfileName_ = std::move(name); }
    const std::string& GetDefaultProfileName() const { return defaultProfileName_; }
    const std::string& GetLightConfigName() const { return lightConfigName_; }
    const std::string& GetDefaultDataFolder() const { return defaultDataFolder_; }
    const std::string& GetUserDataRoot() const { return userDataRoot_; }
    // User data root + device folder name + '/'; both levels are created when missing.
    std::string GetUserDataFolder() const;
    std::string DefaultProfilePath() const;    // default data folder + default profile name + ".Json"
    std::string ProfileDocumentPath() const;   // user data folder + profile id + ".Json"
    std::string LightConfigPath() const;       // user data folder + light configuration name + ".config"
    std::string UserDataPath(const std::string& fileName) const;  // e.g. "macro.config"
    std::string LightNamesPath() const;        // default data folder + "default_light.json"
    // "macro.config" (keyboard, mouse) or "vanto_macro.config" (mouse pad, headset).
    const char* MacroListFileName() const;
    CMacroLibrary MacroLibrary() const { return CMacroLibrary(GetUserDataFolder(), MacroListFileName()); }
    // The profile files of every entry of the folder's profile list (the current one included).
    std::vector<std::string> ProfileFilePaths() const;

    // Links, information block, profile.
    DeviceLink& CommandLink() { return commandLink_; }
    DeviceLink& NotificationLink() { return notificationLink_; }
    const DeviceInfoBlock& InfoBlock() const { return info_; }
    DeviceInfoBlock& InfoBlock() { return info_; }
    CBasicProfiledata* Profile() const { return profile_.get(); }
    // The profile object as the kind's class (null when it is another one).
    template <typename T>
    T* ProfileAs() const { return dynamic_cast<T*>(profile_.get()); }
    // True once LoadProfile has read a document.
    bool IsProfileLoaded() const { return profileLoaded_; }

    // The key list of the current profile (a copy of its "KeyList").
    const std::vector<KeyListEntry>& KeyList() const { return keyList_; }
    // Replaces the key list and stores it in the profile document (not yet saved).
    void SetKeyList(std::vector<KeyListEntry> entries);
    // Light mode visible flags and values of the default light list (LoadLightNames).
    const std::vector<bool>& LightModeVisible() const { return lightModeVisible_; }
    const std::vector<int>& LightModeValues() const { return lightModeValues_; }

    // ---- macros ----
    // Asks before deleting macro `index` of the device's library. Returns true for yes.
    using ConfirmFn = std::function<bool(const char* messageKey)>;
    // Deletes a macro and keeps every key assignment right: asks "message_text_4", then, when a
    // key of the current profile plays the macro, "message_text_2" (anything but yes cancels
    // with nothing changed); removes the macro from the library; in every profile of the
    // folder, keys that played it get their default back and keys of later macros move down
    // by one (a profile is written only when it changed); then reloads the name lists.
    // Ok, Cancelled, NoSuchMacro, or IoError when the library or a profile could not be written
    // (`failedProfiles` lists the profile files left unchanged).
    MacroStatus DeleteMacro(int index, const ConfirmFn& confirm, std::vector<std::string>* failedProfiles = nullptr);

    // ---- light engine ----
    LightSetting GetLightSetting() const;             // copy of the light record
    void SetLightSetting(const LightSetting& setting);
    // Per-LED light list (effect lock): one setting per LED; counters reset.
    void SetLedLightList(const std::vector<LightSetting>& list);
    std::vector<LightSetting> GetLedLightList() const;
    // Custom effect sequence (device lock): position and clock restart.
    void SetEffectSequence(const std::vector<LightEffectFrame>& frames);
    int GetEffectSequencePosition() const;
    // The renderer and threshold of the current light mode. Base table (light record
    // SelectItem): 1 spectrum, 2 breathing, 3 static, 4 blink, 8 off, anything else the
    // custom effect sequence; threshold = speed table [Speed]. Kinds override it.
    using Renderer = void (CZentraUSBDevice::*)();
    struct LightMode {
        Renderer renderer = nullptr;  // null: play the custom effect sequence
        unsigned threshold = 0;
    };
    virtual LightMode CurrentLightMode() const;
    // One light-thread step: adds ticks to the tick count and elapsedMs to the engine clock
    // (blink and sequence times) and draws every frame due: the mode's renderer (or the
    // custom sequence) once per max(threshold, 1) ticks, each followed by a step of the
    // per-LED list. The light thread calls it through AdvanceLight; tests also directly.
    void LightTick(unsigned ticks = 1, uint32_t elapsedMs = 1);
    // Elapsed time of the light thread: the whole ticks in it (LightTickMs each, the rest
    // carried to the next call) go to LightTick. Light thread (or tests) only.
    void AdvanceLight(uint32_t elapsedMs);
    uint32_t EngineTimeMs() const { return engineMs_.load(std::memory_order_relaxed); }
    // Renderer state (light thread).
    unsigned RendererPhase() const { return phase_; }
    unsigned RendererStep() const { return colourStep_; }
    bool BlinkOn() const { return blinkOn_; }
    // The 3-bytes-per-LED buffer built by the last PresentFrame (LED index 170 skipped).
    const std::vector<uint8_t>& PresentBuffer() const { return presentBuffer_; }
    // Whether anyone needs the light thread's frames: the page can be seen or the device
    // takes them (StreamsFrames). PresentFrame keeps it up to date; true until then.
    bool FramesWanted() const { return framesWanted_.load(std::memory_order_relaxed); }
    void SetFramesWanted(bool wanted);
    // How long the UI timer waits before the next PresentFrame: a display frame while frames
    // are wanted (the receiver's 50 ms over the receiver), else a slow look.
    unsigned PresentIntervalMs() const;
    // UI thread: whether the main window can be seen at all. While it cannot, the UI timer
    // presents nothing and the light threads of devices that do not SendsFramesItself rest.
    void SetWindowSeen(bool seen);
    bool IsWindowSeen() const { return windowSeen_.load(std::memory_order_relaxed); }
    // True for a kind whose light thread hands each frame it draws to the device
    // (StreamFrame); its PresentFrame then only shows the frame on the page.
    virtual bool SendsFramesItself() const { return false; }
    const std::array<uint8_t, kMaxLedCount>& KeyIntensities() const { return keyIntensity_; }
    std::array<uint8_t, kMaxLedCount>& KeyIntensities() { return keyIntensity_; }
    const std::array<uint8_t, kMarqueeLength>& MarqueeBuffer() const { return marquee_; }
    std::array<uint8_t, kMarqueeLength>& MarqueeBuffer() { return marquee_; }

    // ---- work queue ----
    // Every exchange with the device runs on this queue (devices/DeviceWorkQueue.h). Its
    // results reach the UI thread through kMsgDeviceWorkDone posted to the main window (wParam
    // = this); without a main window handle the work result sink is called instead (tests,
    // on the worker). The page's UI tick also delivers what waits.
    CDeviceWorkQueue& WorkQueue() { return *workQueue_; }
    void SetWorkResultSink(std::function<void()> sink);
    // The profile the device's jobs belong to: the profile id and a count of loads, so that a
    // reset of the same profile also drops the jobs built from the document before it.
    // LoadProfile and ReloadProfile renew it and make it the queue's current profile.
    const std::string& WorkProfile() const { return workProfile_; }
    void RenewWorkProfile();
    // Drops waiting jobs, cancels a read the running job waits in and joins the worker
    // (ReleasePage does it first thing in every kind's destructor).
    void StopWorkQueue();

    // ---- threads ----
    // The light thread: draws what fell due about once per display frame while the command
    // link is open, not suspended and its frames are wanted; else it rests.
    bool StartLightThread();
    WorkerThread::StopResult StopLightThread();
    bool IsLightThreadRunning() const { return lightThread_.IsRunning(); }
    // A sync thread on channel 0 (A) or 1 (B) of the notification link.
    bool StartSyncThread(int channel);
    WorkerThread::StopResult StopSyncThread(int channel);
    bool IsSyncThreadRunning(int channel) const;
    void StopAllThreads();
    // Kinds stop the threads in their own destructor (the threads call virtual operations).

    // ---- UI hand-over ----
    // On the UI thread: start the timer a sync thread asked for (lParam of kMsgDeviceTimerRequest).
    void OnTimerRequest(LParam request);
    // Where timer requests go when no main window handle is set (tests).
    void SetTimerRequestSink(std::function<void(unsigned id, unsigned ms)> sink) { timerSink_ = std::move(sink); }

    // Sub-page handlers that Notify passes page notifications to (the notification pump).
    void AddPageHandler(INotifyUI* handler);
    void RemovePageHandler(INotifyUI* handler);
    // Destroys the page's controls and forgets its handlers. Editors on the page may run
    // device work on threads of their own, so every kind calls this first in its destructor,
    // while the whole object is still alive.
    void ReleasePage();

    // Button lists (filled by InitPage / BuildPage; null where the page has no button).
    const std::vector<CControlUI*>& KeyButtons() const { return keyButtons_; }
    const std::vector<CControlUI*>& LedButtons() const { return ledButtons_; }
    int GetSelectedKey() const { return selectedKey_; }
    const std::vector<std::string>& LightNames(LightNameList list) const { return nameLists_[int(list)]; }

protected:
    // Replaces the profile object (the page row chooses the kind's class; kinds may replace it
    // before the first load).
    void SetProfileObject(std::unique_ptr<CBasicProfiledata> profile);
    // The selected profile id of the folder's profile list (seeded on first use); empty when
    // there is no list.
    std::string SelectedProfileFromList();
    // Finds the page item `name`; when the page has none, makes one of `className` through the
    // toolkit's control factory and adds it to `hostName` (or the page's first layout).
    // Null when the class is not registered.
    CControlUI* PageItem(const char* name, const char* className, const char* hostName);
    // Sets up the profile item and the light control item of the page (BuildPage).
    void SetUpPageItems();
    // Copies what the kind keeps of the loaded document (LoadProfile, ReloadProfile). Base: the
    // key list. Kinds add theirs after calling the base.
    virtual void TakeProfileValues();

    // One sync-thread event: the base handles 0x401 (timer 1002 with DeviceChangedTimerMs).
    virtual void OnSyncEvent(int channel, uint16_t code);
    virtual unsigned DeviceChangedTimerMs() const { return 500; }
    // Milliseconds per light tick: one per 1 ms sleep here; a keyboard counts a tick only once
    // the clock has moved on by more than 1 ms since the last one, so 2 ms on a precise clock.
    virtual unsigned LightTickMs() const { return 1; }
    // Debug texts and waits of the kind.
    virtual const char* LightThreadExitText() const { return "MS灯光线程设定退出"; }
    virtual const char* SyncThreadExitText() const { return "MS设备同步线程设定退出"; }
    virtual int SyncThreadStopWaitMs() const { return 1000; }
    // True while the device itself takes the frames (they are sent, not only shown), so the
    // light thread must draw even when nobody sees the page.
    virtual bool StreamsFrames() const { return false; }
    // UI thread: whether the page can be seen; sets FramesWanted. When the page comes into
    // sight the page handlers get a "pageshown" notification (sender: the device), so that
    // editors that rest while nobody watches follow the device again.
    bool UpdateFramesWanted();
    // UI thread: while the window cannot be seen nobody presents, so whatever changes what the
    // device takes (host light control, the light mode) looks again here and wakes the light
    // thread.
    void RefreshUnseenFrames();
    // Light thread, SendsFramesItself: hands the frame just drawn to the device.
    virtual void StreamFrame() {}
    // Light thread: true while the frames do not change over time (a still mode): while the
    // window is unseen the thread sends one and rests until RefreshUnseenFrames wakes it.
    virtual bool StillFrames() const { return false; }
    // Light thread: the pace of StreamFrame.
    virtual unsigned StreamIntervalMs() const { return 33; }
    // Posts (or, without a window, hands to the sink) a timer request for the UI thread.
    void RequestUiTimer(unsigned id, unsigned ms);

    // The renderers' bodies on given settings (light record, or a sequence entry).
    void DrawBreathing(const LightSetting& s);
    void DrawBreathingFourColours(const LightSetting& s);
    void DrawStatic(const LightSetting& s);
    void DrawSpectrum(const LightSetting& s);
    void DrawBlink(const LightSetting& s, bool fourColours);
    void DrawWave(const LightSetting& s);

    // Fills the button lists from "DeviceKeyButton" children of container (names "key_" + n
    // and "light_" + n; indexes beyond the lists ignored). Null container: nothing.
    void CollectButtons(CControlUI* container);
    // Writes every LED of the frame.
    void FillFrame(LedColour entry);
    // Advances the per-LED light list by one step (effect lock).
    void StepLedLightList();
    // One step of the custom effect sequence (device lock). True when it drew a frame; an
    // empty sequence draws RenderOff at the light mode's threshold.
    bool PlayEffectSequence(unsigned ticks, unsigned offThreshold);

    // Page-table values.
    int pageRow_ = -1;
    int ledCount_ = 0;
    int keyCount_ = 0;
    bool hasPowerWidget_ = false;
    std::string lightConfigName_;

    // Binding.
    DeviceSlot slot_;
    int kind_ = 0;
    int collectionRole_ = 0;
    bool hasConnected_ = false;

    // Names and folders.
    std::string defaultDataFolder_;
    std::string userDataRoot_;
    std::string deviceFolderName_;
    std::string profileId_;
    std::string defaultProfileName_;

    DeviceLink commandLink_;
    DeviceLink notificationLink_;
    DeviceInfoBlock info_;
    std::unique_ptr<CBasicProfiledata> profile_;
    bool profileLoaded_ = false;
    std::vector<KeyListEntry> keyList_;
    std::vector<bool> lightModeVisible_;
    std::vector<int> lightModeValues_;

    // Page.
    std::vector<CControlUI*> keyButtons_;
    std::vector<CControlUI*> ledButtons_;
    std::vector<INotifyUI*> pageHandlers_;
    std::array<std::vector<std::string>, 4> nameLists_;
    int pageType_ = 1;
    int modelIndex_ = 0;
    int selectedKey_ = 0;
    std::array<uint32_t, 3> audioLightInfo_{};
    std::vector<uint8_t> presentBuffer_;
    std::array<uint32_t, kMaxLedCount> shownFrame_{};  // the frame the last PresentFrame took

    // UI references.
    CControlUI* deviceOption_ = nullptr;
    CControlUI* powerWidget_ = nullptr;
    CControlUI* profileControl_ = nullptr;
    CControlUI* lightControl_ = nullptr;
    std::atomic<WindowHandle> mainWindow_{kNoWindow};
    std::function<void(unsigned, unsigned)> timerSink_;

    // Light engine.
    std::atomic<bool> hostLightControl_{true};
    std::atomic<bool> framesWanted_{true};
    StopEvent framesWake_;   // set when frames become wanted (or the light thread must stop)
    std::atomic<bool> windowSeen_{true};
    bool pageSeen_ = false;  // UI thread: the page could be seen at the last look
    mutable std::mutex deviceLock_;   // light record, effect sequence
    mutable std::mutex effectLock_;   // per-LED light list and counters
    LightSetting lightRecord_;
    std::array<std::atomic<uint32_t>, kMaxLedCount> frame_{};
    std::vector<LightSetting> ledList_;
    std::vector<LedEffectCounters> ledCounters_;
    std::vector<LightEffectFrame> sequence_;
    int sequencePosition_ = 0;
    uint32_t sequenceStartMs_ = 0;
    unsigned sequenceTicks_ = 0;
    // Renderer state (light thread only).
    unsigned phase_ = 0;
    unsigned colourStep_ = 0;
    bool blinkOn_ = false;
    uint32_t blinkTimeMs_ = 0;
    unsigned tickCount_ = 0;
    uint32_t tickSpareMs_ = 0;  // elapsed time not yet a whole tick
    std::atomic<uint32_t> engineMs_{0};
    std::array<uint8_t, kMaxLedCount> keyIntensity_{};
    std::array<uint8_t, kMaxLedCount> keyHue_{};
    std::array<uint8_t, kMarqueeLength> marquee_{};

    // Threads.
    std::unique_ptr<CDeviceWorkQueue> workQueue_;
    std::mutex workSinkLock_;
    std::function<void()> workSink_;
    std::string workProfile_;
    unsigned workProfileLoads_ = 0;
    std::shared_ptr<CZentraUSBDevice*> alive_;  // UI thread: results posted without a window check it
    WorkerThread lightThread_;
    std::array<WorkerThread, 2> syncThreads_;
};

}  // namespace quorix
