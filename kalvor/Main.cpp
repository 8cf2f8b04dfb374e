/*
 * Runs the main window, from typed numbers to the task windows. One button computes the ranks of
 * the controllability and observability matrices; another solves for A11, A12 and A22, derives the
 * gains and stores the result as the record data_. Storing it enables the third button, which
 * opens the task window named in the combo box. The handlers run inside guardHandler() with the
 * window's message sink, and closing this window closes the others and ends the program.
 */
#include "Main.h"

#include "Appearance.h"
#include "HandlerGuard.h"
#include "LibCall.h"
#include "NumberText.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <array>
#include <optional>

namespace kalvor {

// Fills the five inputs and the three coefficients that GetRoots writes. The gains k1, k2, r0 and
// r1 are not ready until computeGains() has run on the same record.
TRegulatorData solveRiccati(double q, double a1, double a2, double b0, double b1) {
    TRegulatorData data;
    data.q = q;
    data.a1 = a1;
    data.a2 = a2;
    data.b0 = b0;
    data.b1 = b1;
    callLibrary([&] { GetRoots(q, a1, a2, b0, b1, &data.A11, &data.A12, &data.A22); });
    return data;
}

// Tests that the quadratic form A11·x² + A12·x·y + A22·y² is positive definite. With A11 = A22 =
// 1, A12 = 1 gives 4 − 1 = 3 and passes, while A12 = 2 gives 0 and fails, as the comparison is
// strict.
bool constraintsHold(const TRegulatorData &data) {
    return data.A11 > 0.0 && data.A22 > 0.0 &&
           Ext(4) * data.A11 * data.A22 - Ext(data.A12) * data.A12 > Ext(0);
}

// Needs b0, b1, a2 and the three A values already in the record. For b0 = 2, b1 = 1, a2 = 1, A11 =
// 1, A12 = 2, A22 = 0.5: g = 1, k1 = −2, k2 = −1.5, the denominator is −0.5, and so r0 = 4 and r1
// = 3.
void computeGains(TRegulatorData &data) {
    const double g = hold(Ext(data.b0) - Ext(data.b1) * data.a2);
    data.k1 = hold(Ext(-0.5) * (Ext(2) * data.b1 * data.A11 + Ext(g) * data.A12));
    data.k2 = hold(Ext(-0.5) * (Ext(data.b1) * data.A12 + Ext(2) * g * data.A22));
    const Ext denominator = Ext(data.b1) * data.k2 + 1;
    // Both quotients are finished before either is stored, so a fault in the second cannot leave a
    // new r0 beside an old r1.
    const double r0 = hold(Ext(data.k1) / denominator);
    const double r1 = hold(Ext(data.k2) / denominator);
    data.r0 = r0;
    data.r1 = r1;
}

// Does the computation of GetCoefButtonClick() in one call, without its check of the constraints:
// a caller that cares must ask constraintsHold() itself.
TRegulatorData synthesize(double q, double a1, double a2, double b0, double b1) {
    TRegulatorData data = solveRiccati(q, a1, a2, b0, b1);
    computeGains(data);
    return data;
}

} // namespace kalvor

namespace {

// The design's decimal defaults, in the separator of the user's locale so that they
// always convert.
QString decimalText(double value) {
    return kalvor::writeNumber(value, QLocale());
}

// GoButtonClick() recognises these items by their opening words, so a change to the start of an
// item must be made in its table of keys too.
const QString taskItems[] = {
    QStringLiteral("Расчет оптимально-управляющего сигнала и оптимального переходного процесса"),
    QStringLiteral(
        "Расчет кривой D-разбиения в плоскости параметра m квазиоптимального регулятора"),
    QStringLiteral("Моделирование оптимального процесса настройки коэффициента усиления "
                   "регулятора квазиоптимальной системы"),
};

// The window font in its condensed face where there is one: the layout was designed for a
// narrow face, and the longest task item fills the combo box only in a condensed one.
QFont formFont() {
    QFont font = kalvor::windowFont();
    // The condensed face goes in front of the usual families, which remain as fallbacks where it
    // is not installed.
    font.setFamilies(QStringList{QStringLiteral("DejaVu Sans Condensed")} + font.families());
    return font;
}

// Shows a result from its first character on, as a number is read, even when the field
// is too narrow for all of it.
void showResult(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    // setText() leaves the cursor at the end, which would scroll a long number to its last digits.
    edit->setCursorPosition(0);
}

} // namespace

