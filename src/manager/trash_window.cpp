/*
 * Shows the notes in the trash and lets the user restore them or delete them for good, one by one,
 * by ticks or all together. The store owns the notes; render copies them into rows, brings the
 * tick flags into line and rebuilds the list, so an action changes the store first and draws
 * afterwards. Ticks live in check_vars and not in the row widgets, which come and go with
 * scrolling. Each permanent deletion waits for a yes in a dialog, and its work is done in the
 * answer's callback.
 */
#include "manager/trash_window.h"

#include "manager/list_rows.h"
#include "manager/manager_window.h"
#include "manager/virtual_list.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/glyph_label.h"
#include "widgets/monitors.h"
#include "widgets/painting.h"
#include "widgets/tooltip.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

using ui::paint;
using ui::make_label;

const QString WINDOW_BG = QStringLiteral("#2d2d30");
// The text of the two delete buttons switches between these colours; the select-all box borrows
// the second one while it is disabled.
const QString ACTIVE_FG = QStringLiteral("#ff6b5b");
const QString DISABLED_FG = QStringLiteral("#777777");

// A label that takes the width it is given and cuts what does not fit with "…", as a line of a row should.
SymbolLabel *make_line(const QString &text, int point_size, bool bold, const QString &fg, const QString &bg,
                       QWidget *parent)
{
    auto *label = new SymbolLabel(text, parent);
    label->setFont(ui::font(point_size, bold));
    paint(label, bg, fg);
    // The width hint is ignored, so a long title cannot widen the row; the layout decides the
    // width and the label cuts its text to it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->set_elided(true);
    return label;
}

QHBoxLayout *line_layout(int left, int top, int right, int bottom)
{
    // Made without a parent: the layout it is later added to takes ownership.
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

// A tick box without a focus ring: `box` is the colour inside the box, the tick takes `tick`.
void style_tick_box(QCheckBox *box, const QString &bg, const QString &box_colour, const QString &tick,
                    const QString &text = {})
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, QColor(bg));
    pal.setColor(QPalette::Button, QColor(bg));
    pal.setColor(QPalette::Base, QColor(box_colour));
    pal.setColor(QPalette::Text, QColor(tick));
    // Without a text colour the caption keeps the palette's own, which suits the boxes in the
    // rows, as they have no caption.
    if (!text.isEmpty())
        pal.setColor(QPalette::WindowText, QColor(text));
    box->setPalette(pal);
    box->setAutoFillBackground(true);
    // Neither a click nor Tab moves the focus to the box.
    box->setFocusPolicy(Qt::NoFocus);
    box->setCursor(Qt::PointingHandCursor);
}

} // namespace

void CheckVars::ensure(const QString &id)
{
    // A flag that exists keeps its value, so render can call this for every row without undoing a
    // tick. It also keeps each id in _order just once.
    if (_flags.contains(id))
        return;
    _order.append(id);
    _flags.insert(id, false);
}

void CheckVars::set(const QString &id, bool on)
{
    // An id not seen before is first entered in the order, so that _order and _flags hold the same
    // ids.
    ensure(id);
    _flags[id] = on;
}

void CheckVars::remove(const QString &id)
{
    // The order is searched only when a flag was really removed; for an unknown id nothing
    // happens.
    if (_flags.remove(id) > 0)
        _order.removeOne(id);
}

void CheckVars::clear()
{
    _order.clear();
    _flags.clear();
}

TrashWindow::TrashWindow(ManagerWindow *manager)
    : QWidget(nullptr, Qt::Window)
    , manager(manager)
{
    // Closing the window destroys it, so code that goes on after opening a dialog cannot take for
    // granted that it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("trash_window"));
    setWindowTitle(QStringLiteral("휴지통"));
    resize(320, 460);
    move(store::on_primary(monitors::current(), QPoint(120, 120)));
    setMinimumSize(280, 320);
    paint(this, WINDOW_BG);
    _build_ui();
    _bind_keyboard();
    // Comes last: it fills the widgets made by _build_ui and calls list_cursor, so both steps
    // above have to be done.
    render();
    // It draws again after its own actions, and when the maps took another program's change; what the list or
    // another trash window moves in or out shows at its next drawing.
    connect(&manager->note_store(), &store::NoteStore::maps_reset, this, &TrashWindow::render);
}

