/*
 * Sends notes out to Markdown folders and reads them back, checking that texts survive and that
 * files already there are left alone. Tables pin down the text conversions and the file names; the
 * later tests work on real temporary folders. A source is first read into an ImportSet, which
 * plan_import compares with the notes already present to give an ImportPlan; import_into_file
 * brings such a set into a data file and returns the plan with its outcome. FIFOs, device links,
 * broken UTF-8 and a forked child are made for real, so the tests need a Unix-like system.
 */
#include "harness.h"
#include "store/data_file.h"
#include "store/backup.h"
#include "store/note_export.h"
#include "store/note_import.h"
#include "store/note_markdown.h"
#include "store/text_rules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace store;
using test_support::DataDir;

namespace {

// The title is derived from the text, so two notes made from the same text differ at most in their
// time. The import test uses this to tell a note that is the same from one that has changed.
Json note(const QString &text, const char *updated = "2026-12-01T10:00:00")
{
    return Json{{"title", to_std(derive_title(text))}, {"text", to_std(text)}, {"color", "노랑"}, {"font_size", 13},
                {"always_on_top", false}, {"geometry", "260x260+200+200"}, {"updated", updated}};
}

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Leaves out the ids and sorts, so that maps can be compared by what the notes say even when an
// import has put them under other keys.
QStringList texts_of(const Json &map)
{
    QStringList texts;
    for (const auto &[id, record] : map.items())
        texts << record_string(record, "text");
    texts.sort();
    return texts;
}

// Names in a folder, the manifest left out.
QStringList listing(const QString &dir)
{
    // QDir passes over hidden names unless QDir::Hidden is asked for, and that is what keeps the
    // manifest out of the result.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

} // namespace

class TestNoteTransfer : public QObject {
    Q_OBJECT

private slots:
    void a_note_as_markdown_data();
    void a_note_as_markdown();
    void markdown_from_elsewhere_as_a_note_data();
    void markdown_from_elsewhere_as_a_note();
    void titles_as_file_names_data();
    void titles_as_file_names();
    void an_export_names_every_note_and_keeps_the_records();
    void an_export_never_replaces_a_file_it_did_not_write();
    void an_export_into_a_folder_that_cannot_be_written_fails_data();
    void an_export_into_a_folder_that_cannot_be_written_fails();
    void an_export_read_back_gives_the_same_texts();
    void a_data_file_imports_its_notes_and_trash_under_fresh_ids();
    void a_damaged_source_is_refused_whole_data();
    void a_damaged_source_is_refused_whole();
    void a_folder_of_text_files_gives_one_note_per_file();
    void xpad_notes_come_with_their_placement_and_bad_pairs_are_counted();
    void an_import_into_the_file_is_one_write_after_a_backup();
    void an_import_never_writes_over_a_data_file_it_cannot_read();
    void the_answer_line_carries_the_counts();
};

void TestNoteTransfer::a_note_as_markdown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("markdown");
    // The first line is written twice, as the heading and as part of the body. Reading back drops
    // the heading when it merely repeats the title of the body.
    QTest::newRow("the title heads the text") << "장보기\n우유" << "# 장보기\n\n장보기\n우유\n";
    QTest::newRow("an empty note is its heading alone") << "" << "# 새 메모\n\n";
    QTest::newRow("bullets become dashes, indentation kept") << "목록\n• 하나\n  • 둘" << "# 목록\n\n목록\n- 하나\n  - 둘\n";
    // Without the backslash the line would be written as "- [ ] 아님" and come back as an open box
    // instead of a bullet.
    QTest::newRow("a bullet whose words begin like a box is escaped")
        << "목록\n• [ ] 아님" << "# 목록\n\n목록\n- \\[ ] 아님\n";
    QTest::newRow("a bullet whose first word is a picture needs no escape")
        << "목록\n• [IMAGE:/a.png] 끝" << "# 목록\n\n목록\n- ![](/a.png) 끝\n";
    QTest::newRow("boxes become task items") << "할 일\n☐ 우유\n☑ 달걀" << "# 할 일\n\n할 일\n- [ ] 우유\n- [x] 달걀\n";
    QTest::newRow("a picture becomes an image of its path")
        << "그림\n[IMAGE:/home/u/a.png]" << "# 그림\n\n그림\n![](/home/u/a.png)\n";
    QTest::newRow("a path with spaces is written between angle brackets")
        << "그림\n보기 [IMAGE:/home/u/my pic (1).png] 끝"
        << "# 그림\n\n그림\n보기 ![](</home/u/my pic (1).png>) 끝\n";
    QTest::newRow("a picture first in the text shows as the glyph in the heading")
        << "[IMAGE:/a.png]" << "# 🖼\n\n![](/a.png)\n";
    // Text that already looks like Markdown has to survive the way back: unescaped, the dash would
    // return as a bullet. A backslash at the start of a line is doubled, so that reading can take
    // one off and leave the other.
    QTest::newRow("a line Markdown would take for a list or heading is escaped")
        << "표시\n- 그냥\n# 아님\n\\끝" << "# 표시\n\n표시\n\\- 그냥\n\\# 아님\n\\\\끝\n";
    QTest::newRow("an image mark of the text itself is escaped") << "a ![b](c)" << "# a ![b](c)\n\na !\\[b](c)\n";
    // The heading and the body treat the empty token differently: the title shows it as the glyph,
    // while the body keeps it as plain text and so has to escape the bracket after the exclamation
    // mark.
    QTest::newRow("an image mark before a token without a path is escaped too")
        << "a !\\[IMAGE:](c)" << "# a !\\🖼(c)\n\na !\\\\[IMAGE:](c)\n";
    // Reading takes one backslash off. Written unchanged, the mark would come back without the
    // backslash that belongs to the text.
    QTest::newRow("and one escaped already takes one backslash more")
        << "a !\\[b](c)" << "# a !\\[b](c)\n\na !\\\\[b](c)\n";
}

