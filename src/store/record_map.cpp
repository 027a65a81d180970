/*
 * Collects the ids changed since the last write, each once, and falls back to counting everything
 * as changed when a thirty-third distinct id arrives.
 */
#include "store/record_map.h"

#include <algorithm>

namespace store {

void ChangedRecords::add(std::string_view id)
{
    if (_all || contains(id))
        return;
    if (_ids.size() >= MOST) {
        all();
        return;
    }
    _ids.emplace_back(id);
}

void ChangedRecords::all()
{
    _all = true;
    _moved = true;
    _ids.clear();
}

bool ChangedRecords::contains(std::string_view id) const
{
    return std::find(_ids.begin(), _ids.end(), id) != _ids.end();
}

} // namespace store
