/*
 * Reads and writes the headset's audio settings in its profile document. These are the stage block
 * under "SystemSetStages", preset equaliser rows in "EQHzValueInfo", and custom equaliser names
 * and rows in "CustomEQNameInfo" and "CustomEQHzValueInfo". Getters cache their last result in
 * systemSetStages_ or eqValues_. The band getters also repair the document, writing a zero row
 * where none is stored, so they take the writable member. Preset rows are addressed through
 * EqSlot, custom rows by their 0-based index.
 */
#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"

namespace quorix {

namespace {

// Custom equalisers are limited to 20 by the audio page; stored lists are read up to this.
constexpr int kMaxCustomEqs = 1024;

// Truncates whatever JsonInt makes of the member to 32 bits, so a missing or non-numeric key reads
// as JsonInt's fallback.
int32_t Int32(const Json::Value& object, const char* key) {
    return static_cast<int32_t>(JsonInt(JsonMember(object, key)));
}

// Ten band values of `table`[index]; an unstored (or unusable) row is written as ten zeros.
std::vector<int> ReadBands(Json::Value& table, int index) {
    std::vector<int> values;
    // A null table is left for JsonArraySlot to turn into an array; any other non-array value is
    // thrown away first.
    if (!table.isArray() && !table.isNull()) {
        table = Json::Value(Json::arrayValue);
    }
    const Json::Value& row = JsonElement(table, index);
    if (!row.isArray()) {
        // Asking for the slot grows the array with nulls up to index: reading row 5 of an empty
        // table leaves rows 0–4 null and gives row 5 ten {"value": 0} objects. A null slot (an
        // index JsonArraySlot refuses) gives an empty result.
        Json::Value* slot = JsonArraySlot(table, index);
        if (!slot) {
            return values;
        }
        *slot = Json::Value(Json::arrayValue);
        for (int band = 0; band < kEqBandCount; ++band) {
            Json::Value zero(Json::objectValue);
            zero["value"] = 0;
            slot->append(zero);
        }
        return std::vector<int>(kEqBandCount, 0);
    }
    // A stored row shorter than kEqBandCount, or a band without a numeric "value", reads that band
    // as JsonInt's fallback; the stored row itself is left unchanged.
    for (int band = 0; band < kEqBandCount; ++band) {
        values.push_back(static_cast<int>(JsonInt(JsonMember(JsonElement(row, band), "value"))));
    }
    return values;
}

void WriteBands(Json::Value& table, int index, const std::vector<int>& values) {
    Json::Value* row = JsonArraySlot(table, index);
    if (!row) {
        return;
    }
    // Each band is forced to an object holding "value"; bands past the end of values are written
    // as 0, and values past kEqBandCount are ignored.
    for (int band = 0; band < kEqBandCount; ++band) {
        Json::Value* element = JsonArraySlot(*row, band);
        JsonObjectSlot(*element, "value") = band < static_cast<int>(values.size()) ? values[band] : 0;
    }
}

}  // namespace

// Type 13 has no preset row, and 0 tells callers to skip. Types 1–12 map to their own row, so row
// 0 is never read or written here. Any other type, such as 0 or 14, falls back to row 1.
int EqSlot(int eqType) {
    if (eqType == 13) {
        return 0;
    }
    return (eqType >= 1 && eqType <= 12) ? eqType : 1;
}

HeadsetSystemSetStages CDo6533Profiledata::GetSystemSetStages() {
    const Json::Value& stages = Member("SystemSetStages");
    HeadsetSystemSetStages s;
    s.magicEnable = Int32(stages, "MagicEnable");
    s.magicType = Int32(stages, "MagicType");
    s.eqType = Int32(stages, "EqType");
    // The keys spelled "Selet" and "Moniter" are the stored names, and the setter writes the same
    // spellings; changing only one side would lose the value on the next read.
    s.customEqSelectIndex = Int32(stages, "CustomEqSeletIndex");
    s.micInSelect = Int32(stages, "MicInSelect");
    s.micInValue = Int32(stages, "MicInValue");
    s.micMonitorSelect = Int32(stages, "MicMoniterSelect");
    s.micMonitorValue = Int32(stages, "MicMoniterValue");
    systemSetStages_ = s;
    return s;
}

void CDo6533Profiledata::SetSystemSetStages(const HeadsetSystemSetStages& s) {
    Json::Value& stages = MemberForWrite("SystemSetStages");
    JsonObjectSlot(stages, "MagicEnable") = s.magicEnable;
    JsonObjectSlot(stages, "MagicType") = s.magicType;
    JsonObjectSlot(stages, "EqType") = s.eqType;
    JsonObjectSlot(stages, "CustomEqSeletIndex") = s.customEqSelectIndex;
    JsonObjectSlot(stages, "MicInSelect") = s.micInSelect;
    JsonObjectSlot(stages, "MicInValue") = s.micInValue;
    JsonObjectSlot(stages, "MicMoniterSelect") = s.micMonitorSelect;
    JsonObjectSlot(stages, "MicMoniterValue") = s.micMonitorValue;
    systemSetStages_ = s;
}

std::vector<int> CDo6533Profiledata::GetEqValues(int eqType) {
    const int slot = EqSlot(eqType);
    if (slot == 0) {
        return {};
    }
    eqValues_ = ReadBands(MemberForWrite("EQHzValueInfo"), slot);
    return eqValues_;
}

void CDo6533Profiledata::SetEqValues(int eqType, const std::vector<int>& values) {
    const int slot = EqSlot(eqType);
    if (slot == 0) {
        return;
    }
    WriteBands(MemberForWrite("EQHzValueInfo"), slot, values);
}

std::vector<std::string> CDo6533Profiledata::GetCustomEqNames() {
    const Json::Value& list = Member("CustomEQNameInfo");
    std::vector<std::string> names;
    // Entries that are not objects or that lack a string "Name" come back as empty names, so each
    // stored entry keeps its index in the result.
    for (Json::ArrayIndex i = 0; i < JsonSize(list) && i < static_cast<Json::ArrayIndex>(kMaxCustomEqs); ++i) {
        names.push_back(JsonString(JsonMember(list[i], "Name")));
    }
    return names;
}

void CDo6533Profiledata::SetCustomEqNames(const std::vector<std::string>& names) {
    // The stored list is replaced whole; no limit applies when writing, and only reading stops at
    // kMaxCustomEqs.
    Json::Value list(Json::arrayValue);
    for (const std::string& name : names) {
        Json::Value entry(Json::objectValue);
        entry["Name"] = name;
        list.append(entry);
    }
    MemberForWrite("CustomEQNameInfo") = std::move(list);
}

std::vector<int> CDo6533Profiledata::GetCustomEqValues(int index) {
    // Unlike preset rows, custom rows start at 0: index 0 is the first custom equaliser.
    if (index < 0 || index >= kMaxCustomEqs) {
        return {};
    }
    eqValues_ = ReadBands(MemberForWrite("CustomEQHzValueInfo"), index);
    return eqValues_;
}

void CDo6533Profiledata::SetCustomEqValues(int index, const std::vector<int>& values) {
    if (index < 0 || index >= kMaxCustomEqs) {
        return;
    }
    WriteBands(MemberForWrite("CustomEQHzValueInfo"), index, values);
}

}  // namespace quorix
