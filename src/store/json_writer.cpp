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
        out.append(reinterpret_cast<const char *>(run), p - run);
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char code[] = {'\\', 'u', '0', '0', HEX[*p >> 4], HEX[*p & 0xF]};
            out.append(code, sizeof code);
        }
        }
        ++p;
        run = p;
    }
    out.append(reinterpret_cast<const char *>(run), end - run);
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
    out.append(buffer, result.ptr);
}

} // namespace

void write_json(std::string &out, const Json &value, int level)
{
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += ",\n";
            first = false;
            indent(out, level + 1);
            write_string(out, key);
            out += ": ";
            write_json(out, member, level + 1);
        }
        out += '\n';
        indent(out, level);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += ",\n";
            first = false;
            indent(out, level + 1);
            write_json(out, element, level + 1);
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
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        write_integer(out, value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        write_integer(out, value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        // Rare (hand-edited files only): the library's shortest round-trip form.
        out += value.dump();
        return;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        return;
    }
}

bool identical(const Json &a, const Json &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !identical(i.value(), j.value()))
                return false;
        }
        return true;
    }
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!identical(a[i], b[i]))
                return false;
        }
        return true;
    }
    case Json::value_t::number_float: {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
        return a == b;
    }
}

namespace {

struct CachedRecord {
    std::shared_ptr<const WrittenRecord> record;
    std::uint64_t generation = 0;
};

class RecordCache {
public:
    // A map of records at the data file's second level, as write_json writes it.
    void write_map(std::string &out, const Json &map, RecordList *written)
    {
        ++generation;
        if (written)
            written->clear();
        if (!map.is_object() || map.empty()) {
            write_json(out, map, 1);
            records.clear();
            return;
        }
        if (written)
            written->reserve(map.size());
        out += "{\n";
        bool first = true;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!first)
                out += ",\n";
            first = false;
            indent(out, 2);
            write_string(out, it.key());
            out += ": ";
            CachedRecord &cached = records[it.key()];
            if (!cached.record || !identical(cached.record->value, it.value())) {
                auto fresh = std::make_shared<WrittenRecord>();
                fresh->id = it.key();
                fresh->value = it.value();
                write_json(fresh->text, it.value(), 2);
                cached.record = std::move(fresh);
            }
            cached.generation = generation;
            out += cached.record->text;
            if (written)
                written->push_back(cached.record);
        }
        out += "\n  }";
        if (records.size() != map.size())
            std::erase_if(records, [this](const auto &entry) { return entry.second.generation != generation; });
    }

private:
    std::unordered_map<std::string, CachedRecord> records;
    std::uint64_t generation = 0;
};

} // namespace

void write_data_text(std::string &out, const Json &notes, const Json &trash, DataSnapshot *snapshot)
{
    // A map's own id may appear in both maps, with different records: each map has its own cache.
    static RecordCache notes_cache;
    static RecordCache trash_cache;
    out.clear();
    out += "{\n  \"notes\": ";
    notes_cache.write_map(out, notes, snapshot ? &snapshot->notes : nullptr);
    out += ",\n  \"trash\": ";
    trash_cache.write_map(out, trash, snapshot ? &snapshot->trash : nullptr);
    out += "\n}";
}

} // namespace store
