#pragma once

#include <QLabel>

// The label a note is resized by. A class of its own, so that screen readers are told it is a control and not
// text.
class GripLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};
