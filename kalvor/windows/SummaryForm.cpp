#include "SummaryForm.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "FileDialogs.h"
#include "HandlerGuard.h"
#include "Help.h"
#include "LongWork.h"
#include "Main.h"
#include "Report.h"
#include "SafeFile.h"
#include "SeriesMemory.h"
#include "SimulationForm.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>

#include <charconv>
#include <cmath>

namespace kalvor {

namespace {

// The shortest text that reads back to the double, in the locale's separator: "0,15",
// "-8,4375", "1,5E-7".
QString number(double value, const QLocale &locale) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1.5e-07 as 1,5E-7.
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        exponent.remove(
            0,
            exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')) ? 1 : 0);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = text.left(e) + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) +
               exponent;
    }
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("да") : QStringLiteral("нет");
}

template <class T, class Show> QString figureText(const Figure<T> &figure, Show &&show) {
    return figure ? show(*figure) : absenceWords(figure.absence, figure.fault);
}

QString polesText(const Poles &poles, const QLocale &locale) {
    // A complex pair as re ± im·j.
    if (poles.size() == 2 && poles[0].imag() != 0.0 && poles[1] == std::conj(poles[0]))
        return QStringLiteral("%1 ± %2·j")
            .arg(number(poles[0].real(), locale), number(std::fabs(poles[0].imag()), locale));
    QStringList parts;
    for (const std::complex<double> &pole : poles)
        parts << number(pole.real(), locale);
    return parts.join(QStringLiteral("; "));
}

QString intervalText(const GainInterval &interval, const QLocale &locale) {
    return QStringLiteral("%1%2; %3%4")
        .arg(interval.low && interval.lowIncluded ? QStringLiteral("[") : QStringLiteral("("),
             interval.low ? number(*interval.low, locale) : QStringLiteral("−∞"),
             interval.high ? number(*interval.high, locale) : QStringLiteral("+∞"),
             interval.high && interval.highIncluded ? QStringLiteral("]") : QStringLiteral(")"));
}

QString inputsText(const SimulationInputs &in, const QLocale &locale) {
    return QStringLiteral("y(0) = %1, y'(0) = %2, tкон = %3, N = %4")
        .arg(number(in.y0, locale), number(in.y1, locale), number(in.tEnd, locale))
        .arg(in.N);
}

} // namespace

QString absenceWords(Absence absence, FpFault fault) {
    switch (absence) {
    case Absence::Fault:
        return QStringLiteral("не вычисляется: %1.").arg(QString::fromLatin1(faultMessage(fault)));
    case Absence::OutOfMemory:
        return QStringLiteral("не вычисляется: не хватает памяти.");
    case Absence::NoSolution:
        return QStringLiteral("решение не найдено.");
    case Absence::NotStabilisable:
        return QStringLiteral("не существует: объект не стабилизируем.");
    case Absence::PoleOnImaginaryAxis:
        return QStringLiteral("не существует: у оптимального контура полюс на мнимой оси.");
    case Absence::UncontrollableMode:
        return QStringLiteral("не вычисляется: нуль объекта сокращает его устойчивый полюс.");
    case Absence::TooFewSteps:
        return QStringLiteral("не вычисляется: нужно N ≥ 1.");
    case Absence::NotSettled:
        return QStringLiteral("не достигнуто до tкон.");
    case Absence::Undefined:
        return QStringLiteral("не определено: свободный член контура не положителен.");
    }
    return QStringLiteral("не вычисляется.");
}

