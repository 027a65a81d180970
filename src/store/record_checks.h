#pragma once

#include "store/note_record.h"

#include <cstddef>

namespace store {

// Deeper than this, a value inside a record is cut off at load: nothing the program writes nests so far, and the
// writer and the library's copies recurse once per level.
inline constexpr std::size_t MAX_VALUE_DEPTH = 64;

// Levels of nesting of `value` (a scalar is 1), counted without recursion and no further than `limit` + 1.
std::size_t nesting_depth(const Json &value, std::size_t limit);

// Object members in the whole value, counted without recursion.
std::size_t member_count(const Json &value);

// Brings loaded maps to what the program can use as they are: values nested too deeply are cut, records stored
// under an empty id (or, in the trash, under the id of a live note, which a restore would overwrite) move to a
// fresh id in the same place. Returns whether anything of the file will not survive exactly as it was read: a
// cut, a new id, a known key of the wrong type that a reader replaces by its default, or an unknown key in a
// note record, which its next save drops.
bool tidy_records(Json &notes, Json &trash);

} // namespace store