void TestNoteTransfer::a_note_as_markdown()
{
    QFETCH(QString, text);
    QFETCH(QString, markdown);
    QCOMPARE(note_markdown(derive_title(text), text), markdown);
    // Read back, it is the text again.
    QCOMPARE(text_from_markdown(markdown), text);
}

void TestNoteTransfer::markdown_from_elsewhere_as_a_note_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("text");
    QTest::newRow("task items become boxes, upper-case x too")
        << "- [ ] 우유\n- [x] 달걀\n* [X] 빵\n- [ ]" << "☐ 우유\n☑ 달걀\n☑ 빵\n☐ ";
    QTest::newRow("dash and star items become bullets") << "- 하나\n* 둘\n+ 셋" << "• 하나\n• 둘\n• 셋";
    // The heading says something the first line of the body does not, so dropping it would lose
    // words; only the blank line after it goes.
    QTest::newRow("a heading other than the title stays as the first line")
        << "# 여행\n\n- [ ] 여권" << "여행\n☐ 여권";
    QTest::newRow("windows line ends and a byte order mark")
        << "\xef\xbb\xbf" "첫줄\r\n둘째\r\n" << "첫줄\n둘째";
    QTest::newRow("an image with words becomes a picture token") << "보기 ![사진](/p/q.png)" << "보기 [IMAGE:/p/q.png]";
    QTest::newRow("an image of a web address stays a picture token")
        << "![](https://example.org/a.png)" << "[IMAGE:https://example.org/a.png]";
    QTest::newRow("plain text passes as it is") << "그냥 글\n둘째 줄" << "그냥 글\n둘째 줄";
    QTest::newRow("text after a dash without a space is no item") << "-5도" << "-5도";
}

void TestNoteTransfer::markdown_from_elsewhere_as_a_note()
{
    QFETCH(QString, markdown);
    QFETCH(QString, text);
    QCOMPARE(text_from_markdown(markdown), text);
}

void TestNoteTransfer::titles_as_file_names_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stem");
    QTest::newRow("a plain title is kept") << "장보기 목록" << "장보기 목록";
    QTest::newRow("slashes never make folders") << "a/b\\c" << "a_b_c";
    // Each slash becomes an underscore and the leading dots go, so no part of the name can climb
    // to a parent folder.
    QTest::newRow("a path upwards is no path") << "../etc/passwd" << "_etc_passwd";
    QTest::newRow("what FAT and NTFS refuse becomes an underscore") << "회의: 10시? <a|b> \"c\" *" << "회의_ 10시_ _a_b_ _c_ _";
    QTest::newRow("trailing dots go, as Windows would drop them") << "끝..." << "끝";
    QTest::newRow("control characters and NUL are removed") << QString("a\tb") + QChar(0) + "c\x7f" << "abc";
    // U+202E makes the text after it run from right to left, so the name would be shown as
    // abcexe.jpg while really ending in exe.
    QTest::newRow("direction marks are removed") << QString("abc") + QChar(0x202e) + "gpj.exe" << "abcgpj.exe";
    QTest::newRow("no leading dot, so never hidden") << ".bashrc" << "bashrc";
    QTest::newRow("a dot alone is no name") << "." << "새 메모";
    QTest::newRow("two dots are no name") << ".." << "새 메모";
    QTest::newRow("white space alone is no name") << "   " << "새 메모";
}

