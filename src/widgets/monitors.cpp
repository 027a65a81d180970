/*
 * Turns Qt's screen list into store::Monitors and tells by the platform name whether window places
 * are known.
 */
#include "widgets/monitors.h"

#include <QGuiApplication>
#include <QScreen>

namespace monitors {

store::Monitors current()
{
    store::Monitors result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        // The size before the append is this screen's own index in rects.
        if (screen == primary)
            result.primary = static_cast<int>(result.rects.size());
        result.rects.append(screen->geometry());
    }
    return result;
}

bool places_known()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace monitors
