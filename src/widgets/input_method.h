#pragma once

#include <QObject>
#include <QString>

namespace input_method {

// An input method told to reset (Qt tells it whenever the focus leaves a window, and a note tells it before it
// goes) commits its unfinished composition itself, after Qt has already committed that text: under ibus with
// the Hangul engine the last syllable then arrives twice, the second time in whichever widget has the focus by
// then. This filter, installed on the application, drops that second copy: a commit of exactly the text that
// the previous event committed at the end of a composition, with nothing typed in between.
class ResetEchoFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString _composing;
    QString _ended;
};

} // namespace input_method
