// The summary window: its text before and after a synthesis and the clicks of the two
// computing windows (the figures of the core, written in the locale's separator), its copy to
// the clipboard, its names for a screen reader, the main window's item and key that show it,
// and the one-line verdict of a synthesis.

#include "CalcOpt.h"
#include "Canvas.h"
#include "DCurvePicture.h"
#include "DesignFile.h"
#include "Main.h"
#include "Model.h"
#include "Printing.h"
#include "Report.h"
#include "Summary.h"
#include "SummaryForm.h"
#include "Synthesis.h"
#include "test_file_support.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <charconv>

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);

// The shortest text of the double in the Russian separator, as the summary writes it.
QString shortest(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The main window and the three windows the summary follows, as the program makes them.
struct Program {
    kalvor::RecordedMessages messages;
    TMainForm main{messages};
    TCalcOptForm calcOpt{main.regulatorData(), messages};
    TModelForm model{main.regulatorData(), messages};
    TSummaryForm summary{main.regulatorData(), messages};
    Program() {
        main.setTaskWindows(&calcOpt, nullptr, &model);
        kalvor::attachSummary(summary, main, calcOpt, model);
    }

    void synthesize(const QStringList &texts) {
        const char *boxes[] = {"qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"};
        for (int k = 0; k < 5; ++k)
            main.findChild<QLineEdit *>(boxes[k])->setText(texts[k]);
        main.findChild<QPushButton *>("GetCoefButton")->click();
    }
    QString text() { return summary.findChild<QPlainTextEdit *>("SummaryText")->toPlainText(); }
    // The summary shown for the default design's synthesis and both clicks.
    void showWholeDefaultDesign() {
        summary.show();
        synthesize({"0,15", "3", "2,5", "6", "0,1"});
        calcOpt.CalcButtonClick();
        model.CalcButtonClick();
    }
};

} // namespace

class TestSummaryWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(russian); }
    void beforeSynthesis();
    void followsSynthesisAndClicks();
    void otherRootGivesTheStabilisingSolution();
    void hiddenWindowComputesWhenShown();
    void copiesItsText();
    void savesTheReport();
    void savesTheReportAsHtml_data();
    void savesTheReportAsHtml();
    void printsTheReport();
    void namedForScreenReaders();
    void shownByTheMainWindowsKeyAndMenu();
    void verdicts_data();
    void verdicts();
    void statusBarSaysTheVerdict_data();
    void statusBarSaysTheVerdict();
};

void TestSummaryWindow::beforeSynthesis() {
    Program p;
    p.summary.show();
    QTRY_VERIFY(p.text().contains(QStringLiteral("Синтез ещё не выполнен")));
    QCOMPARE(p.summary.windowTitle(), QStringLiteral("Сводка проекта"));
}

