#include "widgets/dialogs.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QQueue>

#include <functional>

namespace dialogs {

namespace {

// One instance serves the whole process. Replies wait in a separate queue per type, so a queued
// colour cannot be taken by a question; both kinds of question share the answers queue.
struct TestState {
    bool enabled = false;
    QQueue<Answer> answers;
    QQueue<std::optional<QString>> colors;
    QQueue<QString> files;
    QList<testing::Shown> shown;
};

TestState &test_state()
{
    static TestState state;
    return state;
}

// True means the caller must return without opening a window. The request is recorded only while
// testing is enabled, so real dialogs leave no trace in the list.
bool answered_by_test(const QString &kind, QWidget *owner, const QString &title, const QString &text)
{
    TestState &state = test_state();
    if (!state.enabled)
        return false;
    state.shown.append({kind, title, text, owner});
    return true;
}

Answer next_answer(Answer fallback)
{
    TestState &state = test_state();
    return state.answers.isEmpty() ? fallback : state.answers.dequeue();
}

// A pinned window stays above every ordinary window, its own dialogs included unless they are pinned too.
void keep_above_owner(QWidget *dialog, QWidget *owner)
{
    // The flag is looked up on the owner's top-level window, since the owner may be a child
    // widget. It has to be set before exec, because changing window flags hides a widget that is
    // already shown.
    if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

QList<QPointer<QDialog>> &running_dialogs()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

// A dialog belongs to the window that asked: it holds that window's input only, and the other windows, the tray
// menu and the manager's close button go on working meanwhile.
int run_dialog(QDialog *dialog, QWidget *owner)
{
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    running_dialogs().append(dialog);
    const QPointer<QDialog> alive(dialog);
    const int result = dialog->exec();
    running_dialogs().removeAll(alive);
    running_dialogs().removeAll(nullptr);
    return result;
}

// The box is the owner's child and answers without an event loop of its own: the asking code has returned by
// the time the user answers, and nothing waits on the stack meanwhile (several windows may each be asking). The
// answer reaches the owner only while it lives; a window that goes first (hidden, trashed, the shutdown) takes
// its box with it and hears nothing.
void open_box(QWidget *owner, QMessageBox::Icon icon, const QString &title, const QString &text,
              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
              QMessageBox::StandardButton escape_button, std::function<void(QMessageBox::StandardButton)> then)
{
    auto *box = new QMessageBox(icon, title, text, buttons, owner);
    const std::pair<QMessageBox::StandardButton, const char *> labels[] = {
        {QMessageBox::Yes, "예"}, {QMessageBox::No, "아니오"}, {QMessageBox::Cancel, "취소"}, {QMessageBox::Ok, "확인"}};
    for (const auto &[button, label] : labels) {
        if (QAbstractButton *b = box->button(button))
            b->setText(QString::fromUtf8(label));
    }
    keep_above_owner(box, owner);
    box->setDefaultButton(default_button);
    box->setEscapeButton(escape_button);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // QWidget's own: QMessageBox's would make the box a sheet and drop its other flags, staying on top included.
    static_cast<QWidget *>(box)->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, owner ? static_cast<QObject *>(owner) : box,
                     [box, escape_button, then = std::move(then)] {
                         QAbstractButton *clicked = box->clickedButton();
                         if (then)
                             then(clicked ? box->standardButton(clicked) : escape_button);
                     });
    box->show();
}

} // namespace

void ask_yes_no_cancel(QWidget *owner, const QString &title, const QString &text, std::function<void(Answer)> then)
{
    if (answered_by_test(QStringLiteral("question"), owner, title, text)) {
        then(next_answer(Answer::Cancel));
        return;
    }
    open_box(owner, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
             QMessageBox::Yes, QMessageBox::Cancel, [then = std::move(then)](QMessageBox::StandardButton button) {
                 then(button == QMessageBox::Yes ? Answer::Yes
                                                 : button == QMessageBox::No ? Answer::No : Answer::Cancel);
             });
}

void ask_yes_no(QWidget *owner, const QString &title, const QString &text, std::function<void(bool)> then)
{
    if (answered_by_test(QStringLiteral("yesno"), owner, title, text)) {
        then(next_answer(Answer::No) == Answer::Yes);
        return;
    }
    open_box(owner, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
             QMessageBox::No,
             [then = std::move(then)](QMessageBox::StandardButton button) { then(button == QMessageBox::Yes); });
}

void show_info(QWidget *owner, const QString &title, const QString &text)
{
    if (answered_by_test(QStringLiteral("info"), owner, title, text))
        return;
    open_box(owner, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, {});
}

void show_warning(QWidget *owner, const QString &title, const QString &text)
{
    if (answered_by_test(QStringLiteral("warning"), owner, title, text))
        return;
    open_box(owner, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, {});
}

std::optional<QString> choose_color(QWidget *owner)
{
    if (answered_by_test(QStringLiteral("color"), owner, {}, {})) {
        TestState &state = test_state();
        return state.colors.isEmpty() ? std::nullopt : state.colors.dequeue();
    }
    QPointer<QColorDialog> dialog = new QColorDialog(owner);
    keep_above_owner(dialog, owner);
    const bool accepted = run_dialog(dialog, owner) == QDialog::Accepted;
    if (!dialog)
        return std::nullopt;
    const QColor color = dialog->selectedColor();
    delete dialog.data();
    if (!accepted || !color.isValid())
        return std::nullopt;
    return color.name(QColor::HexRgb).toLower();
}

QString open_image_file(QWidget *owner)
{
    if (answered_by_test(QStringLiteral("file"), owner, {}, {})) {
        TestState &state = test_state();
        return state.files.isEmpty() ? QString() : state.files.dequeue();
    }
    // On the heap, like the others: QFileDialog::getOpenFileName keeps its dialog on the stack as a child of the
    // owner, which would be deleted twice if the owner went away while the dialog is open.
    QPointer<QFileDialog> dialog = new QFileDialog(owner, QString(), QString(),
                                                   QStringLiteral("Image files (*.png *.jpg *.jpeg *.gif *.bmp)"));
    keep_above_owner(dialog, owner);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const bool accepted = run_dialog(dialog, owner) == QDialog::Accepted;
    if (!dialog)
        return {};
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    return accepted && !files.isEmpty() ? files.first() : QString();
}

bool close_running_dialogs()
{
    const QList<QPointer<QDialog>> open = running_dialogs();
    for (const QPointer<QDialog> &dialog : open) {
        // Hiding ends its event loop without an answer: the caller gets the escape answer once control is back.
        if (dialog)
            dialog->hide();
    }
    return !open.isEmpty();
}

namespace testing {

// Changes only the switch: replies queued earlier stay and will be used.
void enable()
{
    test_state().enabled = true;
}

// Queues and records are kept, so enabling again goes on where the test left off.
void disable()
{
    test_state().enabled = false;
}

void queue_answer(Answer answer)
{
    test_state().answers.enqueue(answer);
}

void queue_color(std::optional<QString> color)
{
    test_state().colors.enqueue(std::move(color));
}

void queue_file(const QString &path)
{
    test_state().files.enqueue(path);
}

// The reference is to the live list: later dialogs show up in it and reset empties it, so copy it
// to keep a snapshot.
const QList<Shown> &shown()
{
    return test_state().shown;
}

// Leaves the enabled switch as it is; a test that wants real dialogs again must also call disable.
void reset()
{
    TestState &state = test_state();
    state.answers.clear();
    state.colors.clear();
    state.files.clear();
    state.shown.clear();
}

} // namespace testing
} // namespace dialogs