void TrashWindow::_build_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = line_layout(12, 10, 12, 4);
    auto *title = new SymbolLabel(QStringLiteral("🗑 휴지통"), this);
    title->setFont(ui::font(12, true));
    paint(title, WINDOW_BG, QStringLiteral("white"));
    header->addWidget(title);
    header->addStretch(1);
    count_label = make_label({}, 9, false, QStringLiteral("#999999"), WINDOW_BG, this);
    count_label->setObjectName(QStringLiteral("count_label"));
    header->addWidget(count_label);
    layout->addLayout(header);

    auto *notice = line_layout(12, 0, 12, 0);
    notice->addWidget(make_line(QStringLiteral("복원하지 않으면 다음 실행 시에도 계속 보관됩니다."), 8, false,
                                QStringLiteral("#999999"), WINDOW_BG, this));
    layout->addLayout(notice);

    auto *bar = line_layout(10, 6, 10, 0);
    select_all_cb = new QCheckBox(QStringLiteral("전체 선택"), this);
    select_all_cb->setObjectName(QStringLiteral("select_all_cb"));
    select_all_cb->setFont(ui::font(8));
    style_tick_box(select_all_cb, WINDOW_BG, QStringLiteral("#1e1e1e"), QStringLiteral("white"),
                   QStringLiteral("#cccccc"));
    // Disabled in an empty trash, it looks like the disabled buttons beside it.
    QPalette disabled = select_all_cb->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        disabled.setColor(QPalette::Disabled, role, QColor(DISABLED_FG));
    select_all_cb->setPalette(disabled);
    // clicked is sent for the user's clicks but not for setChecked. With toggled instead,
    // unticking the box from _set_select_all would run toggle_select_all and change the flag of
    // every note.
    connect(select_all_cb, &QCheckBox::clicked, this, [this](bool on) {
        select_all_var = on;
        toggle_select_all();
    });
    selected_del_btn = manager->_make_dark_button(this, QStringLiteral("선택 삭제"), [this] { delete_selected(); },
                                                  ACTIVE_FG, QStringLiteral("체크한 메모만 영구 삭제"), true);
    selected_del_btn->setObjectName(QStringLiteral("selected_del_btn"));
    bar->addWidget(select_all_cb);
    bar->addStretch(1);
    bar->addWidget(selected_del_btn);
    layout->addLayout(bar);

    // The rows scroll, so that the button below stays in the window however many notes are in the trash.
    auto *area = line_layout(8, 8, 8, 8);
    list_area = new VirtualList(0, this);
    list_area->setObjectName(QStringLiteral("list_area"));
    ui::dark_scroll_bar(list_area->verticalScrollBar());
    paint(list_area->viewport(), WINDOW_BG);
    paint(list_area->frame(), WINDOW_BG);
    area->addWidget(list_area);
    layout->addLayout(area, 1);

    empty_btn = manager->_make_dark_button(this, QStringLiteral("휴지통 비우기"), [this] { empty_trash(); }, ACTIVE_FG,
                                           QStringLiteral("휴지통의 모든 메모 영구 삭제"));
    empty_btn->setObjectName(QStringLiteral("empty_btn"));
    layout->addWidget(empty_btn, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
}

void TrashWindow::_set_enabled(flat_button::FlatButton *button, bool enabled)
{
    // Only the text colour follows the state: a button disabled under the pointer keeps its hover background,
    // as its hover does not react while it is disabled.
    const QString fg = enabled ? ACTIVE_FG : DISABLED_FG;
    const QString background = button->background();
    button->set_colors(button->look().bg, fg, button->look().pressed_bg, fg);
    button->set_background(background);
    button->setEnabled(enabled);
}

void TrashWindow::_set_select_all(bool on)
{
    // The variable and the box change together here. No note's flag is touched, so callers deal
    // with check_vars themselves.
    select_all_var = on;
    select_all_cb->setChecked(on);
}

