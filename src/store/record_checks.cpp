/*
 * Measures parsed JSON and repairs the maps of notes and trash in place. tidy_records first sends
 * each record through tidy_record, which drops members that nest too deeply or hold a binary value
 * and judges the rest by NOTE_KEYS; then it renews ids that are empty or that the trash shares
 * with the notes. It returns true only when nothing was changed and nothing was reported. The tree
 * walks keep their own stack of pointers instead of recursing, so nesting costs heap and not call
 * stack.
 */
#include "store/record_checks.h"

#include "store/geometry.h"

#include <utility>
#include <vector>

namespace store {

// A scalar has depth 1 and [[1]] has depth 3. The walk ends at the first node beyond `limit`, so a
// result above it says that the limit was passed, not how deep the value goes.
std::size_t nesting_depth(const Json &value, std::size_t limit)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const Json *, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) {
            deepest = depth;
            if (deepest > limit)
                return deepest;
        }
        if (node->is_structured()) {
            for (const auto &child : *node)
                pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

// Counts object members at every depth. Array elements do not count but are searched, so
// {"a":[{"b":1}]} gives 2.
std::size_t member_count(const Json &value)
{
    std::size_t count = 0;
    std::vector<const Json *> pending{&value};
    while (!pending.empty()) {
        const Json *node = pending.back();
        pending.pop_back();
        if (node->is_object())
            count += node->size();
        if (node->is_structured()) {
            for (const auto &child : *node) {
                if (child.is_structured())
                    pending.push_back(&child);
            }
        }
    }
    return count;
}

namespace {

// The reader leaves a binary value where it stopped following a value's nesting.
bool holds_marker(const Json &value)
{
    std::vector<const Json *> pending{&value};
    while (!pending.empty()) {
        const Json *node = pending.back();
        pending.pop_back();
        if (node->is_binary())
            return true;
        if (node->is_structured()) {
            for (const auto &child : *node)
                pending.push_back(&child);
        }
    }
    return false;
}

enum class Kind { text, integer, boolean, geometry };

struct KnownKey {
    const char *name;
    Kind kind;
};

constexpr KnownKey NOTE_KEYS[] = {
    {"title", Kind::text},    {"text", Kind::text},         {"color", Kind::text},   {"font_size", Kind::integer},
    {"always_on_top", Kind::boolean}, {"geometry", Kind::geometry}, {"updated", Kind::text},
};

// Whether a reader takes the value as it stands (see record_string, record_int, record_bool and the placement).
bool usable(const Json &value, Kind kind)
{
    switch (kind) {
    case Kind::text:
        return value.is_string();
    case Kind::integer: {
        if (!value.is_number_integer())
            return false;
        // Compared as unsigned because a value beyond the signed 64-bit range would turn negative
        // in the read below. Both paths accept 1 to MAX_FONT_SIZE.
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() > 0 && value.get<std::uint64_t>() <= std::uint64_t(MAX_FONT_SIZE);
        const auto n = value.get<std::int64_t>();
        return n > 0 && n <= MAX_FONT_SIZE;
    }
    case Kind::boolean:
        return value.is_boolean();
    case Kind::geometry:
        return value.is_string() && parse_geometry(to_q(value.get_ref<const std::string &>())).has_value();
    }
    return false;
}

// The result points to static storage or is null. "deleted" is known in the trash only; in a note
// it is like any unknown name.
const KnownKey *known_key(const std::string &name, bool in_trash)
{
    for (const auto &key : NOTE_KEYS) {
        if (name == key.name)
            return &key;
    }
    static constexpr KnownKey deleted{"deleted", Kind::text};
    return in_trash && name == deleted.name ? &deleted : nullptr;
}

// Cuts values nested too deeply and reports what a reader will not use as it is.
bool tidy_record(Json &record, bool in_trash)
{
    bool exact = true;
    std::vector<std::string> cut;
    for (const auto &[name, value] : record.items()) {
        if (value.is_structured() && (nesting_depth(value, MAX_VALUE_DEPTH) > MAX_VALUE_DEPTH || holds_marker(value))) {
            // Only noted here and erased after the loop, since erasing now would invalidate the
            // iteration.
            cut.push_back(name);
            continue;
        }
        if (const KnownKey *key = known_key(name, in_trash)) {
            exact &= usable(value, key->kind);
        } else if (!in_trash) {
            // An unknown member stays in the record either way; it is reported for a note and
            // passed over in the trash.
            exact = false;
        }
    }
    for (const auto &name : cut)
        record.erase(name);
    return exact && cut.empty();
}

// Moves every record whose id `needs_new_id` refuses to a fresh id, in the same place of the map.
template <typename Refuse>
bool renew_ids(Json &map, Refuse needs_new_id)
{
    bool any = false;
    for (const auto &[id, record] : map.items())
        any = any || needs_new_id(id);
    // With no id refused, the map is left as it is and not rebuilt.
    if (!any)
        return false;
    Json renewed = Json::object();
    for (auto &[id, record] : map.items()) {
        std::string key = id;
        // An accepted id is kept. A fresh one must also miss the ids already placed and those
        // still to come, or one record would overwrite another; `key != id` exempts the record's
        // own id, which `map` holds anyway.
        while (needs_new_id(key) || renewed.contains(key) || (key != id && map.contains(key)))
            key = to_std(new_note_id());
        renewed[key] = std::move(record);
    }
    map = std::move(renewed);
    return true;
}

} // namespace

bool tidy_records(Json &notes, Json &trash)
{
    // Combined with &= below, not &&, so that every record is still tidied after one has come out
    // inexact.
    bool exact = true;
    for (auto &[id, record] : notes.items())
        exact &= tidy_record(record, false);
    for (auto &[id, record] : trash.items())
        exact &= tidy_record(record, true);
    if (renew_ids(notes, [](const std::string &id) { return id.empty(); }))
        exact = false;
    // Runs after the notes have their final ids. On a clash the note keeps the id and the trash
    // record gets a new one.
    if (renew_ids(trash, [&notes](const std::string &id) { return id.empty() || notes.contains(id); }))
        exact = false;
    return exact;
}

} // namespace store
