/*
 * Feeds byte strings to the command line parser and to the two functions behind standard input,
 * and compares what comes back. The parser answers with a Command: either error is empty and kind
 * says what to do, or kind is error and the message fits one line. Text from outside goes through
 * read_bounded, which collects raw bytes from a descriptor, and then note_text_from_bytes, which
 * checks them and evens out the line ends. Both ways share the limit LONGEST_NOTE_TEXT and the
 * wording of their errors.
 */
#include "app/command_line.h"

#include <QTemporaryFile>
#include <QTest>

using app::Command;
using Kind = Command::Kind;

// QTest passes table columns around as QVariant, and this lets Kind be one; the macro has to stand
// outside the unnamed namespace and before the first use as a column.
Q_DECLARE_METATYPE(Command::Kind)

namespace {

// The parser takes bytes, as main receives them, while the tables hold QString. Malformed bytes
// cannot be made this way, so the UTF-8 test builds its arguments by hand.
QList<QByteArray> utf8(const QStringList &words)
{
    QList<QByteArray> list;
    for (const QString &word : words)
        list.append(word.toUtf8());
    return list;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void arguments_choose_one_command_data();
    void arguments_choose_one_command();
    void wrong_arguments_are_named_in_one_line_data();
    void wrong_arguments_are_named_in_one_line();
    void export_and_import_take_one_path_data();
    void export_and_import_take_one_path();
    void words_that_are_not_utf8_or_too_long_are_refused();
    void text_from_outside_is_taken_as_typed_lines_data();
    void text_from_outside_is_taken_as_typed_lines();
    void standard_input_is_read_to_its_end_but_not_past_the_limit();
    void the_usage_names_every_option_the_parser_takes();
};

void TestCommandLine::arguments_choose_one_command_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("from_stdin");
    QTest::addColumn<bool>("on");
    QTest::newRow("no arguments start the program as always") << QStringList{} << Kind::start << "" << false << false;
    QTest::newRow("--new-note alone makes a blank note") << QStringList{"--new-note"} << Kind::new_note << "" << false
                                                         << false;
    QTest::newRow("the words after --new-note are joined by single spaces")
        << QStringList{"--new-note", "장보기", "목록", "🍎 두 개"} << Kind::new_note << "장보기 목록 🍎 두 개" << false
        << false;
    // Text stays empty here; text_from_stdin alone says that it still has to be read.
    QTest::newRow("a dash alone reads the text from standard input")
        << QStringList{"--new-note", "-"} << Kind::new_note << "" << true << false;
    // The -- itself is dropped, and behind it even --show and a lone - are plain words: the three
    // are joined to "-5도 --show -" and the flag for standard input stays off.
    QTest::newRow("after -- words may begin with a dash")
        << QStringList{"--new-note", "--", "-5도", "--show", "-"} << Kind::new_note << "-5도 --show -" << false << false;
    QTest::newRow("--show shows the manager") << QStringList{"--show"} << Kind::show << "" << false << false;
    QTest::newRow("--quit ends the running copy") << QStringList{"--quit"} << Kind::quit << "" << false << false;
    QTest::newRow("--autostart on turns start at login on")
        << QStringList{"--autostart", "on"} << Kind::autostart << "" << false << true;
    QTest::newRow("--autostart=off turns it off") << QStringList{"--autostart=off"} << Kind::autostart << "" << false
                                                  << false;
    QTest::newRow("--help wins wherever it stands") << QStringList{"--show", "--help"} << Kind::help << "" << false
                                                    << false;
    QTest::newRow("--version prints the version") << QStringList{"--version"} << Kind::version << "" << false << false;
}

void TestCommandLine::arguments_choose_one_command()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command::Kind, kind);
    QFETCH(QString, text);
    QFETCH(bool, from_stdin);
    QFETCH(bool, on);
    const Command command = app::parse_command_line(utf8(arguments));
    // error goes first, so that a row the parser refuses reports its message and not just an
    // unexpected kind.
    QCOMPARE(command.error, QString());
    QCOMPARE(command.kind, kind);
    QCOMPARE(command.text, text);
    QCOMPARE(command.text_from_stdin, from_stdin);
    QCOMPARE(command.on, on);
}

void TestCommandLine::export_and_import_take_one_path_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command::Kind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("with_trash");
    QTest::newRow("--export takes the next argument as its folder")
        << QStringList{"--export", "내보내기"} << Kind::export_notes << "내보내기" << false;
    QTest::newRow("--trash adds the trashed notes, before or after")
        << QStringList{"--trash", "--export=out"} << Kind::export_notes << "out" << true;
    // The argument after --export is taken as it stands; without --export before it, -x would be
    // an unknown option.
    QTest::newRow("a folder that begins with a dash is still the folder")
        << QStringList{"--export", "-x"} << Kind::export_notes << "-x" << false;
    QTest::newRow("--import takes a file or folder")
        << QStringList{"--import", "/home/u/.config/xpad"} << Kind::import_notes << "/home/u/.config/xpad" << false;
}

