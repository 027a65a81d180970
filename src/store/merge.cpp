#include "store/merge.h"

#include "store/geometry.h"
#include "store/json_writer.h"

#include <cstdint>
#include <cstdio>
#include <set>

namespace store {

namespace {

struct State {
    Place place = Place::none;
    const Json *record = nullptr;
    Version version;
};

State state_of(const LoadedData &maps, const std::string &id)
{
    State s;
    if (const auto it = maps.notes.find(id); it != maps.notes.end())
        s = {Place::notes, &*it, {}};
    else if (const auto it = maps.trash.find(id); it != maps.trash.end())
        s = {Place::trash, &*it, {}};
    if (s.record)
        s.version = version_of(*s.record, s.place);
    return s;
}

// Written alike, whatever the order of the keys: a number read from a file is unsigned where a window's is signed.
bool same_record(const Json &x, const Json &y)
{
    if (x.is_number_integer() && y.is_number_integer()) {
        if (x.is_number_unsigned() == y.is_number_unsigned())
            return x == y;
        const Json &u = x.is_number_unsigned() ? x : y;
        const Json &i = x.is_number_unsigned() ? y : x;
        return i.get<std::int64_t>() >= 0 && u.get<std::uint64_t>() == std::uint64_t(i.get<std::int64_t>());
    }
    if (x.is_object() && y.is_object()) {
        if (x.size() != y.size())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it) {
            const auto other = y.find(it.key());
            if (other == y.end() || !same_record(it.value(), *other))
                return false;
        }
        return true;
    }
    if (x.is_array() && y.is_array()) {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!same_record(x[i], y[i]))
                return false;
        }
        return true;
    }
    return identical(x, y);
}

void put(LoadedData &maps, const std::string &id, Place place, const Json &record)
{
    // In its old place a record keeps its position in the map.
    if (place == Place::notes && maps.notes.contains(id)) {
        maps.notes[id] = record;
        return;
    }
    if (place == Place::trash && maps.trash.contains(id)) {
        maps.trash[id] = record;
        return;
    }
    maps.notes.erase(id);
    maps.trash.erase(id);
    if (place == Place::notes)
        maps.notes[id] = record;
    else if (place == Place::trash)
        maps.trash[id] = record;
}

// Which of two versions a later change is: both machines decide alike, also on equal times.
bool later(const State &a, const State &b)
{
    const std::string ta = made_at(*a.record), tb = made_at(*b.record);
    if (ta != tb)
        return ta > tb;
    return a.version.full > b.version.full;
}

enum class Take { ours, theirs, both, to_trash, purge, theirs_into_trash };

Take decide(const State &o, const State &t, const std::string &id, const NoteHistory &history, MergeSource source,
            bool &displace)
{
    const bool concurrent = source == MergeSource::conflict_file;
    if (o.place != Place::none && t.place != Place::none) {
        if (o.version.content == t.version.content)
            return later(t, o) ? Take::theirs : Take::ours;
        const NoteHistory::Entry *mine = history.find(id, o.version.full);
        // Their text is judged as a text: a version the other side only stamped anew (a window there saved it
        // unchanged) holds a text this machine had, and is as old as that text.
        if (history.content_displaced(id, t.version.content)) {
            // Given up for a version that, as it turns out, was not made from it: both changed.
            return Take::both;
        }
        if (history.had_content(id, t.version.content)) {
            // That side had ours and holds an older text again (a note put back from its trash): its choice.
            if (!concurrent && ((mine && (mine->flags & NoteHistory::confirmed))
                                || history.content_confirmed(id, o.version.content)))
                return Take::theirs;
            return Take::ours; // old news
        }
        // Our text is one this machine only read (a first start's file, a version taken from elsewhere) and never
        // made: nothing of ours is at stake when theirs is the later one.
        const bool only_read = history.had_content(id, o.version.content)
                               && !history.content_made_here(id, o.version.content);
        // A sync engine's copy was written while ours was: what differs is kept as both, unless that side had our
        // text, so that its version is simply the later one.
        if (concurrent)
            return history.content_confirmed(id, o.version.content) || (only_read && later(t, o)) ? Take::theirs
                                                                                                 : Take::both;
        // Our text never went out (a version only stamped anew counts as the text it holds): nobody else can have
        // it.
        if (!mine && !history.had_content(id, o.version.content))
            return Take::both;
        if (history.content_confirmed(id, o.version.content) || (only_read && later(t, o)))
            return Take::theirs;
        // Ours went out but nobody has been seen with it: a version elsewhere made since our text may have been
        // made from it; an earlier one cannot.
        if (made_at(*t.record) >= history.content_since(id, o.version.content, made_at(*o.record))) {
            // Ours moved to the other place as it was is surely made from ours.
            displace = version_of(*o.record, t.place).content != t.version.content;
            return Take::theirs;
        }
        return Take::both;
    }
    if (o.place != Place::none) {
        if (concurrent)
            return Take::ours;
        // That side had exactly this text and holds the note nowhere: removed there on purpose.
        if (history.content_confirmed(id, o.version.content))
            return o.place == Place::notes ? Take::to_trash : Take::purge;
        return Take::ours;
    }
    if (t.place != Place::none) {
        if (!history.had_content(id, t.version.content))
            return Take::theirs;
        if (concurrent)
            return Take::ours;
        // This machine removed it and that side never heard: both settle on the trash.
        return t.place == Place::trash ? Take::theirs : Take::theirs_into_trash;
    }
    return Take::ours;
}

} // namespace

