#pragma once

#include "store/note_record.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The rules behind the note list and the trash list: what a search matches, how rows are ordered, and the texts
// a row, the status line and the trash count show. No widgets, so they test as tables.
namespace store {

inline const QString SORT_BY_UPDATED = QStringLiteral("수정순");
inline const QString SORT_BY_TITLE = QStringLiteral("제목순");
inline const QString SORT_BY_COLOR = QStringLiteral("색상순");
inline const QString NO_CONTENT = QStringLiteral("(내용 없음)");
inline const QString OPEN_MARKER = QStringLiteral("  ●열림");
// What a row shows for a picture's image token.
inline const QString PICTURE_GLYPH = QStringLiteral("🖼");
inline constexpr int LIST_PREVIEW_LENGTH = 40;
inline constexpr int TRASH_PREVIEW_LENGTH = 30;

// The search text as a query: stripped at both ends and lower-cased.
QString search_query(const QString &text);

// The text stripped at both ends, every line feed turned into a space, cut to `count` code points; "(내용 없음)"
// when nothing is left. Reads only the ends of the text, so a long note costs no more than a short one.
QString preview_text(std::string_view utf8, int count);

// As preview_text, with every whole image token shown as PICTURE_GLYPH and counted as one code point.
QString row_preview(std::string_view utf8, int count);
// `text` with every image token shown as PICTURE_GLYPH; with `cut_at_end` also a token cut short at the end of
// the text, as the title rule's cut leaves it.
QString with_picture_glyphs(const QString &text, bool cut_at_end = false);

// A record's title as a row shows it: "새 메모" when missing or empty.
QString row_title(const Json &record);

// Code-point order, which UTF-16's own order is not once characters beyond U+FFFF are involved.
int compare_code_points(const QString &a, const QString &b);

// What one row shows of a record.
struct ListEntry {
    QString id;
    QString title;   // as shown, without the open marker; pictures as their glyph
    QString preview; // pictures as their glyph
    QString color;   // the stored colour name, for the palette lookup
};

ListEntry list_entry(std::string_view id, const Json &record, int preview_length = LIST_PREVIEW_LENGTH);

// The note ids of the list in their order, as the last redraw found them. One buffer holds every id, so that a
// redraw with a thousand notes makes no allocation per note; rows take their texts from the records only when
// they are built.
class ListOrder {
public:
    std::size_t size() const { return _spans.size(); }
    bool empty() const { return _spans.empty(); }
    std::string_view id(std::size_t i) const { return std::string_view(_ids).substr(_spans[i].offset, _spans[i].length); }
    // Where the id stood in the map when the order was taken; a hint for finding its record again.
    std::size_t position(std::size_t i) const { return _spans[i].position; }
    void append(std::string_view id, std::size_t position);
    void reserve(std::size_t count, std::size_t bytes);
    static constexpr std::size_t npos = std::size_t(-1);
    std::size_t find(std::string_view id) const;
    void remove(std::size_t i);
    void insert(std::size_t i, std::string_view id, std::size_t position);

private:
    friend ListOrder list_order(const Json &, const QString &, const QString &);
    friend bool list_order_fits(const ListOrder &, const Json &, const QString &, const QString &);
    // What the order was taken for: a later change to one record can be placed without sorting them all again.
    QString _query;
    QString _sort_mode;
    std::uint64_t _fingerprint = 0;
    struct Span {
        std::size_t offset;
        std::size_t length;
        std::size_t position;
    };
    std::string _ids;
    // Bytes of _ids that no span points at any more: a removal leaves its id behind rather than moving every
    // later one, and the buffer is packed once the leftovers outweigh the ids in use.
    std::size_t _unused_bytes = 0;
    std::vector<Span> _spans;
};

// The entries of `notes` that match `query` (already a search_query; empty matches all), in the order of
// `sort_mode`. Every sort is stable, so equal keys keep their order in `notes`.
ListOrder list_order(const Json &notes, const QString &query, const QString &sort_mode);

// Places the records `ids` where list_order(notes, query, sort_mode) would now put them, taking each out or in as it
// now matches, when those records alone may have changed since `order` was taken: every other record must still
// hold what it held then. False, with `order` unchanged, when the order was taken for another query or sort, or
// when the map no longer has the ids it had then, in the same places. A typed character then costs a few
// comparisons instead of sorting every note again.
bool update_list_order(ListOrder &order, const Json &notes, const std::vector<std::string> &ids, const QString &query,
                       const QString &sort_mode);
// Whether `order` was taken for this query and sort from a map with these ids in these places.
bool list_order_fits(const ListOrder &order, const Json &notes, const QString &query, const QString &sort_mode);

// The record of the i-th id of `order` in `notes` as it is now, or nullptr when it has gone.
const Json *find_record(const Json &notes, const ListOrder &order, std::size_t i);

QString list_status(std::size_t shown, std::size_t total, bool searching);
QString list_message(bool searching);
QString trash_badge(std::size_t trashed);

// Trash ids, newest "deleted" first; equal texts keep their order in `trash`.
std::vector<std::string> trash_order(const Json &trash);
// The rows of the trash list in that order.
std::vector<ListEntry> trash_entries(const Json &trash);
QString trash_count(std::size_t trashed);

} // namespace store