void TestCommandLine::export_and_import_take_one_path()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command::Kind, kind);
    QFETCH(QString, path);
    QFETCH(bool, with_trash);
    const Command command = app::parse_command_line(utf8(arguments));
    QCOMPARE(command.error, QString());
    QCOMPARE(command.kind, kind);
    QCOMPARE(command.path, path);
    QCOMPARE(command.with_trash, with_trash);
}

void TestCommandLine::wrong_arguments_are_named_in_one_line_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << "알 수 없는 옵션입니다: --frobnicate";
    // -platform is an option Qt itself understands. Only the first wrong argument is reported:
    // xcb, a stray word as well, is not mentioned.
    QTest::newRow("an option of the toolkit is not passed on") << QStringList{"-platform", "xcb"}
                                                             << "알 수 없는 옵션입니다: -platform";
    QTest::newRow("a stray argument without --new-note") << QStringList{"메모"} << "필요 없는 인수입니다: 메모";
    QTest::newRow("a word before --new-note") << QStringList{"메모", "--new-note"} << "필요 없는 인수입니다: 메모";
    QTest::newRow("a word after --show") << QStringList{"--show", "now"} << "필요 없는 인수입니다: now";
    // Without a -- the words of a note do not swallow options, so a misspelt one is reported
    // instead of ending up in the text.
    QTest::newRow("an option after --new-note is still an option")
        << QStringList{"--new-note", "a", "--bogus"} << "알 수 없는 옵션입니다: --bogus";
    QTest::newRow("two commands at once") << QStringList{"--show", "--quit"}
                                          << "명령은 한 번에 하나만 줄 수 있습니다: --show, --quit";
    QTest::newRow("the same command twice") << QStringList{"--new-note", "a", "--new-note"}
                                            << "명령은 한 번에 하나만 줄 수 있습니다: --new-note, --new-note";
    QTest::newRow("--autostart without a value") << QStringList{"--autostart"}
                                                 << "--autostart 다음에는 on 또는 off가 와야 합니다";
    QTest::newRow("--autostart with another value") << QStringList{"--autostart", "yes"}
                                                    << "--autostart 다음에는 on 또는 off가 와야 합니다";
    QTest::newRow("--export without a folder") << QStringList{"--export"} << "--export 다음에는 내보낼 폴더가 와야 합니다";
    // An equals sign with nothing behind it counts as a missing value, not as an empty path.
    QTest::newRow("--import with an empty path") << QStringList{"--import="}
                                                 << "--import 다음에는 가져올 파일이나 폴더가 와야 합니다";
    QTest::newRow("--trash without --export") << QStringList{"--import", "a", "--trash"}
                                              << "--trash는 --export와 함께만 쓸 수 있습니다";
    QTest::newRow("a second path after --export") << QStringList{"--export", "a", "b"} << "필요 없는 인수입니다: b";
    QTest::newRow("export and import at once") << QStringList{"--export", "a", "--import", "b"}
                                               << "명령은 한 번에 하나만 줄 수 있습니다: --export, --import";
    // A lone - asks for standard input, so words beside it would leave two sources for one note.
    QTest::newRow("a dash among other words") << QStringList{"--new-note", "-", "장보기"}
                                              << "--new-note -에는 다른 텍스트를 함께 줄 수 없습니다";
}

void TestCommandLine::wrong_arguments_are_named_in_one_line()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const Command command = app::parse_command_line(utf8(arguments));
    QCOMPARE(command.kind, Kind::error);
    QCOMPARE(command.error, named);
    QVERIFY(!command.error.contains(u'\n'));
}

void TestCommandLine::words_that_are_not_utf8_or_too_long_are_refused()
{
    // 0xE9 is é in Latin-1 but opens a sequence of three bytes in UTF-8, and here the string ends
    // right after it.
    Command command = app::parse_command_line({"--new-note", "caf\xe9"});
    QCOMPARE(command.kind, Kind::error);
    QCOMPARE(command.error, QStringLiteral("텍스트가 올바른 UTF-8이 아닙니다"));

    // The limit counts the joined text: two halves and the space between them.
    const QByteArray half(app::LONGEST_NOTE_TEXT / 2, 'a');
    // With a limit of 1048576, half is 524288 bytes: 524288 + 1 + 524287 is exactly the limit and
    // passes, while two full halves make 1048577 and fail. The letters are ASCII, so the size of
    // the QString equals the number of bytes.
    command = app::parse_command_line({"--new-note", half, half.chopped(1)});
    QCOMPARE(command.kind, Kind::new_note);
    QCOMPARE(command.text.size(), app::LONGEST_NOTE_TEXT);
    command = app::parse_command_line({"--new-note", half, half});
    QCOMPARE(command.kind, Kind::error);
    QCOMPARE(command.error, QStringLiteral("텍스트가 1 MiB보다 깁니다"));
}