// Child widgets get this window as parent, which deletes them. The message sink is not owned and
// must outlive the window.
TMainForm::TMainForm(kalvor::MessageSink &messages, QWidget *parent)
    : QWidget(parent), messages_(messages) {
    setWindowTitle(QStringLiteral("Kalvor"));
    setFont(formFont());
    QPalette look = palette();
    look.setColor(QPalette::Window, look.color(QPalette::Button));
    setPalette(look);
    kalvor::placeWindow(*this, 192, 107, 662, 404);

    addHeading(QStringLiteral("Исходные данные:"), 8, 8);
    addLabel(QStringLiteral("kx11 ="), 16, 40);
    addLabel(QStringLiteral("kx12 ="), 144, 40);
    addLabel(QStringLiteral("kx21 ="), 16, 72);
    addLabel(QStringLiteral("kx22 ="), 144, 72);
    addLabel(QStringLiteral("ku1 ="), 280, 40);
    addLabel(QStringLiteral("ku2 ="), 280, 72);
    addLabel(QStringLiteral("ky1 ="), 408, 40);
    addLabel(QStringLiteral("ky2 ="), 408, 72);
    addLabel(QStringLiteral("Управляемость"), 304, 96);
    addLabel(QStringLiteral("Наблюдаемость"), 440, 96);
    addLabel(QStringLiteral("Ранг ="), 272, 128);
    addLabel(QStringLiteral("Ранг ="), 408, 128);
    addHeading(QStringLiteral("Введите:"), 8, 160);
    addLabel(QStringLiteral("q ="), 16, 192);
    addLabel(QStringLiteral("a1 ="), 128, 192);
    addLabel(QStringLiteral("a2 ="), 240, 192);
    addLabel(QStringLiteral("b0 ="), 352, 192);
    addLabel(QStringLiteral("b1 ="), 464, 192);
    addLabel(QStringLiteral("A11 ="), 128, 240);
    addLabel(QStringLiteral("A12 ="), 280, 240);
    addLabel(QStringLiteral("A22 ="), 432, 240);
    addHeading(QStringLiteral("Выберите решаемую задачу:"), 8, 272);

    // Created in the order of the tab sequence.
    kx11Edit = addEdit("kx11Edit", 56, 32, 65, QStringLiteral("0"));
    kx21Edit = addEdit("kx21Edit", 56, 64, 65, QStringLiteral("-2"));
    kx12Edit = addEdit("kx12Edit", 192, 32, 65, QStringLiteral("1"));
    kx22Edit = addEdit("kx22Edit", 192, 64, 65, QStringLiteral("-5"));
    ku1Edit = addEdit("ku1Edit", 320, 32, 65, QStringLiteral("0"));
    ku2Edit = addEdit("ku2Edit", 320, 64, 65, QStringLiteral("1"));
    ky1Edit = addEdit("ky1Edit", 456, 32, 65, QStringLiteral("1"));
    ky2Edit = addEdit("ky2Edit", 456, 64, 65, QStringLiteral("2"));
    RankButton = addButton("RankButton", 8, 120, 113, QStringLiteral("Вычислить ранг"));
    RankUEdit = addEdit("RankUEdit", 320, 120, 65, QString());
    RankYEdit = addEdit("RankYEdit", 456, 120, 65, QString());
    qEdit = addEdit("qEdit", 48, 184, 65, decimalText(0.15));
    a1Edit = addEdit("a1Edit", 160, 184, 65, QStringLiteral("3"));
    a2Edit = addEdit("a2Edit", 272, 184, 65, decimalText(2.5));
    b0Edit = addEdit("b0Edit", 384, 184, 65, QStringLiteral("6"));
    b1Edit = addEdit("b1Edit", 496, 184, 65, decimalText(0.1));
    A11Edit = addEdit("A11Edit", 168, 232, 89, QString());
    GetCoefButton = addButton("GetCoefButton", 8, 232, 105, QStringLiteral("Вычислить"));
    A12Edit = addEdit("A12Edit", 320, 232, 89, QString());
    A22Edit = addEdit("A22Edit", 472, 232, 89, QString());

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // The text is exactly what was chosen or typed: no completion, and Enter adds no item.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (const QString &item : taskItems)
        ComboBox1->addItem(item);
    // Nothing is chosen at the start, so pressing the button without a choice leads to the warning
    // in GoButtonClick().
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    ComboBox1->setGeometry(8, 296, 641, 21);

    GoButton = addButton("GoButton", 56, 336, 89, QStringLiteral("Решить"));
    // Stays disabled until GetCoefButtonClick() has stored a first complete record, so no task
    // window is opened from here without one.
    GoButton->setEnabled(false);
    QuitButton = addButton("QuitButton", 496, 336, 75, QStringLiteral("Выход"));

    QWidget *const tabOrder[] = {
        kx11Edit,   kx21Edit,      kx12Edit,  kx22Edit, ku1Edit,   ku2Edit,  ky1Edit,   ky2Edit,
        RankButton, RankUEdit,     RankYEdit, qEdit,    a1Edit,    a2Edit,   b0Edit,    b1Edit,
        A11Edit,    GetCoefButton, A12Edit,   A22Edit,  ComboBox1, GoButton, QuitButton};
    // Links each widget to its predecessor, hence the start at 1. A new control has to be added to
    // the array at its place in the sequence.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(RankButton, &QPushButton::clicked, this, &TMainForm::RankButtonClick);
    connect(GetCoefButton, &QPushButton::clicked, this, &TMainForm::GetCoefButtonClick);
    connect(GoButton, &QPushButton::clicked, this, &TMainForm::GoButtonClick);
    connect(QuitButton, &QPushButton::clicked, this, &TMainForm::QuitButtonClick);
}