void TestNoteTransfer::titles_as_file_names()
{
    QFETCH(QString, title);
    QFETCH(QString, stem);
    QCOMPARE(file_name_stem(title), stem);
}

void TestNoteTransfer::an_export_names_every_note_and_keeps_the_records()
{
    QTemporaryDir temp;
    const QString dir = temp.path() + "/out";
    Json notes = Json::object();
    notes["a"] = note("장보기\n☐ 우유");
    notes["b"] = note("장보기\n두 번째");
    notes["c"] = note("Memo");
    notes["d"] = note("memo");
    // A long Korean title: cut at a character, within the bound, the number and extension included.
    Json long_one = note(QString(300, QChar(0xac00)));
    // The title is set by hand to all 300 syllables, 900 bytes in UTF-8, so the bound on file
    // names has something to cut whatever derive_title makes of the text.
    long_one["title"] = to_std(QString(300, QChar(0xac00)));
    notes["e"] = long_one;
    // A picture in the title is named by its glyph, not by a path.
    notes["f"] = note("[IMAGE:/a.png] 여행");
    Json trash = Json::object();
    trash["t"] = note("버린 것");
    trash["t"]["deleted"] = "2026-12-02T10:00:00";
    const ExportResult result = export_notes(dir, notes, trash, true);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.notes, 6);
    QVERIFY(result.files.contains("🖼 여행.md"));
    QCOMPARE(result.trashed, 1);
    QVERIFY(result.files.contains("장보기.md"));
    QVERIFY(result.files.contains("장보기 (2).md"));
    // Names differing only in case are numbered, for the file systems that take them for one.
    QVERIFY(result.files.contains("Memo.md"));
    QVERIFY(result.files.contains("memo (2).md"));
    QVERIFY(result.files.contains("휴지통/버린 것.md"));
    // The bound is on the encoded bytes of the last path part, not on characters: a Hangul
    // syllable takes three bytes in UTF-8.
    for (const QString &name : result.files)
        QVERIFY2(QFile::encodeName(name.section(u'/', -1)).size() <= LONGEST_FILE_NAME, qPrintable(name));
    QCOMPARE(contents(dir + "/장보기.md"), QByteArray("# 장보기\n\n장보기\n- [ ] 우유\n"));
    // index.json is a data file of the whole records, trash included.
    LoadedData index;
    QCOMPARE(parse_data(contents(dir + "/index.json").toStdString(), index), LoadVerdict::exact);
    // The Markdown files hold only the title and the text, so it is the index that keeps colour,
    // font size, geometry and times.
    QVERIFY(index.notes == notes);
    QVERIFY(index.trash == trash);
    // Without --trash the trashed notes stay out.
    QTemporaryDir second;
    const ExportResult without = export_notes(second.path(), notes, trash, false);
    QVERIFY(without.ok);
    QVERIFY(!QFileInfo::exists(second.path() + "/휴지통"));
    // The variable still holds the trash of the first export, so finding it empty also shows that
    // parse_data does not add to what was there.
    QCOMPARE(parse_data(contents(second.path() + "/index.json").toStdString(), index), LoadVerdict::exact);
    QVERIFY(index.trash.empty());
}