void TestSummaryWindow::followsSynthesisAndClicks() {
    Program p;
    p.summary.show();
    p.synthesize({"0,15", "3", "2,5", "6", "0,1"});
    const TRegulatorData &d = p.main.regulatorData();
    QTRY_VERIFY(p.text().contains(QStringLiteral("A11 = %1;").arg(shortest(d.A11))));
    const QString text = p.text();
    QVERIFY(text.contains(QStringLiteral("Стабилизирующее: да")));
    QVERIFY(text.contains(QStringLiteral("k1 = %1; k2 = %2").arg(shortest(d.k1), shortest(d.k2))));
    QVERIFY(text.contains(QStringLiteral("r0 = %1; r1 = %2").arg(shortest(d.r0), shortest(d.r1))));
    // The default plant's stable m: below 0, 0 itself, and beyond U(0).
    const auto intervals = kalvor::stableGainIntervals(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
    QVERIFY(intervals && intervals->size() == 2);
    QVERIFY2(
        text.contains(QStringLiteral("(−∞; 0] ∪ (%1; +∞)").arg(shortest(*intervals->at(1).low))),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Расчёт ещё не выполнен (окно оптимального")));
    // The optimal loop's complex pair.
    const auto loop = kalvor::optimalLoopPolynomial(d);
    const auto poles = kalvor::loopPoles(*loop);
    QVERIFY(text.contains(QStringLiteral("Полюсы, 1/с: %1 ± %2·j")
                              .arg(shortest(poles->at(0).real()), shortest(poles->at(0).imag()))));

    // A click of the optimal control window: its figures, for its record and inputs.
    p.calcOpt.findChild<QLineEdit *>("NEdit")->setText(QStringLiteral("200"));
    p.calcOpt.CalcButtonClick();
    const kalvor::TransientFigures t = kalvor::optimalTransientFigures(d, {10, 3, 5, 200});
    QTRY_VERIFY(p.text().contains(
        QStringLiteral("∫(q·y² + u²)dt = %1").arg(shortest(*t.simulatedCriterion))));
    QVERIFY(p.text().contains(QStringLiteral("x0ᵀ·P·x0 стабилизирующего решения = %1")
                                  .arg(shortest(*t.theoreticalCriterion))));
    QVERIFY(p.text().contains(
        QStringLiteral("Время установления (5 %) = %1 с").arg(shortest(*t.settling))));
    QVERIFY(p.text().contains(QStringLiteral("N = 200")));
    // A click of the tuning window.
    p.model.CalcButtonClick();
    const kalvor::TuningFigures tuned = kalvor::tuningFigures(d, {10, 3, 5, 50});
    QTRY_VERIFY(p.text().contains(QStringLiteral("Итоговое m = -8,4375")));
    QVERIFY(p.text().contains(
        QStringLiteral("Проход 1: m = -20; J = %1").arg(shortest(tuned.passes[0].J))));
    QVERIFY(p.text().contains(QStringLiteral("Итоговое m в области устойчивости: да")));
    QVERIFY(p.text().contains(QStringLiteral("Критерий при итоговом m (формула трапеций) = %1")
                                  .arg(shortest(*tuned.finalCriterion))));
}

void TestSummaryWindow::otherRootGivesTheStabilisingSolution() {
    Program p;
    p.summary.show();
    p.synthesize({"1", "-2", "-1", "1", "0,2"});
    QTRY_VERIFY(p.text().contains(QStringLiteral("Стабилизирующее: нет")));
    const TRegulatorData &d = p.main.regulatorData();
    const auto s = kalvor::stabilisingSolution(d.q, d.a1, d.a2, d.b0, d.b1);
    QVERIFY(s);
    QVERIFY(p.text().contains(QStringLiteral("A11 = %1; A12 = %2; A22 = %3")
                                  .arg(shortest(s->A11), shortest(s->A12), shortest(s->A22))));
    // The loop of the found gains is not stable: a pole on the right.
    const auto loop = kalvor::gainLoop(d);
    QVERIFY(loop && !kalvor::isHurwitz(*loop));
}

void TestSummaryWindow::hiddenWindowComputesWhenShown() {
    Program p;
    p.synthesize({"0,15", "3", "2,5", "6", "0,1"});
    QTest::qWait(20);
    QVERIFY(p.text().contains(QStringLiteral("Синтез ещё не выполнен")));
    p.summary.show();
    QTRY_VERIFY(p.text().contains(QStringLiteral("Стабилизирующее: да")));
}

void TestSummaryWindow::copiesItsText() {
    Program p;
    p.summary.show();
    p.synthesize({"0,15", "3", "2,5", "6", "0,1"});
    QTRY_VERIFY(p.text().contains(QStringLiteral("Стабилизирующее")));
    QGuiApplication::clipboard()->clear();
    p.summary.findChild<QPushButton *>("CopyButton")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), p.text());
}

void TestSummaryWindow::savesTheReport() {
    Program p;
    p.showWholeDefaultDesign();
    QTRY_VERIFY(p.text().contains(QStringLiteral("Итоговое m")));
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("report.pdf"));
    filetest::ScriptedDialogs dialogs;
    dialogs.answers = {path};
    p.summary.findChild<QPushButton *>("SaveReportButton")->click();
    QCOMPARE(dialogs.questions.size(), 1);
    QVERIFY(p.messages.boxes.isEmpty());
    // The summary, then the three pictures a page each.
    const kalvor::DesignReport report = kalvor::designReport(p.summary.state(), russian);
    QCOMPARE(report.pictures.size(), std::size_t(3));
    QCOMPARE(report.summary, p.text());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF"));
    // A cancelled dialog writes nothing.
    QVERIFY(QFile::remove(path));
    p.summary.findChild<QPushButton *>("SaveReportButton")->click();
    QVERIFY(!QFile::exists(path));
}

