// Any bytes as the data file: reading never fails or recurses without bound, and whatever it keeps is written in
// the library's own indented layout and reads back to the same maps.
#include "store/data_file.h"
#include "store/json_writer.h"
#include "store/record_checks.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using store::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    store::LoadedData loaded;
    if (store::parse_data(bytes, loaded) == store::LoadVerdict::unusable) {
        if (!loaded.notes.empty() || !loaded.trash.empty())
            std::abort();
        return 0;
    }
    for (const Json *map : {&loaded.notes, &loaded.trash}) {
        for (const auto &[id, record] : map->items()) {
            if (id.empty() || !record.is_object())
                std::abort();
            if (store::nesting_depth(record, store::MAX_VALUE_DEPTH + 1) > store::MAX_VALUE_DEPTH + 1)
                std::abort();
            // The reader's mark for a cut value never reaches the maps.
            std::vector<const Json *> pending{&record};
            while (!pending.empty()) {
                const Json *node = pending.back();
                pending.pop_back();
                if (node->is_binary())
                    std::abort();
                if (node->is_structured())
                    for (const auto &child : *node)
                        pending.push_back(&child);
            }
        }
    }
    const std::string written = store::serialize_data(loaded.notes, loaded.trash);
    Json whole = Json::object();
    whole["notes"] = loaded.notes;
    whole["trash"] = loaded.trash;
    if (written != whole.dump(2, ' ', false))
        std::abort();
    store::LoadedData again;
    if (store::parse_data(written, again) == store::LoadVerdict::unusable)
        std::abort();
    if (again.notes != loaded.notes || again.trash != loaded.trash)
        std::abort();
    if (store::serialize_data(again.notes, again.trash) != written)
        std::abort();
    return 0;
}