void TrashWindow::render()
{
    const store::Json &trash = manager->note_store().trash().json();
    count_label->setText(store::trash_count(trash.size()));
    const bool has_notes = !trash.empty();
    _set_enabled(empty_btn, has_notes);
    _set_enabled(selected_del_btn, has_notes);
    select_all_cb->setEnabled(has_notes);

    // A copy in display order, kept as a member because rows are built from it by index after
    // render has returned.
    rows = store::trash_entries(trash);
    QSet<QString> present;
    for (const store::ListEntry &row : rows)
        present.insert(row.id);
    // Flags of notes that have left the trash are dropped. A note restored here and thrown away
    // again later therefore comes back unticked.
    check_vars.retain([&](const QString &id) { return present.contains(id); });

    list_area->clear();
    if (rows.empty()) {
        QLabel *message = make_label(QStringLiteral("휴지통이 비어 있습니다."), 9, false, QStringLiteral("#888888"),
                                     WINDOW_BG, list_area->frame());
        message->setObjectName(QStringLiteral("trash_message"));
        message->setAlignment(Qt::AlignCenter);
        // The message sits 20 px from the top and the area gets the same space below it: a message
        // 16 px high makes 20 + 16 + 20 = 56.
        message->setGeometry(0, 20, list_area->frame()->width(), message->sizeHint().height());
        list_area->set_single(message, 20 + message->height() + 20);
        // The cursor is told on this path too, since the rows it may have pointed at are gone.
        list_cursor->rows_changed();
        return;
    }
    // Every row's flag exists from its first drawing on, also for rows not scrolled into view yet.
    for (const store::ListEntry &row : rows)
        check_vars.ensure(row.id);
    const int height = _row_height();
    // The builder also runs later, when a row scrolls into reach. It captures the window and reads
    // the member rows, as anything local to render would be gone by then.
    list_area->set_rows(static_cast<int>(rows.size()), {height + 6, 3, 0, height},
                        [this](int index, QWidget *frame) { return _build_row(rows[index], frame); });
    list_cursor->rows_changed();
}

int TrashWindow::_row_height()
{
    // Zero means not measured yet. The height is worked out at the first drawing that has notes
    // and kept for the life of the window.
    if (_row_h == 0) {
        // Every row has the same lines; a sample one tells their height.
        QWidget *sample = _build_row({QStringLiteral("sample"), QStringLiteral("가"), QStringLiteral("가"),
                                      store::DEFAULT_COLOR},
                                     nullptr);
        _row_h = sample->sizeHint().height();
        delete sample;
    }
    return _row_h;
}

QWidget *TrashWindow::_build_row(const store::ListEntry &entry, QWidget *frame)
{
    const store::PaletteEntry &colors = store::palette_lookup(entry.color);
    auto *row = new QFrame(frame);
    row->setObjectName(QStringLiteral("trash_row"));
    row->setProperty("note_id", entry.id);
    paint(row, colors.bg, colors.text);
    auto *lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);

    auto *top = line_layout(4, 4, 4, 0);
    auto *tick = new QCheckBox(row);
    tick->setObjectName(QStringLiteral("tick"));
    style_tick_box(tick, colors.bg, QStringLiteral("#ffffff"), colors.text);
    // Set before the signal is connected, so building a row does not write its flag back. A ticked
    // row that scrolls out and is built again finds its tick here.
    tick->setChecked(check_vars.value(entry.id));
    // The handlers below need their own copy: entry refers to an element of rows, which the next
    // render replaces.
    const QString id = entry.id;
    connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { check_vars.set(id, on); });
    QLabel *title = make_line(entry.title, 10, true, colors.text, colors.bg, row);
    title->setObjectName(QStringLiteral("title"));
    top->addWidget(tick);
    top->addSpacing(2);
    top->addWidget(title, 1);
    top->addSpacing(4);
    lines->addLayout(top);

    auto *middle = line_layout(8, 0, 8, 0);
    QLabel *preview = make_line(entry.preview, 8, false, colors.text, colors.bg, row);
    preview->setObjectName(QStringLiteral("preview"));
    middle->addWidget(preview);
    lines->addLayout(middle);

    auto *buttons = line_layout(8, 2, 8, 6);
    const QString pressed = store::_shade(colors.title, store::TRASH_PRESSED_FACTOR);
    auto *restore_btn = new flat_button::FlatButton(QStringLiteral("복원"),
                                                    {colors.title, colors.text, pressed, colors.text, 8, false, 6, 2},
                                                    row);
    restore_btn->setObjectName(QStringLiteral("restore_btn"));
    new ToolTip(restore_btn, QStringLiteral("메모 복원"));
    connect(restore_btn, &QPushButton::clicked, this, [this, id] {
        restore(id);
        render();
    });
    auto *delete_btn = new flat_button::FlatButton(
        QStringLiteral("영구 삭제"), {colors.title, QStringLiteral("#c0392b"), pressed, QStringLiteral("#c0392b"), 8,
                                      false, 6, 2},
        row);
    delete_btn->setObjectName(QStringLiteral("delete_btn"));
    new ToolTip(delete_btn, QStringLiteral("완전 삭제 (복원 불가)"));
    connect(delete_btn, &QPushButton::clicked, this, [this, id] {
        // permanent_delete opens a dialog, and this window is destroyed when it closes. The
        // guarded pointer turns null in that case, and render is then skipped.
        const QPointer<TrashWindow> alive(this);
        permanent_delete(id);
        if (alive)
            render();
    });
    buttons->addWidget(restore_btn);
    buttons->addSpacing(6);
    buttons->addWidget(delete_btn);
    buttons->addSpacing(6);
    buttons->addStretch(1);
    lines->addLayout(buttons);
    return row;
}

