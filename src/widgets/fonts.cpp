#include "widgets/fonts.h"

#include <QStringList>

namespace ui {

QFont font(int point_size, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("맑은 고딕"), QStringLiteral("Symbola")});
    f.setPointSize(point_size);
    f.setBold(bold);
    return f;
}

} // namespace ui