void TestCommandLine::text_from_outside_is_taken_as_typed_lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("Korean and emoji pass unchanged") << QByteArray("장보기 🍎\n우유") << "장보기 🍎\n우유" << "";
    QTest::newRow("one final line feed is dropped, as a file or echo ends with one")
        << QByteArray("장보기\n") << "장보기" << "";
    QTest::newRow("only one final line feed is dropped") << QByteArray("a\n\n") << "a\n" << "";
    // Converted, the bytes read a\nb\n, and the final line feed is then dropped as in the rows
    // above, which leaves a\nb.
    QTest::newRow("Windows line ends become line feeds") << QByteArray("a\r\nb\r\n") << "a\nb" << "";
    QTest::newRow("old Mac line ends become line feeds") << QByteArray("a\rb") << "a\nb" << "";
    QTest::newRow("tabs stay") << QByteArray("a\tb") << "a\tb" << "";
    QTest::newRow("nothing at all is a blank note") << QByteArray() << "" << "";
    QTest::newRow("a Latin-1 byte is refused") << QByteArray("caf\xe9") << "" << "텍스트가 올바른 UTF-8이 아닙니다";
    // UTF-8 allows only the shortest form of a character; these two bytes spell the slash, which
    // has to be the single byte 0x2F.
    QTest::newRow("an overlong slash is refused") << QByteArray("\xc0\xaf") << "" << "텍스트가 올바른 UTF-8이 아닙니다";
    // The three bytes would give U+D800, half of a UTF-16 pair, which UTF-8 may not encode.
    QTest::newRow("an encoded surrogate is refused") << QByteArray("\xed\xa0\x80") << ""
                                                     << "텍스트가 올바른 UTF-8이 아닙니다";
    // 가 takes the three bytes EA B0 80; the second one here lacks its last byte.
    QTest::newRow("a character cut short at the end is refused") << QByteArray("가\xea\xb0") << ""
                                                                 << "텍스트가 올바른 UTF-8이 아닙니다";
    QTest::newRow("exactly 1 MiB is taken") << QByteArray(app::LONGEST_NOTE_TEXT, 'x')
                                            << QString(app::LONGEST_NOTE_TEXT, u'x') << "";
    QTest::newRow("one byte more is refused") << QByteArray(app::LONGEST_NOTE_TEXT + 1, 'x') << ""
                                              << "텍스트가 1 MiB보다 깁니다";
}

void TestCommandLine::text_from_outside_is_taken_as_typed_lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, error);
    const app::NoteText result = app::note_text_from_bytes(bytes);
    // Rows with an error also expect an empty text, so refused input yields no partial note.
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
}

void TestCommandLine::standard_input_is_read_to_its_end_but_not_past_the_limit()
{
    QTemporaryFile small;
    QVERIFY(small.open());
    small.write("장보기 목록\n");
    // read_bounded works on the bare descriptor: bytes still in the buffer of QFile would be
    // missing, and without the seek reading would begin at the end of the file.
    small.flush();
    QVERIFY(small.seek(0));
    // The final line feed is still there, because dropping it is left to note_text_from_bytes.
    QCOMPARE(app::read_bounded(small.handle()), std::optional<QByteArray>("장보기 목록\n"));

    // Much more than allowed: enough is read to know it is too long, and no more.
    QTemporaryFile large;
    QVERIFY(large.open());
    QVERIFY(large.write(QByteArray(8 * app::LONGEST_NOTE_TEXT, 'x')) == 8 * app::LONGEST_NOTE_TEXT);
    large.flush();
    QVERIFY(large.seek(0));
    const std::optional<QByteArray> bytes = app::read_bounded(large.handle());
    QVERIFY(bytes);
    // At least one byte above the limit has to come back, or the caller could not tell a cut input
    // from one that fits exactly. The upper bound leaves room for 65536 bytes more, out of the 7
    // MiB still waiting.
    QVERIFY(bytes->size() > app::LONGEST_NOTE_TEXT);
    QVERIFY(bytes->size() <= app::LONGEST_NOTE_TEXT + 65536);
    QCOMPARE(app::note_text_from_bytes(*bytes).error, QStringLiteral("텍스트가 1 MiB보다 깁니다"));

    // -1 is no open descriptor. The failed read gives no value at all, which keeps it apart from
    // an input that is merely empty.
    QVERIFY(!app::read_bounded(-1));
}

void TestCommandLine::the_usage_names_every_option_the_parser_takes()
{
    const QString usage = app::usage_text();
    // An option added to the parser has to be added to this list by hand; the loop cannot find it.
    for (const char *option : {"--new-note", "--show", "--quit", "--autostart", "--export", "--import", "--trash", "--help",
                               "--version"}) {
        QVERIFY2(usage.contains(QLatin1String(option)), option);
        // "on" serves as the value of --autostart, --export and --import. Other options may
        // complain about it as a stray word, which does not matter here, as only the message for
        // an unknown option fails the check.
        QVERIFY2(app::parse_command_line({option, "on"}).error != QStringLiteral("알 수 없는 옵션입니다: ") + option,
                 option);
    }
    QVERIFY(app::version_text().startsWith(QLatin1String("tolvik ")));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
