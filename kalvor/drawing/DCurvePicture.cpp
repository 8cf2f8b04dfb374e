#include "DCurvePicture.h"

#include "NumberText.h"

#include <kalvor/Arith.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvor {

namespace {

// The grid step of a picture that spans minU..maxU: about a tenth of the extent
// D = maxU − minU, as nearest(20·D)/200, taken at the first decade 10^k (k ≥ 0) where the
// rounded value 20·D·10^k is at least 10, so that a narrow extent still gets about ten lines.
double extentStep(Ext extent) {
    Ext decade = 1;
    std::int64_t twentieths = nearest(Ext(20) * extent);
    while (twentieths < 10) {
        decade *= 10;
        twentieths = nearest(Ext(20) * extent * decade);
    }
    return hold(Ext(twentieths) / (Ext(200) * decade));
}

// The real parts of the vertical grid lines of a picture that spans minU..maxU: the multiples
// of the step that lie within it, from left to right.
std::vector<Ext> extentGridValues(double minU, double maxU, double step) {
    std::vector<Ext> values;
    const std::int64_t first = nearest(Ext(std::ceil((Ext(minU) / step).value())));
    const std::int64_t last = nearest(Ext(std::floor((Ext(maxU) / step).value())));
    for (std::int64_t k = first; k <= last; ++k) {
        const Ext u = Ext(k) * step;
        if (u >= Ext(minU) && u <= Ext(maxU))
            values.push_back(u);
    }
    return values;
}

} // namespace

void DrawDCurve(Canvas &canvas, int width, int height, const DCurve &curve) {
    const Ext W = width;
    const Ext H = height;
    const double U0 = curve.U[0];
    const double minU = curve.minU;
    const double maxV = curve.maxV;
    const QLocale locale; // the program's number locale
    const auto txt = [&](Ext value) { return writeNumber(value.value(), locale); };

    // The range minU..U[0] holds the whole curve when U[0] is its largest real part (pastU0
    // false); where some U lies past U[0], the picture spans the real extent minU..maxU instead.
    const bool pastU0 = curve.maxU > U0;
    const double maxU = pastU0 ? curve.maxU : U0;

    // 1. Scales: minU..maxU fills 90 % of the width, −maxV..maxV 90 % of the height.
    const double kx = hold((Ext(maxU) - minU) / (Ext(0.9L) * W));
    const double ky = hold(Ext(2) * maxV / (Ext(0.9L) * H));

    const Ext left = Ext(0.05L) * W;
    const Ext middle = Ext(0.5L) * H;
    const auto X = [&](Ext u) { return nearest(left + (u - minU) / kx); };
    const auto Y = [&](Ext v) { return nearest(middle - v / ky); };
    const int xL = low32(nearest(left));
    const int xR = low32(nearest(Ext(0.95L) * W));
    const int yT = low32(nearest(Ext(0.05L) * H));
    const int yB = low32(nearest(Ext(0.95L) * H));
    const std::int64_t yM = nearest(middle);

    // 2. Clearing.
    canvas.setPenColor(colors::black);
    canvas.setBrushColor(colors::white);
    canvas.FillRect(0, 0, width, height);

    // 3. The value of U at ω = 0.
    canvas.TextOut(low32(nearest(Ext(0.7L) * W)), low32(nearest(Ext(0.05L) * H + 10)),
                   QStringLiteral("U(0) = ") + txt(U0));

    // 4. Grid steps: about U[0]/10 (a tenth of the extent when it spans minU..maxU) and
    // maxV/5.
    canvas.setPenColor(colors::silver);
    const double stepx =
        pastU0 ? extentStep(Ext(maxU) - minU) : hold(Ext(nearest(Ext(20) * U0)) / 200);
    const double stepy = hold(Ext(nearest(Ext(20) * maxV)) / 100);
    // The real parts of the vertical grid lines: 0, stepx, ..., 10·stepx, or over the whole
    // extent the multiples of stepx within it.
    std::vector<Ext> gridU;
    if (pastU0) {
        gridU = extentGridValues(minU, maxU, stepx);
    } else {
        for (int i = 0; i <= 10; ++i)
            gridU.push_back(Ext(i) * stepx);
    }

    // 5. Vertical grid.
    for (const Ext u : gridU) {
        const std::int64_t x = X(u);
        drawLine(canvas, x, yT, x, yB);
    }

    // 6. Horizontal grid, above and below the middle (the middle line twice).
    const auto horizontalLine = [&](Ext v) {
        const std::int64_t y = Y(v);
        drawLine(canvas, xL, y, xR, y);
    };
    for (int j = 0; j <= 5; ++j) {
        horizontalLine(Ext(j) * stepy);
        horizontalLine(Ext(-j) * stepy);
    }

    // 7. Axes: the vertical one at the real part 0 (over the whole extent only where 0 lies
    // in it), the horizontal one through the middle.
    canvas.setPenColor(colors::black);
    if (!pastU0 || (minU <= 0 && maxU >= 0)) {
        const std::int64_t x0 = nearest(left - Ext(minU) / kx);
        drawLine(canvas, x0, yT, x0, yB);
    }
    drawLine(canvas, xL, yM, xR, yM);

    // 8. The branch of positive frequencies, then its mirror image.
    canvas.setPenColor(colors::green);
    const std::size_t points = curve.U.size();
    const auto branch = [&](bool mirror) {
        CurvePath path(canvas);
        for (std::size_t i = 0; i < points; ++i) {
            const Ext v = mirror ? -Ext(curve.V[i]) : Ext(curve.V[i]);
            const std::int64_t x = X(curve.U[i]);
            path.to(x, Y(v));
        }
    };
    branch(false);
    branch(true);

    // 9. Labels of the real axis, under each vertical grid line.
    const std::int64_t yLabel = yM + 10;
    for (const Ext u : gridU)
        drawText(canvas, X(u), yLabel, txt(u));

    // 10. Labels of the imaginary axis at the left edge, each one's top on its grid line.
    const auto label = [&](Ext v) { drawText(canvas, 2, Y(v), txt(v)); };
    for (int j = 0; j <= 5; ++j) {
        label(Ext(j) * stepy);
        label(Ext(-j) * stepy);
    }
}

