#pragma once

#include "store/note_record.h"

#include <memory>
#include <string>
#include <vector>

namespace store {

// Appends `value` in the data file's layout (two-space indentation, non-ASCII unescaped), the same bytes as
// Python's json.dumps(value, ensure_ascii=False, indent=2). `level` is the nesting depth the value starts at.
void write_json(std::string &out, const Json &value, int level);

// Equal and written alike: the library's own comparison holds 1 and 1.0, or 0.0 and -0.0, equal, which are written
// differently.
bool identical(const Json &a, const Json &b);

// One record as it was written, never changed afterwards: a snapshot of the maps shares the unchanged ones.
struct WrittenRecord {
    std::string id;
    // `"id": {...}` as it stands in the file, less the indentation of its first line.
    std::string text;
    std::size_t value_offset = 0;
    // The record read back from its text.
    Json value() const;
};
// Whether writing `value` under `id` would give exactly the record's text: the writer's own test of an unchanged
// record, as strict as the bytes (1 and 1.0, or 0.0 and -0.0, differ).
bool written_alike(const WrittenRecord &record, const std::string &id, const Json &value);
using RecordList = std::vector<std::shared_ptr<const WrittenRecord>>;
struct DataSnapshot {
    RecordList notes;
    RecordList trash;
};

// The data file's whole text for the two maps, as write_json would give it. The text of every record is kept from
// one call to the next and reused while the record is unchanged, so a write after one edit serialises one record.
// `snapshot`, when given, receives the records written, in order. For one thread only (the one that serialises).
void write_data_text(std::string &out, const Json &notes, const Json &trash, DataSnapshot *snapshot = nullptr);

} // namespace store
