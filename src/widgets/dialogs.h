#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Every modal dialog the application shows goes through here, so that tests can answer them in advance.
namespace dialogs {

enum class Answer { Yes, No, Cancel };

// Question box with 예 / 아니오 / 취소, held by the owner's window only; closing it without an answer gives
// Cancel. `then` runs with the answer once it is given (at once when a test answers), and never when the owner
// has gone first.
void ask_yes_no_cancel(QWidget *owner, const QString &title, const QString &text, std::function<void(Answer)> then);
// Question box with 예 / 아니오, as above; closing it gives No.
void ask_yes_no(QWidget *owner, const QString &title, const QString &text, std::function<void(bool)> then);
// A message with 확인; the caller does not wait for it.
void show_info(QWidget *owner, const QString &title, const QString &text);
void show_warning(QWidget *owner, const QString &title, const QString &text);
// "#rrggbb" in lower case, or nothing when cancelled.
std::optional<QString> choose_color(QWidget *owner);
// Empty when cancelled.
QString open_image_file(QWidget *owner);

// The colour chooser and the file dialog run an event loop of their own and hold only their owner's window, so a
// shutdown can come while one is open, from another window or the tray. This closes every such dialog as if
// cancelled; true when there was one, which means that the code that opened it still waits further down the
// stack for its event loop to end.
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