// The pointers are stored without taking ownership. Any of them may be null: the loop here,
// GoButtonClick() and closeEvent() all test before use.
void TMainForm::setTaskWindows(QWidget *calcOpt, QWidget *dCurve, QWidget *model) {
    calcOptForm_ = calcOpt;
    dCurveForm_ = dCurve;
    modelForm_ = model;
    // Only the main window keeps the program running.
    for (QWidget *window : {calcOptForm_, dCurveForm_, modelForm_})
        if (window)
            window->setAttribute(Qt::WA_QuitOnClose, false);
}

QLabel *TMainForm::addLabel(const QString &text, int left, int top) {
    auto *label = new QLabel(text, this);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel *TMainForm::addHeading(const QString &text, int left, int top) {
    QLabel *label = addLabel(text, left, top);
    kalvor::makeHeading(*label, 12);
    // addLabel() sized the label for the window font; the heading font set since then needs a new
    // fit, or the text could be cut off.
    label->adjustSize();
    return label;
}

QLineEdit *TMainForm::addEdit(const char *name, int left, int top, int width, const QString &text) {
    auto *edit = new QLineEdit(text, this);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QPushButton *TMainForm::addButton(const char *name, int left, int top, int width,
                                  const QString &text) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, width, 25);
    return button;
}

void TMainForm::RankButtonClick() {
    kalvor::guardHandler(messages_, [this] {
        const QLocale locale;
        // The order fixes the meaning of v[0]..v[7] in the two GetRank calls below. It goes row by
        // row through the matrix and differs from the tab order, which goes by columns.
        QLineEdit *const edits[] = {kx11Edit, kx12Edit, kx21Edit, kx22Edit,
                                    ku1Edit,  ku2Edit,  ky1Edit,  ky2Edit};
        std::array<double, std::size(edits)> v{};
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::optional<double> value = kalvor::readNumber(edits[i]->text(), locale);
            // The first unreadable field ends the click, before any library call, and the rank
            // fields keep what they showed.
            if (!value) {
                messages_.error(QStringLiteral("Неверно введено число!"));
                return;
            }
            v[i] = *value;
        }
        // With the default fields the input column is (0, 1) and the matrix times it is (1, −5),
        // two independent columns, so the rank is 2. For the output row (1, 2) the product is (−4,
        // −9), again independent.
        const int rankU =
            kalvor::callLibrary([&] { return GetRank(v[0], v[1], v[2], v[3], v[4], v[5]); });
        // The transposed matrix with the output row: the rank of the observability matrix.
        const int rankY =
            kalvor::callLibrary([&] { return GetRank(v[0], v[2], v[1], v[3], v[6], v[7]); });
        // Shown after both calls have returned, so a fault in the second does not leave one new
        // rank beside an old one.
        showResult(RankUEdit, QString::number(rankU));
        showResult(RankYEdit, QString::number(rankY));
        if (rankU == 0 && rankY == 0)
            messages_.warning(QStringLiteral("Система не управляема и не наблюдаема"));
    });
}

