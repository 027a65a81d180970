#pragma once

#include "store/note_record.h"

#include <QString>
#include <cstdint>
#include <utility>

namespace store {

// ".tolvik.json" in the home directory, fixed at first use.
QString data_file_path();
// Test seam: point the store at another file.
void set_data_file_path(const QString &path);

struct LoadedData {
    Json notes = Json::object();
    Json trash = Json::object();
};

// Never fails: whatever cannot be used gives empty maps. A file that cannot be read or parsed, or whose
// content cannot be fully used, is first set aside under a new name so that the next write cannot lose it.
LoadedData load_data();
LoadedData load_data_from(const QString &path);

// Writes both maps through an exclusive temporary file and an atomic rename. A failure prints
// "저장 실패: {e}" on standard output and is otherwise swallowed; the result only serves tests and benchmarks.
bool save_data(const Json &notes, const Json &trash);
bool save_data_to(const QString &path, const Json &notes, const Json &trash);

// The exact file text for the two maps.
std::string serialize_data(const Json &notes, const Json &trash);

// Number of completed or attempted writes since start; lets tests count writes.
std::uint64_t save_data_calls();

} // namespace store
