#pragma once

#include <QMetaType>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>

// Borderless buttons whose background follows the pointer. They paint themselves: a style sheet per button
// would cost every note window its own parsed rules and style caches.
namespace flat_button {

struct Look {
    QString bg;
    QString fg;
    QString pressed_bg;
    QString pressed_fg;
    int point_size = 9;
    bool bold = false;
    int pad_x = 8;
    int pad_y = 3;
};

class FlatButton;

// On entering the background becomes hover(), on leaving rest(); both are asked at the moment of the event.
// With `only_when_enabled` a disabled button keeps whatever background it has.
void add_hover(FlatButton *button, std::function<QString()> rest, std::function<QString()> hover,
               bool only_when_enabled);

class FlatButton : public QPushButton {
    Q_OBJECT

public:
    FlatButton(const QString &text, const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return _look; }
    // The background shown now (the rest or hover colour).
    QString background() const { return _bg; }
    void set_background(const QString &bg);
    void set_colors(const QString &bg, const QString &fg, const QString &pressed_bg, const QString &pressed_fg);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A drop-down menu takes the pointer away without the button seeing it leave, and the pointer may be
    // anywhere when the menu closes: the button then looks again where the pointer is. The button starts watching
    // its menu when the pointer enters; a menu given to it later, while the pointer is over it, is watched from
    // this call on.
    void watch_menu();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend void add_hover(FlatButton *, std::function<QString()>, std::function<QString()>, bool);

    void _follow_pointer();

    Look _look;
    QString _bg;
    // The hover colours live in the button itself: an object watching each button would cost every note
    // window one more object per button.
    std::function<QString()> _rest;
    std::function<QString()> _hover;
    bool _hover_only_when_enabled = false;
    QPointer<QMenu> _watched_menu;
};

// The background a flat button shows now.
QString background(const QAbstractButton *button);

} // namespace flat_button
