#include "note/sticky_note.h"

#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "store/geometry.h"
#include "store/text_rules.h"
#include "widgets/desktop_hints.h"
#include "widgets/flat_button.h"
#include "widgets/accessibility.h"
#include "widgets/fonts.h"
#include "widgets/painting.h"
#include "widgets/glyph_label.h"
#include "widgets/glyphs.h"
#include "widgets/grip_label.h"
#include "widgets/monitors.h"
#include "widgets/tooltip.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using ui::paint_fixed;
using ui::set_fixed_palette;

const QString FONT_FAMILY = QStringLiteral("맑은 고딕");
const QString PINNED_COLOR = QStringLiteral("#c0392b");

// The editor's text keeps the plain family, so that emoji typed into a note come out in colour.
QFont editor_font(int point_size)
{
    return QFont(FONT_FAMILY, point_size);
}

// The bar beside the text. The style names the pictures it caches for a bar (its arrows) after the palette they were
// drawn with, and every window's palette is a palette of its own, new again with each colour change; Qt 6.4 keeps
// the name of every picture it has dropped for want of room, so each reopened or recoloured note would leave names
// behind for good. The bar draws with one shared palette for each set of colours instead, whose names recur.
class NoteScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void initStyleOption(QStyleOptionSlider *option) const override
    {
        QScrollBar::initStyleOption(option);
        static QList<QPalette> shared;
        for (const QPalette &known : std::as_const(shared)) {
            if (known == option->palette) {
                option->palette = known;
                return;
            }
        }
        // A handful of note colours in practice; a theme change now and then must not grow it for good either.
        if (shared.size() >= 64)
            shared.clear();
        shared.append(option->palette);
    }
};

// The footer's caption reads the same in every note: its size is worked out once per application and font,
// not laid out again for each window.
class CaptionLabel : public QLabel {
public:
    // The text is set in this body, not by the base's constructor, as for the glyph labels.
    CaptionLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
    {
        setText(text);
    }

    QSize sizeHint() const override { return _sizes().first; }
    QSize minimumSizeHint() const override { return _sizes().second; }

private:
    std::pair<QSize, QSize> _sizes() const
    {
        static QHash<std::pair<QFont, QString>, std::pair<QSize, QSize>> known;
        const std::pair<QFont, QString> key{font(), text()};
        auto found = known.constFind(key);
        if (found == known.constEnd())
            found = known.insert(key, {QLabel::sizeHint(), QLabel::minimumSizeHint()});
        return *found;
    }
};

GlyphLabel *make_glyph(QWidget *parent, const QString &glyph, int point_size, const QString &tooltip)
{
    auto *label = new GlyphLabel(glyph, parent);
    label->setFont(ui::font(point_size));
    label->setAlignment(Qt::AlignCenter);
    // Two characters wide in its own font, and never narrower than the glyph itself.
    label->setFixedWidth(std::max(2 * QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('0')),
                                  ui::text_width(label->font(), glyph)) + 2);
    label->setCursor(Qt::PointingHandCursor);
    label->setAccessibleName(tooltip);
    new ToolTip(label, tooltip);
    return label;
}

} // namespace

