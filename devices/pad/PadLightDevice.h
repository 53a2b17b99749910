#pragma once
// What the mouse pad and the headset share: the per-profile light record (devices/pad/
// PadSettingsRecord.h) read on connection and after event 0x401, written on a lighting change,
// and a light thread that takes its mode and speed from that record, with the running-light
// and mirrored renderers over the LED strip.
//
// Device I/O comes in two halves like every kind's: the reads on the work queue into a
// handover (ConnectionIo, DeviceChangedIo), the image taken back on the UI thread
// (FinishConnection, FinishDeviceChanged). A write needs the record read on this connection
// (bytes 4 and 9–20 are the device's): without it the write reads first and sends nothing
// when that read fails. Write results are the first failing command result (1: all went).

#include "devices/WirelessDevice.h"
#include "devices/pad/PadSettingsRecord.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace quorix {

// A settings write refused because the device's record could not be read.
inline constexpr int kResultRecordNotRead = -310;

class CPadLightDevice : public CZentraBasicDevice {
public:
    CPadLightDevice(const char* keyLightContainer, std::shared_ptr<HidBackend> backend);

    // ---- the record ----
    // Work queue: the information block, then the record into the handover.
    int ConnectionIo() override;
    // Work queue: the record into the handover (the light stream's suspension ends first).
    int DeviceChangedIo() override;
    // UI thread: the record read is taken into the image.
    void FinishDeviceChanged(int ioResult) override;
    // Both halves in a row. The first failing result, else 1.
    int ReadActiveSettings();
    // Profile 0 in practice (the other arguments are ignored). Nothing is sent on a closed link
    // (0); a record never read is read first, and when that fails nothing is sent and the
    // read's result returned.
    int WriteSettings(int profile, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0) override;
    bool SendsSettingsRecord() const override { return true; }
    std::function<int()> MakeSettingsWrite(int profile, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0) override;
    std::vector<uint8_t> BuildSettingsBytes(int profile, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0) override;
    int SendSettingsBytes(int profile, const std::vector<uint8_t>& bytes) override;

    void ApplyLightSettings() override;
    PadImage Image() const;
    bool ImageRead() const { return imageRead_; }
    // The count that event 0x404 advances (0–3).
    int EventCounter() const { return eventCounter_.load(); }

    // ---- light engine ----
    LightMode CurrentLightMode() const override;
    void RenderBreathing() override;
    void RenderStatic() override;
    void RenderSpectrum() override;
    void RenderBlink() override;
    void MarkPressedLeds() override;
    void RenderDevice1() override;  // flowing wave
    void RenderDevice2() override;  // mirrored running light
    void RenderDevice3() override;  // running light

protected:
    // The image's light fields over the light record (direction stays the record's).
    LightSetting ImageSetting() const;
    // LoadProfile, the kind's connection step, RefreshPage; the record read on the queue is
    // taken first, so the profile's light fields go over the device's.
    void ConnectedProfileSteps() override;
    // Between LoadProfile and RefreshPage at connection (headset: the audio state).
    virtual void AfterConnectedProfile() {}
    void OnSyncEvent(int channel, uint16_t code) override;
    // The LED of the running light's head when the marquee is empty.
    virtual int MarqueeHead(bool forwards) const;

    // 0x01, body, 0x02 under the bracket lock; an unanswered 0x02 goes again before the next 0x01.
    int Bracket(const std::function<int()>& body);

private:
    struct RecordRead {
        int result = 0;
        uint8_t active = 0;
        std::array<uint8_t, kPadReadBytes> bytes{};
    };
    // Work queue: reads the active profile and its record.
    RecordRead ReadRecord();
    int ReadRecordIntoHandover();
    // UI thread: the handover into the image. keepLight: the light record's fields stay.
    int TakeBackRecord(bool keepLight);
    void PutImage(const PadImage& image);
    void SeedMarquee(int head);

    mutable std::mutex imageLock_;
    PadImage image_{};
    bool imageRead_ = false;  // UI thread
    std::mutex handoverLock_;
    std::optional<RecordRead> handover_;
    std::mutex bracketLock_;
    bool closeLost_ = false;
    std::atomic<int> eventCounter_{0};
    unsigned runningFrames_ = 0;  // light thread
};

}  // namespace quorix