void TestNoteTransfer::an_export_never_replaces_a_file_it_did_not_write()
{
    QTemporaryDir temp;
    const QString dir = temp.path();
    put(dir + "/장보기.md", "mine\n");
    put(dir + "/index.json", "also mine\n");
    Json notes = Json::object();
    notes["a"] = note("장보기");
    // There is no manifest yet, so both files count as someone else's and the export takes the
    // next number beside each.
    ExportResult result = export_notes(dir, notes, Json::object(), false);
    QVERIFY(result.ok);
    QCOMPARE(result.files, (QStringList{"장보기 (2).md", "index (2).json"}));
    QCOMPARE(contents(dir + "/장보기.md"), QByteArray("mine\n"));
    QCOMPARE(contents(dir + "/index.json"), QByteArray("also mine\n"));
    // Again: its own files are replaced in place, nothing new appears.
    notes["a"] = note("장보기\n더");
    // The manifest of the first run now tells the export which files are its own, so the numbered
    // names are used again instead of moving on to (3).
    result = export_notes(dir, notes, Json::object(), false);
    QVERIFY(result.ok);
    QCOMPARE(result.files, (QStringList{"장보기 (2).md", "index (2).json"}));
    QCOMPARE(contents(dir + "/장보기 (2).md"), QByteArray("# 장보기\n\n장보기\n더\n"));
    // One of its files changed by hand since is someone else's now.
    put(dir + "/장보기 (2).md", "edited\n");
    // Having written a file once is not enough; its content must still be what the export left
    // there. The plain name and (2) are both taken, so the note goes to (3).
    result = export_notes(dir, notes, Json::object(), false);
    QCOMPARE(result.files.first(), "장보기 (3).md");
    QCOMPARE(contents(dir + "/장보기 (2).md"), QByteArray("edited\n"));
    // A symbolic link in a name's place is not written through.
    QVERIFY(QFile::link(temp.path() + "/elsewhere", dir + "/링크.md"));
    notes["b"] = note("링크");
    // The link points at nothing, so a check that follows links would call its name free, and
    // writing to it would create the file elsewhere.
    result = export_notes(dir, notes, Json::object(), false);
    QVERIFY(result.files.contains("링크 (2).md"));
    QVERIFY(!QFileInfo::exists(temp.path() + "/elsewhere"));
    // A manifest the program did not write stops the export before any file.
    QTemporaryDir other;
    put(other.path() + "/" + EXPORT_MANIFEST, "not ours");
    result = export_notes(other.path(), notes, Json::object(), false);
    QVERIFY(!result.ok);
    QCOMPARE(listing(other.path()), QStringList{});
}

void TestNoteTransfer::an_export_into_a_folder_that_cannot_be_written_fails_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("unprivileged");
    QTest::newRow("a folder whose parent is missing") << "/missing/out" << false;
    QTest::newRow("a file in the folder's place") << "/file" << false;
    QTest::newRow("a folder without write permission") << "/locked" << true;
}

void TestNoteTransfer::an_export_into_a_folder_that_cannot_be_written_fails()
{
    QFETCH(QString, where);
    QFETCH(bool, unprivileged);
    QTemporaryDir temp;
    put(temp.path() + "/file", "x");
    // Mode 0555 takes away write permission on this folder. The temporary folder itself is opened
    // to 0755, since QTemporaryDir makes it for its owner alone and a child running as another
    // user must be able to pass through.
    QDir().mkdir(temp.path() + "/locked");
    ::chmod(QFile::encodeName(temp.path() + "/locked").constData(), 0555);
    ::chmod(QFile::encodeName(temp.path()).constData(), 0755);
    const QString dir = temp.path() + where;
    Json notes = Json::object();
    notes["a"] = note("하나");
    // The child's error text comes back through this pipe, because what the child changes in
    // memory after the fork does not reach the parent.
    int pipe_fds[2];
    QVERIFY(::pipe(pipe_fds) == 0);
    // Root ignores permission bits, so the export is tried by an unprivileged child process.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        // Status 3 keeps a failed drop of privileges apart from 1, an export that succeeded, and
        // 0, the expected refusal.
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // The child leaves through _exit, so it neither runs the rest of the test nor destroys
        // temp, which would remove the folder while the parent still needs it.
        const ExportResult result = export_notes(dir, notes, Json::object(), false);
        const QByteArray error = result.error.toUtf8();
        [[maybe_unused]] const auto n = ::write(pipe_fds[1], error.constData(), size_t(error.size()));
        ::_exit(result.ok ? 1 : 0);
    }
    ::close(pipe_fds[1]);
    QByteArray error;
    char buffer[512];
    ssize_t n;
    // read returns 0 once no write end is open, which is why the parent has closed its own first.
    // Emptying the pipe before waitpid also keeps a child with a long message from blocking.
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        error.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(QFile::encodeName(temp.path() + "/locked").constData(), 0755);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY2(error.contains(QFile::encodeName(QDir::cleanPath(dir))), error.constData());
    QCOMPARE(listing(temp.path() + "/locked"), QStringList{});
}

