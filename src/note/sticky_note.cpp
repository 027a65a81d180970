#include "note/sticky_note.h"

#include "manager/manager_window.h"
#include "store/data_file.h"
#include "store/geometry.h"

#include <QCloseEvent>

StickyNote::StickyNote(QWidget *master, ManagerWindow *manager, const QString &note_id, const store::Json &note_data)
    : manager(manager)
{
    Q_UNUSED(master);
    this->note_id = note_id.isEmpty() ? store::new_note_id() : note_id;
    color_name = store::record_string(note_data, "color", store::DEFAULT_COLOR);
    font_size = store::record_int(note_data, "font_size", store::DEFAULT_FONT_SIZE);
    always_on_top = store::record_bool(note_data, "always_on_top", false);
    text_content = store::record_string(note_data, "text");
    title_text = store::record_string(note_data, "title", store::DEFAULT_TITLE);
    _save_after_id.setSingleShot(true);
    connect(&_save_after_id, &QTimer::timeout, this, &StickyNote::_flush_save);
    save();
}

StickyNote::~StickyNote() = default;

QString StickyNote::_safe_geometry() const
{
    std::optional<QString> stored;
    const auto it = manager->notes_data.find(store::to_std(note_id));
    if (it != manager->notes_data.end() && it->is_object())
        stored = store::record_string(*it, "geometry");
    const QRect g = geometry();
    const QString reported = isVisible() ? store::format_geometry({g.width(), g.height(), g.x(), g.y()}) : QString();
    return store::safe_geometry(reported, isMinimized(), stored);
}

void StickyNote::save(bool immediate)
{
    store::Json record = store::Json::object();
    const QString geometry = _safe_geometry();
    record["title"] = store::to_std(title_text);
    record["text"] = store::to_std(text_content);
    record["color"] = store::to_std(color_name);
    record["font_size"] = font_size;
    record["always_on_top"] = always_on_top;
    record["geometry"] = store::to_std(geometry);
    record["updated"] = store::to_std(store::now_timestamp());
    manager->notes_data[store::to_std(note_id)] = std::move(record);
    if (immediate) {
        _save_after_id.stop();
        store::save_data(manager->notes_data, manager->trash_data);
        return;
    }
    if (!_save_after_id.isActive())
        _save_after_id.start(400);
}

void StickyNote::_flush_save()
{
    store::save_data(manager->notes_data, manager->trash_data);
}

void StickyNote::hide_note()
{
    save(true);
    manager->open_notes.remove(note_id);
    manager->refresh_list();
    deleteLater();
    hide();
}

void StickyNote::close_note()
{
    if (text_content.trimmed().isEmpty()) {
        _delete_to_trash();
        return;
    }
}

void StickyNote::_delete_to_trash()
{
    const std::string key = store::to_std(note_id);
    store::Json record;
    const auto it = manager->notes_data.find(key);
    if (it != manager->notes_data.end() && it->is_object()) {
        record = *it;
    } else {
        record = store::Json::object();
        record["title"] = store::to_std(title_text);
        record["text"] = store::to_std(text_content);
        record["color"] = store::to_std(color_name);
        record["font_size"] = font_size;
        record["always_on_top"] = always_on_top;
        record["geometry"] = store::to_std(_safe_geometry());
    }
    record["deleted"] = store::to_std(store::now_timestamp());
    manager->trash_data[key] = std::move(record);
    manager->notes_data.erase(key);
    manager->open_notes.remove(note_id);
    store::save_data(manager->notes_data, manager->trash_data);
    manager->refresh_list();
    deleteLater();
    hide();
}

void StickyNote::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
void StickyNote::resizeEvent(QResizeEvent *) {}
bool StickyNote::eventFilter(QObject *, QEvent *)
{
    return false;
}