namespace {

// A program's standard output; empty when it could not run or failed.
QByteArray outputOf(const QString &program, const QStringList &arguments,
                    const QByteArray &input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// What Python's HTML parser reads in a report: the heading, the <pre> text, and for each
// picture its heading and the size of its embedded PNG as Python's zlib-free PNG header
// read gives it, one line each.
const char *const readHtmlReport = R"(
import base64, html.parser, struct, sys
class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.where = None; self.parts = []
    def handle_starttag(self, tag, attrs):
        self.where = tag
        if tag == "img":
            src = dict(attrs)["src"]
            head, data = src.split(",", 1)
            assert head == "data:image/png;base64", head
            png = base64.b64decode(data)
            assert png[:8] == b"\x89PNG\r\n\x1a\n"
            w, h = struct.unpack(">II", png[16:24])
            self.parts.append("img %d %d" % (w, h))
    def handle_endtag(self, tag):
        self.where = None
    def handle_data(self, data):
        if self.where in ("h1", "h2", "pre"):
            self.parts.append(self.where + " " + data)
reader = Reader(); reader.feed(sys.stdin.read())
sys.stdout.write("\n".join(reader.parts))
)";

} // namespace

// The report as HTML, chosen by the file's name or by the dialog's file type: Python's HTML
// parser reads back the summary's text as it stands (every < and & in it plain text) and the
// three pictures as PNGs of the boxes' sizes, each under its title.
void TestSummaryWindow::savesTheReportAsHtml_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("by the name") << "report.html"
                                 << "Отчёт PDF (*.pdf)"
                                 << "report.html";
    QTest::newRow("by the type") << "report.htm" << kalvor::htmlReportFilter() << "report.htm";
    QTest::newRow("by the type, no ending") << "report" << kalvor::htmlReportFilter() << "report";
}

void TestSummaryWindow::savesTheReportAsHtml() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    Program p;
    p.showWholeDefaultDesign();
    QTRY_VERIFY(p.text().contains(QStringLiteral("Итоговое m")));
    QTemporaryDir directory;
    filetest::ScriptedDialogs dialogs;
    dialogs.filter = filter;
    dialogs.answers = {directory.filePath(name)};
    p.summary.findChild<QPushButton *>("SaveReportButton")->click();
    QVERIFY(p.messages.boxes.isEmpty());
    QFile file(directory.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    QVERIFY(html.startsWith("<!DOCTYPE html>"));
    const QString read = QString::fromUtf8(
        outputOf(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(readHtmlReport)}, html));
    QVERIFY(!read.isEmpty());
    const kalvor::DesignReport report = kalvor::designReport(p.summary.state(), russian);
    QStringList lines = p.text().split(QLatin1Char('\n'));
    QStringList expected{QStringLiteral("h1 ") + lines.takeFirst()};
    expected << QStringLiteral("pre ") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const kalvor::ReportPicture &picture : report.pictures)
        expected << QStringLiteral("h2 ") + picture.title
                 << QStringLiteral("img %1 %2").arg(picture.width).arg(picture.height);
    QCOMPARE(report.pictures.size(), std::size_t(3));
    QCOMPARE(read.split(QLatin1Char('\n')).size(),
             expected.join(QLatin1Char('\n')).split(QLatin1Char('\n')).size());
    QCOMPARE(read, expected.join(QLatin1Char('\n')));
}