QString summaryText(const SummaryState &state, const DesignSummary &s,
                    const std::optional<TransientFigures> &transient,
                    const std::optional<TuningFigures> &tuning, const QLocale &locale) {
    const auto num = [&](double value) { return number(value, locale); };
    QStringList lines;
    lines << QStringLiteral("Сводка проекта");
    if (!state.synthesis) {
        lines << QString()
              << QStringLiteral("Синтез ещё не выполнен: нажмите «Вычислить» в "
                                "главном окне.");
        return lines.join(QLatin1Char('\n'));
    }
    const TRegulatorData &d = s.data;
    lines << QString()
          << QStringLiteral("Объект W(s) = (b1·s + b0) / (s² + a2·s + a1), критерий "
                            "I = ∫(q·y² + u²)dt")
          << QStringLiteral("  q = %1; a1 = %2; a2 = %3; b0 = %4; b1 = %5")
                 .arg(num(d.q), num(d.a1), num(d.a2), num(d.b0), num(d.b1));

    lines << QString() << QStringLiteral("Решение уравнения Риккати (метод Ньютона)");
    if (s.solved)
        lines << QStringLiteral("  A11 = %1; A12 = %2; A22 = %3")
                     .arg(num(d.A11), num(d.A12), num(d.A22));
    else
        lines << QStringLiteral("  решение не найдено (A11 = A12 = A22 = −1)");
    lines << QStringLiteral("  Положительно определено: %1").arg(yesNo(s.positiveDefinite))
          << QStringLiteral("  Стабилизирующее: %1").arg(yesNo(s.stabilising));
    lines << QStringLiteral("Стабилизирующее решение (в замкнутой форме, из оптимального контура)");
    lines << QStringLiteral("  %1").arg(figureText(s.stabilisingSolution, [&](const auto &p) {
        return QStringLiteral("A11 = %1; A12 = %2; A22 = %3")
            .arg(num(p.A11), num(p.A12), num(p.A22));
    }));

    lines << QString() << QStringLiteral("Коэффициенты регулятора (безразмерные)")
          << QStringLiteral("  u = k1·x1 + k2·x2: k1 = %1; k2 = %2").arg(num(d.k1), num(d.k2))
          << QStringLiteral("  u = r0·y + r1·y': r0 = %1; r1 = %2").arg(num(d.r0), num(d.r1));

    lines << QString() << QStringLiteral("Оптимальный контур s² + beta1·s + beta0");
    lines << QStringLiteral("  %1").arg(figureText(s.optimalLoop, [&](const LoopPolynomial &l) {
        return QStringLiteral("beta0 = %1 1/с²; beta1 = %2 1/с").arg(num(l.c0), num(l.c1));
    }));
    lines
        << QStringLiteral("  Полюсы, 1/с: %1").arg(figureText(s.optimalPoles, [&](const Poles &p) {
               return polesText(p, locale);
           }));
    lines << QStringLiteral("  Коэффициент демпфирования ζ = %1")
                 .arg(figureText(s.damping, [&](double v) { return num(v); }));
    lines << QStringLiteral("  Собственная частота ωn = %1")
                 .arg(figureText(s.naturalFrequency,
                                 [&](double v) { return num(v) + QStringLiteral(" рад/с"); }));
    lines << QStringLiteral("Контур с коэффициентами найденного решения s² + c1·s + c0");
    lines << QStringLiteral("  %1").arg(figureText(s.foundLoop, [&](const LoopPolynomial &l) {
        return QStringLiteral("c0 = %1 1/с²; c1 = %2 1/с").arg(num(l.c0), num(l.c1));
    }));
    lines << QStringLiteral("  Полюсы, 1/с: %1").arg(figureText(s.foundPoles, [&](const Poles &p) {
        return polesText(p, locale);
    }));

    lines << QString() << QStringLiteral("Оптимальный переходный процесс");
    if (!state.optimal || !transient) {
        lines << QStringLiteral("  Расчёт ещё не выполнен (окно оптимального управления, "
                                "«Рассчитать»).");
    } else {
        const TransientFigures &t = *transient;
        lines << QStringLiteral("  Последний расчёт: %1")
                     .arg(inputsText(state.optimal->second, locale))
              << QStringLiteral("  Критерий по ряду (формула трапеций) ∫(q·y² + u²)dt = %1")
                     .arg(figureText(t.simulatedCriterion, [&](double v) { return num(v); }))
              << QStringLiteral("  Критерий x0ᵀ·P·x0 стабилизирующего решения = %1")
                     .arg(figureText(t.theoreticalCriterion, [&](double v) { return num(v); }))
              << QStringLiteral("  (интеграл до tкон приближается к x0ᵀ·P·x0 с ростом tкон)")
              << QStringLiteral("  Наибольшее |y| = %1")
                     .arg(figureText(t.peakOutput, [&](double v) { return num(v); }))
              << QStringLiteral("  Время установления (5 %) = %1")
                     .arg(figureText(t.settling,
                                     [&](double v) { return num(v) + QStringLiteral(" с"); }))
              << QStringLiteral("  Наибольшее |u| = %1")
                     .arg(figureText(t.peakControl, [&](double v) { return num(v); }));
    }

    lines << QString() << QStringLiteral("D-разбиение (квазиоптимальный регулятор)");
    lines << QStringLiteral("  Все корни в левой полуплоскости при m: %1")
                 .arg(figureText(s.stableM, [&](const std::vector<GainInterval> &intervals) {
                     if (intervals.empty())
                         return QStringLiteral("ни при каком m");
                     QStringList parts;
                     for (const GainInterval &interval : intervals)
                         parts << intervalText(interval, locale);
                     return parts.join(QStringLiteral(" ∪ "));
                 }));
    lines << QStringLiteral("  Пересечения кривой с вещественной осью: %1")
                 .arg(figureText(s.crossings, [&](const std::vector<AxisCrossing> &crossings) {
                     if (crossings.empty())
                         return QStringLiteral("нет");
                     QStringList parts;
                     for (const AxisCrossing &c : crossings)
                         parts
                             << QStringLiteral("ω = %1 рад/с: m = %2").arg(num(c.omega), num(c.m));
                     return parts.join(QStringLiteral("; "));
                 }));

    lines << QString() << QStringLiteral("Настройка коэффициента усиления");
    if (!state.tuning || !tuning) {
        lines << QStringLiteral("  Расчёт ещё не выполнен (окно настройки, «Рассчитать»).");
    } else {
        const TuningFigures &t = *tuning;
        lines << QStringLiteral("  Последний расчёт: %1")
                     .arg(inputsText(state.tuning->second, locale));
        for (std::size_t k = 0; k < t.passes.size(); ++k)
            lines << QStringLiteral("  Проход %1: m = %2; J = %3")
                         .arg(k + 1)
                         .arg(num(t.passes[k].m), num(t.passes[k].J));
        lines << QStringLiteral("  Итоговое m = %1")
                     .arg(figureText(t.finalM, [&](double v) { return num(v); }))
              << QStringLiteral("  Итоговое m в области устойчивости: %1")
                     .arg(figureText(t.finalMStable, [](bool v) { return yesNo(v); }))
              << QStringLiteral("  Критерий при итоговом m (формула трапеций) = %1")
                     .arg(figureText(t.finalCriterion, [&](double v) { return num(v); }));
    }
    return lines.join(QLatin1Char('\n'));
}

