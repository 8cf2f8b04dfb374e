#include "CalcOpt.h"

#include "Appearance.h"
#include "HandlerGuard.h"
#include "LibCall.h"
#include "NumberText.h"
#include "PaintBox.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using kalvor::Ext;
using kalvor::hold;

namespace kalvor {

OptimalLoop optimalLoop(const TRegulatorData &data, double y0, double y1) {
    const double q = data.q, a1 = data.a1, a2 = data.a2, b0 = data.b0, b1 = data.b1;
    OptimalLoop loop{};
    loop.qb0 = hold(Ext(b0) * b0 * q);
    loop.qb1 = hold(Ext(b1) * b1 * q);
    loop.beta0 = hold(sqrt(Ext(a1) * a1 + loop.qb0));
    loop.beta1 = hold(sqrt((Ext(a2) * a2 + loop.qb1) + (Ext(loop.beta0) - a1) * 2));
    loop.e = hold(Ext(b0) - Ext(b1) * loop.beta1);
    loop.D = hold(Ext(b0) * loop.e + Ext(b1) * b1 * loop.beta0);
    loop.x10 = hold((Ext(loop.e) * y0 - Ext(b1) * y1) / loop.D);
    loop.x20 = hold((Ext(b1) * loop.beta0 * y0 + Ext(b0) * y1) / loop.D);
    return loop;
}

ValueRange optimalOutputAndControl(const TRegulatorData &data, const OptimalLoop &loop,
                                   std::int32_t N, const double *X1, const double *X2, double *Y,
                                   double *U) {
    const double b0 = data.b0, b1 = data.b1;
    Y[0] = hold(Ext(b0) * X1[0] + Ext(b1) * X2[0]);
    const double g1 = hold(Ext(data.a1) - loop.beta0);
    const double g2 = hold(Ext(data.a2) - loop.beta1);
    U[0] = hold(Ext(g1) * X1[0] + Ext(g2) * X2[0]);
    ValueRange range{X1[0], X1[0]};
    widen(range, X2[0]);
    widen(range, Y[0]);
    widen(range, U[0]);
    for (std::int32_t i = 1; i <= N; ++i) {
        Y[i] = hold(Ext(b0) * X1[i] + Ext(b1) * X2[i]);
        U[i] = hold(Ext(g1) * X1[i] + Ext(g2) * X2[i]);
        widen(range, X1[i]);
        widen(range, X2[i]);
        widen(range, Y[i]);
        widen(range, U[i]);
    }
    return range;
}

} // namespace kalvor

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &text, int left, int top,
                    int width) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(512, 32, 75, 25);
    return button;
}

} // namespace

TCalcOptForm::TCalcOptForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                           QWidget *parent)
    : QWidget(parent), data_(data), messages_(messages) {
    setObjectName(QStringLiteral("CalcOptForm"));
    setWindowTitle(QStringLiteral(
        "Расчет оптимально-управляющего сигнала и оптимального переходного процесса"));
    setFont(kalvor::windowFont());
    kalvor::placeWindow(*this, 196, 146, 617, 480);

    Label1 = new QLabel(QStringLiteral("Параметры расчета:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    kalvor::makeHeading(*Label1, 12); // 9 point at 96 pixels per inch
    Label1->move(8, 8);
    Label1->adjustSize();
    Label2 = makeLabel(this, "Label2", QStringLiteral("y(0) ="), 16, 40);
    y0Edit = makeEdit(this, "y0Edit", QStringLiteral("10"), 56, 32, 65);
    Label3 = makeLabel(this, "Label3", QStringLiteral("y'(0) ="), 144, 40);
    y1Edit = makeEdit(this, "y1Edit", QStringLiteral("3"), 192, 32, 65);
    Label6 = makeLabel(this, "Label6", QStringLiteral("tкон ="), 280, 40);
    t1Edit = makeEdit(this, "t1Edit", QStringLiteral("5"), 320, 32, 65);
    Label4 = makeLabel(this, "Label4", QStringLiteral("N ="), 408, 40);
    NEdit = makeEdit(this, "NEdit", QStringLiteral("50"), 440, 32, 49);
    CalcButton = makeButton(this, "CalcButton", QStringLiteral("Рассчитать"));
    ExitButton = makeButton(this, "ExitButton", QStringLiteral("Выход"));
    ExitButton->hide();
    pbox = new kalvor::PaintBox(this, 8, 72, 593, 377);
    pbox->setObjectName(QStringLiteral("pbox"));

    setTabOrder(y0Edit, y1Edit);
    setTabOrder(y1Edit, t1Edit);
    setTabOrder(t1Edit, NEdit);
    setTabOrder(NEdit, CalcButton);
    setTabOrder(CalcButton, ExitButton);

    connect(CalcButton, &QPushButton::clicked, this, &TCalcOptForm::CalcButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TCalcOptForm::ExitButtonClick);
}

void TCalcOptForm::CalcButtonClick() {
    kalvor::guardHandler(messages_, [this] { calculate(); });
}

void TCalcOptForm::calculate() {
    using namespace kalvor;
    const QLocale locale;
    auto refuse = [this] {
        messages_.error(QStringLiteral("Не введено или неверно введено число!"));
    };
    const std::optional<double> y0 = readNumber(y0Edit->text(), locale);
    if (!y0)
        return refuse();
    const std::optional<double> y1 = readNumber(y1Edit->text(), locale);
    if (!y1)
        return refuse();
    const std::optional<double> t1 = readNumber(t1Edit->text(), locale);
    if (!t1)
        return refuse();
    // A negative N would leave the arrays without room for element 0, which the library
    // writes all the same: refused like a text that does not convert.
    const std::optional<std::int32_t> N = readInteger(NEdit->text());
    if (!N || *N < 0)
        return refuse();

    const BusyCursor busy;
    checkSeriesMemory(5, *N);
    SeriesArray T(*N), X1(*N), X2(*N), Y(*N), U(*N);

    const OptimalLoop loop = optimalLoop(data_, *y0, *y1);
    callLibrary([&] {
        RK2(*N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, *t1, T.data(), X1.data(), X2.data());
    });
    const ValueRange range =
        optimalOutputAndControl(data_, loop, *N, X1.data(), X2.data(), Y.data(), U.data());

    DrawTimeHistory(*pbox, recorder_, *t1, *N,
                    chartSeries(X1.data(), X2.data(), Y.data(), U.data()), range.min, range.max);

    CalcButton->hide();
    ExitButton->show();
}

void TCalcOptForm::ExitButtonClick() {
    kalvor::guardHandler(messages_, [this] {
        ExitButton->hide();
        CalcButton->show();
        close();
    });
}
