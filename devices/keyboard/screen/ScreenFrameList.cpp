/*
 * Keeps the screen frames in memory and mirrors the stored ones into a JSON document whose "Frame"
 * array holds one element per frame, element k naming the picture file k in the picture folder.
 * Load reads that document, setting a damaged one aside and seeding a missing one from the default
 * folder, then builds the frames from each element's colours and picture. Editing methods change
 * frames_ and current_ in memory. SaveFrame, SaveAllFrames, DeleteFrame and MoveFrame write the
 * pictures first and then the document, putting the in-memory document back when that write fails.
 * Imports, exports and device bytes are handed to the picture, video and device helpers.
 */
#include "devices/keyboard/screen/ScreenFrameList.h"

#include "platform/DebugSink.h"
#include "platform/AtomicFile.h"
#include "profiles/JsonFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace quorix {

namespace fs = std::filesystem;

namespace {

// A non-object gives the fallback. Each missing component keeps the fallback's value, and present
// ones are clamped to 0 .. 255: {"Red": 300} over (1, 2, 3) gives (255, 2, 3).
FrameColour ColourOf(const Json::Value& object, FrameColour fallback) {
    if (!object.isObject()) return fallback;
    auto component = [&](const char* key, uint8_t old) {
        const Json::Value& v = JsonMember(object, key);
        return v.isNull() ? old : uint8_t(std::clamp<int64_t>(JsonInt(v, old), 0, 255));
    };
    return FrameColour{component("Red", fallback.red), component("Green", fallback.green),
                        component("Blue", fallback.blue)};
}

Json::Value ColourValue(FrameColour c) {
    Json::Value v(Json::objectValue);
    v["Red"] = c.red;
    v["Green"] = c.green;
    v["Blue"] = c.blue;
    return v;
}

// Takes red from bits 16 .. 23, green from 8 .. 15 and blue from 0 .. 7; 0x102030 gives (0x10,
// 0x20, 0x30).
FrameColour FromRgb(uint32_t rgb) { return FrameColour{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}; }

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links; any stat error counts as not a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

CScreenFrameList::CScreenFrameList(ScreenGeometry geometry, std::string dataFolder, std::string defaultDataFolder)
    : geometry_(geometry), dataFolder_(std::move(dataFolder)), defaultDataFolder_(std::move(defaultDataFolder)) {
    // A trailing slash is appended so that folder + PictureName joins; an empty folder stays
    // empty.
    if (!dataFolder_.empty() && dataFolder_.back() != '/') dataFolder_ += '/';
    if (!defaultDataFolder_.empty() && defaultDataFolder_.back() != '/') defaultDataFolder_ += '/';
}

// A path relative to the data folder; it is both stored in "SaveFameDir" and joined to dataFolder_
// by PicturePath.
std::string CScreenFrameList::PictureName(unsigned index) {
    return std::string(kScreenPictureFolder) + "/" + std::to_string(index) + ".bmp";
}

std::string CScreenFrameList::PicturePath(unsigned index) const { return dataFolder_ + PictureName(index); }

// Counts elements in the in-memory document, which can be fewer than frames_ since added or
// imported frames are not stored until saved.
unsigned CScreenFrameList::StoredCount() const { return JsonSize(JsonMember(document_, "Frame")); }

ScreenFrame CScreenFrameList::Blank() const { return ScreenFrame(geometry_.width, geometry_.height); }

// Logs, keeps the text as lastError_ and returns false, so callers can write `return Fail(...)`.
bool CScreenFrameList::Fail(std::string text) {
    DebugOutput(text);
    lastError_ = std::move(text);
    return false;
}

std::string CScreenFrameList::ResolvePicture(const Json::Value& element) const {
    std::string name = JsonString(JsonMember(element, "SaveFameDir"));
    // Backslashes become slashes first. A name that is empty or absolute, or that has any ".."
    // part, is refused before the file system is touched, for example "pictures/../x.bmp".
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.front() == '/') return {};
    const fs::path relative(name);
    for (const fs::path& part : relative)
        if (part == "..") return {};
    // Symbolic links inside the folder must not lead out of it either.
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::path(dataFolder_), ec);
    if (ec) return {};
    const fs::path full = fs::weakly_canonical(root / relative, ec);
    if (ec) return {};
    // The canonical root must be a leading run of the canonical full path's components; otherwise
    // the picture lies outside the data folder and an empty string is returned.
    const auto [rootEnd, fullAt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (rootEnd != root.end()) return {};
    return full.string();
}

