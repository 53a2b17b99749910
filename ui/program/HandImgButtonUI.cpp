/*
 * Two page-layout buttons, a plain button and an option, each keep a "handimage" path and draw it
 * as an extra paint layer on their widget. The layer is attached once, when the control first gets
 * its widget, and reads the path on every paint, so SetHandImage only stores the string and
 * repaints.
 */
#include "ui/program/HandImgButtonUI.h"

#include "ui/PaintLayers.h"

namespace quorix {

namespace {
// The layer captures the address of the owner's member, so it must be detached before the owner
// dies, as both destructors do; an empty path yields no layer and nothing is drawn.
void AttachHandImage(CControlUI* control, const std::string* image) {
    AttachPaintLayers(control, [image] {
        std::vector<UiPaintLayer> layers;
        if (!image->empty()) layers.push_back({UiPaintLayer::Image, {}, *image, 0, 255});
        return layers;
    });
}
}  // namespace

CHandImgButtonUI::~CHandImgButtonUI() { DetachPaintLayers(this); }

void CHandImgButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "handimage") SetHandImage(std::string(value));
    else if (name == "deletenormalimage" || name == "deletehotimage") return;
    else CButtonUI::SetAttribute(name, value);
}

void CHandImgButtonUI::CreatePeer(ControlPeer* parentPeer) {
    // Checked before the base call makes the widget, so a repeat CreatePeer does not attach a
    // second layer.
    const bool had = Peer() != nullptr;
    CButtonUI::CreatePeer(parentPeer);
    if (!had) AttachHandImage(this, &handImage_);
}

void CHandImgButtonUI::SetHandImage(std::string image) {
    handImage_ = std::move(image);
    Invalidate();
}

CHandImgSelectButtonUI::~CHandImgSelectButtonUI() { DetachPaintLayers(this); }

void CHandImgSelectButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "handimage") SetHandImage(std::string(value));
    else COptionUI::SetAttribute(name, value);
}

void CHandImgSelectButtonUI::CreatePeer(ControlPeer* parentPeer) {
    const bool had = Peer() != nullptr;
    COptionUI::CreatePeer(parentPeer);
    if (!had) AttachHandImage(this, &handImage_);
}

void CHandImgSelectButtonUI::SetHandImage(std::string image) {
    handImage_ = std::move(image);
    Invalidate();
}

}  // namespace quorix
