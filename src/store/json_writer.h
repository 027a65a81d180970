#pragma once

#include "store/note_record.h"

#include <string>

namespace store {

// Appends `value` in the data file's layout (two-space indentation, non-ASCII unescaped), the same bytes as
// Python's json.dumps(value, ensure_ascii=False, indent=2). `level` is the nesting depth the value starts at.
void write_json(std::string &out, const Json &value, int level);

} // namespace store
