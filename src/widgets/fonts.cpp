#include "widgets/fonts.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#ifdef TOLVIK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#ifdef TOLVIK_HAVE_XCB
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace ui {

QFont font(int point_size, bool bold)
{
    // Qt tries a family's substitutes only after every listed family, so they are listed here in their place:
    // otherwise Latin text would come from the symbol font.
    const QString face = QStringLiteral("맑은 고딕");
    const QStringList substitutes = QFont::substitutes(face);
    // Every window asks for the same few fonts, and each font made anew would carry its own list of families
    // into every widget it is set on; they are made once for as long as the substitutes stay the same.
    static QStringList made_with;
    static QHash<std::pair<int, bool>, QFont> made;
    if (substitutes != made_with) {
        made.clear();
        made_with = substitutes;
    }
    const auto found = made.constFind({point_size, bold});
    if (found != made.constEnd())
        return *found;
    QStringList families{face};
    families += substitutes;
    families += QStringLiteral("Symbola");
    QFont f;
    f.setFamilies(families);
    f.setPointSize(point_size);
    f.setBold(bold);
    made.insert({point_size, bold}, f);
    return f;
}

namespace {

#ifdef TOLVIK_HAVE_FONTCONFIG
bool fontconfig_turns_hinting_off(const QString &family)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return false;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The matched face also carries the rules written for fonts (target="font"), which a user's settings often are.
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    const FcPattern *settled = match ? match : pattern;
    FcBool hinting = FcTrue;
    int style = FC_HINT_FULL;
    FcPatternGetBool(settled, FC_HINTING, 0, &hinting);
    FcPatternGetInteger(settled, FC_HINT_STYLE, 0, &style);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return !hinting || style == FC_HINT_NONE;
}
#endif

#ifdef TOLVIK_HAVE_XCB
bool x_resources_turn_hinting_off()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    // Read once, at start-up, where Qt reads the same resources.
    const auto cookie = xcb_get_property(connection, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                                         0, 1 << 16);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 8)
        return false;
    return resources_turn_hinting_off(QByteArrayView(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                                     xcb_get_property_value_length(reply.get())));
}
#endif

} // namespace

bool resources_turn_hinting_off(QByteArrayView resources)
{
    bool no_style = false;
    bool no_hinting = false;
    // A later line for the same name wins, as in the resource database; either name alone turns hinting off.
    for (QByteArrayView line : QByteArray(resources.data(), resources.size()).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView key = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (key == "Xft.hintstyle")
            no_style = value == "hintnone";
        else if (key == "Xft.hinting")
            no_hinting = value == "0" || value.compare("false", Qt::CaseInsensitive) == 0;
    }
    return no_style || no_hinting;
}

bool hinting_turned_off(const QStringList &families)
{
#ifdef TOLVIK_HAVE_FONTCONFIG
    for (const QString &family : families) {
        if (fontconfig_turns_hinting_off(family))
            return true;
    }
#else
    Q_UNUSED(families);
#endif
#ifdef TOLVIK_HAVE_XCB
    if (x_resources_turn_hinting_off())
        return true;
#endif
    return false;
}

QFont hinted(QFont font)
{
    // A scaled screen is left unhinted, as Qt leaves it: hinting at the device's pixels would move glyphs that the
    // layout places in logical ones.
    if (qApp && qApp->devicePixelRatio() > 1.0)
        return font;
    // The font's own face, and the Korean face that draws most of the controls' text.
    const QFont controls = ui::font(font.pointSize() > 0 ? font.pointSize() : 10);
    QStringList faces{QFontInfo(font).family(), QFontInfo(controls).family()};
    faces.removeDuplicates();
    if (hinting_turned_off(faces))
        return font;
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace ui
