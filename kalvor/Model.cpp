#include "Model.h"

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

TuningStart tuningStart(const TRegulatorData &data, double y0, double y1) {
    const double q = data.q, a1 = data.a1, a2 = data.a2, b0 = data.b0, b1 = data.b1;
    TuningStart start{};
    start.qb0 = hold(Ext(b0) * b0 * q);
    start.qb1 = hold(Ext(b1) * b1 * q);
    start.beta0 = hold(sqrt(Ext(a1) * a1 + start.qb0));
    start.beta1 = hold(sqrt((Ext(a2) * a2 + start.qb1) + (Ext(start.beta0) - a1) * 2));
    start.e = hold(Ext(b0) - Ext(b1) * start.beta1);
    const double b1b1beta0 = hold(Ext(b1) * b1 * start.beta0);
    start.D = hold(Ext(b0) * start.e + b1b1beta0);
    start.x10 = hold((Ext(start.e) * y0 - Ext(b1) * y1) / start.D);
    start.x20 = hold((Ext(b1) * start.beta0 * y0 + Ext(b0) * y1) / start.D);
    return start;
}

RegulatorCoefficients regulatorCoefficients(const TRegulatorData &data, double m) {
    const double a2 = data.a2, b0 = data.b0, b1 = data.b1, r0 = data.r0, r1 = data.r1;
    RegulatorCoefficients c{};
    c.c0 = hold((Ext(r0) * b0 - Ext(a2) * r1 * b1) / (Ext(m) * r1));
    c.c1 = hold((Ext(r0) * b1 + (Ext(b0) - Ext(b1) * a2) * r1) / (Ext(m) * r1));
    c.c2 = hold(((Ext(b1) * r1 - Ext(m) * r0) - 1) / (Ext(m) * r1));
    return c;
}

double tuneGain(const TRegulatorData &data, const TuningStart &start, double t1, std::int32_t N) {
    double m = kStartGain;
    for (int iteration = 0; iteration < kTuningIterations; ++iteration) {
        const RegulatorCoefficients c = regulatorCoefficients(data, m);
        const double y0 = hold(Ext(data.b0) * start.x10 + Ext(data.b1) * start.x20);
        // The output's sensitivity at t = 0, from the zero initial sensitivities.
        const double sy0 = hold(Ext(data.b0) * 0.0 + Ext(data.b1) * 0.0);
        const double J = callLibrary([&] {
            return RK8(N, start.x10, start.x20, kInitialControl, 0.0, 0.0, 0.0, 0.0, 0.0, c.c0,
                       c.c1, c.c2, y0, sy0, t1, data.a1, data.a2, data.r0, data.r1, data.q, m);
        });
        const double step = hold(Ext(m) / (Ext(4) * J));
        m = hold(Ext(m) - Ext(step) * J);
    }
    return m;
}

ValueRange tuningOutput(const TRegulatorData &data, std::int32_t N, const double *X1,
                        const double *X2, const double *U, double *Y) {
    const double b0 = data.b0, b1 = data.b1;
    ValueRange range{X1[0], X1[0]};
    for (std::int32_t i = 0; i <= N; ++i) {
        Y[i] = hold(Ext(b0) * X1[i] + Ext(b1) * X2[i]);
        if (i > 0)
            widen(range, X1[i]);
        widen(range, X2[i]);
        widen(range, U[i]);
        widen(range, Y[i]);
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
    button->setGeometry(520, 32, 75, 25);
    return button;
}

} // namespace

TModelForm::TModelForm(const TRegulatorData &data, kalvor::MessageSink &messages, QWidget *parent)
    : QWidget(parent), data_(data), messages_(messages) {
    setObjectName(QStringLiteral("ModelForm"));
    setWindowTitle(QStringLiteral(
        "Моделирование оптимального процесса настройки коэффициента усиления регулятора"));
    setFont(kalvor::windowFont());
    kalvor::placeWindow(*this, 213, 231, 631, 480);

    Label1 = new QLabel(QStringLiteral("Параметры расчета:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    kalvor::makeHeading(*Label1, 12); // 9 point at 96 pixels per inch
    Label1->move(16, 8);
    Label1->adjustSize();
    Label2 = makeLabel(this, "Label2", QStringLiteral("y(0) ="), 24, 40);
    y0Edit = makeEdit(this, "y0Edit", QStringLiteral("10"), 64, 32, 65);
    Label3 = makeLabel(this, "Label3", QStringLiteral("y'(0) ="), 152, 40);
    y1Edit = makeEdit(this, "y1Edit", QStringLiteral("3"), 200, 32, 65);
    Label6 = makeLabel(this, "Label6", QStringLiteral("tкон ="), 288, 40);
    t1Edit = makeEdit(this, "t1Edit", QStringLiteral("5"), 328, 32, 65);
    Label4 = makeLabel(this, "Label4", QStringLiteral("N ="), 416, 40);
    NEdit = makeEdit(this, "NEdit", QStringLiteral("50"), 448, 32, 49);
    CalcButton = makeButton(this, "CalcButton", QStringLiteral("Рассчитать"));
    ExitButton = makeButton(this, "ExitButton", QStringLiteral("Выход"));
    ExitButton->hide();
    pbox = new kalvor::PaintBox(this, 16, 72, 593, 377);
    pbox->setObjectName(QStringLiteral("pbox"));

    // "Рассчитать" comes before the N box in the tab sequence.
    setTabOrder(y0Edit, y1Edit);
    setTabOrder(y1Edit, t1Edit);
    setTabOrder(t1Edit, CalcButton);
    setTabOrder(CalcButton, NEdit);
    setTabOrder(NEdit, ExitButton);

    connect(CalcButton, &QPushButton::clicked, this, &TModelForm::CalcButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TModelForm::ExitButtonClick);
}

void TModelForm::CalcButtonClick() {
    kalvor::guardHandler(messages_, [this] { calculate(); });
}

void TModelForm::calculate() {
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
    const std::optional<std::int32_t> N = readInteger(NEdit->text());
    if (!N)
        return refuse();

    const BusyCursor busy;
    const TRegulatorData data = data_; // the regulator values of this click
    const TuningStart start = tuningStart(data, *y0, *y1);
    const double m = tuneGain(data, start, *t1, *N);
    const RegulatorCoefficients c = regulatorCoefficients(data, m);

    checkSeriesMemory(5, *N);
    SeriesArray T(*N), X1(*N), X2(*N), U(*N), Y(*N);
    callLibrary([&] {
        RK4(*N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1, c.c2, *t1,
            X1.data(), X2.data(), U.data(), T.data());
    });
    const ValueRange range = tuningOutput(data, *N, X1.data(), X2.data(), U.data(), Y.data());

    const ChartFrame frame = chartFrame(pbox->width(), pbox->height());
    const ChartCaption caption{QStringLiteral("m = ") + writeNumber(m, locale),
                               static_cast<int>(nearest(Ext(0.6L) * pbox->width())), frame.yB};
    DrawTimeHistory(*pbox, recorder_, *t1, *N,
                    chartSeries(X1.data(), X2.data(), Y.data(), U.data()), range.min, range.max,
                    caption);

    CalcButton->hide();
    ExitButton->show();
}

void TModelForm::ExitButtonClick() {
    kalvor::guardHandler(messages_, [this] {
        ExitButton->hide();
        CalcButton->show();
        close();
    });
}
