#include "store/json_writer.h"

#include <QtGlobal>

#include <atomic>
#include <charconv>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace store {

namespace {

// True when one of the eight bytes is a control character, '"' or '\\'. Bytes of multi-byte UTF-8 sequences
// never are, so Korean text goes through at the same speed as ASCII.
inline bool needs_escape(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
    return (below_space | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) != 0;
}

inline bool escaped(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

template <std::size_t N>
void add_literal(std::string &out, const char (&text)[N])
{
    out.append(text, N - 1);
}

// Every string in the maps is valid UTF-8: it came through the parser, which rejects anything else, or from a
// QString. So only the escapes of the format need finding.
void write_string(std::string &out, const std::string &s)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    const auto *run = p;
    for (;;) {
#ifdef __SSE2__
        const __m128i space = _mm_set1_epi8(0x1F);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, space), v);
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
            if (_mm_movemask_epi8(_mm_or_si128(control, special)) != 0)
                break;
            p += 16;
        }
#endif
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (needs_escape(w))
                break;
            p += 8;
        }
        while (p < end && !escaped(*p))
            ++p;
        if (p >= end)
            break;
        out.append(reinterpret_cast<const char *>(run), std::size_t(p - run));
        switch (*p) {
        case '"': add_literal(out, "\\\""); break;
        case '\\': add_literal(out, "\\\\"); break;
        case '\b': add_literal(out, "\\b"); break;
        case '\f': add_literal(out, "\\f"); break;
        case '\n': add_literal(out, "\\n"); break;
        case '\r': add_literal(out, "\\r"); break;
        case '\t': add_literal(out, "\\t"); break;
        default: {
            const char code[] = {'\\', 'u', '0', '0', HEX[*p >> 4], HEX[*p & 0xF]};
            out.append(code, sizeof code);
        }
        }
        ++p;
        run = p;
    }
    out.append(reinterpret_cast<const char *>(run), std::size_t(end - run));
    out += '"';
}

void indent(std::string &out, int level)
{
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

template <typename T>
void write_integer(std::string &out, T value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, std::size_t(result.ptr - buffer));
}

void write_value(std::string &out, const Json &value, int level)
{
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            add_literal(out, "{}");
            return;
        }
        add_literal(out, "{\n");
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                add_literal(out, ",\n");
            first = false;
            indent(out, level + 1);
            write_string(out, key);
            add_literal(out, ": ");
            write_value(out, member, level + 1);
        }
        out += '\n';
        indent(out, level);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            add_literal(out, "[]");
            return;
        }
        add_literal(out, "[\n");
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                add_literal(out, ",\n");
            first = false;
            indent(out, level + 1);
            write_value(out, element, level + 1);
        }
        out += '\n';
        indent(out, level);
        out += ']';
        return;
    }
    case Json::value_t::string:
        write_string(out, value.get_ref<const std::string &>());
        return;
    case Json::value_t::boolean:
        if (value.get<bool>())
            add_literal(out, "true");
        else
            add_literal(out, "false");
        return;
    case Json::value_t::number_integer:
        write_integer(out, value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        write_integer(out, value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float: {
        // Rare (hand-edited files only): the library's shortest round-trip form.
        const std::string text = value.dump();
        out += text;
        return;
    }
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        add_literal(out, "null");
        return;
    }
}

// A record at the data file's second level as the cache keeps it: `"id": {...}`.
void write_member(std::string &out, const std::string &id, const Json &value)
{
    write_string(out, id);
    add_literal(out, ": ");
    write_value(out, value, 2);
}

} // namespace

void write_json(std::string &out, const Json &value, int level)
{
    write_value(out, value, level);
}

bool written_alike(const WrittenRecord &record, const std::string &id, const Json &value)
{
    // Identical values are written to identical bytes: the text depends on nothing else.
    return record.id == id && identical(record.value, value);
}

bool identical(const Json &a, const Json &b)
{
    if (a.type() != b.type())
        return false;
    // Through the containers themselves: every record of the file is compared at each write, and the library's
    // iterators and its comparison (which converts between number types) cost more than the comparing itself.
    switch (a.type()) {
    case Json::value_t::object: {
        const auto &x = a.get_ref<const Json::object_t &>();
        const auto &y = b.get_ref<const Json::object_t &>();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !identical(i->second, j->second))
                return false;
        }
        return true;
    }
    case Json::value_t::array: {
        const auto &x = a.get_ref<const Json::array_t &>();
        const auto &y = b.get_ref<const Json::array_t &>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!identical(x[i], y[i]))
                return false;
        }
        return true;
    }
    case Json::value_t::string:
        return a.get_ref<const std::string &>() == b.get_ref<const std::string &>();
    case Json::value_t::number_float: {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Json::value_t::number_integer:
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    case Json::value_t::boolean:
        return a.get<bool>() == b.get<bool>();
    default:
        // null, discarded and binary values, all written as null.
        return a == b;
    }
}

