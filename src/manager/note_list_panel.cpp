#include "manager/note_list_panel.h"

#include "manager/list_rows.h"
#include "manager/manager_look.h"
#include "manager/virtual_list.h"
#include "widgets/desktop_hints.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/glyph_label.h"
#include "widgets/painting.h"
#include "widgets/tooltip.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

using namespace manager_look;

NoteListPanel::NoteListPanel(store::NoteStore &store, const OpenNotes &open_notes, QObject *parent)
    : QObject(parent)
    , _notes(store.notes_map())
    , _open_notes(open_notes)
{
    // From the start, before the map is loaded: whatever changes before the first redraw is in it.
    connect(&store, &store::NoteStore::record_changed, this, &NoteListPanel::_record_changed);
    connect(&store, &store::NoteStore::maps_reset, this, &NoteListPanel::_maps_reset);
}

NoteListPanel::~NoteListPanel()
{
    // It reads the list order, which goes before the list widget does.
    delete list_cursor;
    list_cursor = nullptr;
}

QWidget *NoteListPanel::build_toolbar(QWidget *window)
{
    auto *toolbar = new QWidget(window);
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
    pal.setColor(QPalette::Base, QColor(FIELD_BG));
    pal.setColor(QPalette::Text, QColor(WHITE));
    search_entry->setPalette(pal);
    search_entry->setAccessibleName(QStringLiteral("검색"));
    new ToolTip(search_entry, QStringLiteral("제목/내용 검색 (Ctrl+F)"));
    _search_placeholder = QStringLiteral("🔍 검색...");
    _set_search_placeholder();
    search_entry->installEventFilter(this);
    connect(search_entry, &QLineEdit::textChanged, this, &NoteListPanel::refresh_list);

    sort_menu = new flat_button::FlatButton(sort_var + QStringLiteral(" ▾"),
                                            {FIELD_BG, WHITE, FIELD_PRESSED, WHITE, 9, false, 8, 3}, toolbar);
    sort_menu->setObjectName(QStringLiteral("sort_menu"));
    sort_menu->setAccessibleName(QStringLiteral("정렬 기준"));
    new ToolTip(sort_menu, QStringLiteral("정렬 기준"));
    auto *menu = new QMenu(sort_menu);
    menu->setObjectName(QStringLiteral("sort_drop_down"));
    ui::dark_menu(menu);
    menu->setFont(ui::font(9));
    auto *group = new QActionGroup(menu);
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
    return toolbar;
}

QWidget *NoteListPanel::build_list(QWidget *window)
{
    auto *list_container = new QWidget(window);
    list_container->setObjectName(QStringLiteral("list_container"));
    auto *row = row_layout(list_container, 8, 8, 8, 8);
    canvas = new VirtualList(300, list_container);
    canvas->setObjectName(QStringLiteral("canvas"));
    ui::dark_scroll_bar(canvas->verticalScrollBar());
    ui::paint(canvas->viewport(), WINDOW_BG);
    list_frame = canvas->frame();
    ui::paint(list_frame, WINDOW_BG);
    row->addWidget(canvas, 1);
    return list_container;
}

bool NoteListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == search_entry) {
        if (event->type() == QEvent::FocusIn)
            _clear_search_placeholder();
        else if (event->type() == QEvent::FocusOut)
            _set_search_placeholder();
    }
    return QObject::eventFilter(watched, event);
}

// The flag changes before the text does: every change of the text redraws the list, and that redraw must
// already know whether the field holds the placeholder or a search.
void NoteListPanel::_set_search_placeholder()
{
    if (!search_entry->text().isEmpty())
        return;
    _search_is_placeholder = true;
    search_entry->setText(_search_placeholder);
    QPalette pal = search_entry->palette();
    pal.setColor(QPalette::Text, QColor(PLACEHOLDER_FG));
    search_entry->setPalette(pal);
}

void NoteListPanel::_clear_search_placeholder()
{
    if (!_search_is_placeholder)
        return;
    _search_is_placeholder = false;
    search_entry->setText(QString());
    QPalette pal = search_entry->palette();
    pal.setColor(QPalette::Text, QColor(WHITE));
    search_entry->setPalette(pal);
}

QString NoteListPanel::_current_search_query() const
{
    if (_search_is_placeholder)
        return {};
    return store::search_query(search_entry->text());
}

void NoteListPanel::_focus_search()
{
    _clear_search_placeholder();
    // Typing should land in the field even when the shortcut came from a note window, and the note stays where it
    // is: activating the manager through the window manager would raise it over the notes.
    QWidget *window = search_entry->window();
    if (window->isVisible() && !window->isActiveWindow() && !desktop_hints::focus_without_raising(window))
        window->activateWindow();
    search_entry->setFocus(Qt::ShortcutFocusReason);
}

void NoteListPanel::_set_sort(const QString &mode)
{
    sort_var = mode;
    sort_menu->setText(mode + QStringLiteral(" ▾"));
    refresh_list();
}
