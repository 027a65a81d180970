#pragma once

#include "widgets/glyph_label.h"

// The label a note is resized by. A class of its own, so that screen readers are told it is a control and not
// text.
class GripLabel : public SymbolLabel {
    Q_OBJECT

public:
    explicit GripLabel(const QString &text, QWidget *parent = nullptr)
        : SymbolLabel(parent)
    {
        setText(text);
    }
};