namespace {

// Every cache takes a number of its own, so that a map's report of its changes holds against a cache's records only
// when that cache's last serialisation was of this map, whichever caches the process has made and dropped.
std::uint64_t next_cache_number()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

// The records of the last write, in its order: a write after one edit finds every other record at its old place.
class RecordCache {
public:
    // With `changes`, a record that it does not name is the one this map was last serialised to, and its text
    // is taken without comparing; the report is used up.
    void write_map(const Json &map, RecordList &written, ChangedRecords *changes)
    {
        const bool reported = changes && !changes->everything() && changes->written_by == _number &&
            changes->written_at == _written_at;
        if (!(reported && !changes->any_moved() && take_in_place(map, *changes)))
            rebuild(map, reported ? changes : nullptr);
        // The records' control blocks sit in as many cache lines; each copy below increments one.
        for (const auto &record : last)
            __builtin_prefetch(record.get(), 1);
        written = last;
        ++_written_at;
        if (changes) {
            changes->clear();
            changes->written_by = _number;
            changes->written_at = _written_at;
        }
    }

    void forget()
    {
        last.clear();
        indexed = false;
        ++_written_at;
    }

private:
    // Nothing was added or removed since this map's last write: every record stands where it stood then, and
    // only the reported ones are looked at. False when one of them is not where it should be.
    bool take_in_place(const Json &map, const ChangedRecords &changes)
    {
        if (!map.is_object() || map.size() != last.size())
            return false;
        // The library keeps an object's members in a vector, in their order.
        const auto members = map.get_ref<const Json::object_t &>().begin();
        std::vector<Fresh> fresh;
        for (const std::string &id : changes.ids()) {
            const std::optional<std::size_t> i = place_of(id);
            if (!i || members[*i].first != id)
                return false;
            if (!written_alike(*last[*i], id, members[*i].second))
                fresh.push_back({*i, &members[*i].first, &members[*i].second});
        }
        // The index holds views of the ids in the records replaced.
        for (const Fresh &record : fresh)
            by_id.erase(*record.id);
        make(fresh, last);
        for (const Fresh &record : fresh)
            by_id.emplace(last[record.place]->id, record.place);
#ifndef QT_NO_DEBUG
        for (std::size_t i = 0; i < last.size(); ++i)
            Q_ASSERT_X(written_alike(*last[i], members[i].first, members[i].second), "write_map",
                       "a record changed without being reported");
#endif
        return true;
    }

    void rebuild(const Json &map, const ChangedRecords *changes)
    {
        RecordList now(map.size());
        std::vector<Fresh> fresh;
        std::size_t i = 0;
        for (auto it = map.begin(); it != map.end(); ++it, ++i) {
            std::shared_ptr<const WrittenRecord> kept;
            if (changes && !changes->contains(it.key())) {
                kept = kept_for(i, it.key());
                Q_ASSERT_X(!kept || written_alike(*kept, it.key(), it.value()), "write_map",
                           "a record changed without being reported");
            }
            if (!kept)
                kept = find(i, it.key(), it.value());
            if (kept)
                now[i] = std::move(kept);
            else
                fresh.push_back({i, &it.key(), &it.value()});
        }
        make(fresh, now);
        last = std::move(now);
        // Its views point into the records just let go.
        indexed = false;
    }

    struct Fresh {
        std::size_t place;
        const std::string *id;
        const Json *value;
    };

    // Serialises the records into one block, in the order given, and puts each at its place in `list`.
    static void make(const std::vector<Fresh> &fresh, RecordList &list)
    {
        if (fresh.empty())
            return;
        auto block = std::make_shared<std::string>();
        std::vector<std::size_t> ends;
        ends.reserve(fresh.size());
        for (const Fresh &record : fresh) {
            add_literal(*block, ",\n    ");
            write_member(*block, *record.id, *record.value);
            ends.push_back(block->size());
        }
        const std::shared_ptr<const std::string> shared = std::move(block);
        std::size_t begin = 0;
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            auto record = std::make_shared<WrittenRecord>();
            record->id = *fresh[k].id;
            record->value = *fresh[k].value;
            record->block = shared;
            record->text = std::string_view(*shared).substr(begin, ends[k] - begin);
            begin = ends[k];
            list[fresh[k].place] = std::move(record);
        }
    }

    std::optional<std::size_t> place_of(const std::string &id)
    {
        if (!indexed) {
            by_id.clear();
            for (std::size_t j = 0; j < last.size(); ++j)
                by_id.emplace(last[j]->id, j);
            indexed = true;
        }
        const auto found = by_id.find(id);
        return found == by_id.end() ? std::nullopt : std::optional<std::size_t>(found->second);
    }

