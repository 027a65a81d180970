#include "store/note_list.h"

#include "store/hangul_search.h"
#include "store/picture_rules.h"
#include "store/text_rules.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace store {

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point that starts at `at`, and its length in bytes. Stored text is valid UTF-8 (the JSON reader
// rejects anything else); a stray byte reads as itself so that the scan always moves on.
char32_t decode_forward(std::string_view s, std::size_t at, std::size_t &length)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead >= 0x80 && lead < 0xC0)
        n = 1;
    n = std::min(n, s.size() - at);
    char32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t i = 1; i < n; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    length = n;
    return c;
}

// The code point that ends just before `end`, and where it starts.
char32_t decode_backward(std::string_view s, std::size_t end, std::size_t &start)
{
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && is_continuation(static_cast<unsigned char>(s[at])))
        --at;
    std::size_t length = 0;
    const char32_t c = decode_forward(s, at, length);
    if (at + length != end) {
        start = end - 1;
        return static_cast<unsigned char>(s[end - 1]);
    }
    start = at;
    return c;
}

// Sort and search keys are read from the record as the list needs them: a missing or non-text value is empty.
// A redraw reads one key of every note, so the lookup walks the record's few members without making a key
// string; from the end, where "updated" stands.
std::string_view string_view_of(const Json &record, std::string_view key)
{
    if (!record.is_object())
        return {};
    const auto &members = record.get_ref<const Json::object_t &>();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == key)
            return it->second.is_string() ? std::string_view(it->second.get_ref<const std::string &>())
                                          : std::string_view();
    }
    return {};
}

