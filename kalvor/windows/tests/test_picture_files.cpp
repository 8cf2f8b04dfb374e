// Pictures and data saved from the context menus of the three pictures, read back by the
// programs that a user reads them with: Qt's image reader (PNG), Qt SVG (SVG), poppler's
// pdftoppm and pdftotext (PDF), and Python's csv and numpy (check_csv.py, run after this test
// over the files it leaves in KALVOR_CSV_FOLDER with the series computed here without a window).
// Run at device pixel ratio 1 and, with QT_SCALE_FACTOR=2, at ratio 2.
#include "CalcOpt.h"
#include "DCurve.h"
#include "DPartition.h"
#include "LibCall.h"
#include "Model.h"
#include "OptimalControl.h"
#include "PictureFiles.h"
#include "SeriesMemory.h"
#include "StageTexts.h"
#include "Tuning.h"
#include "file_size_limit.h"
#include "test_chart_support.h"
#include "test_file_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <memory>
#include <semaphore>

using namespace charttest;
using kalvor::MessageKind;
using kalvor::PaintBox;

namespace {

// The three pictures, computed: the two charts after "Рассчитать", the D-partition curve once
// painted.
struct Pictures {
    TRegulatorData data = defaultRecord();
    kalvor::RecordedMessages messages;
    TCalcOptForm calcOpt{data, messages};
    TDCurveForm dCurve{data, messages};
    TModelForm model{data, messages};

    Pictures() {
        for (QWidget *window : {static_cast<QWidget *>(&calcOpt), static_cast<QWidget *>(&dCurve),
                                static_cast<QWidget *>(&model)}) {
            window->show();
            if (!QTest::qWaitForWindowExposed(window))
                qWarning("a window was not exposed");
        }
    }
    PaintBox *box(const QString &window) {
        QWidget *form = window == QLatin1String("calcopt")  ? static_cast<QWidget *>(&calcOpt)
                        : window == QLatin1String("dcurve") ? static_cast<QWidget *>(&dCurve)
                                                            : static_cast<QWidget *>(&model);
        return form->findChild<PaintBox *>(QStringLiteral("pbox"));
    }
    void calculate(const QString &window) {
        QWidget *form = window == QLatin1String("calcopt") ? static_cast<QWidget *>(&calcOpt)
                                                           : static_cast<QWidget *>(&model);
        if (window != QLatin1String("dcurve"))
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("CalcButton")),
                              Qt::LeftButton);
        QCoreApplication::processEvents();
    }
};

QAction *menuItem(PaintBox *box, const char *name) {
    QMenu *menu = box->contextMenu();
    emit menu->aboutToShow();
    return menu->findChild<QAction *>(QLatin1String(name));
}

// The pixels of an image, whatever its format and device pixel ratio.
QImage argb(const QImage &image) {
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    pixels.setDevicePixelRatio(1);
    return pixels;
}

// The share of pixels whose colour differs by more than `tolerance` in a channel.
double differingShare(const QImage &a, const QImage &b, int tolerance) {
    if (a.size() != b.size())
        return 1.0;
    const QImage x = argb(a), y = argb(b);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

// The texts that the picture of a window must carry as text.
QStringList textsOf(const QString &window) {
    if (window == QLatin1String("dcurve"))
        return {QStringLiteral("U(0) = "), QStringLiteral("0")};
    QStringList texts{QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("Y"),
                      QStringLiteral("U"), QStringLiteral("0,5")};
    if (window == QLatin1String("model"))
        texts << QStringLiteral("m = -8,4375");
    return texts;
}

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The expected file for check_csv.py: the first line and the values row by row.
bool writeExpected(const QString &base, const QString &header,
                   const std::vector<std::vector<double>> &columns) {
    std::vector<double> values;
    for (std::size_t row = 0; row < columns.front().size(); ++row)
        for (const auto &column : columns)
            values.push_back(column[row]);
    return writeBytes(base + QStringLiteral(".header"), header.toUtf8()) &&
           writeBytes(base + QStringLiteral(".f64"),
                      QByteArray(reinterpret_cast<const char *>(values.data()),
                                 static_cast<qsizetype>(values.size() * sizeof(double))));
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestPictureFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuItems();
    void pngIsTheScreensPicture_data() { addPictureRows(); }
    void pngIsTheScreensPicture();
    void svgHoldsTheDrawing_data() { addPictureRows(); }
    void svgHoldsTheDrawing();
    void pdfHoldsTheDrawing_data() { addPictureRows(); }
    void pdfHoldsTheDrawing();
    void dataOnlyWithAComputedResult();
    void dataForPython();
    void failedSaveKeepsTheOldFile();
    void longDataIsWrittenOffTheThread();
    void savedAfterANewSynthesis_data();
    void savedAfterANewSynthesis();
    void interruptedChartIsSavedAsShown();
    void stoppedSaveWritesNothing_data();
    void stoppedSaveWritesNothing();

private:
    static void addPictureRows();
    QTemporaryDir dir_;
};

void TestPictureFiles::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(dir_.isValid());
    const QByteArray ratio = qgetenv("QT_SCALE_FACTOR");
    Pictures pictures;
    QCOMPARE(pictures.box(QStringLiteral("calcopt"))->devicePixelRatioF(),
             ratio.isEmpty() ? 1.0 : ratio.toDouble());
}

