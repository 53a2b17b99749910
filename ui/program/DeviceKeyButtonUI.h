#pragma once
// A key or LED of a device picture: a button that can show one LED colour of the software
// light frame (red, green, blue and an intensity that dims it), a lighting overlay, a
// key-assignment overlay and a selected state (set by the selection panel). Key buttons
// show the key's legend as their text.

#include "ui/Controls.h"

#include <cstdint>

namespace quorix {

class CDeviceKeyButtonUI : public CButtonUI {
public:
    CDeviceKeyButtonUI();
    ~CDeviceKeyButtonUI() override;
    std::string GetClass() const override { return "DeviceKeyButton"; }
    // "lightimage", "keysetimage"; "gmnametextcolor" is accepted and has no effect.
    void SetAttribute(std::string_view name, std::string_view value) override;
    void CreatePeer(ControlPeer* parentPeer) override;

    // Shows the colour scaled by intensity / 255; unchanged values cost nothing.
    void SetLedColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t intensity);
    uint32_t LedColour() const { return ledColour_; }

    // The lighting overlay: flag, colour and level set together.
    void SetLightOverlay(bool on, uint32_t colour, int level);
    bool IsLightOverlayOn() const { return lightOverlay_; }
    uint32_t LightOverlayColour() const { return overlayColour_; }
    int LightOverlayLevel() const { return overlayLevel_; }
    const std::string& GetLightImage() const { return lightImage_; }

    // The key-assignment overlay; repaints only when the flag changes.
    void SetKeySetOverlayHidden(bool hidden);
    bool IsKeySetOverlayHidden() const { return keySetHidden_; }
    const std::string& GetKeySetImage() const { return keySetImage_; }

    bool IsSelected() const { return selected_; }
    void SetSelected(bool selected);

private:
    uint32_t ledColour_ = 0;  // 0xAARRGGBB as shown
    std::string lightImage_, keySetImage_;
    bool lightOverlay_ = false;
    uint32_t overlayColour_ = 255;
    int overlayLevel_ = 200;
    bool keySetHidden_ = true;
    bool selected_ = false;
};

}  // namespace quorix
