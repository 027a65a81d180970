/*
 * Puts the note list within reach of the keyboard. The adapter class answers questions about a row
 * from the order the panel last drew, looking the record up afresh at each call, and turns keys
 * and named actions into the panel's open and trash signals. bind_keyboard hands that adapter to
 * the cursor and adds the search field's own keys, so the canvas and the field must exist before
 * it runs.
 */
#include "manager/list_rows.h"
#include "manager/note_list_panel.h"
#include "manager/virtual_list.h"
#include "widgets/key_filter.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

const QString OPEN_ACTION = QStringLiteral("열기");
const QString TRASH_ACTION = QStringLiteral("휴지통으로 이동");

class NoteListRows : public ListRows {
public:
    NoteListRows(NoteListPanel *panel, const store::RecordMap &notes, const OpenNotes &open_notes)
        : _panel(panel)
        , _notes(notes)
        , _open_notes(open_notes)
    {
    }

    int count() const override { return static_cast<int>(_panel->list_order().size()); }
    QString id(int row) const override
    {
        const std::string_view id = _panel->list_order().id(std::size_t(row));
        return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
    }
    QString name(int row) const override
    {
        const store::ListEntry entry = _entry(row);
        // Asks for the open state as it is now, whereas the drawn row carries the marker from the
        // last redraw.
        return _open_notes.contains(entry.id) ? entry.title + QStringLiteral(", 열림") : entry.title;
    }
    QString description(int row) const override { return _entry(row).preview; }
    QColor frame_colour(int row) const override { return QColor(store::palette_lookup(_entry(row).color).text); }
    QStringList actions() const override { return {OPEN_ACTION, TRASH_ACTION}; }
    void trigger(int row, const QString &action) override
    {
        if (action == OPEN_ACTION)
            emit _panel->open_requested(id(row));
        else if (action == TRASH_ACTION)
            emit _panel->trash_requested(id(row));
    }
    void key(int row, Key key) override { trigger(row, key == Key::Delete ? TRASH_ACTION : OPEN_ACTION); }
    QString button() const override { return TRASH_ACTION; }

private:
    store::ListEntry _entry(int row) const
    {
        // A row whose record is not found is described from an empty object, so the caller still
        // gets an entry.
        const store::Json *record = store::find_record(_notes.json(), _panel->list_order(), std::size_t(row));
        return store::list_entry(_panel->list_order().id(std::size_t(row)),
                                 record ? *record : store::Json::object());
    }

    NoteListPanel *_panel;
    const store::RecordMap &_notes;
    const OpenNotes &_open_notes;
};

} // namespace

void NoteListPanel::bind_keyboard()
{
    canvas->setAccessibleName(QStringLiteral("메모 목록"));
    list_cursor = new ListCursor(canvas, std::make_unique<NoteListRows>(this, _notes, _open_notes));
    // Tab reaches the field, which counts as asking for it; activating the window does not, so the window
    // itself holds the focus until the user moves it.
    search_entry->setFocusPolicy(Qt::StrongFocus);

    new KeyFilter(search_entry, [this](QKeyEvent *event) {
        // The keypad modifier is let through so that arrows on the numeric keypad work too;
        // Shift+Down, say, stays with the field.
        if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier)
            return false;
        if (event->key() == Qt::Key_Escape) {
            // Clearing a search changes the text, which redraws the list; the focus stays here, so
            // the placeholder waits until it leaves.
            search_entry->clear();
            return true;
        }
        if (event->key() == Qt::Key_Down && list_cursor->rows()->count() > 0) {
            canvas->setFocus(Qt::TabFocusReason);
            list_cursor->set_current(0);
            return true;
        }
        return false;
    });
}
