/*
 * Hooks a factory into Qt's accessibility layer that presents glyph and grip labels as push
 * buttons, and plain top-level widgets as windows. A button's checked state is not stored: each
 * state query calls the function that make_checkable put in a shared table, while checked_changed
 * only announces that the answer may differ. A press action goes through click_later to
 * send_mouse, so the widget's ordinary mouse handling does the work.
 */
#include "widgets/accessibility.h"

#include "widgets/glyph_label.h"
#include "widgets/grip_label.h"
#include "widgets/tooltip.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace accessibility {

namespace {

QHash<const QWidget *, std::function<bool()>> &checked_sources()
{
    static QHash<const QWidget *, std::function<bool()>> sources;
    return sources;
}

class GlyphAccessible : public QAccessibleWidget {
public:
    explicit GlyphAccessible(QWidget *glyph)
        : QAccessibleWidget(glyph, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // The empty name matches a child of any name, so the tooltip is found by its type alone; a
        // glyph without one falls back to its accessible name.
        if (const auto *tip = widget()->findChild<ToolTip *>(QString(), Qt::FindDirectChildrenOnly))
            return tip->text;
        return widget()->accessibleName();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto &sources = checked_sources();
        if (const auto it = sources.find(widget()); it != sources.end()) {
            s.checkable = true;
            s.checked = (*it)();
        }
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            click_later(widget());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *factory(const QString &class_name, QObject *object)
{
    if (qobject_cast<GlyphLabel *>(object) || qobject_cast<GripLabel *>(object))
        return new GlyphAccessible(static_cast<QWidget *>(object));
    // The application's own windows (manager, notes, trash) are windows named by their titles, not fillers. A
    // pop-up menu derives from QWidget directly as well, but is Qt's own menu with its items as children: taken
    // for a plain window it would have none, and every item it highlights would go unannounced.
    auto *widget = qobject_cast<QWidget *>(object);
    const QMetaObject *meta = object->metaObject();
    // Qt may offer an object under its base class names too; the name test accepts only the
    // object's own class, and the superclass test only direct children of QWidget.
    if (widget && widget->isWindow() && class_name == QLatin1String(meta->className())
        && meta->superClass() == &QWidget::staticMetaObject
        && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

void send_mouse(QWidget *widget, QEvent::Type type)
{
    const QPointF local = QRectF(widget->rect()).center();
    // The last button argument is the state after the event: the left button is held after a
    // press, and none after a release.
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void make_checkable(QWidget *glyph, std::function<bool()> checked)
{
    checked_sources().insert(glyph, std::move(checked));
    // By the time destroyed is emitted the widget part is gone, so the pointer serves only as a
    // key. Without the removal, a later widget at the same address would inherit the entry.
    QObject::connect(glyph, &QObject::destroyed, [glyph] { checked_sources().remove(glyph); });
}

void checked_changed(QWidget *glyph)
{
    QAccessible::State changed;
    // The bit names which state changed, not its new value, so it is set for unchecking as well.
    changed.checked = true;
    QAccessibleStateChangeEvent event(glyph, changed);
    QAccessible::updateAccessibility(&event);
}

void click_later(QWidget *widget)
{
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
        send_mouse(target, QEvent::MouseButtonPress);
        // The press may have closed the window the glyph belongs to.
        if (target)
            send_mouse(target, QEvent::MouseButtonRelease);
    });
}

} // namespace accessibility
