/*
 * Turns a set of edit boxes into numbers, all or nothing, and puts the keyboard back into a box
 * the caller names.
 */
#include "NumberBoxes.h"

#include <QLineEdit>

namespace kalvor {

std::optional<std::vector<double>> readNumbers(std::initializer_list<QLineEdit *> edits,
                                               const QLocale &locale, QLineEdit **failed) {
    std::vector<double> values;
    values.reserve(edits.size());
    for (QLineEdit *edit : edits) {
        const std::optional<double> value = readNumber(edit->text(), locale);
        if (!value) {
            // Set only when a text does not convert; on success, or when readNumber() throws, the
            // caller's pointer stays untouched.
            if (failed)
                *failed = edit;
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

void pointAtWrongNumber(QLineEdit &edit) {
    edit.setFocus(Qt::OtherFocusReason);
    edit.selectAll();
}

} // namespace kalvor
