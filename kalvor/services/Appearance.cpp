#include "Appearance.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace kalvor {

namespace {

// Return and the keypad's Enter press a focused button, as Space does. A push button does
// so by itself only as the default button of a dialog; the windows here are no dialogs.
class EnterPressesButton final : public QObject {
public:
    explicit EnterPressesButton(QPushButton &button) : QObject(&button), button_(button) {
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A key held down presses the button once.
        if (!key->isAutoRepeat())
            button_.click();
        return true;
    }

private:
    QPushButton &button_;
};

} // namespace

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QColor headingColor() {
    // The classic active caption of the desktop the program was designed on: navy.
    return QColor(0, 0, 128);
}

void makeHeading(QLabel &label, int pixelHeight) {
    QFont font = label.font();
    font.setPixelSize(pixelHeight);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, headingColor());
    label.setPalette(palette);
}

void placeWindow(QWidget &window, int left, int top, int outerWidth, int outerHeight) {
    window.resize(outerWidth - kFrameWidth, outerHeight - kFrameHeight);
    window.move(left, top);
}

QLabel *addLabel(QWidget &parent, const QString &text, int left, int top, const char *name) {
    auto *label = new QLabel(text, &parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel *addHeading(QWidget &parent, const QString &text, int left, int top, int pixelHeight,
                   const char *name) {
    QLabel *label = addLabel(parent, text, left, top, name);
    makeHeading(*label, pixelHeight);
    label->adjustSize();
    return label;
}

QLineEdit *addEdit(QWidget &parent, const char *name, int left, int top, int width,
                   const QString &text) {
    auto *edit = new QLineEdit(text, &parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QPushButton *addButton(QWidget &parent, const char *name, int left, int top, int width,
                       const QString &text) {
    auto *button = new QPushButton(text, &parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, width, 25);
    new EnterPressesButton(*button);
    return button;
}

} // namespace kalvor
