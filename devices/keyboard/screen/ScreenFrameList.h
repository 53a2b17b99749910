#pragma once
// The keyboard's list of screen frames and their files in the keyboard model's data folder:
// "ScreenFrame.json" ("Frame": one element per frame, in order) and the pictures
// "ScreenFamres/<i>.bmp". Element k is always frame k and names picture k.bmp: a deletion
// renames the later pictures down with their elements, and saving a frame past the stored
// list stores the frames before it first.
//
// Plain data, no window: the screen page shows it, the upload sends DeviceBytes(). One thread
// (the UI thread) owns a list; it is not locked.

#include "devices/keyboard/screen/ScreenModel.h"
#include "devices/keyboard/screen/ScreenPicture.h"

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

inline constexpr const char* kScreenFrameFile = "ScreenFrame.json";
inline constexpr const char* kScreenPictureFolder = "ScreenFamres";
inline constexpr const char* kScreenDefaultPicture = "midefault.bmp";
inline constexpr const char* kScreenHexFile = "data.txt";
// Elements read from "ScreenFrame.json" at most (the largest budget).
inline constexpr unsigned kMaxStoredScreenFrames = kScreenBudgetAnimation;

struct ScreenLoadReport {
    bool seeded = false;          // the defaults were copied in (no file, or an empty one)
    bool setAside = false;        // a damaged file was renamed aside first
    bool writeFailed = false;     // seeding could not write its files
    unsigned refusedPaths = 0;    // "SaveFameDir" names leading out of the data folder
    unsigned missingPictures = 0; // pictures that could not be read (those frames stay blank)
    unsigned dropped = 0;         // elements past the most that load
};

class CScreenFrameList {
public:
    // Folders end with '/'. `dataFolder` is the keyboard model's own data folder.
    CScreenFrameList(ScreenGeometry geometry, std::string dataFolder, std::string defaultDataFolder);

    // Reads the stored frames (seeding the defaults when there are none). With a geometry
    // that is not usable nothing is read and the list stays empty.
    ScreenLoadReport Load();

    const ScreenGeometry& Geometry() const { return geometry_; }
    unsigned Count() const { return unsigned(frames_.size()); }
    unsigned CurrentIndex() const { return current_; }
    const ScreenFrame& Frame(unsigned i) const { return frames_.at(i); }
    ScreenFrame& CurrentFrame() { return frames_.at(current_); }
    const std::vector<ScreenFrame>& Frames() const { return frames_; }
    // Frames currently in "ScreenFrame.json".
    unsigned StoredCount() const;

    // Screen mode: 0 still picture (budget 30), else animation (budget 80).
    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }
    unsigned Budget() const { return ScreenFrameBudget(mode_); }

    // Appends a blank frame: -1 when the budget is reached, else 0.
    int AddFrame();
    // Removes the current frame (and its stored element and picture): -1 when it is the only
    // frame, else 0 (the first frame becomes current). A failed file update shows in
    // LastError().
    int DeleteFrame();
    // False for an index past the end.
    bool SelectFrame(unsigned index);
    // Moves frame `from` to position `to`, the current frame with it; the stored frames are
    // saved again in the new order.
    bool MoveFrame(unsigned from, unsigned to);
    // Every frame blank (flag 0), the count kept, all saved.
    bool ClearAllFrames();
    // The current frame blank.
    void ClearFrame();

    // A picture into the current frame (turned on a rotated screen, scaled).
    ScreenFileStatus ImportPicture(const std::string& path);
    // The frames of a video or animated GIF appended (the last one current), as long as the
    // budget leaves room for all of them; otherwise nothing changes.
    ScreenVideoRead ImportVideo(const std::string& path);

    // The current frame's picture and element (with "Pixel"). False when a write failed.
    bool SaveFrame();
    // Every frame's picture and element (without "Pixel").
    bool SaveAllFrames();

    ScreenFileStatus ExportPicture(const std::string& path, std::string* written = nullptr) const;
    ScreenFileStatus ExportVideo(const std::string& path, unsigned intervalMs, std::string* written = nullptr) const;
    // The device bytes of every frame as hex text in "data.txt". False when the write failed.
    bool ExportHex() const;

    // Device format: the current frame alone, or every frame in order.
    std::vector<uint8_t> DeviceBytes(bool allFrames) const;

    void SetPenColour(uint32_t rgb);         // 0xRRGGBB, current frame
    void SetBackgroundColour(uint32_t rgb);  // recolours the current frame's unset pixels

    // What the last failed file operation said.
    const std::string& LastError() const { return lastError_; }

    std::string FramePath() const { return dataFolder_ + kScreenFrameFile; }
    std::string PicturePath(unsigned index) const;
    static std::string PictureName(unsigned index);  // "ScreenFamres/<index>.bmp"

private:
    ScreenFrame Blank() const;
    bool WritePicture(unsigned index, const ScreenFrame& frame);
    bool WriteDocument();
    Json::Value Element(unsigned index, bool withPixels) const;
    // The picture an element names, or empty when it leads out of the data folder.
    std::string ResolvePicture(const Json::Value& element) const;
    bool Fail(std::string text);

    ScreenGeometry geometry_;
    std::string dataFolder_;
    std::string defaultDataFolder_;
    std::vector<ScreenFrame> frames_;
    unsigned current_ = 0;
    int mode_ = 1;
    Json::Value document_{Json::objectValue};
    std::string lastError_;
};

}  // namespace quorix