bool same_records(const Json &a, const Json &b)
{
    return same_record(a, b);
}

std::pair<std::string, Json> conflict_note(const std::string &id, const Json &winner, const Json &loser, Place place)
{
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "~%016llx",
                  static_cast<unsigned long long>(version_of(loser, place).content));
    Json record = loser;
    if (record.is_object() && winner.is_object()) {
        if (const auto color = winner.find("color"); color != winner.end())
            record["color"] = *color;
        const auto geometry = winner.find("geometry");
        if (geometry != winner.end() && geometry->is_string()) {
            if (std::optional<Geometry> g = parse_geometry(to_q(geometry->get<std::string>()))) {
                g->x += 24;
                g->y += 24;
                record["geometry"] = to_std(format_geometry(*g));
            }
        }
    }
    return {id + suffix, std::move(record)};
}

MergeResult merge_with_history(const LoadedData &ours, const LoadedData &theirs, NoteHistory &history,
                               MergeSource source, bool theirs_foreign)
{
    MergeResult result;
    result.maps = ours;
    std::vector<std::string> ids;
    std::set<std::string> known;
    for (const LoadedData *maps : {&ours, &theirs}) {
        for (const Json *map : {&maps->notes, &maps->trash}) {
            for (auto it = map->begin(); it != map->end(); ++it) {
                if (known.insert(it.key()).second)
                    ids.push_back(it.key());
            }
        }
    }
    const unsigned char learnt = theirs_foreign ? NoteHistory::confirmed : 0;
    for (const std::string &id : ids) {
        const State o = state_of(ours, id);
        const State t = state_of(theirs, id);
        if (o.place == t.place && o.place != Place::none && same_record(*o.record, *t.record)) {
            history.add(id, t.version, learnt, made_at(*t.record));
            continue;
        }
        bool displace = false;
        const Take take = decide(o, t, id, history, source, displace);
        if (displace)
            history.add(id, o.version, NoteHistory::displaced, made_at(*o.record));
        if (t.place != Place::none)
            history.add(id, t.version, learnt, made_at(*t.record));
        auto place_theirs = [&](const std::string &key, Place place, const Json &record) {
            put(result.maps, key, place, record);
            result.from_theirs.push_back(key);
            // New here: a note put back from the trash elsewhere is listed, as a restore here lists it.
            if (place == Place::notes && (key != id || o.place == Place::none))
                result.arrived.push_back(key);
        };
        // A side's version of the note, trashed now: later than that version on every machine.
        auto place_in_trash = [&](const State &side) {
            Json record = *side.record;
            if (record.is_object())
                record["deleted"] = stamp_after(side.record);
            place_theirs(id, Place::trash, record);
        };
        switch (take) {
        case Take::ours:
            break;
        case Take::theirs:
            // The other side made the note beside it already: both versions are kept, and this user is told too.
            if (displace) {
                const std::string copy_id = conflict_note(id, *t.record, *o.record, o.place).first;
                result.conflict = result.conflict || theirs.notes.contains(copy_id) || theirs.trash.contains(copy_id);
            }
            if (o.version.content == t.version.content && o.place == t.place)
                put(result.maps, id, t.place, *t.record);
            else
                place_theirs(id, t.place, *t.record);
            break;
        case Take::both: {
            const bool theirs_wins = later(t, o);
            const State &winner = theirs_wins ? t : o;
            const State &loser = theirs_wins ? o : t;
            if (theirs_wins)
                place_theirs(id, t.place, *t.record);
            auto [copy_id, copy] = conflict_note(id, *winner.record, *loser.record, loser.place);
            // Made already, here or by the other side.
            if (!result.maps.notes.contains(copy_id) && !result.maps.trash.contains(copy_id))
                place_theirs(copy_id, loser.place, copy);
            result.conflict = true;
            break;
        }
        case Take::to_trash:
            place_in_trash(o);
            break;
        case Take::purge:
            result.maps.trash.erase(id);
            result.from_theirs.push_back(id);
            break;
        case Take::theirs_into_trash:
            place_in_trash(t);
            break;
        }
    }
    return result;
}

} // namespace store
