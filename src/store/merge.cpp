/*
 * Merges two edited sets of notes against the set they both started from, one id at a time. Each
 * id is looked up in all three sets as a place plus a pointer to its record, and those states are
 * compared to find which side changed. The result starts as a copy of ours, so only ids taken from
 * theirs are written, and the pointers into the inputs stay valid meanwhile.
 */
#include "store/merge.h"

#include <set>

namespace store {

namespace {

enum class Place { none, notes, trash };

// `record` is borrowed from the map it was found in, and is null exactly when `place` is none.
struct State {
    Place place = Place::none;
    const Json *record = nullptr;
};

State state_of(const LoadedData &maps, const std::string &id)
{
    if (const auto it = maps.notes.find(id); it != maps.notes.end())
        return {Place::notes, &*it};
    if (const auto it = maps.trash.find(id); it != maps.trash.end())
        return {Place::trash, &*it};
    return {};
}

bool same_content(const State &a, const State &b)
{
    if (a.place != b.place)
        return false;
    if (a.place == Place::none)
        return true;
    const Json &x = *a.record;
    const Json &y = *b.record;
    for (const auto &[key, value] : x.items()) {
        if (key == "updated")
            continue;
        const auto other = y.find(key);
        if (other == y.end() || *other != value)
            return false;
    }
    // The first pass can't see a key that only `y` has, so an added field is caught here.
    for (const auto &[key, value] : y.items()) {
        if (key != "updated" && !x.contains(key))
            return false;
    }
    return true;
}

// Unlike same_content, this counts a difference in "updated".
bool identical(const State &a, const State &b)
{
    return a.place == b.place && (a.place == Place::none || *a.record == *b.record);
}

// A record that is gone has no time, so a deletion never wins against an edit: the note is kept.
std::string updated_of(const State &s)
{
    if (s.place == Place::none)
        return {};
    const auto it = s.record->find("updated");
    return it != s.record->end() && it->is_string() ? it->get<std::string>() : std::string();
}

void put(LoadedData &maps, const std::string &id, const State &s)
{
    // In its old place a record keeps its position in the map.
    if (s.place == Place::notes && maps.notes.contains(id)) {
        maps.notes[id] = *s.record;
        return;
    }
    if (s.place == Place::trash && maps.trash.contains(id)) {
        maps.trash[id] = *s.record;
        return;
    }
    // Leaving both maps first keeps the id from standing in two places; for a deletion this is all
    // there is to do.
    maps.notes.erase(id);
    maps.trash.erase(id);
    if (s.place == Place::notes)
        maps.notes[id] = *s.record;
    else if (s.place == Place::trash)
        maps.trash[id] = *s.record;
}

} // namespace

MergeResult merge3(const LoadedData &base, const LoadedData &ours, const LoadedData &theirs)
{
    MergeResult result;
    result.maps = ours;
    std::set<std::string> ids;
    for (const LoadedData *maps : {&base, &ours, &theirs}) {
        for (const auto &[id, record] : maps->notes.items())
            ids.insert(id);
        for (const auto &[id, record] : maps->trash.items())
            ids.insert(id);
    }
    for (const std::string &id : ids) {
        const State b = state_of(base, id);
        const State o = state_of(ours, id);
        const State t = state_of(theirs, id);
        if (identical(o, t))
            continue;
        const bool ours_changed = !same_content(b, o);
        const bool theirs_changed = !same_content(b, t);
        bool take_theirs;
        // Only one side changed, so it wins whatever the times say: if theirs deleted a note that
        // ours left alone, it goes.
        if (theirs_changed != ours_changed) {
            take_theirs = theirs_changed;
        } else {
            // Both changed, or only the times differ: the later "updated" stands, so that two copies settle on
            // the same file.
            result.conflict = result.conflict || (theirs_changed && !same_content(o, t));
            // The times compare as text, and a tie keeps ours.
            take_theirs = updated_of(t) > updated_of(o);
        }
        if (!take_theirs)
            continue;
        if (!same_content(o, t))
            result.from_theirs.push_back(id);
        put(result.maps, id, t);
    }
    return result;
}

} // namespace store