void TestNoteTransfer::an_export_read_back_gives_the_same_texts()
{
    QTemporaryDir temp;
    Json notes = Json::object();
    const QStringList texts = {"장보기\n☐ 우유\n☑ 달걀\n• 빵", "그림\n[IMAGE:/tmp/a b.png] 끝", "", "\n\n앞에 빈 줄",
                               "- 그냥 줄\n# 제목 아님\n\\백슬래시", "끝에 빈 줄\n"};
    for (int i = 0; i < texts.size(); ++i)
        notes["n" + std::to_string(i)] = note(texts[i]);
    QVERIFY(export_notes(temp.path(), notes, Json::object(), false).ok);
    // Both ways back: the Markdown files and the index.
    const ImportSet files = read_import_source(temp.path());
    QVERIFY(files.error.isEmpty());
    QCOMPARE(files.kind, ImportSet::Kind::text_files);
    // The notes read from Markdown files are keyed by file name, so only the texts can be
    // compared. Their number also shows that index.json in the same folder is not taken for a
    // note.
    QCOMPARE(texts_of(files.notes), texts_of(notes));
    const ImportSet index = read_import_source(temp.path() + "/index.json");
    QCOMPARE(index.kind, ImportSet::Kind::data_file);
    QVERIFY(index.notes == notes);
}

void TestNoteTransfer::a_data_file_imports_its_notes_and_trash_under_fresh_ids()
{
    QTemporaryDir temp;
    Json theirs_notes = Json::object();
    theirs_notes["same"] = note("같은 메모");
    theirs_notes["changed"] = note("바뀐 메모");
    theirs_notes["new"] = note("새로 온 메모");
    Json theirs_trash = Json::object();
    theirs_trash["gone"] = note("버린 메모");
    theirs_trash["gone"]["deleted"] = "2026-12-02T10:00:00";
    put(temp.path() + "/backup.json", QByteArray::fromStdString(serialize_data(theirs_notes, theirs_trash)));
    const ImportSet set = read_import_source(temp.path() + "/backup.json");
    QVERIFY(set.error.isEmpty());
    QCOMPARE(set.kind, ImportSet::Kind::data_file);
    Json ours = Json::object();
    // The same record but for its time: skipped; the same id with another text: a new note beside it.
    ours["same"] = note("같은 메모", "2026-12-05T08:00:00");
    ours["changed"] = note("바뀐 메모, 여기서 고침");
    const ImportPlan plan = plan_import(ours, Json::object(), set);
    QCOMPARE(plan.same, 1);
    QCOMPARE(plan.notes.size(), std::size_t(2));
    QCOMPARE(plan.trash.size(), std::size_t(1));
    QSet<std::string> ids;
    for (const auto &[id, record] : plan.notes) {
        QVERIFY(!ours.contains(id));
        // Even the note whose id is free on this side gets a fresh one.
        QVERIFY(!theirs_notes.contains(id));
        ids.insert(id);
    }
    QCOMPARE(ids.size(), qsizetype(2));
    QCOMPARE(to_q(plan.notes[0].second["text"].get<std::string>()), "바뀐 메모");
    QVERIFY(plan.trash[0].second == theirs_trash["gone"]);
    // What was added once is the same the second time.
    Json after = ours;
    for (const auto &[id, record] : plan.notes)
        after[id] = record;
    Json after_trash = Json::object();
    for (const auto &[id, record] : plan.trash)
        after_trash[id] = record;
    const ImportPlan again = plan_import(after, after_trash, set);
    // Three notes and one trashed note. The comparison goes by content and not by id, since the
    // added records now stand under ids the source does not know.
    QCOMPARE(again.same, 4);
    QVERIFY(again.notes.empty() && again.trash.empty());
}

void TestNoteTransfer::a_damaged_source_is_refused_whole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("JSON cut short") << QByteArray("{\"notes\": {\"a\": {\"text\": \"x\"") << "cut.json";
    // The length is given because the bytes end in two NULs, where a plain literal would stop.
    QTest::newRow("binary bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << "picture.png";
    QTest::newRow("nothing there") << QByteArray() << "/no/such/file";
    // Reading /dev/zero to its end would never finish, so the refusal cannot wait until the whole
    // content is in memory.
    QTest::newRow("a device") << QByteArray() << "/dev/zero";
}