void TestPictureFiles::menuItems() {
    Pictures pictures;
    for (const QString &window : QStringList{"calcopt", "dcurve", "model"}) {
        QMenu *menu = pictures.box(window)->contextMenu();
        QStringList texts;
        for (QAction *action : menu->actions()) {
            texts << action->text();
            QVERIFY(!action->objectName().isEmpty());
        }
        QStringList expected{QStringLiteral("Копировать рисунок"),
                             QStringLiteral("Сохранить рисунок…"),
                             QStringLiteral("Сохранить данные…")};
        if (window != QLatin1String("dcurve")) // the windows with a computation of their own
            expected << QStringLiteral("Рассчитать заново");
        expected << QStringLiteral("Исходный масштаб"); // every picture zooms
        if (window != QLatin1String("dcurve"))          // the charts, to compare
            expected << QStringLiteral("Оставить для сравнения")
                     << QStringLiteral("Убрать сравнение");
        expected << QStringLiteral("Открыть в отдельном окне"); // every picture, large
        QCOMPARE(texts, expected);
    }
}

void TestPictureFiles::addPictureRows() {
    QTest::addColumn<QString>("window");
    QTest::newRow("optimal control") << "calcopt";
    QTest::newRow("D-partition") << "dcurve";
    QTest::newRow("tuning") << "model";
}

void TestPictureFiles::pngIsTheScreensPicture() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    filetest::ScriptedDialogs dialogs;
    // Typed without a suffix, with the PNG type chosen.
    const QString path = dir_.filePath(window + QStringLiteral("-picture"));
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(dialogs.questions.size(), 1);
    QCOMPARE(dialogs.questions[0].filters, (QStringList{QStringLiteral("Рисунок PNG (*.png)"),
                                                        QStringLiteral("Рисунок SVG (*.svg)"),
                                                        QStringLiteral("Документ PDF (*.pdf)")}));

    const QImage saved(path + QStringLiteral(".png"));
    const QImage shown = box->shownPicture();
    QCOMPARE(saved.size(), (box->size() * box->devicePixelRatioF()));
    QCOMPARE(argb(saved), argb(shown));
}

void TestPictureFiles::svgHoldsTheDrawing() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    filetest::ScriptedDialogs dialogs;
    const QString path = dir_.filePath(window + QStringLiteral(".svg"));
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), box->size());
    const QImage shown = box->shownPicture();
    QImage rendered(shown.size(), QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    renderer.render(&painter);
    painter.end();
    const double share = differingShare(rendered, shown, 96);
    qInfo("SVG rendered by Qt SVG: %.3f %% of the pixels differ", share * 100);
    QVERIFY2(share < 0.02, qPrintable(QString::number(share)));

    // Lines as paths, texts as text.
    const QString svg = QString::fromUtf8(readAll(path));
    QVERIFY(svg.count(QStringLiteral("<polyline")) + svg.count(QStringLiteral("<path")) >= 4);
    for (const QString &text : textsOf(window))
        QVERIFY2(svg.contains(QLatin1Char('>') + text), qPrintable(text));
}

