/*
 * Builds the manager window's widgets from top to bottom and keeps the note list in step with the
 * records, the search text and the sort mode. The build steps run once, from the constructor; the
 * search signal is connected after them, and the first redraw follows. From then on a change of
 * search or sort goes through refresh_list, which brings _list_order and _open_at_redraw up to
 * date and then hands row positions to the virtual list. The row callbacks look those positions up
 * in both members, so both must be current before any row is drawn.
 */
#include "manager/manager_window.h"

#include "manager/list_rows.h"
#include "manager/note_row.h"
#include "manager/trash_window.h"
#include "manager/virtual_list.h"
#include "widgets/desktop_hints.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/glyph_label.h"
#include "widgets/painting.h"
#include "widgets/tooltip.h"

#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using ui::paint;
using ui::make_label;

// The constructor fills the window with this same value, written out there, so a change here has
// to be made there too or the list will stand out from its surroundings.
const QString WINDOW_BG = QStringLiteral("#2d2d30");
const QString BAR_BG = QStringLiteral("#1e1e1e");
const QString FIELD_BG = QStringLiteral("#3c3c3c");
const QString FIELD_PRESSED = QStringLiteral("#505050");
const QString WHITE = QStringLiteral("white");
const QString PLACEHOLDER_FG = QStringLiteral("#888888");

// Passing the widget to the constructor installs the layout on it, and the widget then owns the
// layout. With the spacing at 0, the gaps in a strip are just the addSpacing calls made by the
// caller.
QHBoxLayout *row_layout(QWidget *widget, int left, int top, int right, int bottom)
{
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// Each step appends its strip to the window's layout, so the order of the calls is the order on
// screen. The vertical layout has to exist first, since the steps reach it through layout().
void ManagerWindow::_build_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _build_header();
    _build_toolbar();
    _build_bulk_buttons();
    _build_list();
    _build_footer();
}

void ManagerWindow::_build_header()
{
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(44);
    paint(header, BAR_BG);
    auto *row = row_layout(header, 0, 0, 0, 0);
    row->addSpacing(8);
    row->addWidget(make_label(store::APP_NAME, 10, true, WHITE, BAR_BG, header));
    row->addSpacing(8);
    // Takes up the spare width, which keeps the title at the left and the buttons at the right.
    row->addStretch(1);

    // Starts with a count of zero; refresh_list puts in the real one through _update_trash_badge.
    trash_btn = new flat_button::FlatButton(store::trash_badge(0),
                                            {BAR_BG, QStringLiteral("#cccccc"), QStringLiteral("#333333"), WHITE, 9,
                                             false, 6, 3},
                                            header);
    trash_btn->setObjectName(QStringLiteral("trash_btn"));
    new ToolTip(trash_btn, QStringLiteral("휴지통 보기"));
    // The accessible name carries the count and changes with it, so what the button does is said
    // in the description.
    trash_btn->setAccessibleDescription(QStringLiteral("휴지통 보기"));
    connect(trash_btn, &QPushButton::clicked, this, &ManagerWindow::show_trash);

    new_btn = new flat_button::FlatButton(QStringLiteral("＋ 새 메모"),
                                          {QStringLiteral("#0078D4"), WHITE, QStringLiteral("#005A9E"), WHITE, 10,
                                           false, 8, 4},
                                          header);
    new_btn->setObjectName(QStringLiteral("new_btn"));
    new ToolTip(new_btn, QStringLiteral("새 스티커 메모 생성"));
    connect(new_btn, &QPushButton::clicked, this, [this] { create_note(); });

    row->addSpacing(4);
    row->addWidget(trash_btn);
    // Two spacings in a row add up: 4 + 10 = 14 pixels between the two buttons.
    row->addSpacing(4);
    row->addSpacing(10);
    row->addWidget(new_btn);
    row->addSpacing(10);
    layout()->addWidget(header);
}

