#include "note/sticky_note.h"

#include "note/note_editor.h"
#include "note/note_picture.h"
#include "store/picture_file.h"
#include "store/picture_rules.h"
#include "widgets/dialogs.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

void StickyNote::insert_image_dialog()
{
    const QPointer<StickyNote> alive(this);
    const QString path = dialogs::open_image_file(this);
    // The window may have gone while the dialog was open (the application shut down meanwhile).
    if (!alive || path.isEmpty())
        return;
    insert_image_from_path(path);
}

void StickyNote::insert_image_from_path(const QString &path)
{
    const QString token = store::image_token(path);
    const QTextCursor before = text_widget->textCursor();
    const int pos = before.position();
    const int anchor = before.anchor();
    const store::LoadedPicture picture = store::load_picture(path);

    QTextCursor at(text_widget->document());
    at.setPosition(pos);
    int inserted = 0;
    if (!picture.image.isNull()) {
        // The picture and its hidden token are one object at one position.
        at.insertText(QString(QChar::ObjectReplacementCharacter), note_picture::format(path, picture.image));
        _images.append(picture.image);
        inserted = 1;
    } else {
        at.insertText(token, QTextCharFormat());
        inserted = static_cast<int>(token.size());
    }
    // The cursor ends after what was inserted; a selection stays on the text it held where Qt can show that
    // (a selection ending at the cursor would otherwise grow over the picture).
    QTextCursor after(text_widget->document());
    if (anchor > pos)
        after.setPosition(anchor + inserted);
    after.setPosition(pos + inserted, anchor > pos ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    text_widget->setTextCursor(after);
    text_content = text_widget->captured_text();
    save();
    if (picture.image.isNull()) {
        dialogs::show_warning(this, QStringLiteral("이미지 삽입 실패"),
                              QStringLiteral("이미지를 표시할 수 없어 경로만 텍스트로 남겼습니다.\n(%1)").arg(picture.error));
    }
}

void StickyNote::_render_images_in_text()
{
    QTextDocument *document = text_widget->document();
    const QString text = text_widget->captured_text();
    const QList<store::ImageToken> tokens = store::find_image_tokens(text);
    if (tokens.isEmpty())
        return;
    // Showing the pictures is part of opening the note: no undo may take them out again.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
        const store::LoadedPicture picture = store::load_picture(it->path);
        cursor.setPosition(it->start);
        cursor.setPosition(it->end, QTextCursor::KeepAnchor);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), note_picture::format(it->path, picture.image));
        if (!picture.image.isNull())
            _images.append(picture.image);
    }
    document->setUndoRedoEnabled(true);
}
