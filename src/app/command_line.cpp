/*
 * Turns the program's raw arguments into one Command and supplies the help and version texts.
 * Parsing is one pass from left to right that stops at the first mistake and returns it as a
 * Command of kind error instead of printing it. Checks that depend on the whole line wait until
 * the pass is over. Words for a new note go through note_text_from_bytes at the end, while text
 * from standard input is only flagged; read_bounded leaves input that is too long recognisable to
 * that same check.
 */
#include "app/command_line.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <unistd.h>

namespace app {

namespace {

Command failure(const QString &message)
{
    Command command;
    command.kind = Command::Kind::error;
    command.error = message;
    return command;
}

// For messages only: bytes that are not valid UTF-8 turn into replacement characters here, so the
// result must not be used as a path or as note text.
QString shown(const QByteArray &argument)
{
    return QString::fromUtf8(argument);
}

} // namespace

Command parse_command_line(const QList<QByteArray> &arguments)
{
    Command command;
    QByteArray chosen;
    QList<QByteArray> words;
    bool options_ended = false;
    bool from_stdin = false;
    bool trash_option = false;

    // Records the command option and fails if one was already given, even the same one twice. The
    // option's name is kept apart from the kind so that the message can name both.
    const auto choose = [&](const QByteArray &option, Command::Kind kind) -> std::optional<Command> {
        if (!chosen.isEmpty())
            return failure(QStringLiteral("명령은 한 번에 하나만 줄 수 있습니다: %1, %2").arg(shown(chosen), shown(option)));
        chosen = option;
        command.kind = kind;
        return std::nullopt;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        // A lone dash counts as a word, and after "--" so does everything else, which lets a
        // note's text begin with a dash.
        const bool word = options_ended || !argument.startsWith('-') || argument == "-";
        if (word) {
            // Words are accepted only after --new-note, so "milk --new-note" is refused while
            // "--new-note milk" makes a note.
            if (command.kind != Command::Kind::new_note)
                return failure(QStringLiteral("필요 없는 인수입니다: %1").arg(shown(argument)));
            // After "--" a dash is literal text: "--new-note -- -" makes a note holding one dash
            // and leaves standard input alone.
            from_stdin = from_stdin || (argument == "-" && !options_ended);
            words.append(argument);
            continue;
        }
        std::optional<Command> problem;
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help") {
            // A fresh Command is returned at once, so --help and --version win over options
            // already read and whatever follows is not checked. A mistake earlier on the line has
            // already ended the parse.
            Command help;
            help.kind = Command::Kind::help;
            return help;
        } else if (argument == "--version") {
            Command version;
            version.kind = Command::Kind::version;
            return version;
        } else if (argument == "--new-note") {
            problem = choose(argument, Command::Kind::new_note);
        } else if (argument == "--show") {
            problem = choose(argument, Command::Kind::show);
        } else if (argument == "--quit") {
            problem = choose(argument, Command::Kind::quit);
        } else if (argument == "--autostart" || argument.startsWith("--autostart=")) {
            problem = choose("--autostart", Command::Kind::autostart);
            QByteArray value;
            // Both spellings are accepted. sizeof counts the literal's closing null byte, hence
            // the minus one: 13 - 1 skips the 12 characters of "--autostart=". In the other
            // spelling ++i consumes the next argument, so that the loop does not read it again as
            // a word.
            if (argument.startsWith("--autostart="))
                value = argument.mid(qsizetype(sizeof "--autostart=") - 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            // A problem from choose() is kept, so the message about two commands is not replaced
            // by one about the value.
            if (!problem && value != "on" && value != "off")
                problem = failure(QStringLiteral("--autostart 다음에는 on 또는 off가 와야 합니다"));
            command.on = value == "on";
        } else if (argument == "--export" || argument.startsWith("--export=") || argument == "--import"
                   || argument.startsWith("--import=")) {
            const bool exporting = argument.startsWith("--export");
            const QByteArray option = exporting ? "--export" : "--import";
            problem = choose(option, exporting ? Command::Kind::export_notes : Command::Kind::import_notes);
            // Stays unset when the option is the last argument; that and an empty value are both
            // refused below. The split is at the first equals sign, so "--export=/a=b" gives the
            // folder "/a=b".
            std::optional<QByteArray> value;
            if (argument.contains('='))
                value = argument.mid(argument.indexOf('=') + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            if (!problem && (!value || value->isEmpty()))
                problem = failure(exporting ? QStringLiteral("--export 다음에는 내보낼 폴더가 와야 합니다")
                                            : QStringLiteral("--import 다음에는 가져올 파일이나 폴더가 와야 합니다"));
            if (value)
                command.path = QFile::decodeName(*value);
        } else if (argument == "--trash") {
            trash_option = true;
        } else {
            problem = failure(QStringLiteral("알 수 없는 옵션입니다: %1").arg(shown(argument)));
        }
        if (problem)
            return *problem;
    }

    // Checked only after the loop, so that --trash may stand before or after --export.
    if (trash_option && command.kind != Command::Kind::export_notes)
        return failure(QStringLiteral("--trash는 --export와 함께만 쓸 수 있습니다"));
    command.with_trash = trash_option;
    if (command.kind != Command::Kind::new_note)
        return command;
    if (from_stdin) {
        // The dash is itself among the words, so more than one word means that text was given
        // beside it.
        if (words.size() > 1)
            return failure(QStringLiteral("--new-note -에는 다른 텍스트를 함께 줄 수 없습니다"));
        command.text_from_stdin = true;
        return command;
    }
    // With no words the join is empty and passes the checks, which gives a blank note.
    const NoteText text = note_text_from_bytes(words.join(' '));
    if (!text.error.isEmpty())
        return failure(text.error);
    command.text = text.text;
    return command;
}

QString usage_text()
{
    return QStringLiteral(
        "사용법: tolvik [옵션]\n"
        "바탕 화면에 붙이는 메모. 옵션 없이 시작하면 메모를 모두 다시 열고 메모 관리 창을 보여 줍니다.\n"
        "이미 실행 중인 Tolvik이 있으면 옵션의 요청을 그쪽에 보냅니다.\n"
        "\n"
        "  --new-note [TEXT...]  새 메모를 만듭니다(\"＋ 새 메모\"와 같음). TEXT를 주면 띄어쓰기로\n"
        "                        이어 붙여 입력합니다. 실행 중인 Tolvik이 없으면 시작합니다.\n"
        "  --new-note -          표준 입력에서 읽은 텍스트(UTF-8, 최대 1 MiB)로 새 메모를 만듭니다.\n"
        "  --show                메모 관리 창을 보여 주고 앞으로 가져옵니다.\n"
        "  --quit                실행 중인 Tolvik을 닫기 단추처럼 저장하고 끝낸 뒤, 끝날 때까지 기다립니다.\n"
        "  --autostart on|off    로그인 시 시작을 켜거나 끕니다.\n"
        "  --export DIR [--trash]\n"
        "                        메모마다 제목을 이름으로 한 마크다운 파일(.md)과 모든 기록을 담은\n"
        "                        index.json을 DIR에 씁니다. --trash를 주면 휴지통의 메모도 DIR/휴지통에\n"
        "                        씁니다. 실행 중이어도 됩니다. 이 명령이 쓰지 않은 파일은 덮어쓰지 않습니다.\n"
        "  --import PATH         PATH의 메모를 새 메모로 더합니다: Tolvik 데이터 파일이나 백업, 마크다운·\n"
        "                        텍스트 파일(.md, .txt)이나 그 폴더, xpad 폴더(~/.config/xpad).\n"
        "                        실행 중인 Tolvik이 있으면 그쪽에 더하고, 더하기 전에 백업을 남깁니다.\n"
        "  --help                이 도움말을 보여 줍니다.\n"
        "  --version             버전을 보여 줍니다.\n"
        "\n"
        "메모는 ~/.tolvik.json에 저장됩니다. 자세한 내용: man tolvik\n");
}

QString version_text()
{
    // Adjacent literals are joined at compile time, so TOLVIK_VERSION has to be defined as a
    // string literal.
    return QStringLiteral("tolvik " TOLVIK_VERSION "\n");
}

NoteText note_text_from_bytes(const QByteArray &bytes)
{
    if (bytes.size() > LONGEST_NOTE_TEXT)
        return {{}, QStringLiteral("텍스트가 1 MiB보다 깁니다")};
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back, waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {{}, QStringLiteral("텍스트가 올바른 UTF-8이 아닙니다")};
    // Pairs go first: if single carriage returns were replaced before them, "a\r\nb" would gain an
    // empty line. Only one final line feed is dropped afterwards, so "a\n\n" becomes "a\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    return {text, {}};
}

std::optional<QByteArray> read_bounded(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    // The comparison includes equality, so input of exactly the limit is read once more to tell
    // its end from excess. The result can exceed the limit by up to one buffer, and
    // note_text_from_bytes then refuses it by its size.
    while (bytes.size() <= LONGEST_NOTE_TEXT) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any data is not a failure, so the read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace app