StickyNote::StickyNote(QWidget *master, ManagerWindow *manager, const QString &note_id, const store::Json &note_data,
                       Opening opening)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , manager(manager)
{
    Q_UNUSED(master);
    setAttribute(Qt::WA_DeleteOnClose, false);
    this->note_id = note_id.isEmpty() ? store::new_note_id() : note_id;

    const store::Json &record = note_data;
    color_name = store::record_string(record, "color", store::DEFAULT_COLOR);
    font_size = store::record_int(record, "font_size", store::DEFAULT_FONT_SIZE);
    if (font_size <= 0 || font_size > store::MAX_FONT_SIZE)
        font_size = store::DEFAULT_FONT_SIZE;
    always_on_top = store::record_bool(record, "always_on_top", false);
    text_content = store::record_string(record, "text");
    title_text = store::record_string(record, "title", store::DEFAULT_TITLE);
    // The taskbar and screen readers name the window after the note, never after the application.
    setWindowTitle(title_text.isEmpty() ? store::DEFAULT_TITLE : title_text);

    const store::Monitors desktop = monitors::current();
    const QString stored = store::record_string(record, "geometry", store::default_geometry(desktop));
    const QString placement = store::clamp_geometry_to_monitors(desktop, stored);
    // Only a note made now, which has no id yet, steps aside from the notes already open; a stored record opens
    // where it says, an empty one at the default place.
    const bool is_new = note_id.isEmpty();
    if (is_new) {
        _new_placement = _placement_off_open_notes(placement);
        _apply_placement(_new_placement);
    } else {
        _apply_placement(placement);
    }
    _placement_saved = geometry();
    setMinimumSize(MIN_W, MIN_H);
    _set_on_top(always_on_top);

    _capture_idle.setSingleShot(true);
    connect(&_capture_idle, &QTimer::timeout, this, &StickyNote::_run_scheduled_capture);

    _compute_toolbar_colors();
    _build_ui();
    _bind_drag();
    _bind_edge_resize();
    _bind_keys();
    // Every part took the note's colours as it was made.
    save();

    if (store::strip_text(text_content).isEmpty()) {
        QTimer::singleShot(50, this, [this] {
            activateWindow();
            text_widget->setFocus(Qt::OtherFocusReason);
        });
    }
    // A window manager gives every new window the focus unless told otherwise; a focus walking through the
    // restored notes would run a capture in each and redraw the list.
    setAttribute(Qt::WA_ShowWithoutActivating, opening == Opening::quiet);
    // The screen-reader interfaces Qt made while building and showing the window stay until their widgets go.
    // A widget that announced itself while still being built as its base class has a second one, for that class,
    // and giving back the first one by hand would leave the second one in Qt's cache for good.
    show();
}

QString StickyNote::_placement_off_open_notes(const QString &placement) const
{
    const auto place = store::parse_geometry(placement);
    if (!place)
        return placement;
    QList<QPoint> taken;
    for (const auto &[id, note] : manager->open_notes.snapshot()) {
        if (note != this && note->isVisible())
            taken.append(note->geometry().topLeft());
    }
    return store::format_geometry(store::cascade_new_note(*place, taken, store::monitor_of(*place, monitors::current())));
}

void StickyNote::showEvent(QShowEvent *event)
{
    // Before the window is mapped: the states must be on it when the window manager first sees it.
    if (!event->spontaneous()) {
        desktop_hints::skip_taskbar_and_pager(this, _mapped_before ? desktop_hints::Window::mapped_before
                                                                   : desktop_hints::Window::never_mapped);
        if (!_mapped_before && testAttribute(Qt::WA_ShowWithoutActivating) && windowHandle()) {
            _raise_when_exposed = true;
            windowHandle()->installEventFilter(this);
        }
        _mapped_before = true;
    }
    QWidget::showEvent(event);
}

