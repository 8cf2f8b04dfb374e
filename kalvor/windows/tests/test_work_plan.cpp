// The progress plan of a real click: the parts that the click begins are those of its plan, in
// its order, and the bar ends at exactly 100 %.

#include "CalcOpt.h"
#include "LongWork.h"
#include "Model.h"
#include "test_chart_support.h"

#include <QtTest>

#include <cstdint>
#include <vector>

using kalvor::WorkPart;
using kalvor::WorkPlan;

namespace {

std::vector<WorkPart> partsOf(const WorkPlan &plan) {
    std::vector<WorkPart> parts;
    for (const kalvor::PlannedPart &planned : plan)
        parts.push_back(planned.part);
    return parts;
}

// The click's plan at N steps.
WorkPlan planOf(const QString &window, std::int32_t N) {
    return window == QLatin1String("calcopt") ? kalvor::optimalControlPlan(N)
                                              : kalvor::tuningPlan(N);
}

template <class Form> void clickAndCheck(std::int32_t N, const QString &window) {
    charttest::SimulationWindow<Form> w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.edit("NEdit")->setText(QString::number(N));
    auto *panel =
        w.form.template findChild<kalvor::ProgressPanel *>(QStringLiteral("ProgressPanel"));
    QVERIFY(panel);
    w.calculate();
    QVERIFY(w.done());
    QCOMPARE(w.messages.boxes.size(), 0);
    QCOMPARE(kalvor::partsOfLastWork(), partsOf(planOf(window, N)));
    QCOMPARE(panel->percent(), std::optional(100));
}

} // namespace

class TestWorkPlan : public QObject {
    Q_OBJECT
private slots:
    void clickEndsItsPlanAtFullBar_data();
    void clickEndsItsPlanAtFullBar();
};

void TestWorkPlan::clickEndsItsPlanAtFullBar_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("N");
    // Steps that are not a whole number of the blocks between two reports, and one step.
    for (const char *window : {"calcopt", "model"})
        for (const int N : {1, 50, 300'001})
            QTest::addRow("%s, N = %d", window, N) << QString::fromLatin1(window) << N;
}

void TestWorkPlan::clickEndsItsPlanAtFullBar() {
    QFETCH(QString, window);
    QFETCH(int, N);
    if (window == QLatin1String("calcopt"))
        clickAndCheck<TCalcOptForm>(N, window);
    else
        clickAndCheck<TModelForm>(N, window);
}

QTEST_MAIN(TestWorkPlan)
#include "test_work_plan.moc"
