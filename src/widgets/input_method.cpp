#include "widgets/input_method.h"

#include <QInputMethodEvent>

namespace input_method {

bool ResetEchoFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::InputMethod)
        return QObject::eventFilter(watched, event);
    const auto *im = static_cast<const QInputMethodEvent *>(event);
    const QString commit = im->commitString();
    // The engine hides its composition before it commits; an event that neither shows nor commits text changes
    // nothing here.
    if (commit.isEmpty() && im->preeditString().isEmpty())
        return QObject::eventFilter(watched, event);
    const bool commit_only = !commit.isEmpty() && im->preeditString().isEmpty() && im->replacementLength() == 0;
    if (commit_only && commit == _ended) {
        _ended.clear();
        _composing.clear();
        return true;
    }
    _ended = commit_only && commit == _composing ? commit : QString();
    _composing = im->preeditString();
    return QObject::eventFilter(watched, event);
}

} // namespace input_method
