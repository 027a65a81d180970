#include "note/sticky_note.h"

#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "store/data_file.h"
#include "store/geometry.h"
#include "store/text_rules.h"
#include "widgets/desktop_hints.h"
#include "widgets/dialogs.h"
#include "widgets/monitors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

void StickyNote::_schedule_capture(bool forced)
{
    _capture_forced = _capture_forced || forced;
    if (!_capture_idle.isActive())
        _capture_idle.start(0);
}

void StickyNote::_run_scheduled_capture()
{
    // A key release captures whatever it did; a change no key reported (a paste from the context menu, a drop,
    // an undo from the menu) captures only when the text really changed, so that formatting alone does not.
    const bool forced = _capture_forced;
    _capture_forced = false;
    QString text = text_widget->captured_text();
    if (forced || text != text_content)
        _take_text(std::move(text));
}

void StickyNote::_on_text_change()
{
    _take_text(text_widget->captured_text());
}

void StickyNote::_finish_typing()
{
    // A syllable an input method is still composing lives outside the document until it is committed. Input
    // methods differ in what commits it: ibus does on commit(), fcitx5's Qt plug-in only on reset() (its commit()
    // does nothing, and a reset there keeps nothing back to send again). Each step runs only while the editor
    // still shows the composition, so that it is taken in once; what no input method committed is taken in as
    // shown, through the application's filters like any commit, so that a late copy from the engine is dropped.
    if (text_widget->hasFocus()) {
        QInputMethod *input_method = QGuiApplication::inputMethod();
        input_method->commit();
        if (!text_widget->composition().isEmpty())
            input_method->reset();
        if (const QString shown = text_widget->composition(); !shown.isEmpty()) {
            QInputMethodEvent taken;
            taken.setCommitString(shown);
            QCoreApplication::sendEvent(text_widget, &taken);
        }
    }
    if (_capture_idle.isActive()) {
        _capture_idle.stop();
        _run_scheduled_capture();
    }
}

void StickyNote::_take_text(QString text)
{
    text_content = std::move(text);
    title_text = store::derive_title(text_content);
    setWindowTitle(title_text);
    save();
}

QString StickyNote::_safe_geometry() const
{
    std::optional<QString> stored;
    const store::RecordMap &notes = manager->note_store().notes();
    const auto it = notes.find(store::to_std(note_id));
    if (it != notes.end())
        stored = store::record_string(*it, "geometry");
    else if (!_new_placement.isEmpty())
        stored = _new_placement;
    // A window that has not been shown yet has no placement of its own to report.
    QString reported;
    if (isVisible()) {
        const QRect g = _placement_found.value_or(geometry());
        reported = store::format_geometry({g.width(), g.height(), g.x(), g.y()});
    }
    const QString captured = store::safe_geometry(reported, isMinimized(), stored);
    if (monitors::places_known())
        return captured;
    // A record that never had a place gets the default one rather than the 0,0 every window reports here.
    return store::keep_place(captured, stored && !stored->isEmpty() ? *stored : store::DEFAULT_GEOMETRY);
}

void StickyNote::_take_settled_placement()
{
    if (!isVisible() || !manager->notes_data.contains(store::to_std(note_id)))
        return;
    const auto found = desktop_hints::placement_on_screen(this);
    if (found && *found != geometry())
        _placement_found = found;
    // Only a change is saved: a window that stays where it was put or last saved keeps its record as it is.
    if (_placement_found.value_or(geometry()) != _placement_saved)
        save();
}

void StickyNote::save(bool immediate)
{
    if (_reloading)
        return;
    const QString geometry = _safe_geometry();
    if (isVisible())
        _placement_saved = _placement_found.value_or(this->geometry());
    store::Json record = store::Json::object();
    record["title"] = store::to_std(title_text);
    record["text"] = store::to_std(text_content);
    record["color"] = store::to_std(color_name);
    record["font_size"] = font_size;
    record["always_on_top"] = always_on_top;
    record["geometry"] = store::to_std(geometry);
    record["updated"] = store::to_std(store::now_timestamp());
    manager->note_store().replace(store::to_std(note_id), std::move(record),
                                  immediate ? store::NoteStore::Write::now : store::NoteStore::Write::soon);
}

void StickyNote::hide_note()
{
    _finish_typing();
    // No longer open when the list draws the saved record.
    manager->open_notes.remove(note_id);
    save(true);
    _destroy();
}

void StickyNote::close_note()
{
    // A note holding nothing but a syllable still being composed is not blank.
    _finish_typing();
    if (store::strip_text(text_content).isEmpty()) {
        _delete_to_trash();
        return;
    }
    // The answer never comes for a window that went while the question was open (hidden from the manager, or
    // the application shut down meanwhile).
    dialogs::ask_yes_no_cancel(this, QStringLiteral("메모 닫기"),
                               QStringLiteral("이 메모를 닫으시겠습니까?\n\n"
                                              "[예] 창만 닫기 (메모 목록에 남아있고 나중에 다시 열 수 있음)\n"
                                              "[아니오] 메모 삭제 (휴지통으로 이동, 나중에 복원 가능)\n"
                                              "[취소] 계속 메모 작성"),
                               [this](dialogs::Answer answer) {
                                   if (answer == dialogs::Answer::Yes)
                                       hide_note();
                                   else if (answer == dialogs::Answer::No)
                                       _delete_to_trash();
                               });
}

void StickyNote::_delete_to_trash()
{
    // A note whose record is gone (taken by another program meanwhile) goes as the window shows it.
    store::Json shown = store::Json::object();
    shown["title"] = store::to_std(title_text);
    shown["text"] = store::to_std(text_content);
    shown["color"] = store::to_std(color_name);
    shown["font_size"] = font_size;
    shown["always_on_top"] = always_on_top;
    shown["geometry"] = store::to_std(_safe_geometry());
    manager->open_notes.remove(note_id);
    manager->note_store().move_to_trash(store::to_std(note_id), shown);
    _destroy();
}

void StickyNote::_stop_listening()
{
    text_widget->removeEventFilter(this);
    text_widget->viewport()->removeEventFilter(this);
    disconnect(text_widget->document(), nullptr, this, nullptr);
    _capture_idle.stop();
}

void StickyNote::_destroy()
{
    // Nothing may run for a window that is going. The object itself goes once control is back in the event loop,
    // since this can run inside one of its own handlers.
    _stop_listening();
    hide();
    deleteLater();
}

bool StickyNote::save_pending() const
{
    return manager->note_store().write_pending();
}
