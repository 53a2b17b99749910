#pragma once
// Page-layout buttons that draw one more image ("handimage") over their normal looks.

#include "ui/Controls.h"

namespace quorix {

class CHandImgButtonUI : public CButtonUI {
public:
    ~CHandImgButtonUI() override;
    std::string GetClass() const override { return "HandImgButton"; }
    // "handimage"; "deletenormalimage" and "deletehotimage" are accepted and have no effect.
    void SetAttribute(std::string_view name, std::string_view value) override;
    void CreatePeer(ControlPeer* parentPeer) override;
    const std::string& GetHandImage() const { return handImage_; }
    void SetHandImage(std::string image);

private:
    std::string handImage_;
};

class CHandImgSelectButtonUI : public COptionUI {
public:
    ~CHandImgSelectButtonUI() override;
    std::string GetClass() const override { return "HandImgSelectButton"; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    void CreatePeer(ControlPeer* parentPeer) override;
    const std::string& GetHandImage() const { return handImage_; }
    void SetHandImage(std::string image);

private:
    std::string handImage_;
};

}  // namespace quorix