QString synthesisVerdict(const TRegulatorData &data, const QLocale &locale) {
    if (foundSolutionStabilises(data)) {
        const Figure<LoopPolynomial> loop = gainLoop(data);
        const Figure<Poles> poles = loop ? loopPoles(*loop) : Figure<Poles>::missing(loop.absence);
        return QStringLiteral("Решение стабилизирующее; полюсы контура: %1")
            .arg(figureText(poles, [&](const Poles &p) { return polesText(p, locale); }));
    }
    const Figure<RiccatiSolution> s =
        stabilisingSolution(data.q, data.a1, data.a2, data.b0, data.b1);
    const QString found = solverSucceeded(data) ? QStringLiteral("Найденное решение не "
                                                                 "стабилизирующее")
                                                : QStringLiteral("Решение не найдено");
    if (!s)
        return QStringLiteral("%1; стабилизирующее решение %2")
            .arg(found, absenceWords(s.absence, s.fault));
    return QStringLiteral("%1; стабилизирующее: A11 = %2; A12 = %3; A22 = %4")
        .arg(found, number(s->A11, locale), number(s->A12, locale), number(s->A22, locale));
}

namespace {

// The main window's status bar after a synthesis: its verdict, said with the solution's
// elements (one notice, so that the elements said just before are not cut off). A record
// cleared (a new design) clears the line.
void showSynthesisVerdict(TMainForm &mainForm) {
    const auto box = [&mainForm](const char *name) {
        const QLineEdit *edit = mainForm.findChild<QLineEdit *>(QLatin1String(name));
        return edit ? edit->text() : QString();
    };
    if (box("A11Edit").isEmpty()) {
        if (auto *bar = mainForm.findChild<QStatusBar *>())
            bar->clearMessage();
        return;
    }
    const QString verdict = synthesisVerdict(mainForm.regulatorData(), QLocale());
    mainForm.statusBar()->showMessage(verdict);
    announce(mainForm, QStringLiteral("A11 = %1, A12 = %2, A22 = %3. %4")
                           .arg(box("A11Edit"), box("A12Edit"), box("A22Edit"), verdict));
}

} // namespace

