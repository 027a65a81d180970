/*
 * Exports notes to a folder and imports them, from a command-line process or inside the running
 * copy. An export reads the data file straight from disk. An import first offers its path to a
 * running copy, which handles it in import_into_manager and sends back one answer; when no copy
 * runs, this process reads the source and writes the data file itself. Both import routes end in
 * the same counts, printed by the same report.
 */
#include "app/transfer.h"

#include "app/command_line.h"
#include "manager/manager_window.h"
#include "app/single_instance.h"
#include "store/data_file.h"
#include "store/note_export.h"
#include "store/note_import.h"

#include <QDir>

#include <cstdio>

namespace app {

namespace {

void say(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

int fail(const QString &message)
{
    say(stderr, QStringLiteral("tolvik: %1\n").arg(message));
    return 1;
}

// How long the asking side waits for the running copy to finish an import: a large folder takes a while.
constexpr int IMPORT_WAIT_MS = 120000;

} // namespace

int run_export(const Command &command)
{
    const QString data_path = store::resolved_data_path(store::data_file_path());
    store::LoadedData maps;
    // A missing data file is no error: the maps stay empty and the export goes on without notes.
    if (QFileInfo::exists(data_path)) {
        const store::ImportSet read = store::read_import_source(data_path);
        if (!read.error.isEmpty() || read.kind != store::ImportSet::Kind::data_file)
            return fail(QStringLiteral("데이터 파일 %1을(를) 읽을 수 없습니다%2")
                            .arg(data_path, read.error.isEmpty() ? QString() : QStringLiteral(": ") + read.error));
        maps.notes = read.notes;
        maps.trash = read.trash;
    }
    const store::ExportResult result = store::export_notes(command.path, maps.notes, maps.trash, command.with_trash);
    if (!result.ok)
        return fail(QStringLiteral("내보내지 못했습니다: %1").arg(result.error));
    // The path goes in last, so a "%1" within a folder name is not taken for a place to fill.
    QString line = QStringLiteral("메모 %1개를 %2에 내보냈습니다")
                       .arg(result.notes)
                       .arg(QDir::cleanPath(QDir(command.path).absolutePath()));
    if (command.with_trash)
        line += QStringLiteral(" (휴지통 %1개)").arg(result.trashed);
    say(stdout, line + QStringLiteral(".\n"));
    return 0;
}

int run_import(const Command &command)
{
    // The running copy may have another working directory, so the path is made absolute here:
    // "notes" asked for in /home/u becomes /home/u/notes.
    const QString path = QDir::cleanPath(QDir(command.path).absolutePath());
    SingleInstance instance(store::data_file_path());
    // A copy starting or ending in the meantime sends the request round again; never more than a few times.
    for (int round = 0; round < 5; ++round) {
        QByteArray answer;
        switch (instance.deliver_once({Request::Kind::import_notes, path}, IMPORT_WAIT_MS, answer)) {
        case SingleInstance::Delivery::taken: {
            const std::optional<store::ImportCounts> counts = store::parse_import_answer(answer);
            if (!counts)
                return fail(QStringLiteral("실행 중인 Tolvik이 가져오기를 알아듣지 못했습니다."));
            if (!counts->error.isEmpty())
                return fail(QStringLiteral("가져오지 못했습니다: %1").arg(counts->error));
            say(stdout, store::import_report(*counts));
            return 0;
        }
        // A copy is there but gave no answer, so this process must not write the file beside it.
        case SingleInstance::Delivery::unreachable:
            return fail(QStringLiteral("Tolvik이 이미 실행 중이지만 응답하지 않습니다. 무엇을 가져왔는지 메모 목록을 확인하십시오."));
        // This leaves the switch only: the import goes on below, in the same round.
        case SingleInstance::Delivery::none_running:
            break;
        }
        const bool locked = instance.lock_without_serving();
        // The lock was taken after the request found no copy, so the next round asks again. With
        // an empty lock path there is nothing to wait for, and the import goes on.
        if (!locked && !instance.lock_path().isEmpty())
            continue;
        const store::ImportSet set = store::read_import_source(path);
        if (!set.error.isEmpty())
            return fail(QStringLiteral("가져오지 못했습니다: %1").arg(set.error));
        const store::ImportOutcome outcome = store::import_into_file(store::data_file_path(), set);
        const store::ImportCounts counts = store::import_counts(set, outcome.plan, outcome.error);
        if (!counts.error.isEmpty())
            return fail(QStringLiteral("가져오지 못했습니다: %1").arg(counts.error));
        say(stdout, store::import_report(counts));
        return 0;
    }
    return fail(QStringLiteral("Tolvik이 시작되거나 끝나는 중이라 가져오지 못했습니다. 다시 해 보십시오."));
}

QByteArray import_into_manager(ManagerWindow &manager, const QString &path)
{
    const store::ImportSet set = store::read_import_source(path);
    if (!set.error.isEmpty())
        return store::import_answer(set, {}, {});
    const store::ImportPlan plan = store::plan_import(manager.notes_data.json(), manager.trash_data.json(), set);
    if (plan.notes.empty() && plan.trash.empty())
        return store::import_answer(set, plan, {});
    // The maps as the file holds them once pending writes are done: the state an import can be undone to.
    const QString failure = store::keep_import_backup(
        store::serialize_data(manager.notes_data.json(), manager.trash_data.json()));
    // A failed backup ends the import before the store is touched.
    if (!failure.isEmpty())
        return store::import_answer(set, {}, failure);
    // The records must be in the store first: open_note looks each id up in the notes and opens
    // nothing for one it cannot find.
    manager.note_store().add_records(plan.notes, plan.trash);
    int opened = 0;
    for (const auto &[id, record] : plan.notes) {
        // The count is tested before it goes up: of 45 new notes, those at 0 to 29 open, and the
        // next one sees 30 and ends the loop.
        if (opened++ >= IMPORTED_WINDOWS_OPENED)
            break;
        manager.open_note(store::to_q(id), StickyNote::Opening::quiet);
    }
    return store::import_answer(set, plan, {});
}

} // namespace app
