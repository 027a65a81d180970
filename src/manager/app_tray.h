#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QSystemTrayIcon;
class QWidget;

// The program's icon in the desktop's tray, offered now or once a tray comes, and its menu. The menu's
// window commands go to whoever listens; the start-at-login tick it keeps itself.
class AppTray : public QObject {
    Q_OBJECT

public:
    // `window` parents the menu and the warnings; `picture_path` names the icon's picture, looked for when the
    // icon is made, which may be long after the start.
    AppTray(QWidget *window, std::function<QString()> picture_path);

    // Whether the desktop offers a system tray now.
    static bool HAS_TRAY();
    // The tray icon now, or once a tray comes.
    void _offer_tray();
    void _start_tray();
    static QImage _make_default_tray_image();
    // The tray's picture: the decoded file when it exists (none when it cannot be decoded), else the drawn one.
    static std::optional<QImage> _tray_image(const QString &png_path);
    // The icon leaves the tray at once, while the program finishes its work.
    void hide_icon();
    // The program is going away: no icon comes for a tray that appears later, and the menu's posted work is
    // dropped.
    void close() { _closing = true; }

    QSystemTrayIcon *_tray_icon = nullptr;

signals:
    // The menu's window commands.
    void open_requested();
    void hide_requested();
    void quit_requested();

private:
    // Writes or removes the autostart entry; the menu's tick follows the file.
    void set_start_at_login(bool on);

    QWidget *_window;
    std::function<QString()> _picture_path;
    bool _closing = false;
};
