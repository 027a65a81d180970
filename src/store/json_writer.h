#pragma once

#include "store/file_io.h"
#include "store/note_record.h"
#include "store/record_map.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace store {

// Appends `value` in the data file's layout (two-space indentation, non-ASCII unescaped), the same bytes as
// Python's json.dumps(value, ensure_ascii=False, indent=2). `level` is the nesting depth the value starts at.
void write_json(std::string &out, const Json &value, int level);

// Equal and written alike: the library's own comparison holds 1 and 1.0, or 0.0 and -0.0, equal, which are written
// differently.
bool identical(const Json &a, const Json &b);

// One record as it was written, never changed afterwards: a snapshot of the maps shares the unchanged ones.
struct WrittenRecord {
    std::string id;
    // `,\n    "id": {...}`: the record as it stands in the file, with the separator that comes before it. It lies
    // in `block`, which the records made by one write share, one after the other in their map's order: the file
    // takes neighbours from one block as a single piece, and the kernel copies a few large pieces much faster
    // than a thousand small ones.
    std::string_view text;
    std::shared_ptr<const std::string> block;
    // The value the text was written from. Comparing a record with it reads each string once with memcmp, where
    // matching the record against the text would scan every byte for escapes again.
    Json value;
};
// Whether writing `value` under `id` would give exactly the record's text: the writer's own test of an unchanged
// record, as strict as the bytes (1 and 1.0, or 0.0 and -0.0, differ).
bool written_alike(const WrittenRecord &record, const std::string &id, const Json &value);
using RecordList = std::vector<std::shared_ptr<const WrittenRecord>>;
struct DataSnapshot {
    RecordList notes;
    RecordList trash;
};

class RecordCache;

// The data file's whole text, as the pieces it is written from: each record's kept text is shared, not copied into
// one string, so that the file's bytes are copied once, by the kernel into the file. Moved, never copied: the
// pieces point into what it holds.
class DataText {
public:
    DataText() = default;
    // A text that is not made of records, held whole.
    explicit DataText(std::string whole);
    DataText(DataText &&) = default;
    DataText &operator=(DataText &&) = default;

    const file_io::Pieces &pieces() const { return _pieces; }
    std::size_t size() const;
    std::string joined() const;
    // The records written, in order.
    const DataSnapshot &records() const { return _records; }

private:
    friend class DataSerialiser;
    void write(std::array<RecordCache, 2> &caches, const Json &notes, const Json &trash,
               ChangedRecords *notes_changes, ChangedRecords *trash_changes);
    enum class Map { notes, trash };
    // Each map with the records its cache kept from the last call.
    void add_map(RecordCache &cache, const Json &map, Map which, ChangedRecords *changes);

    DataSnapshot _records;
    // Maps that are written whole (an empty one, or one that is not an object). Each keeps its place in memory.
    std::vector<std::unique_ptr<std::string>> _whole;
    file_io::Pieces _pieces;
};

// Makes the data file's text for the two maps, the same bytes as write_json would give. The text of every record is
// kept from one call to the next and reused while the record is unchanged, so a write after one edit serialises one
// record. Each writer of the file holds one; for one thread at a time (the one that serialises).
class DataSerialiser {
public:
    DataSerialiser();
    ~DataSerialiser();
    DataSerialiser(DataSerialiser &&) noexcept;
    DataSerialiser &operator=(DataSerialiser &&) noexcept;

    void write(DataText &out, const Json &notes, const Json &trash);
    // The same for maps that report their changes: a record not reported since the map's last write is taken as it
    // was written then, without comparing it, when this serialiser wrote no other map in between. Uses up the
    // reports.
    void write(DataText &out, RecordMap &notes, RecordMap &trash);

private:
    std::unique_ptr<std::array<RecordCache, 2>> _caches;
};

// The serialiser of the one-off writes (save_data, serialize_data) and of the calls below; the program's own writes
// go through their FileSync's.
DataSerialiser &shared_serialiser();
void write_data_text(DataText &out, const Json &notes, const Json &trash);
void write_data_text(DataText &out, RecordMap &notes, RecordMap &trash);

} // namespace store
