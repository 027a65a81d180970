#pragma once

#include "store/data_file.h"
#include "store/note_history.h"

#include <string>
#include <vector>

namespace store {

enum class MergeSource {
    // The data file as another program or machine left it.
    data_file,
    // A sync engine's copy of a file it could not reconcile: written at the same time as ours by definition.
    conflict_file,
};

struct MergeResult {
    LoadedData maps;
    // Both sides changed one note since they last agreed: both texts were kept, the other as a note of its own.
    bool conflict = false;
    // A sync engine's conflict copy was merged (and moved away).
    bool merged_copy = false;
    // Records whose content in the result differs from ours (changed, moved, added or gone): open windows showing
    // them are out of date.
    std::vector<std::string> from_theirs;
    // Notes that are live now and were not before: they open as windows.
    std::vector<std::string> arrived;
};

// Merges another file's maps (theirs) into ours, note by note, by what this machine knows of each note's history: a
// version seen before and superseded is old news, an unseen one a change from elsewhere, a note missing there gone
// on purpose only when that side last had exactly our version; when both sides changed a note, the later change
// stays and the other becomes a note next to it. The history learns what theirs holds. `theirs_foreign`: theirs is
// not our own last write, so its versions were had by another machine.
MergeResult merge_with_history(const LoadedData &ours, const LoadedData &theirs, NoteHistory &history,
                               MergeSource source, bool theirs_foreign);

// Whether the two maps hold the same records, whatever the order of records or keys.
bool same_records(const Json &a, const Json &b);

// The note that keeps the losing side of a conflict, placed next to the winner: its id is derived from what
// conflicted, so that both machines make the same one.
std::pair<std::string, Json> conflict_note(const std::string &id, const Json &winner, const Json &loser, Place place);

} // namespace store
