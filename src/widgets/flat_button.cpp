#include "widgets/flat_button.h"

#include "widgets/fonts.h"
#include "widgets/glyphs.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace flat_button {

FlatButton::FlatButton(const QString &text, const Look &look, QWidget *parent)
    : QPushButton(parent)
    , _look(look)
    , _bg(look.bg)
{
    // The text is set here rather than by the base's constructor: Qt tells screen readers about it and keeps the
    // reader's interface for the class being built, a plain push button then, beside the one made for this
    // class when the button is shown.
    setText(text);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(ui::font(look.point_size, look.bold));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlatButton::set_background(const QString &bg)
{
    if (_bg == bg)
        return;
    _bg = bg;
    update();
}

void FlatButton::set_colors(const QString &bg, const QString &fg, const QString &pressed_bg, const QString &pressed_fg)
{
    _look.bg = bg;
    _look.fg = fg;
    _look.pressed_bg = pressed_bg;
    _look.pressed_fg = pressed_fg;
    _bg = bg;
    update();
}

QSize FlatButton::sizeHint() const
{
    const QSize text = ui::text_size(font(), this->text());
    return {text.width() + 2 * _look.pad_x, text.height() + 2 * _look.pad_y};
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool pressed = isDown();
    painter.fillRect(rect(), QColor(pressed ? _look.pressed_bg : _bg));
    ui::draw_text(painter, rect(), Qt::AlignCenter, text(), font(), QColor(pressed ? _look.pressed_fg : _look.fg));
    // Only the keyboard gives these buttons the focus; it is shown in the text colour.
    if (hasFocus()) {
        painter.setPen(QPen(QColor(pressed ? _look.pressed_fg : _look.fg), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

bool FlatButton::event(QEvent *event)
{
    const bool entering = event->type() == QEvent::Enter;
    if (_hover && (entering || event->type() == QEvent::Leave)) {
        if (entering)
            watch_menu();
        if (!_hover_only_when_enabled || isEnabled())
            set_background(entering ? _hover() : _rest());
    }
    return QPushButton::event(event);
}

void FlatButton::watch_menu()
{
    QMenu *watched = menu();
    if (!watched || watched == _watched_menu)
        return;
    _watched_menu = watched;
    connect(watched, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &FlatButton::_follow_pointer); });
}

void FlatButton::_follow_pointer()
{
    if (_hover_only_when_enabled && !isEnabled())
        return;
    const bool over = rect().contains(mapFromGlobal(QCursor::pos()));
    set_background(over ? _hover() : _rest());
}

void add_hover(FlatButton *button, std::function<QString()> rest, std::function<QString()> hover,
               bool only_when_enabled)
{
    button->_rest = std::move(rest);
    button->_hover = std::move(hover);
    button->_hover_only_when_enabled = only_when_enabled;
}

QString background(const QAbstractButton *button)
{
    const auto *flat = qobject_cast<const FlatButton *>(button);
    return flat ? flat->background() : QString();
}

} // namespace flat_button
