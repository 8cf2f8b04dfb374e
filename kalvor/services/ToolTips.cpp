/*
 * Gives a window's boxes their tooltips by object name and takes over how these are drawn.
 * addToolTips() goes once through the widgets below the window, matches each name against two
 * tables, sets the tooltip text and installs one shared event filter. When Qt asks for a tooltip,
 * the filter draws it from the form shownToolTip() makes, so the tooltip property itself keeps the
 * unescaped text. Widgets must exist and have their names before the call, since later ones are
 * not picked up.
 */
#include "ToolTips.h"

#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace kalvor {

namespace {

struct InputLine {
    const char *objectName;
    const char *russian;
    const char *english;
};

// The same lines stand in the guides' tables of boxes.
constexpr InputLine kInputLines[] = {
    {"kx11Edit", "Матрица состояния A проверяемого объекта: строка 1, столбец 1.",
     "State matrix A of the plant under test: row 1, column 1."},
    {"kx12Edit", "Матрица состояния A проверяемого объекта: строка 1, столбец 2.",
     "State matrix A of the plant under test: row 1, column 2."},
    {"kx21Edit", "Матрица состояния A проверяемого объекта: строка 2, столбец 1.",
     "State matrix A of the plant under test: row 2, column 1."},
    {"kx22Edit", "Матрица состояния A проверяемого объекта: строка 2, столбец 2.",
     "State matrix A of the plant under test: row 2, column 2."},
    {"ku1Edit", "Столбец входа b проверяемого объекта: элемент 1.",
     "Input column b of the plant under test: element 1."},
    {"ku2Edit", "Столбец входа b проверяемого объекта: элемент 2.",
     "Input column b of the plant under test: element 2."},
    {"ky1Edit", "Строка выхода c проверяемого объекта: элемент 1.",
     "Output row c of the plant under test: element 1."},
    {"ky2Edit", "Строка выхода c проверяемого объекта: элемент 2.",
     "Output row c of the plant under test: element 2."},
    {"qEdit", "Вес q выхода в критерии I = ∫ (q·y² + u²) dt, больше нуля.",
     "Weight q of the output in the criterion I = ∫ (q·y² + u²) dt, above zero."},
    {"a1Edit", "Свободный член a1 знаменателя s² + a2·s + a1 объекта.",
     "Constant term a1 of the plant's denominator s² + a2·s + a1."},
    {"a2Edit", "Коэффициент a2 при s в знаменателе s² + a2·s + a1 объекта.",
     "Coefficient a2 of s in the plant's denominator s² + a2·s + a1."},
    {"b0Edit", "Свободный член b0 числителя b1·s + b0 объекта.",
     "Constant term b0 of the plant's numerator b1·s + b0."},
    {"b1Edit", "Коэффициент b1 при s в числителе b1·s + b0 объекта.",
     "Coefficient b1 of s in the plant's numerator b1·s + b0."},
    {"y0Edit", "Значение выхода y в момент t = 0.", "Value of the output y at t = 0."},
    {"y1Edit", "Производная выхода y' в момент t = 0.", "Derivative of the output y' at t = 0."},
    {"t1Edit", "Конечное время tкон: расчет идет от 0 до tкон.",
     "End time tкон: the computation runs from 0 to tкон."},
    {"NEdit", "Целое число шагов N от 0 до tкон; шаг h = tкон/N.",
     "Whole number of steps N from 0 to tкон; the step is h = tкон/N."},
};

// The boxes that show results; nothing reads them back.
constexpr const char *kResultBoxes[] = {"RankUEdit", "RankYEdit", "A11Edit", "A12Edit", "A22Edit"};

// The match is exact and case-sensitive, and has to be: a1Edit is an input box, A11Edit a result
// box.
bool isResultBox(const QString &objectName) {
    for (const char *name : kResultBoxes)
        if (objectName == QLatin1String(name))
            return true;
    return false;
}

// Shows the tooltips of the controls it watches through shownToolTip(); the tooltip itself,
// which a screen reader may read, stays the text.
class PlainToolTips final : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the event here; otherwise the widget would go on to show its raw
    // tooltip, and Qt might read that as markup.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The widget check is what makes the static_cast below valid.
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto *control = static_cast<QWidget *>(watched);
        const QString tip = control->toolTip();
        // An empty result box has an empty tooltip, so the event takes its normal course.
        if (tip.isEmpty())
            return false;
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), shownToolTip(tip),
                           control, QRect(), control->toolTipDuration());
        return true;
    }
};

} // namespace

QString shownToolTip(const QString &text) {
    // Text that Qt would show as plain anyway goes through unchanged. Something like "<b>1</b>" is
    // escaped to "&lt;b&gt;1&lt;/b&gt;" inside a paragraph, so the user sees the tags as typed;
    // pre-wrap keeps runs of spaces and line breaks that HTML would collapse.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

QString inputToolTip(const QString &objectName, const QLocale &locale) {
    // Every language other than Russian gets the English line.
    const bool russian = locale.language() == QLocale::Russian;
    for (const InputLine &line : kInputLines)
        if (objectName == QLatin1String(line.objectName))
            return QString::fromUtf8(russian ? line.russian : line.english);
    return QString();
}

void addToolTips(QWidget &window) {
    const QLocale locale;
    // The window owns the filter, so it lives as long as the boxes below that window.
    auto *plain = new PlainToolTips(&window);
    for (QWidget *control : window.findChildren<QWidget *>()) {
        const QString name = control->objectName();
        const QString line = inputToolTip(name, locale);
        if (!line.isEmpty()) {
            control->setToolTip(line);
            control->installEventFilter(plain);
        }
        auto *box = qobject_cast<QLineEdit *>(control);
        if (box && isResultBox(name)) {
            // textChanged reports only later changes, so the text already in the box is copied
            // first.
            box->setToolTip(box->text());
            // textChanged also fires when the program sets the text, which textEdited would not.
            QObject::connect(box, &QLineEdit::textChanged, box, &QWidget::setToolTip);
            box->installEventFilter(plain);
        }
    }
}

} // namespace kalvor
