#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QBasicTimer>

class QLabel;
class QWidget;

// A delayed hover tip under a widget. It is owned by the widget and watches it through an event filter, so the
// widget's own handlers keep working and the tip, its window and its timer all go with the widget.
class ToolTip : public QObject {
    Q_OBJECT

public:
    ToolTip(QWidget *widget, const QString &text, int delay = 500);

    QWidget *widget;
    const QString text;
    const int delay;

    // The open tip window, if any.
    QWidget *tip_window() const;
    bool is_pending() const { return _id.isActive(); }

    void _schedule();
    void _unschedule();
    void _show();
    void _hide();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // A bare timer id rather than a QTimer: every note window carries about ten tips.
    QBasicTimer _id;
    QPointer<QLabel> _tip;
};