void ManagerWindow::_build_toolbar()
{
    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    auto *row = row_layout(toolbar, 8, 6, 8, 0);

    search_entry = new SymbolLineEdit(toolbar);
    search_entry->setObjectName(QStringLiteral("search_entry"));
    search_entry->setFrame(false);
    // Not by Tab or by the window's activation: the placeholder stays until the user asks for the field.
    search_entry->setFocusPolicy(Qt::ClickFocus);
    search_entry->setFont(ui::font(9));
    search_entry->setTextMargins(2, 3, 2, 3);
    QPalette pal = search_entry->palette();
    // The background is set once here, while the text colour is switched between white and grey as
    // the placeholder goes and comes.
    pal.setColor(QPalette::Base, QColor(FIELD_BG));
    pal.setColor(QPalette::Text, QColor(WHITE));
    search_entry->setPalette(pal);
    search_entry->setAccessibleName(QStringLiteral("검색"));
    new ToolTip(search_entry, QStringLiteral("제목/내용 검색 (Ctrl+F)"));
    // Must be set before the next call, which copies it into the field. That change of text
    // redraws nothing, because textChanged is connected later, in _watch_search.
    _search_placeholder = QStringLiteral("🔍 검색...");
    _set_search_placeholder();
    search_entry->installEventFilter(this);

    // _set_sort writes the label in this same form, so the two must be changed together.
    sort_menu = new flat_button::FlatButton(sort_var + QStringLiteral(" ▾"),
                                            {FIELD_BG, WHITE, FIELD_PRESSED, WHITE, 9, false, 8, 3}, toolbar);
    sort_menu->setObjectName(QStringLiteral("sort_menu"));
    sort_menu->setAccessibleName(QStringLiteral("정렬 기준"));
    new ToolTip(sort_menu, QStringLiteral("정렬 기준"));
    // setMenu does not take ownership; the menu is destroyed with the button because the button is
    // its parent.
    auto *menu = new QMenu(sort_menu);
    menu->setObjectName(QStringLiteral("sort_drop_down"));
    ui::dark_menu(menu);
    menu->setFont(ui::font(9));
    auto *group = new QActionGroup(menu);
    // The mode is at once the entry's text, the value kept in sort_var and the sort key given to
    // the store. Each handler holds its own copy, as the loop's list is gone when an entry is
    // chosen. The group keeps one entry checked at a time.
    for (const QString &mode : {store::SORT_BY_UPDATED, store::SORT_BY_TITLE, store::SORT_BY_COLOR}) {
        QAction *action = menu->addAction(mode);
        action->setCheckable(true);
        action->setChecked(mode == sort_var);
        group->addAction(action);
        // Choosing the current entry again redraws as well.
        connect(action, &QAction::triggered, this, [this, mode] { _set_sort(mode); });
    }
    sort_menu->setMenu(menu);

    row->addWidget(search_entry, 1);
    row->addSpacing(6);
    row->addWidget(sort_menu);
    layout()->addWidget(toolbar);
}

void ManagerWindow::_build_bulk_buttons()
{
    auto *bulk_frame = new QWidget(this);
    bulk_frame->setObjectName(QStringLiteral("bulk_frame"));
    auto *row = row_layout(bulk_frame, 8, 4, 8, 0);
    const flat_button::Look look{FIELD_BG, WHITE, FIELD_PRESSED, WHITE, 8, false, 6, 3};
    show_all_btn = new flat_button::FlatButton(QStringLiteral("모두 열기"), look, bulk_frame);
    show_all_btn->setObjectName(QStringLiteral("show_all_btn"));
    new ToolTip(show_all_btn, QStringLiteral("휴지통에 없는 모든 메모 창 열기"));
    connect(show_all_btn, &QPushButton::clicked, this, &ManagerWindow::open_all_notes);
    hide_all_btn = new flat_button::FlatButton(QStringLiteral("모두 숨기기"), look, bulk_frame);
    hide_all_btn->setObjectName(QStringLiteral("hide_all_btn"));
    new ToolTip(hide_all_btn, QStringLiteral("열려있는 모든 메모 창 닫기 (내용은 보존됨)"));
    connect(hide_all_btn, &QPushButton::clicked, this, &ManagerWindow::hide_all_notes);
    row->addWidget(show_all_btn);
    row->addSpacing(6);
    row->addWidget(hide_all_btn);
    row->addSpacing(6);
    row->addStretch(1);
    layout()->addWidget(bulk_frame);
}

void ManagerWindow::_build_list()
{
    auto *list_container = new QWidget(this);
    list_container->setObjectName(QStringLiteral("list_container"));
    auto *row = row_layout(list_container, 8, 8, 8, 8);
    // refresh_list does nothing while this is null, so from here on a redraw touches the status
    // label and the trash button as well.
    canvas = new VirtualList(300, list_container);
    canvas->setObjectName(QStringLiteral("canvas"));
    ui::dark_scroll_bar(canvas->verticalScrollBar());
    paint(canvas->viewport(), WINDOW_BG);
    list_frame = canvas->frame();
    paint(list_frame, WINDOW_BG);
    row->addWidget(canvas, 1);
    layout()->addWidget(list_container);
    // Only the list has a stretch factor, so extra window height goes to it and the other strips
    // keep theirs. The cast relies on _build_ui having installed a vertical layout.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(list_container, 1);
}