QString lower(std::string_view utf8)
{
    return unicode_lower(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

} // namespace

QString search_query(const QString &text)
{
    return unicode_lower(strip_text(text));
}

namespace {

// Where the text begins and ends once white space is stripped from both ends; only the ends are read.
std::pair<std::size_t, std::size_t> stripped_bounds(std::string_view utf8)
{
    std::size_t begin = 0;
    std::size_t end = utf8.size();
    while (begin < end) {
        std::size_t length = 0;
        if (!is_space(decode_forward(utf8, begin, length)))
            break;
        begin += length;
    }
    while (end > begin) {
        std::size_t start = 0;
        if (!is_space(decode_backward(utf8, end, start)))
            break;
        end = start;
    }
    return {begin, end};
}

QString finished_preview(std::string_view kept)
{
    if (kept.empty())
        return NO_CONTENT;
    QString preview = QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return preview;
}

} // namespace

QString preview_text(std::string_view utf8, int count)
{
    const auto [begin, end] = stripped_bounds(utf8);
    std::size_t cut = begin;
    for (int taken = 0; taken < count && cut < end; ++taken) {
        std::size_t length = 0;
        decode_forward(utf8, cut, length);
        cut += length;
    }
    return finished_preview(utf8.substr(begin, cut - begin));
}

QString row_preview(std::string_view utf8, int count)
{
    static constexpr std::string_view OPEN = "[IMAGE:";
    const std::string glyph = PICTURE_GLYPH.toStdString();
    const auto [begin, end] = stripped_bounds(utf8);
    std::string kept;
    std::size_t at = begin;
    for (int taken = 0; taken < count && at < end; ++taken) {
        // A whole token, as an opening note finds it: the shortest run up to "]" without a line feed.
        if (utf8.substr(at, OPEN.size()) == OPEN) {
            const std::size_t close = utf8.find(']', at + OPEN.size());
            if (close != std::string_view::npos && close < end
                && utf8.substr(at, close - at).find('\n') == std::string_view::npos) {
                kept += glyph;
                at = close + 1;
                continue;
            }
        }
        std::size_t length = 0;
        decode_forward(utf8, at, length);
        kept.append(utf8.substr(at, length));
        at += length;
    }
    return finished_preview(kept);
}

QString with_picture_glyphs(const QString &text, bool cut_at_end)
{
    static const QString OPEN = QStringLiteral("[IMAGE:");
    const QList<ImageToken> tokens = find_image_tokens(text);
    if (tokens.isEmpty() && !(cut_at_end && text.contains(OPEN)))
        return text;
    QString shown;
    int from = 0;
    for (const ImageToken &token : tokens) {
        shown += QStringView(text).mid(from, token.start - from);
        shown += PICTURE_GLYPH;
        from = token.end;
    }
    QStringView rest = QStringView(text).mid(from);
    // A title is its text's first line cut short, which can leave a picture's token without its end.
    const qsizetype open = rest.indexOf(OPEN);
    if (cut_at_end && open >= 0 && !rest.mid(open).contains(QLatin1Char('\n'))) {
        shown += rest.left(open);
        shown += PICTURE_GLYPH;
        return shown;
    }
    shown += rest;
    return shown;
}

QString row_title(const Json &record)
{
    const QString title = record_string(record, "title");
    return title.isEmpty() ? DEFAULT_TITLE : title;
}

int compare_code_points(const QString &a, const QString &b)
{
    // Surrogates move above the rest of the BMP, which puts UTF-16 units in code-point order.
    const auto rank = [](char16_t u) -> unsigned {
        if (u >= 0xD800 && u <= 0xDFFF)
            return u + 0x2000u;
        if (u >= 0xE000)
            return u - 0x800u;
        return u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

ListEntry list_entry(std::string_view id, const Json &record, int preview_length)
{
    return {QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())), with_picture_glyphs(row_title(record), true),
            row_preview(string_view_of(record, "text"), preview_length), record_string(record, "color", DEFAULT_COLOR)};
}

void ListOrder::append(std::string_view id, std::size_t position)
{
    _spans.push_back({_ids.size(), id.size(), position});
    _ids.append(id);
}

void ListOrder::reserve(std::size_t count, std::size_t bytes)
{
    _spans.reserve(count);
    _ids.reserve(bytes);
}

std::size_t ListOrder::find(std::string_view id) const
{
    for (std::size_t i = 0; i < _spans.size(); ++i) {
        if (this->id(i) == id)
            return i;
    }
    return npos;
}

void ListOrder::remove(std::size_t i)
{
    _unused_bytes += _spans[i].length;
    _spans.erase(_spans.begin() + static_cast<std::ptrdiff_t>(i));
    if (_unused_bytes <= _ids.size() / 2)
        return;
    std::string packed;
    packed.reserve(_ids.size() - _unused_bytes);
    for (Span &span : _spans) {
        const std::size_t offset = packed.size();
        packed.append(_ids, span.offset, span.length);
        span.offset = offset;
    }
    _ids = std::move(packed);
    _unused_bytes = 0;
}

void ListOrder::insert(std::size_t i, std::string_view id, std::size_t position)
{
    // The buffer's order need not follow the list's: the new id goes at its end.
    _spans.insert(_spans.begin() + static_cast<std::ptrdiff_t>(i), Span{_ids.size(), id.size(), position});
    _ids.append(id);
}

namespace {

enum class SortKind { updated, title, color };

SortKind sort_kind(const QString &sort_mode)
{
    if (sort_mode == SORT_BY_TITLE)
        return SortKind::title;
    if (sort_mode == SORT_BY_COLOR)
        return SortKind::color;
    return SortKind::updated;
}

// What a record is sorted and searched by.
struct SortKey {
    bool matches = true;
    QString title_key;    // lower-cased title, for the title sort and the search
    std::string_view key; // the stored colour or time
};

SortKey sort_key(const Json &record, const QString &query, SortKind kind)
{
    SortKey k;
    if (!query.isEmpty() || kind == SortKind::title)
        k.title_key = lower(string_view_of(record, "title"));
    if (!query.isEmpty() && !search_matches(query, k.title_key, string_view_of(record, "text"))) {
        k.matches = false;
        return k;
    }
    if (kind == SortKind::color) {
        // The colour name as stored; UTF-8 compares byte by byte in code-point order.
        const auto it = record.find("color");
        k.key = it != record.end() && it->is_string() ? std::string_view(it->get_ref<const std::string &>())
                                                       : std::string_view("노랑");
    } else if (kind == SortKind::updated) {
        k.key = string_view_of(record, "updated");
    }
    return k;
}

// Whether `a` sorts before `b` on their keys alone; equal keys keep the map's order.
bool key_before(const SortKey &a, const SortKey &b, SortKind kind)
{
    switch (kind) {
    case SortKind::title: return compare_code_points(a.title_key, b.title_key) < 0;
    case SortKind::color: return a.key < b.key;
    case SortKind::updated: break;
    }
    // Newest first; timestamps of one fixed width order as text.
    return a.key > b.key;
}

// The map's ids in their order, as a number: an order may be mended in place only while it is unchanged. Every
// typed character takes it over all the notes, so the bytes are mixed eight at a time instead of hashing each id
// on its own; the length goes in first, so that ids are not read as one run of bytes.
std::uint64_t ids_fingerprint(const Json &notes)
{
    constexpr std::uint64_t PRIME = 1099511628211ULL;
    std::uint64_t h = 1469598103934665603ULL ^ notes.size();
    if (!notes.is_object())
        return h;
    for (const auto &entry : notes.get_ref<const Json::object_t &>()) {
        const std::string &id = entry.first;
        h = (h ^ id.size()) * PRIME;
        std::size_t at = 0;
        for (; at + 8 <= id.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, id.data() + at, 8);
            h = (h ^ word) * PRIME;
            h ^= h >> 29;
        }
        std::uint64_t tail = 0;
        for (; at < id.size(); ++at)
            tail = (tail << 8) | static_cast<unsigned char>(id[at]);
        h = (h ^ tail) * PRIME;
        h ^= h >> 29;
    }
    return h;
}

} // namespace

