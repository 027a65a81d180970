#pragma once

#include "store/note_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace store {

// The ids of a map's records that may differ from what was last serialised of that map: replaced, added or
// removed since. It starts as "all of them", since nothing was serialised yet.
class ChangedRecords {
public:
    void add(std::string_view id);
    // A record was added or removed: the others may stand at other places than at the last write.
    void moved() { _moved = true; }
    void all();
    bool everything() const { return _all; }
    bool any_moved() const { return _moved; }
    bool contains(std::string_view id) const;
    const std::vector<std::string> &ids() const { return _ids; }

    // Kept by the serialiser: which cache and which of its writes last took this map's records.
    std::uint64_t written_by = 0;
    std::uint64_t written_at = 0;
    void clear()
    {
        _all = false;
        _moved = false;
        _ids.clear();
    }

private:
    // More changes than this between two writes: a whole comparison costs less than looking each one up.
    static constexpr std::size_t MOST = 32;
    bool _all = true;
    bool _moved = true;
    std::vector<std::string> _ids;
};

// A map of records (the notes, or the trash) that reports each of its changes. Reading goes through the map
// itself; every change goes through the calls below, so a write can take the text of every record not reported
// from the last write without comparing it.
class RecordMap {
public:
    RecordMap() = default;
    explicit RecordMap(Json map) : _map(std::move(map)) {}
    // A whole new map: every record counts as changed.
    RecordMap &operator=(Json map)
    {
        _map = std::move(map);
        _changed.all();
        return *this;
    }

    // The map as a JSON value. Only by name: a map with begin() and end(), or one that converted by itself,
    // would be taken by the JSON library for an array of its records.
    const Json &json() const { return _map; }
    Json::const_iterator find(const std::string &id) const { return _map.find(id); }
    const Json &at(const std::string &id) const { return _map.at(id); }
    Json::const_iterator end() const { return _map.end(); }
    auto items() const { return _map.items(); }
    bool contains(const std::string &id) const { return _map.contains(id); }
    std::size_t size() const { return _map.size(); }
    bool empty() const { return _map.empty(); }

    // Replaces the record `id`, or adds it last.
    void set(const std::string &id, Json record)
    {
        edit(id, [&](Json &stored) { stored = std::move(record); });
    }
    // Removes the record `id` and hands it over, or nothing where there is none.
    std::optional<Json> take(const std::string &id)
    {
        const auto it = _map.find(id);
        if (it == _map.end())
            return std::nullopt;
        Json record = std::move(*it);
        erase(id);
        return record;
    }
    void erase(const std::string &id)
    {
        if (_map.erase(id) > 0)
            _changed.moved();
        _changed.add(id);
    }
    // Changes the record `id` in place (adding it when missing) through `change(Json &)`.
    template <class Change>
    void edit(const std::string &id, Change &&change)
    {
        const std::size_t before = _map.size();
        change(_map[id]);
        _changed.add(id);
        if (_map.size() != before)
            _changed.moved();
    }

    ChangedRecords &changes() { return _changed; }

private:
    Json _map = Json::object();
    ChangedRecords _changed;
};

static_assert(!std::is_constructible_v<Json, const RecordMap &>);

} // namespace store
