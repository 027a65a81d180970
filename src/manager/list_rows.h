#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
class VirtualList;

// What a list window tells the keyboard and screen readers about its rows, which exist as widgets only near the
// view: every row's name, description and commands, by its place in the list as last drawn.
class ListRows {
public:
    virtual ~ListRows() = default;

    enum class Key { Enter, Space, Delete };

    virtual int count() const = 0;
    virtual QString id(int row) const = 0;
    virtual QString name(int row) const = 0;
    virtual QString description(int row) const = 0;
    // The colour of the frame that marks the current row: the row's text colour.
    virtual QColor frame_colour(int row) const = 0;
    // The commands a screen reader offers for every row, by name.
    virtual QStringList actions() const = 0;
    virtual void trigger(int row, const QString &action) = 0;
    virtual void key(int row, Key key) = 0;
    // Rows with a tick box.
    virtual bool checkable() const { return false; }
    virtual bool checked(int) const { return false; }
    // The glyph button drawn on each row, named by its tooltip; empty when rows have none. Pressing it runs the
    // action of the same name.
    virtual QString button() const { return {}; }
};

// The keyboard's current row in a VirtualList: arrows, Home/End and Page Up/Down move it, Enter, Space and Delete
// act on it. It is remembered by note id, so it stays on its note across redraws; while the list has the focus a
// frame in the row's text colour shows it.
class ListCursor : public QObject {
    Q_OBJECT

public:
    ListCursor(VirtualList *list, std::unique_ptr<ListRows> rows);
    ~ListCursor() override;

    VirtualList *list() const { return _list; }
    ListRows *rows() const { return _rows.get(); }
    // -1 when the list is empty.
    int current() const;
    QString current_id() const { return _current_id; }
    void set_current(int row);
    // After every redraw of the list: finds the current note again, or keeps its place when it has gone.
    void rows_changed();

    static ListCursor *of(const QWidget *list);

signals:
    void current_changed(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place_frame();
    int _page_rows() const;

    VirtualList *_list;
    std::unique_ptr<ListRows> _rows;
    QString _current_id;
    int _current_index = -1;
    QPointer<QWidget> _frame;
};