ListOrder list_order(const Json &notes, const QString &query, const QString &sort_mode)
{
    struct Candidate {
        const std::string *id;
        std::size_t position;
        SortKey key;
    };
    const SortKind kind = sort_kind(sort_mode);
    std::vector<Candidate> kept;
    kept.reserve(notes.size());
    std::size_t position = 0;
    std::size_t bytes = 0;
    for (const auto &[id, record] : notes.items()) {
        const std::size_t at = position++;
        SortKey key = sort_key(record, query, kind);
        if (!key.matches)
            continue;
        bytes += id.size();
        kept.push_back({&id, at, std::move(key)});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [kind](const Candidate &a, const Candidate &b) { return key_before(a.key, b.key, kind); });

    ListOrder order;
    order.reserve(kept.size(), bytes);
    for (const Candidate &c : kept)
        order.append(*c.id, c.position);
    order._query = query;
    order._sort_mode = sort_mode;
    order._fingerprint = ids_fingerprint(notes);
    return order;
}

bool list_order_fits(const ListOrder &order, const Json &notes, const QString &query, const QString &sort_mode)
{
    return notes.is_object() && query == order._query && sort_mode == order._sort_mode &&
           order._fingerprint == ids_fingerprint(notes);
}

bool update_list_order(ListOrder &order, const Json &notes, const std::vector<std::string> &ids, const QString &query,
                       const QString &sort_mode)
{
    if (!list_order_fits(order, notes, query, sort_mode))
        return false;
    const auto &map = notes.get_ref<const Json::object_t &>();
    // Where each changed record stands in the map and in the order, found before the order is touched.
    std::vector<std::size_t> positions;
    std::vector<std::size_t> listed;
    positions.reserve(ids.size());
    for (const std::string &id : ids) {
        const std::size_t was = order.find(id);
        if (was != ListOrder::npos) {
            positions.push_back(order.position(was));
            listed.push_back(was);
            continue;
        }
        const auto it = std::find_if(map.begin(), map.end(), [&](const auto &entry) { return entry.first == id; });
        if (it == map.end())
            return false;
        positions.push_back(static_cast<std::size_t>(it - map.begin()));
    }
    const SortKind kind = sort_kind(sort_mode);
    const auto record_at = [&map](std::size_t position) -> const auto & {
        return *(map.begin() + static_cast<std::ptrdiff_t>(position));
    };
    // Whether the record at `index` of the order goes before one at `position` in the map whose key is `key`: the
    // stable sort's own test, by key and then by place in the map.
    const auto goes_before = [&](std::size_t index, const SortKey &key, std::size_t position) {
        const std::size_t other_position = order.position(index);
        const SortKey other = sort_key(record_at(other_position).second, query, kind);
        return key_before(other, key, kind) || (!key_before(key, other, kind) && other_position < position);
    };
    // Typing changes one record, which mostly stays where it stands (the note being written is already the
    // newest): then the order is left as it is, instead of taking the record out and putting it back.
    if (listed.size() == 1 && ids.size() == 1) {
        const std::size_t was = listed.front();
        const std::size_t position = positions.front();
        const SortKey key = sort_key(record_at(position).second, query, kind);
        if (key.matches && (was == 0 || goes_before(was - 1, key, position)) &&
            (was + 1 == order.size() || !goes_before(was + 1, key, position)))
            return true;
    }
    // All of them leave first: a changed record still standing at its old place would mislead the search for
    // another's new one.
    std::sort(listed.begin(), listed.end(), std::greater<>());
    for (const std::size_t was : listed)
        order.remove(was);
    for (const std::size_t position : positions) {
        const SortKey key = sort_key(record_at(position).second, query, kind);
        if (!key.matches)
            continue;
        // The rest is sorted: each goes where the stable sort would put it, by its key and then its place in the map.
        std::size_t low = 0;
        std::size_t high = order.size();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (goes_before(mid, key, position))
                low = mid + 1;
            else
                high = mid;
        }
        order.insert(low, record_at(position).first, position);
    }
    return true;
}

