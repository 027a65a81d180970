#include "store/json_writer.h"

#include <charconv>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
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

struct Append {
    std::string &out;
    void add(char c) { out += c; }
    void add(const char *p, std::size_t n) { out.append(p, n); }
    void spaces(std::size_t n) { out.append(n, ' '); }
};

template <std::size_t N>
void add_literal(auto &sink, const char (&text)[N])
{
    sink.add(text, N - 1);
}

// Every string in the maps is valid UTF-8: it came through the parser, which rejects anything else, or from a
// QString. So only the escapes of the format need finding.
template <typename Sink>
void write_string(Sink &out, const std::string &s)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out.add('"');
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
        out.add(reinterpret_cast<const char *>(run), p - run);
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
            out.add(code, sizeof code);
        }
        }
        ++p;
        run = p;
    }
    out.add(reinterpret_cast<const char *>(run), end - run);
    out.add('"');
}

template <typename Sink>
void indent(Sink &out, int level)
{
    out.spaces(static_cast<std::size_t>(level) * 2);
}

template <typename Sink, typename T>
void write_integer(Sink &out, T value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.add(buffer, result.ptr - buffer);
}

template <typename Sink>
void write_value(Sink &out, const Json &value, int level)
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
        out.add('\n');
        indent(out, level);
        out.add('}');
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
        out.add('\n');
        indent(out, level);
        out.add(']');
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
        out.add(text.data(), text.size());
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
template <typename Sink>
void write_member(Sink &out, const std::string &id, const Json &value)
{
    write_string(out, id);
    add_literal(out, ": ");
    write_value(out, value, 2);
}

} // namespace

void write_json(std::string &out, const Json &value, int level)
{
    Append sink{out};
    write_value(sink, value, level);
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

// The records of the last write, in its order: a write after one edit finds every other record at its old place.
class RecordCache {
public:
    void write_map(const Json &map, RecordList &written)
    {
        RecordList now;
        now.reserve(map.size());
        indexed = false;
        std::size_t i = 0;
        for (auto it = map.begin(); it != map.end(); ++it, ++i)
            now.push_back(find_or_make(i, it.key(), it.value()));
        last = now;
        written = std::move(now);
    }

    void forget()
    {
        last.clear();
    }

private:
    std::shared_ptr<const WrittenRecord> find_or_make(std::size_t i, const std::string &id, const Json &value)
    {
        if (i < last.size() && written_alike(*last[i], id, value))
            return last[i];
        // Not the record that was here: one that moved (a record before it went), or one that changed.
        if (i >= last.size() || last[i]->id != id) {
            if (!indexed) {
                by_id.clear();
                for (std::size_t j = 0; j < last.size(); ++j)
                    by_id.emplace(last[j]->id, j);
                indexed = true;
            }
            const auto found = by_id.find(id);
            if (found != by_id.end() && written_alike(*last[found->second], id, value))
                return last[found->second];
        }
        auto fresh = std::make_shared<WrittenRecord>();
        fresh->id = id;
        fresh->value = value;
        Append sink{fresh->text};
        add_literal(sink, ",\n    ");
        write_member(sink, id, value);
        return fresh;
    }

    RecordList last;
    std::unordered_map<std::string_view, std::size_t> by_id;
    bool indexed = false;
};

// A map's own id may appear in both maps, with different records: each map has its own cache.
RecordCache &cache_for(int map)
{
    static RecordCache caches[2];
    return caches[map];
}

} // namespace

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

void DataText::add_map(const Json &map, Map which)
{
    RecordCache &cache = cache_for(which == Map::notes ? 0 : 1);
    RecordList &written = which == Map::notes ? _records.notes : _records.trash;
    if (!map.is_object() || map.empty()) {
        auto whole = std::make_unique<std::string>();
        write_json(*whole, map, 1);
        _pieces.push_back(*whole);
        _whole.push_back(std::move(whole));
        cache.forget();
        written.clear();
        return;
    }
    cache.write_map(map, written);
    // The first record goes without the comma its text starts with.
    _pieces.push_back("{");
    _pieces.push_back(std::string_view(written.front()->text).substr(1));
    for (std::size_t i = 1; i < written.size(); ++i)
        _pieces.push_back(written[i]->text);
    _pieces.push_back("\n  }");
}

void write_data_text(DataText &out, const Json &notes, const Json &trash)
{
    out._records = {};
    out._whole.clear();
    out._pieces.clear();
    out._pieces.reserve(notes.size() + trash.size() + 10);
    out._pieces.push_back("{\n  \"notes\": ");
    out.add_map(notes, DataText::Map::notes);
    out._pieces.push_back(",\n  \"trash\": ");
    out.add_map(trash, DataText::Map::trash);
    out._pieces.push_back("\n}");
}

} // namespace store
