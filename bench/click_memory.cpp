// The peak memory of one gain-tuning click: VmHWM of this process before and after a click
// of the real window at N (10^7 unless given), against the five arrays of N+1 doubles that
// the click needs. Prints the growth and its ratio to the arrays; goal: at most 1.02.
//   click_memory [N]
#include "CountedMessages.h"
#include "Model.h"
#include "Synthesis.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLocale>

#include <cstdio>
#include <cstdlib>

namespace {

// VmHWM of /proc/self/status in bytes, or -1.
long long peakResident() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const long long N = argc > 1 ? std::atoll(argv[1]) : 10'000'000;

    const TRegulatorData data = kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
    CountedMessages messages;
    TModelForm form(data, messages);
    form.show();
    form.findChild<QLineEdit *>("NEdit")->setText(QString::number(N));
    QApplication::processEvents();

    const long long before = peakResident();
    form.CalcButtonClick();
    const long long after = peakResident();
    if (messages.count != 0) {
        std::fprintf(stderr, "the click showed: %s\n", qPrintable(messages.last));
        return 1;
    }
    const double arrays = 5.0 * static_cast<double>(N + 1) * sizeof(double);
    std::printf("N = %lld: VmHWM before %lld B, after %lld B, growth %lld B = %.4f x the five "
                "arrays (%.0f B)\n",
                N, before, after, after - before, static_cast<double>(after - before) / arrays,
                arrays);
    return 0;
}
