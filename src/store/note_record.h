#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace store {

// Member order matters everywhere (the file, the list's tie order), so every map and record is ordered.
using Json = nlohmann::ordered_json;

inline const QString APP_NAME = QStringLiteral("Tolvik");
inline const QString CREDIT_LINE = QStringLiteral("Tolvik · 스티커 메모");
inline constexpr int DEFAULT_WIDTH = 260;
inline constexpr int DEFAULT_HEIGHT = 260;
inline constexpr int MIN_W = 160;
inline constexpr int MIN_H = 140;
inline const QString DEFAULT_GEOMETRY = QStringLiteral("260x260+200+200");
inline const QString DEFAULT_COLOR = QStringLiteral("노랑");
inline const QString DEFAULT_TITLE = QStringLiteral("새 메모");
inline constexpr int DEFAULT_FONT_SIZE = 13;
// Beyond this a stored base size reads as the default: glyphs larger than a note are of no use, and a size near the
// int limit keeps the text layout busy for minutes.
inline constexpr int MAX_FONT_SIZE = 200;

struct PaletteEntry {
    QString name;
    QString bg;
    QString title;
    QString text;
};

// In menu order.
extern const std::array<PaletteEntry, 7> COLORS;

// A name outside the palette reads as the first entry.
const PaletteEntry &palette_lookup(const QString &name);

QString _shade(const QString &hex_color, double factor);

inline constexpr double BUTTON_BG_FACTOR = 1.16;
inline constexpr double BUTTON_HOVER_FACTOR = 0.86;
inline constexpr double EDGE_HANDLE_FACTOR = 0.8;
inline constexpr double TRASH_PRESSED_FACTOR = 0.85;

QString new_note_id();

// Local wall-clock time as YYYY-MM-DDTHH:MM:SS; tests may replace the clock.
QString now_timestamp();
void set_clock(std::function<QDateTime()> clock);
// The date of now_timestamp.
QDate today();

// Records come from a hand-editable file: a value of the wrong type reads as the default.
QString record_string(const Json &record, const char *key, const QString &fallback = {});
int record_int(const Json &record, const char *key, int fallback);
bool record_bool(const Json &record, const char *key, bool fallback);

inline std::string to_std(const QString &s) { return s.toStdString(); }
inline QString to_q(const std::string &s) { return QString::fromStdString(s); }

} // namespace store