void ManagerWindow::_build_footer()
{
    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(26);
    paint(footer, BAR_BG);
    auto *row = row_layout(footer, 0, 0, 0, 0);
    // Empty until the first refresh_list writes the count, or a notice takes its place.
    status_label = make_label({}, 8, false, QStringLiteral("#aaaaaa"), BAR_BG, footer);
    status_label->setObjectName(QStringLiteral("status_label"));
    row->addSpacing(10);
    row->addWidget(status_label);
    row->addSpacing(10);
    row->addStretch(1);
    row->addSpacing(10);
    row->addWidget(make_label(store::CREDIT_LINE, 8, false, QStringLiteral("#aaaaaa"), BAR_BG, footer));
    row->addSpacing(10);
    layout()->addWidget(footer);
}

// Called after _build_ui, so that the placeholder put in during the build does not count as a
// change of the search.
void ManagerWindow::_watch_search()
{
    connect(search_entry, &QLineEdit::textChanged, this, &ManagerWindow::refresh_list);
}

bool ManagerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == search_entry) {
        if (event->type() == QEvent::FocusIn)
            _clear_search_placeholder();
        else if (event->type() == QEvent::FocusOut)
            _set_search_placeholder();
    }
    // The event is only observed: the base class returns false, and the field still handles its
    // own focus change.
    return QWidget::eventFilter(watched, event);
}

// The flag changes before the text does: every change of the text redraws the list, and that redraw must
// already know whether the field holds the placeholder or a search.
void ManagerWindow::_set_search_placeholder()
{
    // Text in the field means a search that must outlast the loss of focus, or the placeholder
    // itself, so a second call changes nothing.
    if (!search_entry->text().isEmpty())
        return;
    _search_is_placeholder = true;
    search_entry->setText(_search_placeholder);
    QPalette pal = search_entry->palette();
    pal.setColor(QPalette::Text, QColor(PLACEHOLDER_FG));
    search_entry->setPalette(pal);
}

void ManagerWindow::_clear_search_placeholder()
{
    // A real search is kept when the field gets the focus again.
    if (!_search_is_placeholder)
        return;
    _search_is_placeholder = false;
    search_entry->setText(QString());
    QPalette pal = search_entry->palette();
    pal.setColor(QPalette::Text, QColor(WHITE));
    search_entry->setPalette(pal);
}

// The placeholder is ordinary text in the field, so without this check the list would be searched
// for it.
QString ManagerWindow::_current_search_query() const
{
    if (_search_is_placeholder)
        return {};
    return store::search_query(search_entry->text());
}

void ManagerWindow::_focus_search()
{
    // An inactive window gets no FocusIn from setFocus, so the placeholder is cleared here. If the
    // event follows, the flag is already off and the second call returns.
    _clear_search_placeholder();
    // Typing should land in the field even when the shortcut came from a note window, and the note stays where it
    // is: activating the manager through the window manager would raise it over the notes.
    if (isVisible() && !isActiveWindow() && !desktop_hints::focus_without_raising(this))
        activateWindow();
    search_entry->setFocus(Qt::ShortcutFocusReason);
}

void ManagerWindow::_set_sort(const QString &mode)
{
    // Set before the redraw, which sorts by it.
    sort_var = mode;
    sort_menu->setText(mode + QStringLiteral(" ▾"));
    refresh_list();
}

void ManagerWindow::refresh_list()
{
    if (!canvas)
        return;
    const QString query = _current_search_query();
    // A typed character changed one record: its row moves, and a thousand others are not sorted again.
    const bool mended = !_list_order_stale
        && store::update_list_order(_list_order, notes_data.json(), _replaced_since_redraw, query, sort_var);
    // Reached when the order was marked stale or the update could not be applied.
    if (!mended)
        _list_order = store::list_order(notes_data.json(), query, sort_var);
    // Taken out before any row is drawn, so an id recorded from here on counts for the next
    // redraw. The clear is needed because a moved-from vector may hold anything.
    const std::vector<std::string> replaced = std::move(_replaced_since_redraw);
    _replaced_since_redraw.clear();
    _list_order_stale = false;
    // A row still showing the note it showed, whose record and open state are as they were, is left alone. After
    // a full sort nothing is known of what changed, and every row is shown again.
    QSet<QString> open_now = open_notes.id_set();
    // An opened or closed note changes the marker in its title without changing its record, so a
    // different set of open notes also redraws the rows.
    const bool every_row = !mended || open_now != _open_at_redraw;
    // Must come before set_rows, since _list_entry reads the marker from this set.
    _open_at_redraw = std::move(open_now);
    if (_list_order.empty()) {
        const QString text = store::list_message(!query.isEmpty());
        // A label that already says the same is kept, so typing on in a search without results
        // does not rebuild it.
        auto *shown = qobject_cast<QLabel *>(canvas->single());
        if (!shown || shown->text() != text) {
            auto *message = make_label(text, 9, false, PLACEHOLDER_FG, WINDOW_BG, list_frame);
            message->setObjectName(QStringLiteral("list_message"));
            message->setAlignment(Qt::AlignCenter);
            message->setGeometry(0, 30, list_frame->width(), message->sizeHint().height());
            // 30 pixels are left above and below: a label 16 high gives 30 + 16 + 30 = 76.
            canvas->set_single(message, 30 + message->height() + 30);
        }
    } else {
        // Typing in any note redraws the list: the rows in view show their new notes in place, and only rows that
        // scroll into reach or out of it are built or destroyed.
        const int height = NoteRow::row_height();
        canvas->set_rows(
            static_cast<int>(_list_order.size()), {height + 6, 3, 2, height},
            [this](int index, QWidget *frame) { return _add_list_row(std::size_t(index), frame); },
            [this, every_row, &replaced](int index, QWidget *widget) {
                // Holds because _add_list_row, which builds the rows, makes nothing but NoteRow.
                auto *row = static_cast<NoteRow *>(widget);
                const std::string_view id = _list_order.id(std::size_t(index));
                // Say rows show a, b, c and an edit to b moves it to the top: positions 0 and 1
                // now have other ids and are redrawn, while position 2 still shows c and is
                // skipped. Had b stayed in place, its id in replaced would cause the redraw.
                if (!every_row && std::find(replaced.begin(), replaced.end(), id) == replaced.end() &&
                    row->note_id == QString::fromUtf8(id.data(), qsizetype(id.size())))
                    return;
                _show_list_row(std::size_t(index), row);
            });
    }
    // A notice keeps the footer until its timer ends it and calls for a redraw, which brings the
    // count back.
    if (_notice.isEmpty())
        status_label->setText(store::list_status(_list_order.size(), notes_data.size(), !query.isEmpty()));
    _update_trash_badge();
    if (list_cursor)
        list_cursor->rows_changed();
}

