#pragma once

#include "NumberText.h"

#include <QLocale>

#include <initializer_list>
#include <optional>
#include <vector>

class QLineEdit;

namespace kalvor {

// Reads the texts of edit boxes in order, each converted right after it is taken. The first
// text that does not convert gives nullopt, and its box in `failed` when asked for; the boxes
// after it are not looked at.
std::optional<std::vector<double>> readNumbers(std::initializer_list<QLineEdit *> edits,
                                               const QLocale &locale, QLineEdit **failed = nullptr);

// After the box that says a number is wrong: the keyboard in the box whose text did not
// convert, its text selected, so that what is typed next replaces it.
void pointAtWrongNumber(QLineEdit &edit);

} // namespace kalvor
