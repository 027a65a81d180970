#include "store/note_markdown.h"

#include "store/note_list.h"
#include "store/picture_rules.h"
#include "store/text_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace store {

namespace {

int leading_space(const QString &line)
{
    int lead = 0;
    while (lead < line.size() && is_space(line.at(lead).unicode()))
        ++lead;
    return lead;
}

// Characters a file name never keeps: controls, and the direction marks that could make a name read as
// something it is not ("txt.exe" shown backwards).
bool dropped_from_name(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069);
}

// A line of the text that Markdown, or the reading back, would take for something else.
bool needs_escape(const QString &rest)
{
    static const QStringList marks = {QStringLiteral("- "), QStringLiteral("* "), QStringLiteral("+ ")};
    for (const QString &mark : marks)
        if (rest.startsWith(mark))
            return true;
    return rest.startsWith(u'#') || rest.startsWith(u'\\') || rest == QStringLiteral("-") || rest == QStringLiteral("*")
        || rest == QStringLiteral("+");
}

QString markdown_image(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[^\\s()<>\\\\]*$"));
    if (plain.match(path).hasMatch())
        return QStringLiteral("![](") + path + u')';
    QString escaped;
    for (const QChar c : path) {
        if (c == u'<' || c == u'>' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return QStringLiteral("![](<") + escaped + QStringLiteral(">)");
}

// An image mark of the text itself ("!" and "[", with any backslashes between) takes one backslash more, so that
// it never reads as an image; reading back takes one away.
QString escaped_marks(QString text)
{
    static const QRegularExpression mark(QStringLiteral("!(\\\\*)\\["));
    return text.replace(mark, QStringLiteral("!\\1\\["));
}

QString unescaped_marks(QString text)
{
    static const QRegularExpression mark(QStringLiteral("!\\\\(\\\\*)\\["));
    return text.replace(mark, QStringLiteral("!\\1["));
}

// One line's inline part: picture tokens as images, and image marks of the text itself escaped.
QString inline_markdown(const QString &rest)
{
    QString out;
    int at = 0;
    for (const ImageToken &token : find_image_tokens(rest)) {
        // A token without a path shows no picture: it stays the text it is, escaped with the words around it so
        // that a mark split by it ("!\\" before "[IMAGE:]") is still seen.
        if (token.path.isEmpty())
            continue;
        out += escaped_marks(rest.mid(at, token.start - at));
        out += markdown_image(token.path);
        at = token.end;
    }
    out += escaped_marks(rest.mid(at));
    return out;
}

QString inline_text(const QString &rest)
{
    static const QRegularExpression image(
        QStringLiteral("!\\[[^\\]\\n]*\\]\\((?:<((?:\\\\.|[^<>\\\\\\n])*)>|([^()\\s<>]*))\\)"));
    QString out;
    qsizetype at = 0;
    for (auto it = image.globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString path = match.captured(1);
        if (match.capturedStart(1) >= 0) {
            static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
            path.replace(escape, QStringLiteral("\\1"));
        } else {
            path = match.captured(2);
        }
        out += unescaped_marks(rest.mid(at, match.capturedStart() - at));
        // A path the token cannot hold stays as the file wrote it.
        if (path.isEmpty() || path.contains(u']'))
            out += match.captured();
        else
            out += image_token(path);
        at = match.capturedEnd();
    }
    out += unescaped_marks(rest.mid(at));
    return out;
}

QString body_line(const QString &line)
{
    const int lead = leading_space(line);
    const QString indent = line.left(lead);
    const QString rest = line.mid(lead);
    for (const QString &bullet : {QStringLiteral("- "), QStringLiteral("* "), QStringLiteral("+ ")}) {
        if (!rest.startsWith(bullet))
            continue;
        const QString item = rest.mid(2);
        if (item.startsWith(QStringLiteral("[ ] ")) || item == QStringLiteral("[ ]"))
            return indent + OPEN_ITEM + inline_text(item.mid(4));
        if (item.startsWith(QStringLiteral("[x] ")) || item.startsWith(QStringLiteral("[X] "))
            || item == QStringLiteral("[x]") || item == QStringLiteral("[X]"))
            return indent + DONE_ITEM + inline_text(item.mid(4));
        if (item.size() >= 2 && item.at(0) == u'\\' && (item.at(1) == u'[' || item.at(1) == u'\\'))
            return indent + QStringLiteral("• ") + inline_text(item.mid(1));
        return indent + QStringLiteral("• ") + inline_text(item);
    }
    static const QString escapable = QStringLiteral("-*+#\\");
    if (rest.size() >= 2 && rest.at(0) == u'\\' && escapable.contains(rest.at(1)))
        return indent + inline_text(rest.mid(1));
    return indent + inline_text(rest);
}

} // namespace

int checklist_box_at(const QString &line)
{
    const int lead = leading_space(line);
    if (line.size() < lead + 2 || line.at(lead + 1) != u' ')
        return -1;
    const char16_t box = line.at(lead).unicode();
    return box == OPEN_BOX || box == DONE_BOX ? lead : -1;
}

QString file_name_stem(const QString &title, int reserve)
{
    QString name;
    const QList<uint> points = title.toUcs4();
    for (const uint c : points) {
        // A lone surrogate has no UTF-8 spelling.
        if (dropped_from_name(c) || (c >= 0xd800 && c <= 0xdfff))
            continue;
        // Also what FAT and NTFS refuse, so that the folder can be copied onto a memory stick or a Windows share.
        const bool refused = c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
                             || c == u'>' || c == u'|';
        name += refused ? QStringLiteral("_") : QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    const auto trim = [](QString &s) {
        s = strip_text(s);
        qsizetype dots = 0;
        while (dots < s.size() && s.at(dots) == u'.')
            ++dots;
        s.remove(0, dots);
        // Windows drops a name's trailing dots, and two notes would then meet under one name.
        while (s.endsWith(u'.'))
            s.chop(1);
        s = strip_text(s);
    };
    trim(name);
    const int room = LONGEST_FILE_NAME - reserve;
    if (name.toUtf8().size() > room) {
        QString cut;
        int bytes = 0;
        for (qsizetype i = 0; i < name.size();) {
            const qsizetype step = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            const int size = int(name.mid(i, step).toUtf8().size());
            if (bytes + size > room)
                break;
            cut += name.mid(i, step);
            bytes += size;
            i += step;
        }
        name = cut;
        trim(name);
    }
    return name.isEmpty() ? DEFAULT_TITLE : name;
}

QString note_markdown(const QString &title, const QString &text)
{
    QString out = QStringLiteral("# ") + with_picture_glyphs(title, true) + QStringLiteral("\n\n");
    if (text.isEmpty())
        return out;
    for (const QString &line : text.split(u'\n')) {
        const int lead = leading_space(line);
        const QString indent = line.left(lead);
        const QString rest = line.mid(lead);
        if (rest.startsWith(OPEN_ITEM))
            out += indent + QStringLiteral("- [ ] ") + inline_markdown(rest.mid(2));
        else if (rest.startsWith(DONE_ITEM))
            out += indent + QStringLiteral("- [x] ") + inline_markdown(rest.mid(2));
        else if (rest.startsWith(QStringLiteral("• "))) {
            // A bullet's words that begin like a task's box are escaped, or they would read back as one. What is
            // asked is how the written words begin: a picture first is an image mark then, and takes no escape.
            const QString words = inline_markdown(rest.mid(2));
            out += indent + QStringLiteral("- ")
                + (words.startsWith(u'[') || words.startsWith(u'\\') ? QStringLiteral("\\") : QString()) + words;
        }
        else if (needs_escape(rest))
            out += indent + u'\\' + inline_markdown(rest);
        else
            out += indent + inline_markdown(rest);
        out += u'\n';
    }
    return out;
}

QString text_from_markdown(const QString &markdown)
{
    QString source = markdown;
    if (source.startsWith(QChar(0xfeff)))
        source.remove(0, 1);
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    source.replace(u'\r', u'\n');
    if (source.endsWith(u'\n'))
        source.chop(1);
    QStringList lines = source.split(u'\n');
    std::optional<QString> heading;
    if (!lines.isEmpty() && lines.first().startsWith(QStringLiteral("# "))) {
        heading = lines.takeFirst().mid(2);
        if (!lines.isEmpty() && lines.first().isEmpty())
            lines.removeFirst();
    }
    QStringList body;
    body.reserve(lines.size());
    for (const QString &line : lines)
        body.append(body_line(line));
    const QString text = body.join(u'\n');
    if (!heading)
        return text;
    // The heading this program writes is the title the text gives; any other heading is part of the text.
    if (with_picture_glyphs(derive_title(text), true) == *heading)
        return text;
    return text.isEmpty() ? *heading : *heading + u'\n' + text;
}

} // namespace store