void TestNoteTransfer::a_damaged_source_is_refused_whole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QTemporaryDir temp;
    QString path = name;
    if (!name.startsWith(u'/')) {
        path = temp.path() + "/" + name;
        put(path, bytes);
    }
    const ImportSet set = read_import_source(path);
    QVERIFY(!set.error.isEmpty());
    QVERIFY(set.notes.empty());
}

void TestNoteTransfer::a_folder_of_text_files_gives_one_note_per_file()
{
    QTemporaryDir temp;
    const QString dir = temp.path();
    put(dir + "/장보기.md", "# 장보기\n\n- [ ] 우유\n- [x] 달걀\n");
    put(dir + "/plain.txt", "그냥 글\n");
    put(dir + "/Notes.MARKDOWN", "대문자 확장자");
    put(dir + "/.hidden.md", "숨은 파일");
    put(dir + "/picture.png", "not a note");
    put(dir + "/broken.txt", QByteArray("\xff\xfe bad utf-8"));
    put(dir + "/big.md", QByteArray(int(LONGEST_IMPORTED_FILE) + 1, 'a'));
    // A plain open of a FIFO for reading waits for a writer, and nobody writes here; an import
    // that did so would hang the test.
    QVERIFY(::mkfifo(QFile::encodeName(dir + "/pipe.md").constData(), 0600) == 0);
    QVERIFY(QFile::link("/dev/zero", dir + "/device.txt"));
    const ImportSet set = read_import_source(dir);
    QVERIFY(set.error.isEmpty());
    QCOMPARE(set.kind, ImportSet::Kind::text_files);
    // The upper-case extension is accepted. The hidden file and the picture are passed over and do
    // not appear in the counts below either.
    QCOMPARE(texts_of(set.notes), (QStringList{"그냥 글", "대문자 확장자", "장보기\n☐ 우유\n☑ 달걀"}));
    // Not UTF-8, a FIFO, a device: unreadable; one too large.
    QCOMPARE(set.unreadable, 3);
    QCOMPARE(set.too_large, 1);
    const Json &shopping = set.notes["장보기.md"];
    QCOMPARE(to_q(shopping["title"].get<std::string>()), "장보기");
    QVERIFY(parse_data(serialize_data(set.notes, Json::object()), *std::make_unique<LoadedData>()) == LoadVerdict::exact);
    // A single file is one note.
    const ImportSet one = read_import_source(dir + "/plain.txt");
    QCOMPARE(texts_of(one.notes), QStringList{"그냥 글"});
}

void TestNoteTransfer::xpad_notes_come_with_their_placement_and_bad_pairs_are_counted()
{
    QTemporaryDir temp;
    const QString dir = temp.path();
    // The info file points to its text through the content line and holds the placement in the
    // lines beside it.
    put(dir + "/info-AAAAAA", "width 300\nheight 220\nx 40\ny 60\nsticky false\ncontent content-AAAAAA\nback #fff\n");
    put(dir + "/content-AAAAAA", "xpad 메모\n둘째 줄\n");
    // No placement: the default size, cascaded.
    put(dir + "/info-BBBBBB", "content content-BBBBBB\n");
    put(dir + "/content-BBBBBB", "자리 없음");
    put(dir + "/info-CCCCCC", "width 300\ncontent content-MISSING\n");
    put(dir + "/info-DDDDDD", "width 300\nheight 200\n");
    // A content line must not lead out of the folder. The pair is counted as unreadable even where
    // the file it points to exists.
    put(dir + "/info-EEEEEE", "content ../../etc/passwd\n");
    put(dir + "/info-FFFFFF", "content content-FFFFFF\n");
    put(dir + "/content-FFFFFF", QByteArray("\xc3\x28", 2));
    put(dir + "/info-GGGGGG", "content content-GGGGGG\n");
    QVERIFY(::mkfifo(QFile::encodeName(dir + "/content-GGGGGG").constData(), 0600) == 0);
    const ImportSet set = read_import_source(dir);
    QVERIFY(set.error.isEmpty());
    QCOMPARE(set.kind, ImportSet::Kind::xpad);
    QCOMPARE(texts_of(set.notes), (QStringList{"xpad 메모\n둘째 줄", "자리 없음"}));
    // These are the pairs from CCCCCC to GGGGGG: a missing text file, no content line, a path
    // upwards, broken UTF-8 and a FIFO.
    QCOMPARE(set.unreadable, 5);
    QCOMPARE(to_q(set.notes["info-AAAAAA"]["geometry"].get<std::string>()), "300x220+40+60");
    QCOMPARE(to_q(set.notes["info-AAAAAA"]["title"].get<std::string>()), "xpad 메모");
    QCOMPARE(to_q(set.notes["info-BBBBBB"]["geometry"].get<std::string>()), "260x260+230+230");
    // Sizes beyond any screen are brought into bounds.
    const std::optional<XpadInfo> huge = parse_xpad_info("width 99999999\nheight -5\nx 0\ny 0\ncontent content-X\n");
    QVERIFY(huge);
    QCOMPARE(huge->geometry, "15360x140+0+0");
}

