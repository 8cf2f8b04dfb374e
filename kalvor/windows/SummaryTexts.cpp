/*
 * Writes a design's figures as Russian text: the summary of many lines and the one-line verdict on
 * a synthesis. summaryText() receives figures computed elsewhere, while synthesisVerdict()
 * computes what it needs from the record. A figure that is absent carries its reason, and
 * figureText() writes that reason in the value's place, so the line stays in the text. The doubles
 * are written through number(), which keeps enough digits to restore them. Nothing is stored
 * between calls.
 */
#include "SummaryTexts.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace kalvor {

namespace {

// The shortest text that reads back to the double, in the locale's separator: "0,15",
// "-8,4375", "1,5E-7".
QString number(double value, const QLocale &locale) {
    // Without a precision to_chars gives the shortest form that restores the value, at most 24
    // characters for a double, so 32 are enough and the error code needs no test. It writes no
    // terminating zero, hence the explicit length.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // Texts with no 'e', such as 0.15, inf or nan, skip the rewriting of the exponent.
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1.5e-07 as 1,5E-7.
        QString exponent = text.mid(e + 1);
        // The sign is noted before it is cut off. For e-07 the exponent goes from -07 to 07 to 7
        // and is written as E-7. A plus sign is dropped, so 1e+20 becomes 1E20.
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        exponent.remove(
            0,
            exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')) ? 1 : 0);
        // Stops at the last digit, so the exponent cannot become empty.
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = text.left(e) + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) +
               exponent;
    }
    // The exponent has no dot, so this changes the mantissa alone.
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("да") : QStringLiteral("нет");
}

// A figure tests true when it holds a value. `show` is called only then, so the lambdas passed in
// can use the value without a test of their own.
template <class T, class Show> QString figureText(const Figure<T> &figure, Show &&show) {
    return figure ? show(*figure) : absenceWords(figure.absence, figure.fault);
}

// Two poles are written as one pair only if they are exact conjugates with a nonzero imaginary
// part: -1+2j and -1-2j give "-1 ± 2·j". Any other list is written by its real parts, so -1 and -3
// give "-1; -3".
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

// A missing bound is written as infinity with a round bracket, whatever its included flag says. An
// included low of 2 with no high gives "[2; +∞)".
QString intervalText(const GainInterval &interval, const QLocale &locale) {
    return QStringLiteral("%1%2; %3%4")
        .arg(interval.low && interval.lowIncluded ? QStringLiteral("[") : QStringLiteral("("),
             interval.low ? number(*interval.low, locale) : QStringLiteral("−∞"),
             interval.high ? number(*interval.high, locale) : QStringLiteral("+∞"),
             interval.high && interval.highIncluded ? QStringLiteral("]") : QStringLiteral(")"));
}

// The first arg() call fills %1 to %3 together, as that form takes texts only. N follows in a
// second call, where %4 is the lowest placeholder left.
QString inputsText(const SimulationInputs &in, const QLocale &locale) {
    return QStringLiteral("y(0) = %1, y'(0) = %2, tкон = %3, N = %4")
        .arg(number(in.y0, locale), number(in.y1, locale), number(in.tEnd, locale))
        .arg(in.N);
}

} // namespace

// `fault` is used for Absence::Fault alone. The phrases start in lower case and end with a full
// stop because they continue a line begun by the caller. With no default label a compiler can warn
// about an enumerator left out, and the last return covers a value that matches no case.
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