void attachSummary(TSummaryForm &summary, TMainForm &mainForm, TSimulationForm &optimal,
                   TSimulationForm &tuning) {
    auto *action = new QAction(QStringLiteral("Сводка проекта"), &mainForm);
    action->setObjectName(QStringLiteral("summaryAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &summary, [&summary] {
        if (workInProgress())
            return;
        if (summary.isMinimized())
            summary.showNormal();
        else
            summary.show();
        summary.raise();
        summary.activateWindow();
    });
    mainForm.addAction(action);
    mainForm.designMenu()->addAction(action);
    QObject::connect(&mainForm, &TMainForm::recordChanged, &summary, &TSummaryForm::synthesisDone);
    QObject::connect(&mainForm, &TMainForm::recordChanged, &mainForm,
                     [&mainForm] { showSynthesisVerdict(mainForm); });
    QObject::connect(&optimal, &TSimulationForm::computed, &summary,
                     &TSummaryForm::optimalComputed);
    QObject::connect(&tuning, &TSimulationForm::computed, &summary, &TSummaryForm::tuningComputed);
}

} // namespace kalvor

TSummaryForm::TSummaryForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                           QWidget *parent)
    : QWidget(parent, Qt::Window), data_(data), messages_(messages) {
    setObjectName(QStringLiteral("SummaryForm"));
    setWindowTitle(QStringLiteral("Сводка проекта"));
    setFont(kalvor::windowFont());
    const QSize client = kalvor::placeWindow(*this, 220, 120, 640, 560);
    SummaryText = new QPlainTextEdit(this);
    SummaryText->setObjectName(QStringLiteral("SummaryText"));
    SummaryText->setReadOnly(true);
    SummaryText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SummaryText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SummaryText->setGeometry(8, 8, client.width() - 16, client.height() - 8 - 41);
    kalvor::nameControl(*SummaryText, QStringLiteral("Сводка проекта"),
                        QStringLiteral("Величины синтеза и расчётов, по строке на величину"));
    SummaryText->viewport()->setAccessibleName(QStringLiteral("Текст сводки"));
    SummaryText->verticalScrollBar()->setAccessibleName(QStringLiteral("Прокрутка по вертикали"));
    SummaryText->horizontalScrollBar()->setAccessibleName(
        QStringLiteral("Прокрутка по горизонтали"));
    // The scroll area's holders of its two scroll bars.
    for (QWidget *holder : SummaryText->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (holder->objectName() == QLatin1String("qt_scrollarea_vcontainer"))
            holder->setAccessibleName(QStringLiteral("Полоса прокрутки по вертикали"));
        else if (holder->objectName() == QLatin1String("qt_scrollarea_hcontainer"))
            holder->setAccessibleName(QStringLiteral("Полоса прокрутки по горизонтали"));
    }
    const int buttonTop = client.height() - 33;
    CopyButton = kalvor::addButton(*this, "CopyButton", 8, buttonTop, 150,
                                   QStringLiteral("Копировать сводку"));
    SaveReportButton = kalvor::addButton(*this, "SaveReportButton", 166, buttonTop, 150,
                                         QStringLiteral("Сохранить отчёт…"));
    CloseButton = kalvor::addButton(*this, "CloseButton", client.width() - 83, buttonTop, 75,
                                    QStringLiteral("Закрыть"));
    progress = new kalvor::ProgressPanel(*this, *SummaryText);
    connect(CopyButton, &QPushButton::clicked, this, &TSummaryForm::CopyButtonClick);
    connect(SaveReportButton, &QPushButton::clicked, this, &TSummaryForm::SaveReportButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    kalvor::addHelpKey(*this, kalvor::HelpSection::SummaryWindow);
    kalvor::hideByEscape(*this);
    setAttribute(Qt::WA_QuitOnClose, false);
    refresh();
}

void TSummaryForm::synthesisDone() {
    state_.synthesis = data_;
    refreshSoon();
}

void TSummaryForm::optimalComputed(const kalvor::SimulationInputs &inputs) {
    state_.optimal.emplace(data_, inputs);
    refreshSoon();
}

void TSummaryForm::tuningComputed(const kalvor::SimulationInputs &inputs) {
    state_.tuning.emplace(data_, inputs);
    refreshSoon();
}

QString TSummaryForm::text() const {
    return SummaryText->toPlainText();
}

void TSummaryForm::CopyButtonClick() {
    if (kalvor::workInProgress())
        return;
    QGuiApplication::clipboard()->setText(text());
    kalvor::announce(*CopyButton, QStringLiteral("Сводка скопирована"));
}

void TSummaryForm::SaveReportButtonClick() {
    using namespace kalvor;
    if (workInProgress())
        return;
    guardHandler(messages_, [this] {
        const FileAnswer answer = fileDialogs().saveFile(
            this, {QStringLiteral("Сохранить отчёт"),
                   {QStringLiteral("Отчёт PDF (*.pdf)")},
                   QStringLiteral("Отчёт PDF (*.pdf)"),
                   QDir::home().filePath(QStringLiteral("kalvor-report.pdf"))});
        if (answer.path.isEmpty())
            return;
        const SummaryState state = state_;
        const QLocale locale;
        // The pictures' series are computed again: off the user-interface thread.
        const DesignReport report =
            waitForWork(*progress, [&](WorkStages &) { return designReport(state, locale); });
        const QByteArray pdf = reportPdf(report);
        const WriteProblem problem = pdf.isEmpty()
                                         ? WriteProblem(QStringLiteral("не удалось построить PDF"))
                                         : saveBytes(answer.path, pdf);
        if (!problem.isEmpty()) {
            messages_.show(MessageKind::File, saveFailureText(answer.path, problem));
            return;
        }
        announce(*SaveReportButton, QStringLiteral("Отчёт сохранён"));
    });
}

void TSummaryForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (stale_)
        refreshSoon();
}