QString dCurveDescription(const DCurve &curve, const QLocale &locale) {
    const auto number = [&](double v) { return writeRoundedNumber(v, 4, locale); };
    const std::size_t last = curve.U.size() - 1;
    double maxU = curve.U[0];
    for (const double u : curve.U)
        maxU = std::fmax(maxU, u);
    return QStringLiteral("Зелёная кривая D-разбиения для частот от 0 до %1 и её зеркальное "
                          "отражение для отрицательных частот. По горизонтали действительная "
                          "часть U от %2 до %3, по вертикали мнимая часть V от %4 до %5. "
                          "При частоте 0 кривая проходит через точку U = %6, V = %7, при частоте "
                          "%1 через точки U = %8, V = ±%9. U(0) = %10.")
        .arg(writeNumber(kDCurveOmegaRange, locale), number(curve.minU), number(maxU),
             number(-curve.maxV), number(curve.maxV), number(curve.U[0]), number(curve.V[0]),
             number(curve.U[last]), number(std::fabs(curve.V[last])))
        .arg(writeNumber(curve.U[0], locale));
}

QString emptyDCurveDescription() {
    return QStringLiteral("Рисунок пуст.");
}

QString failedDCurveDescription(const QString &fault) {
    return QStringLiteral("Рисунок пуст: кривая не построена, ошибка: %1").arg(fault);
}

QString interruptedDCurveDescription(const DCurve &curve, const QString &fault,
                                     const QLocale &locale) {
    return QStringLiteral("Рисунок не закончен: построение кривой прервано ошибкой: %1 "
                          "U(0) = %2.")
        .arg(fault, writeNumber(curve.U[0], locale));
}

} // namespace kalvor