void TestNoteTransfer::an_import_into_the_file_is_one_write_after_a_backup()
{
    DataDir data;
    Json notes = Json::object();
    notes["a"] = note("있던 메모");
    data.write(QByteArray::fromStdString(serialize_data(notes, Json::object())));
    // Kept as raw bytes, so the backup can be checked as an exact copy and not just as an equal
    // set of notes.
    const QByteArray before = data.read();
    QTemporaryDir temp;
    put(temp.path() + "/새것.md", "- [ ] 할 일");
    const ImportSet set = read_import_source(temp.path());
    const auto writes = save_data_calls();
    const ImportOutcome outcome = import_into_file(data.data_file(), set);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(outcome.plan.notes.size(), std::size_t(1));
    QCOMPARE(save_data_calls(), writes);
    LoadedData after;
    QCOMPARE(parse_data(data.read().toStdString(), after), LoadVerdict::exact);
    QCOMPARE(texts_of(after.notes), (QStringList{"☐ 할 일", "있던 메모"}));
    QVERIFY(after.notes.contains("a"));
    const QStringList backups = QDir(data.backups()).entryList({"tolvik-before-import-*.json"}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(contents(data.backups() + "/" + backups.first()), before);
}

void TestNoteTransfer::an_import_never_writes_over_a_data_file_it_cannot_read()
{
    DataDir data;
    data.write("{ this is not json");
    QTemporaryDir temp;
    put(temp.path() + "/a.md", "하나");
    // The source is readable; it is the target that cannot be parsed. Treating it as empty would
    // replace whatever the user might still recover from it by hand.
    const ImportOutcome outcome = import_into_file(data.data_file(), read_import_source(temp.path()));
    QVERIFY(!outcome.error.isEmpty());
    QVERIFY(outcome.plan.notes.empty());
    QCOMPARE(data.read(), QByteArray("{ this is not json"));
    QCOMPARE(data.others(), QStringList{});
}

void TestNoteTransfer::the_answer_line_carries_the_counts()
{
    ImportSet set;
    set.unreadable = 2;
    set.too_large = 1;
    ImportPlan plan;
    plan.notes.emplace_back("x", Json::object());
    plan.trash.emplace_back("y", Json::object());
    plan.same = 4;
    // The counts travel as text: import_answer writes them, parse_import_answer reads them back
    // and import_report words them for the user.
    const std::optional<ImportCounts> counts = parse_import_answer(import_answer(set, plan, {}));
    QVERIFY(counts);
    QCOMPARE(import_report(*counts),
             "메모 1개를 가져왔습니다 (휴지통에 1개, 이미 있어 건너뜀 4개, 읽을 수 없어 건너뜀 2개, 4 MiB보다 커서 건너뜀 1개).\n");
    // With an error text the answer still parses, and the message arrives in the error field.
    const std::optional<ImportCounts> failure = parse_import_answer(import_answer(set, {}, "안 됨"));
    QVERIFY(failure);
    QCOMPARE(failure->error, "안 됨");
    // Two counts where the report needs five, or none at all, give no value instead of zeros.
    QVERIFY(!parse_import_answer("imported 1 2\n"));
    QVERIFY(!parse_import_answer("ok\n"));
}

QTEST_GUILESS_MAIN(TestNoteTransfer)
#include "test_note_transfer.moc"