// "Печать…" prints the report's pages on the printer (a PDF printer here, without the
// dialog): pdftoppm renders the summary's page and one page a picture, the D-partition's with
// its green curve and the orange marks of stable m.
void TestSummaryWindow::printsTheReport() {
    Program p;
    p.showWholeDefaultDesign();
    QTRY_VERIFY(p.text().contains(QStringLiteral("Итоговое m")));
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    kalvor::printWithoutDialog(&printer);
    p.summary.findChild<QPushButton *>("PrintButton")->click();
    kalvor::printWithoutDialog(nullptr);
    QVERIFY(p.messages.boxes.isEmpty());
    const QString info = QString::fromUtf8(outputOf(QStringLiteral("pdfinfo"), {path}));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b"))), qPrintable(info));
    const QString rendered = directory.filePath(QStringLiteral("page"));
    QVERIFY(QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                               path, rendered}) == 0);
    // The colours of a page, allowing for the smoothing of a rendered line.
    const auto holds = [](const QImage &page, const QColor &colour) {
        int count = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                count += std::abs(c.red() - colour.red()) < 40 &&
                         std::abs(c.green() - colour.green()) < 40 &&
                         std::abs(c.blue() - colour.blue()) < 40;
            }
        return count;
    };
    const QImage first(rendered + QStringLiteral("-1.png"));
    const QImage curvePage(rendered + QStringLiteral("-3.png"));
    QVERIFY(!first.isNull() && !curvePage.isNull());
    QVERIFY(holds(first, Qt::black) > 200); // the summary's text
    QCOMPARE(holds(first, kalvor::colors::green), 0);
    QVERIFY(holds(curvePage, kalvor::colors::green) > 100);
    QVERIFY(holds(curvePage, kalvor::kStableMarkColor) > 50);
}

void TestSummaryWindow::namedForScreenReaders() {
    Program p;
    p.summary.show();
    const auto *text = p.summary.findChild<QPlainTextEdit *>("SummaryText");
    QCOMPARE(text->accessibleName(), QStringLiteral("Сводка проекта"));
    QVERIFY(!text->accessibleDescription().isEmpty());
    QVERIFY(text->isReadOnly());
    QCOMPARE(p.summary.findChild<QPushButton *>("CopyButton")->text(),
             QStringLiteral("Копировать сводку"));
    QCOMPARE(p.summary.findChild<QPushButton *>("CloseButton")->text(), QStringLiteral("Закрыть"));
    // The text takes the focus by Tab, then the buttons.
    QVERIFY(text->focusPolicy() & Qt::TabFocus);
}

void TestSummaryWindow::shownByTheMainWindowsKeyAndMenu() {
    Program p;
    p.main.show();
    QVERIFY(QTest::qWaitForWindowActive(&p.main));
    QTest::keyClick(&p.main, Qt::Key_I, Qt::ControlModifier);
    QTRY_VERIFY(p.summary.isVisible());
    p.summary.close();
    QVERIFY(!p.summary.isVisible());
    QAction *item = nullptr;
    for (QAction *action : p.main.designMenu()->actions())
        if (action->text() == QStringLiteral("Сводка проекта"))
            item = action;
    QVERIFY(item);
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    item->trigger();
    QTRY_VERIFY(p.summary.isVisible());
}

