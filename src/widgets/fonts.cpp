#include "widgets/fonts.h"

#include <QStringList>

namespace ui {

QFont font(int point_size, bool bold)
{
    // Qt tries a family's substitutes only after every listed family, so they are listed here in their place:
    // otherwise Latin text would come from the symbol font.
    const QString face = QStringLiteral("맑은 고딕");
    QStringList families{face};
    families += QFont::substitutes(face);
    families += QStringLiteral("Symbola");
    QFont f;
    f.setFamilies(families);
    f.setPointSize(point_size);
    f.setBold(bold);
    return f;
}

} // namespace ui