ScreenLoadReport CScreenFrameList::Load() {
    ScreenLoadReport report;
    frames_.clear();
    current_ = 0;
    document_ = Json::Value(Json::objectValue);
    // With unusable geometry, frames_ stays empty and the document stays an empty object; later
    // editing methods check for that.
    if (!geometry_.IsUsable()) return report;

    Json::Value document;
    JsonFileState state = ReadJsonFileState(FramePath(), document);
    // A file that parses but is not an object is handled like a damaged one.
    if (state == JsonFileState::Parsed && !document.isObject()) state = JsonFileState::Damaged;
    if (state == JsonFileState::Damaged) {
        report.setAside = SetAsideDamagedFile(FramePath());
        if (!report.setAside) {
            // Could not be moved aside: show blank frames and leave the file alone.
            Fail("ScreenFrame.json is damaged and could not be set aside");
            // document_ stays an empty object here, so StoredCount is 0 and nothing is written
            // until a save.
            frames_.push_back(Blank());
            return report;
        }
        // Once moved aside, the file is treated as missing so that seeding runs.
        state = JsonFileState::Missing;
    }
    if (state == JsonFileState::Missing) {
        document = Json::Value(Json::objectValue);
        Json::Value defaults;
        if (ReadJsonFileState(defaultDataFolder_ + kScreenFrameFile, defaults) == JsonFileState::Parsed &&
            defaults.isObject()) {
            report.seeded = true;
            const Json::Value& frames = JsonMember(defaults, "Frame");
            Json::Value& out = JsonObjectSlot(document, "Frame");
            out = Json::Value(Json::arrayValue);
            // Each seeded element (at most kMaxStoredScreenFrames) is pointed at PictureName(i),
            // drops its "Pixel" member, and gets its own copy of the one default picture.
            const unsigned n = std::min(JsonSize(frames), kMaxStoredScreenFrames);
            std::error_code ec;
            fs::create_directories(dataFolder_ + kScreenPictureFolder, ec);
            for (unsigned i = 0; i < n; ++i) {
                Json::Value element = JsonElement(frames, i);
                if (!element.isObject()) element = Json::Value(Json::objectValue);
                element["SaveFameDir"] = PictureName(i);
                element.removeMember("Pixel");
                out.append(element);
                if (!CopyFileAtomically(defaultDataFolder_ + kScreenDefaultPicture, PicturePath(i)))
                    report.writeFailed = true;
            }
            // Seeding failures are flagged, but loading goes on with the seeded document in
            // memory.
            if (!WriteJsonFile(FramePath(), document)) report.writeFailed = true;
            if (report.writeFailed) Fail("Could not seed the screen frames in " + dataFolder_);
        }
    }

    // If the defaults could not be read either, the document has no elements and the list ends as
    // one blank frame.
    const Json::Value& elements = JsonMember(document, "Frame");
    const unsigned total = JsonSize(elements);
    const unsigned n = std::min(total, kMaxStoredScreenFrames);
    // Elements beyond kMaxStoredScreenFrames are neither loaded nor kept in document_.
    report.dropped = total - n;
    Json::Value& kept = JsonObjectSlot(document_, "Frame");
    kept = Json::Value(Json::arrayValue);
    for (unsigned i = 0; i < n; ++i) {
        Json::Value element = JsonElement(elements, i);
        if (!element.isObject()) element = Json::Value(Json::objectValue);
        ScreenFrame frame = Blank();
        frame.pen = ColourOf(JsonMember(element, "PenColor"), frame.pen);
        frame.background = ColourOf(JsonMember(element, "BkGroundColor"), frame.background);
        frame.Clear();
        const std::string picture = ResolvePicture(element);
        // The frame stays blank and its element is renamed to PictureName(i) in memory only. An
        // empty name counts as a missing picture; any other refused name counts as a refused path.
        if (picture.empty()) {
            if (JsonString(JsonMember(element, "SaveFameDir")).empty())
                ++report.missingPictures;
            else
                ++report.refusedPaths;
            element["SaveFameDir"] = PictureName(i);
        } else if (LoadScreenPicture(picture, false, frame) != ScreenFileStatus::Ok) {
            // Stored pictures are in screen orientation already: never turned again.
            ++report.missingPictures;
        }
        frames_.push_back(std::move(frame));
        kept.append(element);
    }
    // A usable load always leaves at least one frame.
    if (frames_.empty()) frames_.push_back(Blank());
    return report;
}

// The new blank frame is added in memory only, at the end; current_ does not move. Returns -1 when
// geometry is unusable or Budget() is reached.
int CScreenFrameList::AddFrame() {
    if (!geometry_.IsUsable() || Count() >= Budget()) return -1;
    frames_.push_back(Blank());
    return 0;
}