void TestSummaryWindow::verdicts_data() {
    QTest::addColumn<QStringList>("plant");
    QTest::addColumn<QString>("start");
    QTest::newRow("stabilising") << QStringList{"0.15", "3", "2.5", "6", "0.1"}
                                 << QStringLiteral("Решение стабилизирующее; полюсы контура: ");
    QTest::newRow("other root") << QStringList{"1", "-2", "-1", "1", "0.2"}
                                << QStringLiteral("Найденное решение не стабилизирующее; "
                                                  "стабилизирующее: A11 = ");
    QTest::newRow("solver fails") << QStringList{"5", "-0.5", "1", "1", "0"}
                                  << QStringLiteral("Решение не найдено; стабилизирующее: A11 = ");
    QTest::newRow("not stabilisable")
        << QStringList{"1", "-1", "0", "-1", "1"}
        << QStringLiteral("Найденное решение не стабилизирующее; стабилизирующее решение не "
                          "существует: объект не стабилизируем.");
}

void TestSummaryWindow::verdicts() {
    QFETCH(QStringList, plant);
    QFETCH(QString, start);
    const TRegulatorData d =
        kalvor::solveRiccati(plant[0].toDouble(), plant[1].toDouble(), plant[2].toDouble(),
                             plant[3].toDouble(), plant[4].toDouble());
    TRegulatorData withGains = d;
    try {
        kalvor::computeGains(withGains);
    } catch (const kalvor::FpError &) {
    }
    const QString verdict = kalvor::synthesisVerdict(withGains, russian);
    QVERIFY2(verdict.startsWith(start), qPrintable(verdict));
    QVERIFY(!verdict.contains(QLatin1Char('\n')));
}

void TestSummaryWindow::statusBarSaysTheVerdict_data() {
    verdicts_data();
}

void TestSummaryWindow::statusBarSaysTheVerdict() {
    QFETCH(QStringList, plant);
    QFETCH(QString, start);
    Program p;
    p.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.main));
    const QSize designed = p.main.size();
    auto *go = p.main.findChild<QPushButton *>("GetCoefButton");
    const QRect buttonPlace = go->geometry();
    for (QString &text : plant) // typed in the window's Russian separator
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    p.synthesize(plant);
    auto *bar = p.main.findChild<QStatusBar *>();
    if (!p.messages.boxes.isEmpty() && p.messages.boxes.last().kind == kalvor::MessageKind::Fault) {
        // The gains fault (a plant that cannot be stabilised): the click ends in its box and
        // leaves no record, so there is no verdict to show.
        QVERIFY(!bar || bar->currentMessage().isEmpty());
        return;
    }
    QVERIFY(bar);
    const QString verdict = kalvor::synthesisVerdict(p.main.regulatorData(), QLocale());
    QVERIFY2(verdict.startsWith(start), qPrintable(verdict));
    QCOMPARE(bar->currentMessage(), verdict);
    // The bar lies below the designed window, which grows by its height; no control moves.
    QCOMPARE(p.main.size(), QSize(designed.width(), designed.height() + bar->height()));
    QCOMPARE(bar->geometry(), QRect(0, designed.height(), designed.width(), bar->height()));
    QCOMPARE(go->geometry(), buttonPlace);
    // Said with the solution's elements, in the window's one notice.
    QAccessibleInterface *said = nullptr;
    for (QObject *child : p.main.children()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->role() == QAccessible::Notification)
            said = iface;
    }
    QVERIFY(said);
    const auto shown = [&](const char *name) {
        return p.main.findChild<QLineEdit *>(name)->text();
    };
    QCOMPARE(said->text(QAccessible::Name),
             QStringLiteral("A11 = %1, A12 = %2, A22 = %3. %4")
                 .arg(shown("A11Edit"), shown("A12Edit"), shown("A22Edit"), verdict));
    QVERIFY(!said->state().invisible);

    // A design opened clears the record, and the line with it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("опыт.kalvor"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kalvor::designText(p.main.design()));
    file.close();
    QVERIFY(p.main.openDesign(path));
    QVERIFY(bar->currentMessage().isEmpty());
}

QTEST_MAIN(TestSummaryWindow)
#include "test_summary_window.moc"
