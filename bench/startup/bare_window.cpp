// The floor of the program's start-up: a bare Qt window with one Cyrillic label, shown as
// the program shows its main window (scripts/bench-startup.sh times both).
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Исходные данные:"));
    label.setWindowTitle(QStringLiteral("Голое окно"));
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setMargin(8);
    label.resize(654, 374);
    label.show();
    return QApplication::exec();
}