QStringList TrashWindow::checked_ids() const
{
    QStringList ids;
    for (const QString &id : check_vars.ids()) {
        // Flags are brought into line only by render, so a ticked note may have left the trash
        // since. With a, b and c ticked and b restored from the note list, the result is a and c,
        // in the order the flags were entered.
        if (check_vars.value(id) && manager->note_store().trash().contains(store::to_std(id)))
            ids.append(id);
    }
    return ids;
}

void TrashWindow::toggle_select_all()
{
    // Goes through the store's trash and not the built rows, so notes out of view are ticked as
    // well, and so are those that arrived since the last drawing.
    for (const auto &[id, record] : manager->note_store().trash().items())
        check_vars.set(store::to_q(id), select_all_var);
    // The tick boxes in view do not follow check_vars by themselves; rebuilding the rows makes
    // them show the new flags.
    render();
}

void TrashWindow::restore(const QString &note_id)
{
    // Changes the store only. The caller draws afterwards, so several notes could be restored with
    // a single redraw.
    manager->note_store().restore(store::to_std(note_id));
}

void TrashWindow::permanent_delete(const QString &note_id)
{
    dialogs::ask_yes_no(this, QStringLiteral("영구 삭제"),
                        QStringLiteral("이 메모를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."), [this, note_id](bool yes) {
                            if (!yes)
                                return;
                            // purge takes a list of keys, here with one entry; delete_selected
                            // hands its whole selection to the same call.
                            manager->note_store().purge({store::to_std(note_id)});
                            // The row's button drew the rows when it asked; the answer comes later.
                            render();
                        });
}

void TrashWindow::delete_selected()
{
    // The selection is fixed before the question is asked and copied into the answer. Three ticked
    // notes give a question about 3, and those three keys are purged even if ticks change while
    // the dialog is open.
    const QStringList ids = checked_ids();
    if (ids.isEmpty()) {
        dialogs::show_info(this, QStringLiteral("선택 삭제"), QStringLiteral("선택된 메모가 없습니다."));
        return;
    }
    dialogs::ask_yes_no(this, QStringLiteral("선택 삭제"),
                        QStringLiteral("선택한 메모 %1개를 완전히 삭제하시겠습니까?\n복원할 수 없습니다.").arg(ids.size()),
                        [this, ids](bool yes) {
                            if (!yes)
                                return;
                            std::vector<std::string> keys;
                            for (const QString &id : ids) {
                                keys.push_back(store::to_std(id));
                                // Each flag goes along with its note, so none is left for an id
                                // about to be purged.
                                check_vars.remove(id);
                            }
                            // render enables or disables the select-all box but leaves its tick
                            // alone, so the tick is taken away here.
                            _set_select_all(false);
                            // One call for the whole selection, followed by one redraw.
                            manager->note_store().purge(keys);
                            render();
                        });
}

void TrashWindow::empty_trash()
{
    // The button is enabled according to the last drawing, and the trash may have been emptied
    // elsewhere since; then no question is asked.
    if (manager->note_store().trash().empty())
        return;
    dialogs::ask_yes_no(this, QStringLiteral("휴지통 비우기"),
                        QStringLiteral("휴지통의 모든 메모를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."), [this](bool yes) {
                            if (!yes)
                                return;
                            // Everything in the trash now, also what came in while the question was open.
                            check_vars.clear();
                            _set_select_all(false);
                            // Unlike delete_selected, this passes no ids: the store decides what
                            // is in the trash at the moment of the answer.
                            manager->note_store().empty_trash();
                            render();
                        });
}