// Collects the lines and joins them at the end, so the text has no trailing newline; an empty
// string in the list makes the blank line between sections. The figures must belong to the given
// state: `s` to its synthesis, `transient` and `tuning` to the clicks whose inputs are printed
// beside them.
QString summaryText(const SummaryState &state, const DesignSummary &s,
                    const std::optional<TransientFigures> &transient,
                    const std::optional<TuningFigures> &tuning, const QLocale &locale) {
    const auto num = [&](double value) { return number(value, locale); };
    QStringList lines;
    lines << QStringLiteral("Сводка проекта");
    // Without a synthesis only the title and this hint are given, even if clicks are recorded, and
    // `s` is not read.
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
    // A failed solver leaves -1 in all three elements. The text says so in words instead of
    // listing them as a solution.
    if (s.solved)
        lines << QStringLiteral("  A11 = %1; A12 = %2; A22 = %3")
                     .arg(num(d.A11), num(d.A12), num(d.A22));
    else
        lines << QStringLiteral("  решение не найдено (A11 = A12 = A22 = −1)");
    lines << QStringLiteral("  Положительно определено: %1").arg(yesNo(s.positiveDefinite))
          << QStringLiteral("  Стабилизирующее: %1").arg(yesNo(s.stabilising));
    // Obtained independently of the Newton iteration above, so it can have values where the
    // iteration found nothing or settled on another solution.
    lines << QStringLiteral("Стабилизирующее решение (в замкнутой форме, из оптимального контура)");
    lines << QStringLiteral("  %1").arg(figureText(s.stabilisingSolution, [&](const auto &p) {
        return QStringLiteral("A11 = %1; A12 = %2; A22 = %3")
            .arg(num(p.A11), num(p.A12), num(p.A22));
    }));

    lines << QString() << QStringLiteral("Коэффициенты регулятора (безразмерные)")
          << QStringLiteral("  u = k1·x1 + k2·x2: k1 = %1; k2 = %2").arg(num(d.k1), num(d.k2))
          << QStringLiteral("  u = r0·y + r1·y': r0 = %1; r1 = %2").arg(num(d.r0), num(d.r1));

    lines << QString() << QStringLiteral("Оптимальный контур s² + beta1·s + beta0");
    // In LoopPolynomial c0 is the free term and c1 the coefficient of s, so they are printed here
    // as beta0 and beta1.
    lines << QStringLiteral("  %1").arg(figureText(s.optimalLoop, [&](const LoopPolynomial &l) {
        return QStringLiteral("beta0 = %1 1/с²; beta1 = %2 1/с").arg(num(l.c0), num(l.c1));
    }));
    lines
        << QStringLiteral("  Полюсы, 1/с: %1").arg(figureText(s.optimalPoles, [&](const Poles &p) {
               return polesText(p, locale);
           }));
    lines << QStringLiteral("  Коэффициент демпфирования ζ = %1")
                 .arg(figureText(s.damping, [&](double v) { return num(v); }));
    // The unit is added inside the lambda, so the reason given for an absent figure is not
    // followed by a unit.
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
    // Both are tested: the state supplies the inputs line and the figures supply the results. If
    // either is missing the hint is printed, so neither is dereferenced empty.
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
    // Three outcomes are told apart: the figure is absent and its reason is written; it is present
    // with no intervals, so no m is stable; or its intervals are joined, as in "(−∞; -3) ∪ (2;
    // +∞)".
    lines << QStringLiteral("  Все корни в левой полуплоскости при m: %1")
                 .arg(figureText(s.stableM, [&](const std::vector<GainInterval> &intervals) {
                     if (intervals.empty())
                         return QStringLiteral("ни при каком m");
                     QStringList parts;
                     for (const GainInterval &interval : intervals)
                         parts << intervalText(interval, locale);
                     return parts.join(QStringLiteral(" ∪ "));
                 }));
    // An empty list is a result too, a curve that does not cross the axis, and differs from an
    // absent figure.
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
        // The vector counts from 0 and the text from 1, so the passes carry the same numbers as
        // the progress stages.
        for (std::size_t k = 0; k < t.passes.size(); ++k)
            lines << QStringLiteral("  Проход %1: m = %2; J = %3")
                         .arg(k + 1)
                         .arg(num(t.passes[k].m), num(t.passes[k].J));
        // The stability line is itself a figure, so it can read yes, no, or the reason why this is
        // not known.
        lines << QStringLiteral("  Итоговое m = %1")
                     .arg(figureText(t.finalM, [&](double v) { return num(v); }))
              << QStringLiteral("  Итоговое m в области устойчивости: %1")
                     .arg(figureText(t.finalMStable, [](bool v) { return yesNo(v); }))
              << QStringLiteral("  Критерий при итоговом m (формула трапеций) = %1")
                     .arg(figureText(t.finalCriterion, [&](double v) { return num(v); }));
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives the poles if the solution found stabilises the loop. Otherwise it says what went wrong and
// adds the closed-form stabilising solution, or the reason there is none.
QString synthesisVerdict(const TRegulatorData &data, const QLocale &locale) {
    if (foundSolutionStabilises(data)) {
        // Poles can be computed only from a loop. Without one they take over its absence, so the
        // verdict still states a reason.
        const Figure<LoopPolynomial> loop = gainLoop(data);
        const Figure<Poles> poles = loop ? loopPoles(*loop) : Figure<Poles>::missing(loop.absence);
        return QStringLiteral("Решение стабилизирующее; полюсы контура: %1")
            .arg(figureText(poles, [&](const Poles &p) { return polesText(p, locale); }));
    }
    const Figure<RiccatiSolution> s =
        stabilisingSolution(data.q, data.a1, data.a2, data.b0, data.b1);
    // Separates a solver that failed from one that converged to the wrong solution. A Riccati
    // equation has several solutions, and Newton's method can settle on one that does not
    // stabilise.
    const QString found = solverSucceeded(data) ? QStringLiteral("Найденное решение не "
                                                                 "стабилизирующее")
                                                : QStringLiteral("Решение не найдено");
    if (!s)
        return QStringLiteral("%1; стабилизирующее решение %2")
            .arg(found, absenceWords(s.absence, s.fault));
    return QStringLiteral("%1; стабилизирующее: A11 = %2; A12 = %3; A22 = %4")
        .arg(found, number(s->A11, locale), number(s->A12, locale), number(s->A22, locale));
}

} // namespace kalvor