store::ListEntry ManagerWindow::_list_entry(std::size_t index) const
{
    // An id without a record is shown as an empty object. Being static, it is built once and can
    // be bound by reference.
    static const store::Json NO_RECORD = store::Json::object();
    const store::Json *record = store::find_record(notes_data.json(), _list_order, index);
    store::ListEntry entry = store::list_entry(_list_order.id(index), record ? *record : NO_RECORD);
    // Reads the set from the last redraw, not open_notes, so a row scrolled into view between
    // redraws agrees with those already there.
    if (_open_at_redraw.contains(entry.id))
        entry.title += store::OPEN_MARKER;
    return entry;
}

QWidget *ManagerWindow::_add_list_row(std::size_t index, QWidget *frame)
{
    const store::ListEntry entry = _list_entry(index);
    auto *row = new NoteRow(entry.id, entry.title, entry.preview, entry.color, frame);
    // The row may show another note after the next redraw: the id is read at the press. A copy, since the
    // command redraws the list, which changes the row's own.
    connect(row, &NoteRow::open_requested, this, [this, row] { open_note(QString(row->note_id)); });
    // Connected once per row, and kept when show_note gives the row another note.
    connect(row, &NoteRow::trash_requested, this, [this, row] { delete_note(QString(row->note_id)); });
    return row;
}

void ManagerWindow::_show_list_row(std::size_t index, NoteRow *row)
{
    const store::ListEntry entry = _list_entry(index);
    row->show_note(entry.id, entry.title, entry.preview, entry.color);
}

// Also called by itself when the store reports a change of the trash, without a redraw of the
// list.
void ManagerWindow::_update_trash_badge()
{
    // Every redraw comes here; a name set again is announced again to a screen reader, and costs as much.
    const QString badge = store::trash_badge(trash_data.size());
    if (trash_btn->text() != badge)
        trash_btn->setText(badge);
    // Read with the count, without the glyph.
    const QString name = trash_data.empty() ? QStringLiteral("휴지통") : QStringLiteral("휴지통 (%1)").arg(trash_data.size());
    if (trash_btn->accessibleName() != name)
        trash_btn->setAccessibleName(name);
}

void ManagerWindow::show_trash()
{
    auto *window = new TrashWindow(this);
    // The manager keeps a guarded pointer, so a window still there at the end is deleted with it,
    // and one already gone is passed over.
    adopt_window(window);
    window->show();
}

flat_button::FlatButton *ManagerWindow::_make_dark_button(QWidget *parent, const QString &text,
                                                          std::function<void()> command, const QString &fg,
                                                          const QString &tooltip, bool small)
{
    auto *button = new flat_button::FlatButton(text, {FIELD_BG, fg, FIELD_PRESSED, fg, small ? 8 : 9, false, 8, 4},
                                               parent);
    flat_button::add_hover(button, [] { return FIELD_BG; }, [] { return FIELD_PRESSED; }, true);
    // Calling an empty std::function throws, so a button without a command is left unconnected.
    if (command)
        connect(button, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    if (!tooltip.isEmpty()) {
        new ToolTip(button, tooltip);
        button->setAccessibleName(text);
    }
    return button;
}
