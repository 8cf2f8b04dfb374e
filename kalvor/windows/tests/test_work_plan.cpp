// The progress plan of a real click: the parts that the click begins are those of its plan, in
// its order, and the bar ends at exactly 100 %; the same for a save that computes the chart's
// series again, whose plan ends before the chart.

#include "CalcOpt.h"
#include "LongWork.h"
#include "Model.h"
#include "test_chart_support.h"
#include "test_file_support.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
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

// The click's plan at N steps and, with `chartOnly`, what a save computes again: the same
// without the chart's parts.
WorkPlan planOf(const QString &window, std::int32_t N, bool chartOnly) {
    WorkPlan plan =
        window == QLatin1String("calcopt") ? kalvor::optimalControlPlan(N) : kalvor::tuningPlan(N);
    if (chartOnly)
        std::erase_if(plan, [](const kalvor::PlannedPart &p) {
            return p.part == WorkPart::ChartWords || p.part == WorkPart::Chart;
        });
    return plan;
}

template <class Form> void clickAndCheck(std::int32_t N, const QString &window, bool save) {
    charttest::SimulationWindow<Form> w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.edit("NEdit")->setText(QString::number(N));
    auto *panel =
        w.form.template findChild<kalvor::ProgressPanel *>(QStringLiteral("ProgressPanel"));
    QVERIFY(panel);
    w.calculate();
    QVERIFY(w.done());
    QCOMPARE(w.messages.boxes.size(), 0);
    QCOMPARE(kalvor::partsOfLastWork(), partsOf(planOf(window, N, false)));
    QCOMPARE(panel->percent(), std::optional(100));
    if (!save)
        return;

    // The picture saved as SVG: its series computed again behind the same panel.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("chart.svg"));
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    panel->setPercent(0);
    QMenu *menu = w.pbox()->contextMenu();
    emit menu->aboutToShow();
    menu->findChild<QAction *>(QStringLiteral("savePictureAction"))->trigger();
    QCOMPARE(w.messages.boxes.size(), 0);
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(kalvor::partsOfLastWork(), partsOf(planOf(window, N, true)));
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
    QTest::addColumn<bool>("save");
    // Steps that are not a whole number of the blocks between two reports, and one step.
    for (const char *window : {"calcopt", "model"})
        for (const int N : {1, 50, 300'001})
            QTest::addRow("%s, N = %d", window, N) << QString::fromLatin1(window) << N << false;
    QTest::newRow("optimal control, N = 50, saved") << QStringLiteral("calcopt") << 50 << true;
    QTest::newRow("tuning, N = 50, saved") << QStringLiteral("model") << 50 << true;
}

void TestWorkPlan::clickEndsItsPlanAtFullBar() {
    QFETCH(QString, window);
    QFETCH(int, N);
    QFETCH(bool, save);
    if (window == QLatin1String("calcopt"))
        clickAndCheck<TCalcOptForm>(N, window, save);
    else
        clickAndCheck<TModelForm>(N, window, save);
}

QTEST_MAIN(TestWorkPlan)
#include "test_work_plan.moc"
