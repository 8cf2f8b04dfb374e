// The main window's controls in plain Qt: the same labels, edit boxes, buttons and combo box
// at the same places, in the same fonts and colours, and nothing else (no library, no names
// for screen readers, no menus, no task windows). scripts/bench-startup.sh times it beside
// the program and the bare window: what it takes over the bare window is what drawing this
// window costs Qt itself.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

// Qt takes the first of these families that is installed, so the order is the order of preference
// and the text widths depend on the machine's fonts.
QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"),
                      QStringLiteral("Sans Serif")});
    // The hint guides the choice of a substitute when none of the families is found.
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, not points, keeps the text in step with the fixed pixel coordinates below,
    // whatever the screen's DPI.
    font.setPixelSize(11);
    return font;
}

// Places one caption with its top left corner at (left, top) of the window, which owns it as its
// parent. The text must be UTF-8. A heading differs in its 12-pixel font and dark blue colour.
void label(QWidget &window, const char *text, int left, int top, bool heading = false) {
    auto *label = new QLabel(QString::fromUtf8(text), &window);
    label->move(left, top);
    if (heading) {
        // A changed copy of the label's own font keeps the families set for the application.
        QFont font = label->font();
        font.setPixelSize(12);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
        label->setPalette(palette);
    }
    // No layout sizes the label, so it must fit itself to its text, and only after the font is
    // final: measured at 11 pixels, a heading could be cut off.
    label->adjustSize();
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Set before any widget exists, so that each one starts with this font.
    QApplication::setFont(windowFont());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Окно из тех же элементов"));
    // The window's background takes the colour of the button faces.
    QPalette look = window.palette();
    look.setColor(QPalette::Window, look.color(QPalette::Button));
    window.setPalette(look);
    window.setGeometry(192, 107, 654, 374);

    label(window, "Исходные данные:", 8, 8, true);
    const struct {
        const char *text;
        int left, top;
    } labels[] = {
        {"kx11 =", 16, 40},         {"kx12 =", 144, 40},  {"kx21 =", 16, 72},
        {"kx22 =", 144, 72},        {"ku1 =", 280, 40},   {"ku2 =", 280, 72},
        {"ky1 =", 408, 40},         {"ky2 =", 408, 72},   {"Управляемость", 304, 96},
        {"Наблюдаемость", 440, 96}, {"Ранг =", 272, 128}, {"Ранг =", 408, 128},
        {"q =", 16, 192},           {"a1 =", 128, 192},   {"a2 =", 240, 192},
        {"b0 =", 352, 192},         {"b1 =", 464, 192},   {"A11 =", 128, 240},
        {"A12 =", 280, 240},        {"A22 =", 432, 240},
    };
    for (const auto &l : labels)
        label(window, l.text, l.left, l.top);
    label(window, "Введите:", 8, 160, true);
    label(window, "Выберите решаемую задачу:", 8, 272, true);

    const struct {
        const char *text;
        int left, top, width;
    } edits[] = {
        {"0", 56, 32, 65},     {"-2", 56, 64, 65},  {"1", 192, 32, 65},    {"-5", 192, 64, 65},
        {"0", 320, 32, 65},    {"1", 320, 64, 65},  {"1", 456, 32, 65},    {"2", 456, 64, 65},
        {"", 320, 120, 65},    {"", 456, 120, 65},  {"0,15", 48, 184, 65}, {"3", 160, 184, 65},
        {"2,5", 272, 184, 65}, {"6", 384, 184, 65}, {"0,1", 496, 184, 65}, {"", 168, 232, 89},
        {"", 320, 232, 89},    {"", 472, 232, 89},
    };
    // The pointer is not kept: the window deletes its children. It is declared after the
    // application object and so is destroyed before it.
    for (const auto &e : edits)
        (new QLineEdit(QString::fromUtf8(e.text), &window))
            ->setGeometry(e.left, e.top, e.width, 21);

    const struct {
        const char *text;
        int left, top, width;
        bool enabled;
    } buttons[] = {
        {"Вычислить ранг", 8, 120, 113, true},
        {"Вычислить", 8, 232, 105, true},
        {"Решить", 56, 336, 89, false},
        {"Выход", 496, 336, 75, true},
    };
    // No button is connected to a handler, so the one created disabled stays so.
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(b.text), &window);
        button->setGeometry(b.left, b.top, b.width, 25);
        button->setEnabled(b.enabled);
    }

    auto *tasks = new QComboBox(&window);
    tasks->setEditable(true);
    // Adjacent literals join, so the last two lines are one item and the list holds three.
    for (const char *item :
         {"Расчет оптимально-управляющего сигнала и оптимального переходного процесса",
          "Расчет кривой D-разбиения в плоскости параметра m квазиоптимального регулятора",
          "Моделирование оптимального процесса настройки коэффициента усиления регулятора "
          "квазиоптимальной системы"})
        tasks->addItem(QString::fromUtf8(item));
    // Adding the first item to an empty box selects it, so the selection is cleared after the
    // loop, not before.
    tasks->setCurrentIndex(-1);
    tasks->setEditText(QString());
    tasks->setGeometry(8, 296, 641, 21);

    // Children created before this call appear with the window; one added later would need its own
    // show().
    window.show();
    return QApplication::exec();
}