void TestPictureFiles::pdfHoldsTheDrawing() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    filetest::ScriptedDialogs dialogs;
    dialogs.filter = QStringLiteral("Документ PDF (*.pdf)");
    const QString path = dir_.filePath(window);
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);
    const QString pdf = path + QStringLiteral(".pdf");

    const qreal ratio = box->devicePixelRatioF();
    const QString rendered = dir_.filePath(window + QStringLiteral("-pdf"));
    QCOMPARE(run(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(96 * ratio), QStringLiteral("-scale-to-x"),
                  QString::number(box->width() * ratio), QStringLiteral("-scale-to-y"),
                  QString::number(box->height() * ratio), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), pdf, rendered}),
             QString());
    const QImage page(rendered + QStringLiteral(".png"));
    const QImage shown = box->shownPicture();
    QCOMPARE(page.size(), shown.size());
    const double share = differingShare(page, shown, 96);
    qInfo("PDF rendered by pdftoppm: %.3f %% of the pixels differ", share * 100);
    QVERIFY2(share < 0.03, qPrintable(QString::number(share)));

    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const QString &expected : textsOf(window))
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
}

void TestPictureFiles::dataOnlyWithAComputedResult() {
    Pictures pictures;
    for (const QString &window : QStringList{"calcopt", "model"}) {
        PaintBox *box = pictures.box(window);
        QVERIFY(!menuItem(box, "saveDataAction")->isVisible());
        pictures.calculate(window);
        QVERIFY(menuItem(box, "saveDataAction")->isVisible());
        // Closed by "Выход", the window forgets its picture and the numbers behind it.
        if (auto *exit = box->window()->findChild<QPushButton *>(QStringLiteral("ExitButton")))
            QTest::mouseClick(exit, Qt::LeftButton);
        QVERIFY(!menuItem(box, "saveDataAction")->isVisible());
    }
    // A chart that a fault ends (every sample 0) has no data.
    auto *y0 = pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y0Edit"));
    auto *y1 = pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y1Edit"));
    y0->setText(QStringLiteral("0"));
    y1->setText(QStringLiteral("0"));
    pictures.calcOpt.show();
    pictures.calculate(QStringLiteral("calcopt"));
    QCOMPARE(pictures.messages.boxes.size(), 1);
    QVERIFY(!menuItem(pictures.box(QStringLiteral("calcopt")), "saveDataAction")->isVisible());

    // The D-partition curve has data while the record gives a curve.
    PaintBox *curve = pictures.box(QStringLiteral("dcurve"));
    curve->repaint();
    QVERIFY(menuItem(curve, "saveDataAction")->isVisible());
    pictures.data.a1 = 0; // 0/0 at ω = 0
    curve->repaint();
    QVERIFY(!menuItem(curve, "saveDataAction")->isVisible());
}

void TestPictureFiles::dataForPython() {
    const QString folder = QString::fromLocal8Bit(qgetenv("KALVOR_CSV_FOLDER"));
    if (folder.isEmpty())
        QSKIP("KALVOR_CSV_FOLDER names the folder that check_csv.py reads");
    QVERIFY(QDir().mkpath(folder));
    Pictures pictures;
    const TRegulatorData data = pictures.data;
    filetest::ScriptedDialogs dialogs;
    for (const QString &window : QStringList{"calcopt", "dcurve", "model"}) {
        pictures.calculate(window);
        dialogs.answers << folder + QLatin1Char('/') + window + QStringLiteral(".csv");
        menuItem(pictures.box(window), "saveDataAction")->trigger();
    }
    QCOMPARE(pictures.messages.boxes.size(), 0);

    // The same series computed without a window, as the windows compute them.
    const std::int32_t N = 50;
    const double tEnd = 5;
    {
        std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
        const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, 10, 3);
        kalvor::callLibrary([&] {
            RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, tEnd, T.data(), X1.data(),
                X2.data());
        });
        kalvor::optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
        QVERIFY(writeExpected(folder + QStringLiteral("/calcopt"), QStringLiteral("t,X1,X2,Y,U"),
                              {T, X1, X2, Y, U}));
    }
    {
        const kalvor::DCurve curve =
            kalvor::ComputeDCurve(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        const std::vector<double> omega = kalvor::dCurveFrequencies();
        std::vector<double> index;
        for (std::size_t i = 0; i < omega.size(); ++i)
            index.push_back(static_cast<double>(i));
        QVERIFY(writeExpected(folder + QStringLiteral("/dcurve"), QStringLiteral("i,ω,U,V"),
                              {index, omega, curve.U, curve.V}));
    }
    {
        const kalvor::TuningStart start = kalvor::tuningStart(data, 10, 3);
        const double m = kalvor::tuneGain(data, start, tEnd, N, {});
        const kalvor::RegulatorCoefficients c = kalvor::regulatorCoefficients(data, m);
        std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
        kalvor::callLibrary([&] {
            RK4(N, start.x10, start.x20, kalvor::kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1,
                c.c2, tEnd, X1.data(), X2.data(), U.data(), T.data());
        });
        QCOMPARE(m, -8.4375);
        // The output as the chart draws it: b0·X1 + b1·X2.
        kalvor::tuningOutput(data, N, X1.data(), X2.data(), U.data(), Y.data());
        QVERIFY(writeExpected(folder + QStringLiteral("/model"), QStringLiteral("t,X1,X2,Y,U,m"),
                              {T, X1, X2, Y, U, std::vector<double>(N + 1, m)}));
    }
}

