#pragma once

#include "store/note_record.h"

#include <string>
#include <unordered_map>

namespace store {

// Appends `value` in the data file's layout (two-space indentation, non-ASCII unescaped), the same bytes as
// Python's json.dumps(value, ensure_ascii=False, indent=2). `level` is the nesting depth the value starts at.
void write_json(std::string &out, const Json &value, int level);

// The data file's whole text for the two maps, as write_json would give it. The text of every record is kept from
// one call to the next and reused while the record is unchanged, so a write after one edit serialises one record.
// For the thread that writes the data file only.
void write_data_text(std::string &out, const Json &notes, const Json &trash);

} // namespace store
