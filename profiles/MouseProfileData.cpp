/*
 * Reads and writes the mouse-only members of the current device document through the base class's
 * Member and MemberForWrite: DPI stages with their active stage, the system and report settings,
 * and the correction list. Each getter copies stored numbers into the typed records, masking them
 * to the field width, and refreshes the matching cached member. Each setter updates the cache and
 * the document in memory, leaving the file to the base class's save calls.
 */
#include <algorithm>

#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"

namespace quorix {

namespace {

// The mouse keeps five stages; a stored list is read up to this many.
constexpr Json::ArrayIndex kMaxDpiStages = 256;

// Keeps only the low 8 bits of the stored integer, so 300 becomes 44.
uint8_t Byte(const Json::Value& object, const char* key) {
    return static_cast<uint8_t>(JsonInt(JsonMember(object, key)) & 0xFF);
}

// Keeps the low 16 bits of the stored integer, so 70000 becomes 4464.
uint16_t Word(const Json::Value& object, const char* key) {
    return static_cast<uint16_t>(JsonInt(JsonMember(object, key)) & 0xFFFF);
}

}  // namespace

std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
    const Json::Value& dpi = Member("DPIStages");
    activeDpiStage_ = static_cast<int>(JsonInt(JsonMember(dpi, "StageActive")));
    const Json::Value& stored = JsonMember(dpi, "StageDPIs");
    // A longer stored list is cut at kMaxDpiStages. With five cached stages and three stored, the
    // result still has five stages, and its first three come from the document.
    const Json::ArrayIndex count = std::min(JsonSize(stored), kMaxDpiStages);
    for (Json::ArrayIndex j = 0; j < count; ++j) {
        const Json::Value& e = stored[j];
        DpiStage s;
        s.active = Byte(e, "StageActive");
        s.xy = Byte(e, "StageXY");
        s.dpiX = Word(e, "StageDPIX");
        s.dpiY = Word(e, "StageDPIY");
        s.red = Byte(e, "StageColorR");
        s.green = Byte(e, "StageColorG");
        s.blue = Byte(e, "StageColorB");
        if (j < dpiStages_.size()) {
            dpiStages_[j] = s;
        } else {
            dpiStages_.push_back(s);
        }
    }
    return dpiStages_;
}

void CMouseProfiledata::SetDpiStages(const std::vector<DpiStage>& stages) {
    dpiStages_ = stages;
    Json::Value& list = JsonObjectSlot(MemberForWrite("DPIStages"), "StageDPIs");
    // Only the first stages.size() stored elements are overwritten. With five stored and three
    // given, elements 3 and 4 stay in the document, and a later GetDpiStages brings them back into
    // the cache.
    for (std::size_t i = 0; i < stages.size() && i < kMaxDpiStages; ++i) {
        Json::Value* element = JsonArraySlot(list, static_cast<int64_t>(i));
        const DpiStage& s = stages[i];
        JsonObjectSlot(*element, "StageActive") = s.active;
        JsonObjectSlot(*element, "StageXY") = s.xy;
        JsonObjectSlot(*element, "StageDPIX") = s.dpiX;
        JsonObjectSlot(*element, "StageDPIY") = s.dpiY;
        JsonObjectSlot(*element, "StageColorR") = s.red;
        JsonObjectSlot(*element, "StageColorG") = s.green;
        JsonObjectSlot(*element, "StageColorB") = s.blue;
    }
}

void CMouseProfiledata::SetActiveDpiStage(int stage) {
    activeDpiStage_ = stage;
    JsonObjectSlot(MemberForWrite("DPIStages"), "StageActive") = stage;
}

MouseSystemStages CMouseProfiledata::GetMouseSystemStages() {
    MouseSystemStages s;
    const Json::Value& stages = Member("SystemStages");
    if (stages.isObject()) {
        s.doubleClickTime = Word(stages, "DoubleClickTime");
        s.mouseSpeed = Word(stages, "MouseSpeed");
        s.pointerPrecision = Word(stages, "PointerPrecision");
        s.scrollPage = Word(stages, "ScorllPage");
        s.wheelLines = Word(stages, "WheelScorlllinse");
        // The report rate lives in another member, ReportStages, but it is read only when
        // SystemStages is an object. Otherwise every field keeps its default, and that default
        // record is cached.
        s.reportRate = Word(Member("ReportStages"), "StageActive");
    }
    systemStages_ = s;
    return s;
}

void CMouseProfiledata::SetMouseSystemStages(const MouseSystemStages& s) {
    // Writes member by member, so other keys already in SystemStages and ReportStages survive.
    Json::Value& stages = MemberForWrite("SystemStages");
    JsonObjectSlot(stages, "DoubleClickTime") = Json::UInt(s.doubleClickTime);
    JsonObjectSlot(stages, "MouseSpeed") = Json::UInt(s.mouseSpeed);
    JsonObjectSlot(stages, "PointerPrecision") = Json::UInt(s.pointerPrecision);
    JsonObjectSlot(stages, "ScorllPage") = Json::UInt(s.scrollPage);
    JsonObjectSlot(stages, "WheelScorlllinse") = Json::UInt(s.wheelLines);
    JsonObjectSlot(MemberForWrite("ReportStages"), "StageActive") = Json::UInt(s.reportRate);
    systemStages_ = s;
}

std::vector<CorrectInfoEntry> CMouseProfiledata::GetCorrectInfo() {
    const Json::Value& list = Member("CorrectInfo");
    std::vector<CorrectInfoEntry> entries;
    entries.reserve(JsonSize(list));
    // Produces one entry per stored element, with no cap on the count.
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& e = list[i];
        entries.push_back({Byte(e, "CorrectPixThresh"), Byte(e, "CorrectMinSq"), Byte(e, "CorrectSelect"),
                           JsonString(JsonMember(e, "CorrectName"))});
    }
    correctInfo_ = entries;
    return entries;
}

}  // namespace quorix
