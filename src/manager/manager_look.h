#pragma once

#include <QHBoxLayout>
#include <QString>

// The manager's dark colours, shared by its frame and its list so that the two read as one window.
namespace manager_look {

inline const QString WINDOW_BG = QStringLiteral("#2d2d30");
inline const QString BAR_BG = QStringLiteral("#1e1e1e");
inline const QString FIELD_BG = QStringLiteral("#3c3c3c");
inline const QString FIELD_PRESSED = QStringLiteral("#505050");
inline const QString WHITE = QStringLiteral("white");
inline const QString PLACEHOLDER_FG = QStringLiteral("#888888");

// A strip of the window laid out left to right, with these margins and no spacing of its own.
inline QHBoxLayout *row_layout(QWidget *widget, int left, int top, int right, int bottom)
{
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

} // namespace manager_look