bool CScreenFrameList::SelectFrame(unsigned index) {
    if (index >= Count()) return false;
    current_ = index;
    return true;
}

void CScreenFrameList::ClearFrame() {
    if (!frames_.empty()) CurrentFrame().Clear();
}

void CScreenFrameList::SetPenColour(uint32_t rgb) {
    if (!frames_.empty()) CurrentFrame().pen = FromRgb(rgb);
}

void CScreenFrameList::SetBackgroundColour(uint32_t rgb) {
    if (!frames_.empty()) CurrentFrame().SetBackground(FromRgb(rgb));
}

int CScreenFrameList::DeleteFrame() {
    // The last remaining frame cannot be deleted; afterwards the first frame is selected.
    if (Count() <= 1 || current_ >= Count()) return -1;
    const unsigned index = current_;
    frames_.erase(frames_.begin() + index);
    current_ = 0;
    lastError_.clear();

    Json::Value& elements = JsonObjectSlot(document_, "Frame");
    const unsigned stored = JsonSize(elements);
    // A frame never stored changes memory only.
    if (index >= stored) return 0;

    // The picture goes with its element, and every later picture moves down one place, so
    // that picture k stays element k.
    const std::string gone = ResolvePicture(elements[index]);
    // Both the element's own resolved name and the canonical name for its index are removed.
    if (!gone.empty()) std::remove(gone.c_str());
    std::remove(PicturePath(index).c_str());
    Json::Value next(Json::arrayValue);
    for (unsigned k = 0; k < stored; ++k) {
        if (k == index) continue;
        Json::Value element = elements[k];
        if (k > index) {
            const std::string from = ResolvePicture(element);
            const std::string to = PicturePath(k - 1);
            // Renaming is skipped when the source is not a regular file or already has the target
            // name. On failure the element is still renamed, so it can name a missing file.
            if (!from.empty() && from != to && IsRegularFile(from) && std::rename(from.c_str(), to.c_str()) != 0)
                Fail("Could not rename " + from + " to " + to);
            element["SaveFameDir"] = PictureName(k - 1);
        }
        next.append(element);
    }
    elements = next;
    // Returns 0 whether or not the write succeeds; lastError_, cleared above, holds any rename or
    // write failure.
    WriteDocument();
    return 0;
}

bool CScreenFrameList::MoveFrame(unsigned from, unsigned to) {
    if (from >= Count() || to >= Count()) return false;
    if (from == to) return true;
    const unsigned current = current_;
    ScreenFrame moved = std::move(frames_[from]);
    frames_.erase(frames_.begin() + from);
    frames_.insert(frames_.begin() + to, std::move(moved));
    // The selection follows its frame. With A B C D, B selected (1), moving 0 to 2 gives B C A D,
    // and the from < current <= to case selects 0.
    if (current == from)
        current_ = to;
    else if (from < current && current <= to)
        current_ = current - 1;
    else if (to <= current && current < from)
        current_ = current + 1;
    // Only a list that is already stored is rewritten.
    return StoredCount() == 0 ? true : SaveAllFrames();
}

bool CScreenFrameList::ClearAllFrames() {
    for (ScreenFrame& f : frames_) f.Clear();
    // Clearing is written through at once, pictures and document.
    return SaveAllFrames();
}

ScreenFileStatus CScreenFrameList::ImportPicture(const std::string& path) {
    if (frames_.empty()) return ScreenFileStatus::Unreadable;
    // An imported picture is turned when the geometry is rotated, unlike stored pictures in Load.
    return LoadScreenPicture(path, geometry_.rotated, CurrentFrame());
}

ScreenVideoRead CScreenFrameList::ImportVideo(const std::string& path) {
    if (frames_.empty()) return {};
    // The remaining room under Budget() is passed as the limit on frames read. The read frames are
    // added in memory, and the last one is selected.
    const unsigned room = Budget() > Count() ? Budget() - Count() : 0;
    std::vector<ScreenFrame> read;
    const ScreenVideoRead r = LoadScreenVideo(path, geometry_.rotated, Blank(), room, read);
    if (r.status != ScreenFileStatus::Ok) return r;
    for (ScreenFrame& f : read) frames_.push_back(std::move(f));
    current_ = Count() - 1;
    return r;
}