void TMainForm::GetCoefButtonClick() {
    kalvor::guardHandler(messages_, [this] {
        const QLocale locale;
        // Same order as the parameters of solveRiccati(), to which v[0]..v[4] are passed by
        // position.
        QLineEdit *const edits[] = {qEdit, a1Edit, a2Edit, b0Edit, b1Edit};
        std::array<double, std::size(edits)> v{};
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::optional<double> value = kalvor::readNumber(edits[i]->text(), locale);
            if (!value) {
                messages_.error(QStringLiteral("Не введено или неверно введено число!"));
                return;
            }
            v[i] = *value;
        }
        // Everything is computed aside and becomes the record only when the click reaches
        // its end, so the task windows never see parts of two syntheses.
        TRegulatorData next = kalvor::solveRiccati(v[0], v[1], v[2], v[3], v[4]);
        // The coefficients are shown before the gains are computed, so they stay readable if
        // computeGains() faults; data_ then still holds the previous synthesis.
        showResult(A11Edit, kalvor::writeNumber(next.A11, locale));
        showResult(A12Edit, kalvor::writeNumber(next.A12, locale));
        showResult(A22Edit, kalvor::writeNumber(next.A22, locale));
        // Failed constraints give a warning but do not end the click: the gains are still computed
        // and the record replaced.
        if (!kalvor::constraintsHold(next))
            messages_.warning(QStringLiteral("Не выполняются ограничения!"));
        kalvor::computeGains(next);
        data_ = next;
        GoButton->setEnabled(true);
    });
}

void TMainForm::GoButtonClick() {
    kalvor::guardHandler(messages_, [this] {
        const QString text = ComboBox1->currentText();
        const struct {
            QString key;
            QWidget *window;
        } tasks[] = {
            {QStringLiteral("Расчет оптим"), calcOptForm_},
            {QStringLiteral("Расчет кривой"), dCurveForm_},
            {QStringLiteral("Моделирование"), modelForm_},
        };
        // The text must begin with a whole key, in the same case. "Расчет кривой D" opens the
        // second task, while "Расчет" alone matches no key and ends in the warning. No key is the
        // beginning of another, so the order of the table does not matter.
        for (const auto &task : tasks) {
            if (text.startsWith(task.key, Qt::CaseSensitive)) {
                if (task.window) {
                    // show() would leave a minimised window minimised, so that case needs
                    // showNormal(). Raising and activating serve a window that is already open but
                    // covered by others.
                    if (task.window->isMinimized())
                        task.window->showNormal();
                    else
                        task.window->show();
                    task.window->raise();
                    task.window->activateWindow();
                }
                return;
            }
        }
        messages_.warning(QStringLiteral("Выберите решаемую задачу"));
    });
}

void TMainForm::QuitButtonClick() {
    // close() sends the close event, so the button and the window's own close control both end in
    // closeEvent().
    kalvor::guardHandler(messages_, [this] { close(); });
}

void TMainForm::closeEvent(QCloseEvent *event) {
    kalvor::guardHandler(messages_, [this] {
        for (QWidget *window : {calcOptForm_, dCurveForm_, modelForm_})
            if (window)
                window->close();
    });
    // Accepting and exiting stand outside the guard, so the program still ends when closing a task
    // window raised a fault that the guard reported.
    event->accept();
    // The program ends with its main window, whatever else is open.
    QCoreApplication::exit(0);
}
