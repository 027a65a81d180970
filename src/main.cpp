#include "app/application.h"
#include "app/autostart.h"
#include "app/command_line.h"
#include "manager/manager_window.h"
#include "app/single_instance.h"
#include "app/transfer.h"
#include "store/data_file.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

int fail(const QString &message)
{
    say(stderr, QStringLiteral("tolvik: %1\n").arg(message));
    return 1;
}

// No window is needed to ask the running copy to end, so none is opened: this works from a terminal too.
int quit_running_copy()
{
    app::SingleInstance instance(store::data_file_path());
    switch (instance.deliver({app::Request::Kind::quit, {}})) {
    case app::SingleInstance::Delivery::none_running:
        return fail(QStringLiteral("실행 중인 Tolvik이 없습니다."));
    case app::SingleInstance::Delivery::unreachable:
        return fail(QStringLiteral("Tolvik이 이미 실행 중이지만 응답하지 않습니다."));
    case app::SingleInstance::Delivery::taken:
        break;
    }
    if (!instance.wait_until_ended(60000))
        return fail(QStringLiteral("실행 중인 Tolvik이 60초 안에 끝나지 않았습니다."));
    return 0;
}

// Nothing can be shown from here, and nothing is read or written; a copy that runs on a display of its own can
// still take the request.
int without_display(const app::Request &request)
{
    app::SingleInstance instance(store::data_file_path());
    if (instance.deliver(request) == app::SingleInstance::Delivery::taken)
        return 0;
    return fail(QStringLiteral("화면에 연결할 수 없습니다 (DISPLAY/WAYLAND_DISPLAY)"));
}

void serve_requests(app::SingleInstance &instance, ManagerWindow &manager)
{
    instance.on_request([&manager](const app::Request &request) {
        switch (request.kind) {
        case app::Request::Kind::show:
            manager.show_app();
            break;
        case app::Request::Kind::new_note:
            QTimer::singleShot(0, &manager, [&manager, text = request.text] { manager.create_note_with_text(text); });
            break;
        case app::Request::Kind::quit:
            // After the answer has gone out: the asking side waits for this copy to end.
            QTimer::singleShot(0, &manager, &ManagerWindow::on_manager_close);
            break;
        case app::Request::Kind::import_notes:
            break;
        }
    });
    instance.on_import([&manager](const app::Request &request) { return app::import_into_manager(manager, request.text); });
}

} // namespace

int main(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    app::Command command = app::parse_command_line(arguments);
    switch (command.kind) {
    case app::Command::Kind::help:
        say(stdout, app::usage_text());
        return 0;
    case app::Command::Kind::version:
        say(stdout, app::version_text());
        return 0;
    case app::Command::Kind::error:
        say(stderr, QStringLiteral("tolvik: %1\n").arg(command.error));
        say(stderr, app::usage_text());
        return 2;
    case app::Command::Kind::autostart: {
        // For the program's own path; no window is needed.
        int core_argc = 1;
        const QCoreApplication core(core_argc, argv);
        if (const QString failure = autostart::set_enabled(command.on); !failure.isEmpty())
            return fail(QStringLiteral("로그인 시 시작을 바꾸지 못했습니다: %1").arg(failure));
        return 0;
    }
    case app::Command::Kind::quit:
        return quit_running_copy();
    case app::Command::Kind::export_notes:
        return app::run_export(command);
    case app::Command::Kind::import_notes:
        return app::run_import(command);
    case app::Command::Kind::new_note:
        if (command.text_from_stdin) {
            const std::optional<QByteArray> bytes = app::read_bounded(STDIN_FILENO);
            if (!bytes)
                return fail(QStringLiteral("표준 입력을 읽을 수 없습니다."));
            const app::NoteText text = app::note_text_from_bytes(*bytes);
            if (!text.error.isEmpty())
                return fail(QStringLiteral("표준 입력: %1").arg(text.error));
            command.text = text.text;
        }
        break;
    case app::Command::Kind::start:
    case app::Command::Kind::show:
        break;
    }
    const app::Request request{command.kind == app::Command::Kind::new_note ? app::Request::Kind::new_note
                                                                            : app::Request::Kind::show,
                               command.text};

    app::choose_platform();
    // The toolkit sees the program's name only: a note's words must never be taken for one of its options.
    int toolkit_argc = 1;
    app::DisplayCheck display_check;
    QApplication application(toolkit_argc, argv);
    if (!display_check.reached())
        return without_display(request);
    app::configure(application);
    // Before the manager reads the data file: a second copy must not become a second writer of it.
    app::SingleInstance instance(store::data_file_path());
    switch (instance.claim(request)) {
    case app::SingleInstance::Role::other_copy:
        return 0;
    case app::SingleInstance::Role::unreachable:
        std::fputs("Tolvik이 이미 실행 중이지만 응답하지 않습니다.\n", stderr);
        return 1;
    case app::SingleInstance::Role::first:
        // Holding the lock, no other copy can be writing: temporary files here belong to one that died.
        store::remove_stale_temporaries(store::data_file_path());
        break;
    case app::SingleInstance::Role::unprotected:
        break;
    }
    instance.keep_lock_until_exit();
    ManagerWindow manager;
    serve_requests(instance, manager);
    app::on_termination([&manager] { manager.on_manager_close(); });
    if (command.kind == app::Command::Kind::new_note)
        manager.create_note_with_text(command.text);
    return application.exec();
}
