#include "manager/manager_window.h"

#include "note/sticky_note.h"
#include "store/data_file.h"

#include <QAccessible>
#include <QLabel>
#include <QTimer>

void ManagerWindow::_trash_changed()
{
    _update_trash_badge();
}

void ManagerWindow::_show_disk_records(const QStringList &ids, const QStringList &arrived)
{
    if (_closing)
        return;
    _list->hold();
    for (const QString &id : ids) {
        StickyNote *open = open_notes.get(id);
        if (!open) {
            // A note made on another machine shows as the notes do at start-up.
            if (arrived.contains(id) && notes_data.contains(store::to_std(id)))
                open_note(id, StickyNote::Opening::quiet);
            continue;
        }
        // Typing not yet taken in stays: it is written over theirs as the later change, and theirs is kept beside.
        if (open->typing_pending()) {
            note_store().keep_aside(store::to_std(id));
            continue;
        }
        const auto it = notes_data.find(store::to_std(id));
        if (it != notes_data.end() && it->is_object() && !it->empty()) {
            // The same window shows their record, with the focus, caret and scroll position it had.
            open->reload(*it);
            continue;
        }
        open_notes.remove(id);
        // Without saving: the note is gone from the map (to the trash, or removed by the other program).
        delete open;
    }
    _list->release();
    refresh_list();
}

void ManagerWindow::_show_notice(const QString &text)
{
    if (_closing || !status_label)
        return;
    if (!_notice_timer) {
        _notice_timer = new QTimer(this);
        _notice_timer->setSingleShot(true);
        _notice_timer->setInterval(NOTICE_MS);
        connect(_notice_timer, &QTimer::timeout, this, [this] {
            _end_notice();
            refresh_list();
        });
    }
    _notice = text;
    status_label->setText(text);
    status_label->setAccessibleName(text);
    // A screen reader hears the footer's new text at once, without the focus going there.
    QAccessibleEvent changed(status_label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(status_label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    _notice_timer->start();
}

void ManagerWindow::_end_notice()
{
    if (_notice_timer)
        _notice_timer->stop();
    _notice.clear();
    status_label->setAccessibleName({});
}
