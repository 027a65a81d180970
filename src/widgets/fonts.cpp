#include "widgets/fonts.h"

#include <QGuiApplication>
#include <QHash>
#include <QStringList>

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

QFont hinted(QFont font)
{
    // A scaled screen is left unhinted, as Qt leaves it: hinting at the device's pixels would move glyphs that the
    // layout places in logical ones.
    if (qApp && qApp->devicePixelRatio() > 1.0)
        return font;
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace ui
