#include "manager/app_tray.h"

#include "app/autostart.h"
#include "manager/tray_watch.h"
#include "store/note_record.h"
#include "widgets/dialogs.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Both corners are included, as the drawing of the tray image counts them.
void fill_box(QImage &image, int x0, int y0, int x1, int y1, QRgb colour)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            image.setPixel(x, y, colour);
}

void fill_bordered_box(QImage &image, int x0, int y0, int x1, int y1, QRgb fill, QRgb border, int width)
{
    fill_box(image, x0, y0, x1, y1, border);
    fill_box(image, x0 + width, y0 + width, x1 - width, y1 - width, fill);
}

} // namespace

AppTray::AppTray(QWidget *window, std::function<QString()> picture_path)
    : QObject(window)
    , _window(window)
    , _picture_path(std::move(picture_path))
{
}

bool AppTray::HAS_TRAY()
{
    // Qt is asked only when a tray is there: its first answer also settles, for the whole run, whether it can
    // use a D-Bus tray host at all.
    return TrayWatch::tray_now() && QSystemTrayIcon::isSystemTrayAvailable();
}

void AppTray::_offer_tray()
{
    // Watching starts before the look, so that a tray coming in between is not missed.
    auto *watch = new TrayWatch(this);
    if (HAS_TRAY()) {
        delete watch;
        _start_tray();
        return;
    }
    // A panel started at login races the programs it starts: its tray may come a moment or a while later.
    connect(watch, &TrayWatch::tray_appeared, this, [this, watch] {
        watch->deleteLater();
        if (!_closing && !_tray_icon)
            _start_tray();
    });
}

std::optional<QImage> AppTray::_tray_image(const QString &png_path)
{
    QImage image;
    if (QFileInfo::exists(png_path)) {
        // A picture that cannot be decoded means no icon at all: the drawn one does not stand in for it.
        if (!image.load(png_path))
            return std::nullopt;
        return image;
    }
    image = _make_default_tray_image();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void AppTray::_start_tray()
{
    const std::optional<QImage> image = _tray_image(_picture_path());
    if (!image)
        return;

    auto *menu = new QMenu(_window);
    menu->addAction(QStringLiteral("열기"), this, &AppTray::open_requested);
    menu->addAction(QStringLiteral("숨기기"), this, &AppTray::hide_requested);
    QAction *at_login = menu->addAction(QStringLiteral("로그인 시 시작"), this, &AppTray::set_start_at_login);
    at_login->setCheckable(true);
    at_login->setChecked(autostart::enabled());
    // The file may have been made or removed by `tolvik --autostart` or by hand since.
    connect(menu, &QMenu::aboutToShow, at_login, [at_login] { at_login->setChecked(autostart::enabled()); });
    menu->addAction(QStringLiteral("종료"), this, &AppTray::quit_requested);

    _tray_icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(*image)), this);
    _tray_icon->setObjectName(store::APP_NAME);
    _tray_icon->setToolTip(store::APP_NAME);
    _tray_icon->setContextMenu(menu);
    // A plain click offers the same menu; a tray host shows the context menu only on the other button.
    connect(_tray_icon, &QSystemTrayIcon::activated, menu, [menu](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu->popup(QCursor::pos());
    });
    _tray_icon->show();
}

QImage AppTray::_make_default_tray_image()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.fill(qRgba(0, 0, 0, 0));
    fill_bordered_box(image, 4, 4, 60, 60, qRgb(0xFF, 0xF5, 0x9D), qRgb(0xF9, 0xA8, 0x25), 3);
    fill_box(image, 4, 4, 60, 18, qRgb(0xF9, 0xE5, 0x47));
    return image;
}

void AppTray::set_start_at_login(bool on)
{
    QTimer::singleShot(0, this, [this, on] {
        if (_closing)
            return;
        const QString failure = autostart::set_enabled(on);
        if (!failure.isEmpty())
            dialogs::show_warning(_window, QStringLiteral("로그인 시 시작"),
                                  QStringLiteral("로그인 시 시작을 바꾸지 못했습니다:\n%1").arg(failure));
    });
}

void AppTray::hide_icon()
{
    if (_tray_icon)
        _tray_icon->hide();
}