    // The record last written under `id`, looked for at place `i` first.
    std::shared_ptr<const WrittenRecord> kept_for(std::size_t i, const std::string &id)
    {
        if (i < last.size() && last[i]->id == id)
            return last[i];
        const std::optional<std::size_t> found = place_of(id);
        return found ? last[*found] : nullptr;
    }

    // The record last written that `value` under `id` would be written to again, or none.
    std::shared_ptr<const WrittenRecord> find(std::size_t i, const std::string &id, const Json &value)
    {
        if (i < last.size() && written_alike(*last[i], id, value))
            return last[i];
        // Not the record that was here: one that moved (a record before it went), or one that changed.
        if (i >= last.size() || last[i]->id != id) {
            const std::shared_ptr<const WrittenRecord> kept = kept_for(i, id);
            if (kept && written_alike(*kept, id, value))
                return kept;
        }
        return nullptr;
    }

    RecordList last;
    // Where each id stands in `last`, made when first needed and kept while the ids stand where they are.
    std::unordered_map<std::string_view, std::size_t> by_id;
    bool indexed = false;
    const std::uint64_t _number = next_cache_number();
    std::uint64_t _written_at = 0;
};

DataSerialiser::DataSerialiser() : _caches(std::make_unique<std::array<RecordCache, 2>>()) {}
DataSerialiser::~DataSerialiser() = default;
DataSerialiser::DataSerialiser(DataSerialiser &&) noexcept = default;
DataSerialiser &DataSerialiser::operator=(DataSerialiser &&) noexcept = default;

void DataSerialiser::write(DataText &out, const Json &notes, const Json &trash)
{
    out.write(*_caches, notes, trash, nullptr, nullptr);
}

void DataSerialiser::write(DataText &out, RecordMap &notes, RecordMap &trash)
{
    out.write(*_caches, notes.json(), trash.json(), &notes.changes(), &trash.changes());
}

DataText::DataText(std::string whole)
{
    _whole.push_back(std::make_unique<std::string>(std::move(whole)));
    _pieces.push_back(*_whole.back());
}

std::size_t DataText::size() const
{
    std::size_t total = 0;
    for (const std::string_view piece : _pieces)
        total += piece.size();
    return total;
}

std::string DataText::joined() const
{
    std::string out;
    out.reserve(size());
    for (const std::string_view piece : _pieces)
        out += piece;
    return out;
}

void DataText::add_map(RecordCache &cache, const Json &map, Map which, ChangedRecords *changes)
{
    RecordList &written = which == Map::notes ? _records.notes : _records.trash;
    if (!map.is_object() || map.empty()) {
        auto whole = std::make_unique<std::string>();
        write_json(*whole, map, 1);
        _pieces.push_back(*whole);
        _whole.push_back(std::move(whole));
        cache.forget();
        written.clear();
        // An empty map written whole leaves nothing to take over: the next write compares every record.
        if (changes)
            changes->all();
        return;
    }
    cache.write_map(map, written, changes);
    // The first record goes without the comma its text starts with.
    _pieces.push_back("{");
    std::string_view run = written.front()->text.substr(1);
    for (std::size_t i = 1; i < written.size(); ++i) {
        const WrittenRecord &record = *written[i];
        if (record.block == written[i - 1]->block && run.data() + run.size() == record.text.data()) {
            run = std::string_view(run.data(), run.size() + record.text.size());
            continue;
        }
        _pieces.push_back(run);
        run = record.text;
    }
    _pieces.push_back(run);
    _pieces.push_back("\n  }");
}

void DataText::write(std::array<RecordCache, 2> &caches, const Json &notes, const Json &trash,
                     ChangedRecords *notes_changes, ChangedRecords *trash_changes)
{
    _records = {};
    _whole.clear();
    _pieces.clear();
    _pieces.reserve(notes.size() + trash.size() + 10);
    _pieces.push_back("{\n  \"notes\": ");
    // A map's own id may appear in both maps, with different records: each map has its own cache.
    add_map(caches[0], notes, Map::notes, notes_changes);
    _pieces.push_back(",\n  \"trash\": ");
    add_map(caches[1], trash, Map::trash, trash_changes);
    _pieces.push_back("\n}");
}

DataSerialiser &shared_serialiser()
{
    static DataSerialiser serialiser;
    return serialiser;
}

void write_data_text(DataText &out, const Json &notes, const Json &trash)
{
    shared_serialiser().write(out, notes, trash);
}

void write_data_text(DataText &out, RecordMap &notes, RecordMap &trash)
{
    shared_serialiser().write(out, notes, trash);
}

} // namespace store