void TestPictureFiles::failedSaveKeepsTheOldFile() {
    Pictures pictures;
    pictures.calculate(QStringLiteral("calcopt"));
    PaintBox *box = pictures.box(QStringLiteral("calcopt"));
    filetest::ScriptedDialogs dialogs;
    const QByteArray old = "t,X1\r\n0,1\r\n";
    for (const QString &name : QStringList{"data.csv", "picture.png"}) {
        const QString path = dir_.filePath(name);
        QVERIFY(writeBytes(path, old));
        dialogs.answers << path;
        pictures.messages.clear();
        {
            const filetest::FileSizeLimit limit(64);
            menuItem(box,
                     name == QLatin1String("data.csv") ? "saveDataAction" : "savePictureAction")
                ->trigger();
        }
        QCOMPARE(readAll(path), old);
        QCOMPARE(pictures.messages.boxes.size(), 1);
        const kalvor::RecordedMessages::Box shown = pictures.messages.boxes[0];
        QCOMPARE(shown.kind, MessageKind::File);
        QCOMPARE(shown.caption, QStringLiteral("Kalvor"));
        QVERIFY2(
            shown.text.startsWith(QStringLiteral("Не удалось сохранить файл «%1»: ").arg(path)),
            qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(shown.text));
    }
}

void TestPictureFiles::longDataIsWrittenOffTheThread() {
    Pictures pictures;
    pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("NEdit"))
        ->setText(QStringLiteral("200000"));
    pictures.calculate(QStringLiteral("calcopt"));
    QStringList stages;
    bool offThread = true;
    QThread *const ui = QThread::currentThread();
    pictures.calcOpt.setStageObserver([&](const QString &stage) {
        stages << stage;
        offThread = offThread && QThread::currentThread() != ui;
    });
    filetest::ScriptedDialogs dialogs;
    const QString path = dir_.filePath(QStringLiteral("long.csv"));
    dialogs.answers << path;
    menuItem(pictures.box(QStringLiteral("calcopt")), "saveDataAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QVERIFY(offThread);
    QVERIFY(stages.contains(kalvor::dataWritingStage(0)));
    QCOMPARE(stages.last(), kalvor::dataWritingStage(100));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    qint64 lines = 0;
    while (!file.atEnd()) {
        file.readLine();
        ++lines;
    }
    QCOMPARE(lines, 200002); // the column names and N+1 rows
}

void TestPictureFiles::savedAfterANewSynthesis_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("optimal control") << "calcopt";
    QTest::newRow("tuning") << "model";
}

// The files of a chart hold the chart's numbers, those of the record of its click, also when
// the record was synthesized again since; a new click draws the new record's chart.
void TestPictureFiles::savedAfterANewSynthesis() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    filetest::ScriptedDialogs dialogs;
    const auto save = [&](const QString &name) {
        const QString base = dir_.filePath(window + QLatin1Char('-') + name);
        dialogs.answers << base + QStringLiteral(".csv");
        menuItem(box, "saveDataAction")->trigger();
        dialogs.answers << base + QStringLiteral(".svg");
        menuItem(box, "savePictureAction")->trigger();
        return std::pair(readAll(base + QStringLiteral(".csv")),
                         readAll(base + QStringLiteral(".svg")));
    };
    const auto before = save(QStringLiteral("before"));
    const QImage shown = box->shownPicture();

    pictures.data = synthesis(0.5, 3, 2.5, 6, 0.1);
    const auto after = save(QStringLiteral("after"));
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(before.first.count('\n'), qsizetype(52)); // the column names and N+1 rows
    QCOMPARE(after.first, before.first);
    QCOMPARE(after.second, before.second);
    QCOMPARE(box->shownPicture(), shown);

    QWidget *form = box->window();
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("ExitButton")), Qt::LeftButton);
    form->show();
    pictures.calculate(window);
    const auto renewed = save(QStringLiteral("renewed"));
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(renewed.first.count('\n'), qsizetype(52));
    QVERIFY(renewed.first != before.first);
    QVERIFY(renewed.second != before.second);
}