void TSummaryForm::refreshSoon() {
    stale_ = true;
    // Computed after the handler that told of the change has ended, and only for a window
    // that shows; a hidden one computes when it is shown.
    if (!isVisible() || refreshQueued_)
        return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        if (kalvor::workInProgress()) {
            refreshSoon();
            return;
        }
        refresh();
    });
}

void TSummaryForm::refresh() {
    using namespace kalvor;
    stale_ = false;
    const SummaryState state = state_;
    struct Result {
        DesignSummary synthesis;
        std::optional<TransientFigures> transient;
        std::optional<TuningFigures> tuning;
    };
    const auto compute = [state](WorkProgress *work) {
        Result r;
        if (state.synthesis)
            r.synthesis =
                summarizeDesign(*state.synthesis, ClickInputs{0, 0, 0, 0}, ClickInputs{0, 0, 0, 0});
        const auto click = [](const SimulationInputs &in) {
            return ClickInputs{in.y0, in.y1, in.tEnd, in.N};
        };
        if (state.optimal)
            r.transient = optimalTransientFigures(
                state.optimal->first, click(state.optimal->second), checkSeriesMemory, work);
        if (state.tuning)
            r.tuning = tuningFigures(state.tuning->first, click(state.tuning->second),
                                     checkSeriesMemory, work);
        return r;
    };
    guardHandler(messages_, [&] {
        // The clicks' figures run their series again: off the user-interface thread, and
        // "Отменить" stops them.
        std::optional<Result> r;
        try {
            r = state.optimal || state.tuning
                    ? waitForWork(*progress, [&](WorkStages &stages) { return compute(&stages); })
                    : compute(nullptr);
        } catch (const WorkStopped &) {
            stale_ = true; // computed again when the window is shown again
            SummaryText->setPlainText(
                QStringLiteral("Сводка проекта\n\nРасчёт сводки остановлен."));
            return;
        }
        SummaryText->setPlainText(
            summaryText(state, r->synthesis, r->transient, r->tuning, QLocale()));
    });
}
