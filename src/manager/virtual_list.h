#pragma once

#include <QScrollArea>
#include <functional>
#include <map>
#include <utility>

class QWheelEvent;

// A scrollable column of equally tall rows whose widgets exist only for the rows in view and a few beyond.
// The frame is as tall as all the rows together, so the scroll bar and the scrolling behave as if every row
// had been built; a row is built when it comes near the view and destroyed when it leaves. Lists are redrawn on
// every keystroke in any note, and this keeps that redraw as cheap with a thousand notes as with ten.
class VirtualList : public QScrollArea {
    Q_OBJECT

public:
    struct RowGeometry {
        int pitch = 0;  // from the top of one row to the top of the next
        int top = 0;    // space above a row within its pitch
        int side = 0;   // space left and right of a row within the frame
        int height = 0;
        bool operator==(const RowGeometry &) const = default;
    };
    using Builder = std::function<QWidget *(int index, QWidget *frame)>;
    // Makes a built row show row `index` of the new rows.
    using Updater = std::function<void(int index, QWidget *row)>;

    // `frame_width` > 0 fixes the frame's width; 0 makes it follow the width of the view.
    VirtualList(int frame_width, QWidget *parent = nullptr);

    QWidget *frame() const { return _frame; }

    // Destroys everything in the frame. The widgets go once control is back in the event loop: the press that
    // started a redraw may belong to one of them.
    void clear();
    // `count` rows, built by `builder` as they come into reach. With an `updater`, rows already built keep their
    // widgets, which `updater` makes show their new contents, and only rows that come into reach or leave it are
    // built or destroyed.
    void set_rows(int count, const RowGeometry &geometry, Builder builder, Updater updater = nullptr);
    // A single widget in place of rows (an empty-list message): the frame takes `height`.
    void set_single(QWidget *widget, int height);

    // The widget of set_single, while it is shown.
    QWidget *single() const { return _single; }
    int row_count() const { return _count; }
    // The row widget for `index`, if it is built.
    QWidget *row_widget(int index) const;
    // Indices of the rows that are built, in order.
    std::vector<int> built_rows() const;
    // Where row `index` stands in the frame, built or not.
    QRect row_rect(int index) const;
    // Scrolls as little as needed to bring row `index` wholly into view.
    void ensure_row_visible(int index);
    // Rows that fit in the view, at least one.
    int rows_per_page() const;

    // One tenth of the visible height.
    int unit() const;
    void scroll_units(int units);
    // The wheel: a notch (a delta of 120) is one unit, upward for a positive delta.
    void _on_mousewheel(int delta);

    // Rows built beyond each edge of the view, so that a short scroll shows rows that are already drawn.
    static constexpr int MARGIN_ROWS = 3;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _fill();
    // The rows to be built for the present scroll position: [first, last).
    std::pair<int, int> _reach() const;
    void _fit_frame_width();
    void _discard(QWidget *widget);

    QWidget *_frame = nullptr;
    int _frame_width = 0;
    int _count = 0;
    RowGeometry _geometry;
    Builder _builder;
    std::map<int, QWidget *> _built;
    QWidget *_single = nullptr;
    int _wheel_rest = 0;
};