const Json *find_record(const Json &notes, const ListOrder &order, std::size_t i)
{
    if (!notes.is_object())
        return nullptr;
    const std::string_view id = order.id(i);
    // Usually still where it was: the map changes between redraws only by replacing records in place.
    const auto &map = notes.get_ref<const Json::object_t &>();
    const std::size_t position = order.position(i);
    if (position < map.size()) {
        const auto &entry = *(map.begin() + static_cast<std::ptrdiff_t>(position));
        if (entry.first == id)
            return &entry.second;
    }
    const auto it = notes.find(std::string(id));
    return it == notes.end() ? nullptr : &*it;
}

QString list_status(std::size_t shown, std::size_t total, bool searching)
{
    if (searching)
        return QStringLiteral("검색됨 %1 / 총 %2개").arg(shown).arg(total);
    return QStringLiteral("총 %1개의 메모").arg(total);
}

QString list_message(bool searching)
{
    return searching ? QStringLiteral("검색 결과가 없습니다.")
                     : QStringLiteral("메모가 없습니다.\n'+ 새 메모'를 눌러 시작하세요.");
}

QString trash_badge(std::size_t trashed)
{
    return trashed > 0 ? QStringLiteral("🗑 휴지통 (%1)").arg(trashed) : QStringLiteral("🗑 휴지통");
}

namespace {

std::vector<std::pair<const std::string *, const Json *>> sorted_trash(const Json &trash)
{
    struct Item {
        std::string_view deleted;
        const std::string *id;
        const Json *record;
    };
    std::vector<Item> items;
    items.reserve(trash.size());
    for (const auto &[id, record] : trash.items())
        items.push_back({string_view_of(record, "deleted"), &id, &record});
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.deleted > b.deleted; });
    std::vector<std::pair<const std::string *, const Json *>> sorted;
    sorted.reserve(items.size());
    for (const Item &item : items)
        sorted.emplace_back(item.id, item.record);
    return sorted;
}

} // namespace

std::vector<std::string> trash_order(const Json &trash)
{
    std::vector<std::string> ids;
    for (const auto &[id, record] : sorted_trash(trash))
        ids.push_back(*id);
    return ids;
}

std::vector<ListEntry> trash_entries(const Json &trash)
{
    std::vector<ListEntry> entries;
    for (const auto &[id, record] : sorted_trash(trash))
        entries.push_back(list_entry(*id, *record, TRASH_PREVIEW_LENGTH));
    return entries;
}

QString trash_count(std::size_t trashed)
{
    return QStringLiteral("총 %1개").arg(trashed);
}

} // namespace store
