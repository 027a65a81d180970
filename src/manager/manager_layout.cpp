/*
 * Builds the manager window from top to bottom: header, toolbar, bulk buttons, note list and
 * footer. The parts are appended to one vertical layout, so the order of the calls is the order on
 * screen. After that the window follows the list: the panel's drawn signal brings the status line
 * and the trash badge up to date. Clicks on the buttons go to the manager's own commands.
 */
#include "manager/manager_window.h"

#include "manager/manager_look.h"
#include "manager/trash_window.h"
#include "widgets/flat_button.h"
#include "widgets/painting.h"
#include "widgets/tooltip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace manager_look;

namespace {

using ui::paint;
using ui::make_label;

const QString FOOTER_FG = QStringLiteral("#aaaaaa");

// Both pointers are only borrowed: the frame is a child of the window given to dark_bar, and Qt
// deletes it with that window.
struct Bar {
    QFrame *frame;
    QHBoxLayout *row;
};

// A dark bar of a fixed height across the window, laid out left to right from its very edges.
Bar dark_bar(QWidget *window, const QString &name, int height)
{
    auto *frame = new QFrame(window);
    frame->setObjectName(name);
    frame->setFixedHeight(height);
    paint(frame, BAR_BG);
    return {frame, row_layout(frame, 0, 0, 0, 0)};
}

} // namespace

void ManagerWindow::_build_ui()
{
    // The header, bulk button and footer builders reach this through layout(), so it must be set
    // before the first of them runs.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _build_header();
    layout->addWidget(_list->build_toolbar(this));
    _build_bulk_buttons();
    QWidget *list_container = _list->build_list(this);
    layout->addWidget(list_container);
    // The list alone gets a stretch factor here, so it takes the height left over when the window
    // grows.
    layout->setStretchFactor(list_container, 1);
    _build_footer();
    // Connected last: the slot writes to status_label and trash_btn, which the footer and header
    // builders have made by now.
    connect(_list, &NoteListPanel::drawn, this, &ManagerWindow::_show_list_status);
}

void ManagerWindow::refresh_list()
{
    _list->refresh_list();
}

void ManagerWindow::_show_list_status(std::size_t shown, bool searching)
{
    // A merge's notice stays for its while, unless the user searches: what the search found is what they look
    // for then. Otherwise the count comes back with the first redraw after it.
    if (searching && !_notice.isEmpty())
        _end_notice();
    if (_notice.isEmpty())
        status_label->setText(store::list_status(shown, notes_data.size(), searching));
    // The badge is brought up to date even while a notice holds the status line.
    _update_trash_badge();
}

void ManagerWindow::_build_header()
{
    const auto [header, row] = dark_bar(this, QStringLiteral("header"), 44);
    row->addSpacing(8);
    row->addWidget(make_label(store::APP_NAME, 10, true, WHITE, BAR_BG, header));
    row->addSpacing(8);
    row->addStretch(1);

    // Starts at a count of zero; _update_trash_badge puts in the real one when the list is drawn.
    trash_btn = new flat_button::FlatButton(store::trash_badge(0),
                                            {BAR_BG, QStringLiteral("#cccccc"), QStringLiteral("#333333"), WHITE, 9,
                                             false, 6, 3},
                                            header);
    trash_btn->setObjectName(QStringLiteral("trash_btn"));
    new ToolTip(trash_btn, QStringLiteral("휴지통 보기"));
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
    // The two spacings add up: 4 and 10 leave 14 pixels between the trash button and the new-note
    // button.
    row->addSpacing(4);
    row->addSpacing(10);
    row->addWidget(new_btn);
    row->addSpacing(10);
    layout()->addWidget(header);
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

void ManagerWindow::_build_footer()
{
    const auto [footer, row] = dark_bar(this, QStringLiteral("footer"), 26);
    status_label = make_label({}, 8, false, FOOTER_FG, BAR_BG, footer);
    status_label->setObjectName(QStringLiteral("status_label"));
    row->addSpacing(10);
    row->addWidget(status_label);
    // The fixed gaps on both sides of the stretch keep 20 pixels between the status and the credit
    // line when the stretch has shrunk to nothing.
    row->addSpacing(10);
    row->addStretch(1);
    row->addSpacing(10);
    row->addWidget(make_label(store::CREDIT_LINE, 8, false, FOOTER_FG, BAR_BG, footer));
    row->addSpacing(10);
    layout()->addWidget(footer);
}

// Text and accessible name are compared separately, and each is set only when it differs. With
// three notes in the trash the name is "휴지통 (3)", with none the bare word; a redraw that leaves
// the count at three sets neither.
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
    adopt_window(window);
    window->show();
}

// The text colour is the same in both pairs of the look, so only the background changes with the
// button's state. A small button gets size 8, a normal one 9.
flat_button::FlatButton *ManagerWindow::_make_dark_button(QWidget *parent, const QString &text,
                                                          std::function<void()> command, const QString &fg,
                                                          const QString &tooltip, bool small)
{
    auto *button = new flat_button::FlatButton(text, {FIELD_BG, fg, FIELD_PRESSED, fg, small ? 8 : 9, false, 8, 4},
                                               parent);
    flat_button::add_hover(button, [] { return FIELD_BG; }, [] { return FIELD_PRESSED; }, true);
    // An empty command leaves the button unconnected, since calling an empty std::function would
    // throw at the click. The function is moved into the connection and lives as long as that
    // does.
    if (command)
        connect(button, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    if (!tooltip.isEmpty()) {
        new ToolTip(button, tooltip);
        // The visible text stays the name a screen reader reads, whatever the tooltip says.
        button->setAccessibleName(text);
    }
    return button;
}
