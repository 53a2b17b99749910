/*
 * A device-picture key button. Its background shows an LED colour, and it paints up to three
 * layers above itself: a tinted lighting image, a key-assignment image and a selection frame. The
 * setters store their state and repaint only when something changes. The layer provider, attached
 * once in CreatePeer, reads that state at every repaint. The destructor detaches the provider.
 */
#include "ui/program/DeviceKeyButtonUI.h"

#include "ui/PaintLayers.h"

namespace quorix {

namespace {
// Colour of the frame drawn around a selected key.
constexpr UiColor kSelectedFrame = 0xFF4C7DFF;
}

CDeviceKeyButtonUI::CDeviceKeyButtonUI() {
    // Legends are centred, may use the whole key face, and get smaller before they are cut.
    textAlign_ = 1;
    textPadding_ = {1, 0, 1, 0};
    minFontSize_ = 8;
}

CDeviceKeyButtonUI::~CDeviceKeyButtonUI() { DetachPaintLayers(this); }

void CDeviceKeyButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    // "gmnametextcolor" returns early, so the base button never sees it.
    if (name == "lightimage") lightImage_ = std::string(value);
    else if (name == "keysetimage") keySetImage_ = std::string(value);
    else if (name == "gmnametextcolor") return;
    else CButtonUI::SetAttribute(name, value);
}

void CDeviceKeyButtonUI::CreatePeer(ControlPeer* parentPeer) {
    // CreatePeer can run again once a widget exists. Layers are attached only on the first call,
    // so the provider is never attached twice.
    const bool had = Peer() != nullptr;
    CButtonUI::CreatePeer(parentPeer);
    if (had) return;
    AttachPaintLayers(this, [this] {
        std::vector<UiPaintLayer> layers;
        if (lightOverlay_ && !lightImage_.empty()) {
            // A colour whose alpha byte is zero gets full alpha. The default 255 (0x000000FF)
            // becomes opaque blue, 0xFF0000FF. A colour that already carries alpha is kept as it
            // is.
            const UiColor tint = (overlayColour_ >> 24) ? overlayColour_ : (0xFF000000u | overlayColour_);
            layers.push_back({UiPaintLayer::Image, {}, lightImage_, tint, overlayLevel_});
        }
        // The key-assignment image is painted only when it is not hidden. It starts hidden.
        if (!keySetHidden_ && !keySetImage_.empty()) layers.push_back({UiPaintLayer::Image, {}, keySetImage_, 0, 255});
        if (selected_) layers.push_back({UiPaintLayer::Frame, {}, {}, kSelectedFrame, 255});
        return layers;
    });
}

void CDeviceKeyButtonUI::SetLedColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t intensity) {
    // Integer scaling: red 200 at intensity 128 gives 200*128/255 = 100. Intensity 0 gives opaque
    // black, 0xFF000000.
    auto scale = [intensity](uint8_t v) { return uint32_t(v) * intensity / 255; };
    const uint32_t colour = 0xFF000000u | scale(red) << 16 | scale(green) << 8 | scale(blue);
    // An unchanged colour skips SetBkColor, so no repaint is caused.
    if (colour == ledColour_) return;
    ledColour_ = colour;
    SetBkColor(colour);
}

void CDeviceKeyButtonUI::SetLightOverlay(bool on, uint32_t colour, int level) {
    if (on == lightOverlay_ && colour == overlayColour_ && level == overlayLevel_) return;
    lightOverlay_ = on;
    overlayColour_ = colour;
    overlayLevel_ = level;
    Invalidate();
}

void CDeviceKeyButtonUI::SetKeySetOverlayHidden(bool hidden) {
    if (hidden == keySetHidden_) return;
    keySetHidden_ = hidden;
    Invalidate();
}

void CDeviceKeyButtonUI::SetSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    Invalidate();
}

}  // namespace quorix
