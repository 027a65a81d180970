#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

// Every modal dialog the application shows goes through here, so that tests can answer them in advance.
namespace dialogs {

enum class Answer { Yes, No, Cancel };

// Question box with 예 / 아니오 / 취소; closing it without an answer gives Cancel.
Answer ask_yes_no_cancel(QWidget *owner, const QString &title, const QString &text);
// Question box with 예 / 아니오; closing it gives No.
bool ask_yes_no(QWidget *owner, const QString &title, const QString &text);
void show_info(QWidget *owner, const QString &title, const QString &text);
void show_warning(QWidget *owner, const QString &title, const QString &text);
// "#rrggbb" in lower case, or nothing when cancelled.
std::optional<QString> choose_color(QWidget *owner);
// Empty when cancelled.
QString open_image_file(QWidget *owner);

// Each dialog holds only its owner's window (a note's, the trash window's), so a shutdown can come while one is
// open, from another window or the tray. This closes every open dialog as if cancelled; true when there was one,
// which means that the code that opened it still waits further down the stack for its event loop to end.
bool close_running_dialogs();

namespace testing {

struct Shown {
    QString kind; // "question", "yesno", "info", "warning", "color", "file"
    QString title;
    QString text;
    QWidget *owner = nullptr;
};

// From now on no dialog is shown: each takes the next queued reply, or Cancel / No / nothing when none is queued.
void enable();
// The real dialogs again, for a test that needs one open.
void disable();
void queue_answer(Answer answer);
void queue_color(std::optional<QString> color);
void queue_file(const QString &path);
// Every dialog asked for since the last reset, in order.
const QList<Shown> &shown();
void reset();

} // namespace testing
} // namespace dialogs
