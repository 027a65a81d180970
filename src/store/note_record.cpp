/*
 * Supplies the basic values of a note: palette colours and shades worked out from them, fresh ids,
 * the current time as text or date, and typed reads of a JSON record. now_timestamp and today
 * share one clock: set_clock installs a function and raises a flag, and while the flag is down
 * both read a per-thread cache of the current second instead. The three record readers test for an
 * object, then the key, then the type, and return the caller's fallback at the first miss, before
 * the value is touched.
 */
#include "store/note_record.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace store {

const std::array<PaletteEntry, 7> COLORS = {{
    {QStringLiteral("노랑"), QStringLiteral("#FFF59D"), QStringLiteral("#F9E547"), QStringLiteral("#3d3d29")},
    {QStringLiteral("주황"), QStringLiteral("#FFCC80"), QStringLiteral("#FFA94D"), QStringLiteral("#4d3319")},
    {QStringLiteral("분홍"), QStringLiteral("#F8BBD0"), QStringLiteral("#F48FB1"), QStringLiteral("#4d1f2e")},
    {QStringLiteral("보라"), QStringLiteral("#D1C4E9"), QStringLiteral("#B39DDB"), QStringLiteral("#2e1f4d")},
    {QStringLiteral("초록"), QStringLiteral("#C8E6C9"), QStringLiteral("#A5D6A7"), QStringLiteral("#1f4d24")},
    {QStringLiteral("파랑"), QStringLiteral("#B3E5FC"), QStringLiteral("#81D4FA"), QStringLiteral("#1f3a4d")},
    {QStringLiteral("회색"), QStringLiteral("#E0E0E0"), QStringLiteral("#BDBDBD"), QStringLiteral("#2e2e2e")},
}};

const PaletteEntry &palette_lookup(const QString &name)
{
    for (const auto &entry : COLORS) {
        if (entry.name == name)
            return entry;
    }
    // The first entry is also the one DEFAULT_COLOR names, so reordering COLORS changes how
    // unknown names look.
    return COLORS[0];
}

// Multiplies the three channels by the factor one at a time: "#FFF59D" at 0.8 gives 204, 196 and
// 125.6, so "#ccc47e".
QString _shade(const QString &hex_color, double factor)
{
    QString hex = hex_color;
    while (hex.startsWith(u'#'))
        hex.remove(0, 1);
    QString out = QStringLiteral("#");
    for (int i = 0; i < 3; ++i) {
        // A pair that is missing or not hexadecimal converts to 0 instead of failing.
        const int channel = hex.mid(i * 2, 2).toInt(nullptr, 16);
        // nearbyint follows the default rounding mode, which sends ties to the even neighbour.
        const double scaled = std::nearbyint(channel * factor);
        // A factor above 1 can pass 255: 255 * 1.16 rounds to 296, three hex digits that would
        // break the colour's form, so it is held at ff.
        const int clamped = static_cast<int>(std::clamp(scaled, 0.0, 255.0));
        out += QStringLiteral("%1").arg(clamped, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString new_note_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {
std::function<QDateTime()> &clock_fn()
{
    static std::function<QDateTime()> fn = [] { return QDateTime::currentDateTime(); };
    return fn;
}

std::atomic<bool> &clock_replaced()
{
    static std::atomic<bool> replaced{false};
    return replaced;
}
} // namespace

void set_clock(std::function<QDateTime()> clock)
{
    // Must come before the next line, which moves `clock` away. An empty function brings back the
    // system clock and the cached path.
    clock_replaced() = static_cast<bool>(clock);
    clock_fn() = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

namespace {

const QString &timestamp_format()
{
    static const QString FORMAT = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    return FORMAT;
}

// The local time of the current second. Every typed character stamps its note and every write asks whether a day's
// copy is due; the local time (a time-zone lookup) costs more than the rest of either, and within one second
// neither answer can change.
struct LocalSecond {
    // No current time gives -1, so the first call on a thread fills the cache.
    qint64 second = -1;
    QDate date;
    QString text;
};

const LocalSecond &this_second()
{
    // One copy per thread needs no lock, and only a later call on the same thread rewrites what
    // the returned reference shows.
    thread_local LocalSecond local;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Any difference refreshes, so a system clock set back is followed too.
    if (now != local.second) {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(now);
        local = {now, time.date(), time.toString(timestamp_format())};
    }
    return local;
}

} // namespace

QString now_timestamp()
{
    if (clock_replaced())
        return clock_fn()().toString(timestamp_format());
    return this_second().text;
}

QDate today()
{
    if (clock_replaced())
        return clock_fn()().date();
    return this_second().date;
}

QString record_string(const Json &record, const char *key, const QString &fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

int record_int(const Json &record, const char *key, int fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    // A number written as 13.0 is parsed as floating point and gives the fallback as well.
    if (it == record.end() || !it->is_number_integer())
        return fallback;
    // Read at 64 bits first, so that 3000000000 is seen to be out of range instead of being
    // narrowed to another int.
    const auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

bool record_bool(const Json &record, const char *key, bool fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

} // namespace store
