#pragma once

#include "store/data_file.h"

#include <string>
#include <vector>

namespace store {

struct MergeResult {
    LoadedData maps;
    // Both sides changed the content of one record in different ways; the later "updated" was taken.
    bool conflict = false;
    // Records whose content in the result is the other side's and differs from ours: open windows showing
    // them are out of date.
    std::vector<std::string> from_theirs;
};

// Three-way merge per note id of the maps as this process last read or wrote them (base), as they are now in
// this process (ours) and as another program left the file (theirs). A record's place (notes, trash or
// nowhere) counts as part of it; a difference in "updated" alone is no change of content.
MergeResult merge3(const LoadedData &base, const LoadedData &ours, const LoadedData &theirs);

} // namespace store