StickyNote::~StickyNote()
{
    // The window leaves the screen and the focus while the note is still whole, not from the base class's
    // destructor once its members are gone: as the focus leaves, an input method may commit what it was composing
    // into the editor, and the buttons under the pointer hear it leave and ask the note for their colours.
    _stop_listening();
    hide();
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void StickyNote::_apply_placement(const QString &geometry)
{
    auto placement = store::parse_geometry(geometry);
    // A stored text that is no geometry at all places the note like a new one.
    if (!placement) {
        const store::Monitors desktop = monitors::current();
        placement = store::parse_geometry(
            store::clamp_geometry_to_monitors(desktop, store::default_geometry(desktop)));
    }
    setGeometry(placement->x, placement->y, placement->w, placement->h);
}

void StickyNote::keep_on_monitors()
{
    if (!isVisible() || isMinimized() || !monitors::places_known())
        return;
    const QRect g = _placement_found.value_or(geometry());
    const QString here = store::format_geometry({g.width(), g.height(), g.x(), g.y()});
    const QString kept = store::clamp_geometry_to_monitors(monitors::current(), here);
    if (kept == here)
        return;
    _apply_placement(kept);
    save();
}

void StickyNote::_compute_toolbar_colors()
{
    const store::PaletteEntry &entry = store::palette_lookup(color_name);
    _btn_bg = store::_shade(entry.title, store::BUTTON_BG_FACTOR);
    _btn_hover = store::_shade(entry.title, store::BUTTON_HOVER_FACTOR);
    _btn_fg = entry.text;
}

void StickyNote::_build_ui()
{
    // Each part takes its colours as it is made, before it has children of its own: a palette set on a finished
    // window is handed down to every widget in it, again for each part painted after it.
    paint_fixed(this, store::palette_lookup(color_name).bg);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _build_title_bar();
    _build_toolbar();
    _build_body();
    _build_footer();
}

void StickyNote::_build_title_bar()
{
    const store::PaletteEntry &entry = store::palette_lookup(color_name);
    title_bar = new QFrame(this);
    paint_fixed(title_bar, entry.title);
    title_bar->setObjectName(QStringLiteral("title_bar"));
    title_bar->setFixedHeight(28);
    title_bar->setCursor(Qt::SizeAllCursor);
    auto *row = new QHBoxLayout(title_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    btn_new = make_glyph(title_bar, QStringLiteral("＋"), 12, QStringLiteral("새 메모 만들기"));
    btn_menu = make_glyph(title_bar, QStringLiteral("⋯"), 12, QStringLiteral("메뉴 / 색상 / 크기"));
    btn_close = make_glyph(title_bar, QStringLiteral("✕"), 11, QStringLiteral("메모 닫기 / 삭제"));
    btn_pin = make_glyph(title_bar, QStringLiteral("📌"), 10, QStringLiteral("항상 위로 고정/해제"));
    for (QLabel *glyph : {static_cast<QLabel *>(btn_new), static_cast<QLabel *>(btn_menu),
                          static_cast<QLabel *>(btn_close)})
        paint_fixed(glyph, entry.title, entry.text);
    _paint_pin();
    row->addSpacing(4);
    row->addWidget(btn_new);
    row->addWidget(btn_menu);
    row->addStretch(1);
    row->addWidget(btn_close);
    row->addWidget(btn_pin);
    row->addSpacing(2);
    layout()->addWidget(title_bar);

    connect(btn_new, &GlyphLabel::pressed, this, [this] { manager->create_note(); });
    connect(btn_menu, &GlyphLabel::pressed, this, &StickyNote::show_color_menu);
    connect(btn_pin, &GlyphLabel::pressed, this, &StickyNote::toggle_pin);
    connect(btn_close, &GlyphLabel::pressed, this, &StickyNote::close_note);
}

void StickyNote::_build_toolbar()
{
    const QString title = store::palette_lookup(color_name).title;
    toolbar = new QFrame(this);
    paint_fixed(toolbar, title);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    // The buttons stand in one row directly in the bar: every widget and layout counts in every note window.
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);

    auto *bold = _make_toolbar_button(toolbar, QStringLiteral("B"), [this] { toggle_bold(); },
                                      QStringLiteral("굵게 토글"), true, true);
    auto *size = _make_toolbar_menubutton(toolbar, QStringLiteral("크기 ▾"),
                                          QStringLiteral("선택 영역 글자 크기 설정"));
    // The menu is made by the first press, which opens it: most notes never open it, and every note window counts.
    // From then on the button opens it itself.
    connect(size, &QPushButton::pressed, this, [this, size] {
        if (size->menu())
            return;
        auto *sizes = new QMenu(size);
        sizes->setTearOffEnabled(false);
        for (const int points : {11, 13, 16, 20, 24, 28})
            sizes->addAction(QString::number(points), this, [this, points] { apply_font_size_to_selection(points); });
        size->setMenu(sizes);
        size->watch_menu();
        size->showMenu();
    });
    auto *color = _make_toolbar_button(toolbar, QStringLiteral("🎨"), [this] { choose_text_color(); },
                                       QStringLiteral("선택 영역 글자색 변경"), false, true);
    auto *bullet = _make_toolbar_button(toolbar, QStringLiteral("≡"), [this] { toggle_bullet(); },
                                        QStringLiteral("글머리 기호 추가/제거"), false, true);
    auto *image = _make_toolbar_button(toolbar, QStringLiteral("🖼"), [this] { insert_image_dialog(); },
                                       QStringLiteral("이미지 삽입"), false, true);
    row->addSpacing(6);
    row->addWidget(bold);
    row->addSpacing(4);
    row->addWidget(size);
    row->addSpacing(4);
    row->addWidget(color);
    row->addSpacing(4);
    row->addWidget(bullet);
    row->addSpacing(4);
    row->addWidget(image);
    row->addSpacing(2);
    row->addStretch(1);
    layout()->addWidget(toolbar);
}

void StickyNote::_build_body()
{
    text_widget = new NoteEditor(this);
    // Before the colours, which the bar takes from the window.
    text_widget->setVerticalScrollBar(new NoteScrollBar(Qt::Vertical));
    _paint_editor();
    text_widget->setObjectName(QStringLiteral("text_widget"));
    text_widget->document()->setDefaultFont(editor_font(font_size));
    text_widget->setFont(editor_font(font_size));
    // The editor's own bar, always shown, stands at the body's full height.
    text_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_widget->verticalScrollBar()->setObjectName(QStringLiteral("note_scrollbar"));
    layout()->addWidget(text_widget);
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(text_widget, 1);

    text_widget->set_initial_text(text_content);
    _render_images_in_text();
    text_widget->installEventFilter(this);
    connect(text_widget->document(), &QTextDocument::contentsChanged, this, [this] { _schedule_capture(false); });
}

void StickyNote::_build_footer()
{
    const store::PaletteEntry &entry = store::palette_lookup(color_name);
    footer = new QFrame(this);
    paint_fixed(footer, entry.title);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(16);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    credit_label = new CaptionLabel(store::CREDIT_LINE, footer);
    credit_label->setFont(ui::font(7));
    paint_fixed(credit_label, entry.title, entry.text);
    resize_grip = new GripLabel(QStringLiteral("◢"), footer);
    resize_grip->setObjectName(QStringLiteral("resize_grip"));
    paint_fixed(resize_grip, entry.title, entry.text);
    resize_grip->setFont(ui::font(8));
    resize_grip->setCursor(Qt::SizeFDiagCursor);
    resize_grip->setAccessibleName(QStringLiteral("크기 조절"));
    new ToolTip(resize_grip, QStringLiteral("크기 조절 (가장자리를 끌어도 조절됩니다)"));
    row->addSpacing(6);
    row->addWidget(credit_label);
    row->addSpacing(6);
    row->addStretch(1);
    row->addSpacing(4);
    row->addWidget(resize_grip);
    row->addSpacing(4);
    layout()->addWidget(footer);
}

flat_button::FlatButton *StickyNote::_make_toolbar_button(QWidget *parent, const QString &text,
                                                          std::function<void()> command, const QString &tooltip,
                                                          bool bold, bool small)
{
    auto *button = new flat_button::FlatButton(text, {_btn_bg, _btn_fg, _btn_hover, _btn_fg, 9, bold, small ? 5 : 8, 3},
                                               parent);
    flat_button::add_hover(button, [this] { return _btn_bg; }, [this] { return _btn_hover; }, false);
    if (command)
        connect(button, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    if (!tooltip.isEmpty()) {
        new ToolTip(button, tooltip);
        button->setAccessibleName(tooltip);
    }
    _toolbar_buttons.append(button);
    return button;
}

flat_button::FlatButton *StickyNote::_make_toolbar_menubutton(QWidget *parent, const QString &text,
                                                              const QString &tooltip)
{
    return _make_toolbar_button(parent, text, {}, tooltip, false, false);
}

void StickyNote::apply_color(const QString &name)
{
    color_name = name;
    const store::PaletteEntry &entry = store::palette_lookup(name);
    paint_fixed(this, entry.bg);
    paint_fixed(title_bar, entry.title);
    paint_fixed(footer, entry.title);
    _paint_editor();
    for (QLabel *glyph : {static_cast<QLabel *>(btn_new), static_cast<QLabel *>(btn_menu),
                          static_cast<QLabel *>(btn_close)})
        paint_fixed(glyph, entry.title, entry.text);
    _paint_pin();
    paint_fixed(credit_label, entry.title, entry.text);
    paint_fixed(resize_grip, entry.title, entry.text);
    _compute_toolbar_colors();
    paint_fixed(toolbar, entry.title);
    for (flat_button::FlatButton *button : std::as_const(_toolbar_buttons))
        button->set_colors(_btn_bg, _btn_fg, _btn_hover, _btn_fg);
    _paint_edges();
    save();
}

void StickyNote::_paint_editor()
{
    const store::PaletteEntry &entry = store::palette_lookup(color_name);
    QPalette editor = text_widget->palette();
    // Every role is the editor's own, so the window's background is taken again here on a change of colour.
    editor.setColor(QPalette::Window, palette().color(QPalette::Window));
    editor.setColor(QPalette::Base, QColor(entry.bg));
    editor.setColor(QPalette::Text, QColor(entry.text));
    set_fixed_palette(text_widget, editor);
    set_fixed_palette(text_widget->viewport(), editor);
    // The bar keeps the window's colours, every role of them, rather than the editor's.
    set_fixed_palette(text_widget->verticalScrollBar(), palette());
}

void StickyNote::_paint_pin()
{
    const store::PaletteEntry &entry = store::palette_lookup(color_name);
    paint_fixed(btn_pin, entry.title, always_on_top ? PINNED_COLOR : entry.text);
}

void StickyNote::show_color_menu(const QPoint &global_pos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    for (const auto &entry : store::COLORS) {
        const QString name = entry.name;
        menu->addAction(name, this, [this, name] { apply_color(name); });
    }
    menu->addSeparator();
    QMenu *fonts = menu->addMenu(QStringLiteral("글자 크기"));
    for (const int size : {11, 13, 16, 20, 24})
        fonts->addAction(QStringLiteral("글자 크기 %1").arg(size), this, [this, size] { set_font_size(size); });
    QMenu *sizes = menu->addMenu(QStringLiteral("메모 크기"));
    sizes->addAction(QStringLiteral("작게 (180×140)"), this, [this] { set_size(180, 140); });
    sizes->addAction(QStringLiteral("보통 (260×260)"), this, [this] { set_size(260, 260); });
    sizes->addAction(QStringLiteral("크게 (360×360)"), this, [this] { set_size(360, 360); });
    menu->addAction(QStringLiteral("삭제"), this, &StickyNote::close_note);
    menu->popup(global_pos);
}

void StickyNote::set_size(int w, int h)
{
    const QPoint corner = geometry().topLeft();
    setGeometry(corner.x(), corner.y(), w, h);
    save();
}

void StickyNote::set_font_size(int size)
{
    font_size = size;
    text_widget->document()->setDefaultFont(editor_font(size));
    text_widget->setFont(editor_font(size));
    save();
}

void StickyNote::toggle_pin()
{
    always_on_top = !always_on_top;
    _set_on_top(always_on_top);
    _paint_pin();
    accessibility::checked_changed(btn_pin);
    save();
}

void StickyNote::_set_on_top(bool on)
{
    // On a shown window the flag goes to the native window directly; setWindowFlag would re-create it.
    if (QWindow *window = windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, on);
        // Keeps the widget's own record of its flags in step, without telling the window system again.
        overrideWindowFlags(on ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void StickyNote::closeEvent(QCloseEvent *event)
{
    event->ignore();
    close_note();
}