// Built from the in-memory frame. Pixels, each as Red, Green, Blue and Flag, go in only when
// withPixels is set.
Json::Value CScreenFrameList::Element(unsigned index, bool withPixels) const {
    const ScreenFrame& f = frames_[index];
    Json::Value element(Json::objectValue);
    element["PenColor"] = ColourValue(f.pen);
    element["BkGroundColor"] = ColourValue(f.background);
    element["SaveFameDir"] = PictureName(index);
    if (withPixels) {
        Json::Value& pixels = element["Pixel"];
        pixels = Json::Value(Json::arrayValue);
        pixels.resize(Json::ArrayIndex(f.pixels.size()));
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            Json::Value p(Json::objectValue);
            p["Red"] = f.pixels[i].red;
            p["Green"] = f.pixels[i].green;
            p["Blue"] = f.pixels[i].blue;
            p["Flag"] = f.pixels[i].flag;
            pixels[Json::ArrayIndex(i)] = std::move(p);
        }
    }
    return element;
}

bool CScreenFrameList::WritePicture(unsigned index, const ScreenFrame& frame) {
    const std::string path = PicturePath(index);
    std::error_code ec;
    // Directory errors are ignored here; a missing directory shows up as a failed write.
    fs::create_directories(dataFolder_ + kScreenPictureFolder, ec);
    const std::vector<uint8_t> bmp = ScreenBmpBytes(frame);
    std::string error;
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()), &error))
        return Fail("Could not create file: " + path + (error.empty() ? "" : " (" + error + ")"));
    DebugOutput("Bitmap saved to: " + path);
    return true;
}

bool CScreenFrameList::WriteDocument() {
    if (!WriteJsonFile(FramePath(), document_)) return Fail("Could not write " + FramePath());
    return true;
}

bool CScreenFrameList::SaveFrame() {
    if (frames_.empty()) return false;
    lastError_.clear();
    Json::Value& elements = JsonObjectSlot(document_, "Frame");
    if (!elements.isArray()) elements = Json::Value(Json::arrayValue);
    // A frame past the stored list stores the frames before it first, so that element k
    // stays frame k.
    const unsigned stored = elements.size();
    // A frame past the stored list stores the frames before it as well. With 2 stored and current_
    // 4, frames 2, 3 and 4 are written, and only element 4 carries pixels. When current_ is
    // already stored, only it is written.
    const unsigned from = std::min(stored, current_);
    Json::Value next = elements;
    for (unsigned i = from; i <= current_; ++i) {
        // A picture failure returns before the document changes, although earlier pictures have
        // already been written.
        if (!WritePicture(i, frames_[i])) return false;
        next[Json::ArrayIndex(i)] = Element(i, i == current_);
    }
    const Json::Value old = elements;
    elements = next;
    if (!WriteDocument()) {
        // The in-memory document is put back so that it matches the file on disk.
        elements = old;
        return false;
    }
    return true;
}

bool CScreenFrameList::SaveAllFrames() {
    if (frames_.empty()) return false;
    lastError_.clear();
    Json::Value next(Json::arrayValue);
    for (unsigned i = 0; i < Count(); ++i) {
        if (!WritePicture(i, frames_[i])) return false;
        // Every element is rebuilt without pixels and points at the picture for its index.
        next.append(Element(i, false));
    }
    // Pictures of elements that no longer exist.
    for (unsigned i = Count(); i < StoredCount(); ++i) std::remove(PicturePath(i).c_str());
    Json::Value& elements = JsonObjectSlot(document_, "Frame");
    const Json::Value old = elements;
    elements = next;
    if (!WriteDocument()) {
        elements = old;
        return false;
    }
    return true;
}

ScreenFileStatus CScreenFrameList::ExportPicture(const std::string& path, std::string* written) const {
    if (frames_.empty()) return ScreenFileStatus::WriteFailed;
    // Exports only the selected frame.
    return ExportScreenPicture(frames_[current_], path, written);
}

ScreenFileStatus CScreenFrameList::ExportVideo(const std::string& path, unsigned intervalMs,
                                               std::string* written) const {
    // Exports every frame, including unsaved ones, with intervalMs as the frame interval.
    return ExportScreenVideo(frames_, path, intervalMs, written);
}

bool CScreenFrameList::ExportHex() const {
    const std::string text = DeviceHexText(DeviceFrames(frames_));
    // Writes the device frames of every frame as hex text into the data folder.
    return WriteFileAtomically(dataFolder_ + kScreenHexFile, text);
}

std::vector<uint8_t> CScreenFrameList::DeviceBytes(bool allFrames) const {
    if (frames_.empty()) return {};
    // Either every frame in device form, or just the selected one.
    if (allFrames) return DeviceFrames(frames_);
    std::vector<uint8_t> out;
    AppendDeviceFrame(frames_[current_], out);
    return out;
}

}  // namespace quorix