// A chart that a fault ended on the box (every sample 0) is saved as far as it was drawn: its
// series computed again meet the fault at the same place, which is not reported again.
void TestPictureFiles::interruptedChartIsSavedAsShown() {
    Pictures pictures;
    pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y0Edit"))->setText(QStringLiteral("0"));
    pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y1Edit"))->setText(QStringLiteral("0"));
    pictures.calculate(QStringLiteral("calcopt"));
    QCOMPARE(pictures.messages.boxes.size(), 1);
    PaintBox *box = pictures.box(QStringLiteral("calcopt"));
    filetest::ScriptedDialogs dialogs;
    const QString path = dir_.filePath(QStringLiteral("interrupted.svg"));
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 1);

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    const QImage shown = box->shownPicture();
    QImage rendered(shown.size(), QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    renderer.render(&painter);
    painter.end();
    const double share = differingShare(rendered, shown, 96);
    QVERIFY2(share < 0.02, qPrintable(QString::number(share)));
    // Something of the chart was drawn: the picture is not the empty box.
    QVERIFY(differingShare(shown, pictures.box(QStringLiteral("model"))->shownPicture(), 0) > 0);
}

void TestPictureFiles::stoppedSaveWritesNothing_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stage"); // the first stage of the series
    for (const char *action : {"saveDataAction", "savePictureAction"}) {
        const QString file = QLatin1String(action) == QLatin1String("saveDataAction")
                                 ? QStringLiteral("stopped.csv")
                                 : QStringLiteral("stopped.svg");
        QTest::addRow("optimal control, %s", action)
            << "calcopt" << action << file << kalvor::simulationStage();
        QTest::addRow("tuning, %s", action) << "model" << action << file << kalvor::tuningStage(1);
    }
}

// "Отменить" pressed while a save computes the chart's series again ends the save: the old
// file stays whole, no box is shown, the series are freed.
void TestPictureFiles::stoppedSaveWritesNothing() {
    QFETCH(QString, window);
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QString, stage);
    Pictures pictures;
    TSimulationForm *form = window == QLatin1String("calcopt")
                                ? static_cast<TSimulationForm *>(&pictures.calcOpt)
                                : static_cast<TSimulationForm *>(&pictures.model);
    form->findChild<QLineEdit *>(QStringLiteral("NEdit"))->setText(QStringLiteral("1000000"));
    pictures.calculate(window);
    QCOMPARE(pictures.messages.boxes.size(), 0);

    const QString path = dir_.filePath(window + QLatin1Char('-') + file);
    const QByteArray old = "old file\r\n";
    QVERIFY(writeBytes(path, old));
    std::binary_semaphore pressed(0);
    QStringList stages;
    form->setStageObserver([&](const QString &begun) {
        stages << begun;
        if (begun != stage)
            return;
        QMetaObject::invokeMethod(
            form,
            [&] {
                QTest::mouseClick(
                    form->findChild<kalvor::ProgressPanel *>(QStringLiteral("ProgressPanel"))
                        ->cancelButton(),
                    Qt::LeftButton);
                pressed.release();
            },
            Qt::QueuedConnection);
        QVERIFY(pressed.try_acquire_for(std::chrono::seconds(20)));
    });
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    menuItem(pictures.box(window), action.toLatin1().constData())->trigger();

    QCOMPARE(stages.first(), stage);
    QVERIFY(!stages.contains(kalvor::dataWritingStage(0)));
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(readAll(path), old);
    QCOMPARE(kalvor::SeriesArray::alive(), 0);
}

QTEST_MAIN(TestPictureFiles)
#include "test_picture_files.moc"
