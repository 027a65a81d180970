#include "widgets/flat_button.h"

#include <QAbstractButton>
#include <QEvent>

namespace flat_button {

namespace {

Look look_of(const QAbstractButton *button)
{
    return button->property("flat_look").value<Look>();
}

void restyle(QAbstractButton *button, const Look &look)
{
    const QString bg = button->property("flat_bg").toString();
    // The menu indicator is drawn into the text ("크기 ▾"), so the style's own arrow is hidden.
    button->setStyleSheet(
        QStringLiteral("QAbstractButton { background: %1; color: %2; border: none; padding: %3px %4px;"
                       " font-family: \"맑은 고딕\"; font-size: %5pt; font-weight: %6; }"
                       " QAbstractButton:pressed { background: %7; color: %8; }"
                       " QAbstractButton:disabled { color: %2; }"
                       " QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(bg, look.fg)
            .arg(look.pad_y)
            .arg(look.pad_x)
            .arg(look.point_size)
            .arg(look.bold ? QStringLiteral("bold") : QStringLiteral("normal"), look.pressed_bg, look.pressed_fg));
}

class HoverFilter : public QObject {
public:
    HoverFilter(QAbstractButton *button, std::function<QString()> rest, std::function<QString()> hover,
                bool only_when_enabled)
        : QObject(button)
        , button(button)
        , rest(std::move(rest))
        , hover(std::move(hover))
        , only_when_enabled(only_when_enabled)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != button)
            return false;
        const bool entering = event->type() == QEvent::Enter;
        if (!entering && event->type() != QEvent::Leave)
            return false;
        if (only_when_enabled && !button->isEnabled())
            return false;
        set_background(button, entering ? hover() : rest());
        return false;
    }

private:
    QAbstractButton *button;
    std::function<QString()> rest;
    std::function<QString()> hover;
    bool only_when_enabled;
};

} // namespace

void apply(QAbstractButton *button, const Look &look)
{
    button->setProperty("flat_look", QVariant::fromValue(look));
    button->setProperty("flat_bg", look.bg);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    restyle(button, look);
}

void set_colors(QAbstractButton *button, const QString &bg, const QString &fg, const QString &pressed_bg,
                const QString &pressed_fg)
{
    Look look = look_of(button);
    look.bg = bg;
    look.fg = fg;
    look.pressed_bg = pressed_bg;
    look.pressed_fg = pressed_fg;
    button->setProperty("flat_look", QVariant::fromValue(look));
    button->setProperty("flat_bg", bg);
    restyle(button, look);
}

void set_background(QAbstractButton *button, const QString &bg)
{
    if (button->property("flat_bg").toString() == bg)
        return;
    button->setProperty("flat_bg", bg);
    restyle(button, look_of(button));
}

QString background(const QAbstractButton *button)
{
    return button->property("flat_bg").toString();
}

void add_hover(QAbstractButton *button, std::function<QString()> rest, std::function<QString()> hover,
               bool only_when_enabled)
{
    new HoverFilter(button, std::move(rest), std::move(hover), only_when_enabled);
}

} // namespace flat_button
