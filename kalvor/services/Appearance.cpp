#include "Appearance.h"

#include "Accessibility.h"

#include "LongWork.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace kalvor {

namespace {

// Return and the keypad's Enter press a focused button, as Space does. A push button does
// so by itself only as the default button of a dialog; the windows here are no dialogs.
class EnterPressesButton final : public QObject {
public:
    // The button is the filter's parent and deletes it, so the reference lives as long as it is
    // needed.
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
        // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out.
        // Ctrl+Enter or Shift+Enter still goes on to the button.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A key held down presses the button once.
        if (!key->isAutoRepeat())
            button_.click();
        // Repeats are consumed as well, otherwise a held key would travel on to the parent window.
        return true;
    }

private:
    QPushButton &button_;
};

// The focus indicator over the style's own drawing of a focused control.
class FocusRingStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButton)
            return;
        if (focused(option))
            drawFocusRing(*painter, option->rect, option->palette);
        else if (frameFades(option->palette))
            drawBorder(*painter, option->rect, option->palette.color(QPalette::ButtonText));
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The edit field inside a combo box has no frame: the combo box draws the ring.
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (element != PE_PanelLineEdit || !frame || frame->lineWidth <= 0)
            return;
        if (focused(option))
            drawFocusRing(*painter, option->rect, option->palette);
        else if (frameFades(option->palette))
            drawBorder(*painter, option->rect, option->palette.color(QPalette::Text));
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ComboBox)
            return;
        if (focused(option))
            drawFocusRing(*painter, option->rect, option->palette);
        else if (frameFades(option->palette))
            drawBorder(*painter, option->rect, option->palette.color(QPalette::ButtonText));
    }

private:
    // Whether the style's outline of a box or a button (the window's colour made darker) fades
    // into the window and the box: a black window (high contrast) or a dark one. An empty box, a
    // combo box or a button would then show no edge at all; they get a border of their text
    // colour.
    static bool frameFades(const QPalette &palette) {
        const QColor window = palette.color(QPalette::Window);
        const QColor outline = window.darker(140);
        return contrastRatio(outline, window) < 1.5 &&
               contrastRatio(outline, palette.color(QPalette::Base)) < 1.5;
    }

    static void drawBorder(QPainter &painter, const QRect &rect, const QColor &colour) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    static bool focused(const QStyleOption *option) {
        // Both flags are required: a disabled control gets no ring even if its option still
        // carries the focus flag.
        return option->state.testFlag(State_HasFocus) && option->state.testFlag(State_Enabled);
    }
};

// Escape that no control of the window took (edit boxes and buttons leave it to their window)
// hides the window. It is a key press, not a shortcut, so that while a computation runs the
// key reaches the work's own handling, which stops the work.
class EscapeHides final : public QObject {
public:
    explicit EscapeHides(QWidget &window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || workInProgress())
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        // Escape with a modifier, such as Shift+Escape, is left to the window.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // close() sends a close event, so the window's own handling still applies. The key counts
        // as used whatever that decides.
        window_.close();
        return true;
    }

private:
    QWidget &window_;
};

// Relative luminance of an sRGB colour, from 0 for black to 1 for white, since the three weights
// add up to 1. Each channel is made linear first: a channel of 0.5 becomes about 0.214. Alpha is
// ignored.
double relativeLuminance(const QColor &color) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

} // namespace

// The order of the colours does not matter. The 0.05 keeps the divisor above zero: white and black
// give 1.05 / 0.05 = 21, equal colours give 1.
double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor focusRingColor(const QPalette &palette) {
    const QColor surroundings[] = {palette.color(QPalette::Window), palette.color(QPalette::Button),
                                   palette.color(QPalette::Base)};
    const auto standsOut = [&](const QColor &color) {
        for (const QColor &around : surroundings)
            if (contrastRatio(color, around) < 3.0)
                return false;
        return true;
    };
    // Near a luminance of 0.18 black and white contrast about equally with the window (roughly
    // 4.6:1), so this is where darkening stops being the better direction.
    const bool lightWindow = relativeLuminance(surroundings[0]) > 0.18;
    QColor ring = palette.color(QPalette::Highlight);
    // Each step divides or multiplies the HSV value by 1.2; twelve darkening steps leave about a
    // ninth of it. The limit ends the loop for colours that cannot change enough: black stays
    // black however often it is lightened.
    for (int step = 0; step < 12 && !standsOut(ring); ++step)
        ring = lightWindow ? ring.darker(120) : ring.lighter(120);
    // The better of black and white reaches at least about 4.58:1 against any window colour. Only
    // the window is compared here, and black wins a tie.
    if (!standsOut(ring)) {
        const QColor black(Qt::black), white(Qt::white);
        ring = contrastRatio(black, surroundings[0]) >= contrastRatio(white, surroundings[0])
                   ? black
                   : white;
    }
    return ring;
}

// Fills the band between two rectangles: a 100 by 25 rect with a ring width of 2 has a 96 by 21
// hole. The painter belongs to the style's caller, so its state is saved and restored.
void drawFocusRing(QPainter &painter, const QRect &rect, const QPalette &palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(focusRingColor(palette));
    const QRectF outer(rect);
    const QRectF inner =
        outer.adjusted(kFocusRingWidth, kFocusRingWidth, -kFocusRingWidth, -kFocusRingWidth);
    QPainterPath ring;
    ring.addRect(outer);
    ring.addRect(inner);
    painter.drawPath(ring); // the odd-even fill leaves the inside as it is
    painter.restore();
}

void installFocusRing() {
    // The proxy wraps a new instance of the current style, made by name, and owns it. The
    // application in turn takes ownership of the proxy.
    QApplication::setStyle(
        new FocusRingStyle(QStyleFactory::create(QApplication::style()->name())));
}

void hideByEscape(QWidget &window) {
    new EscapeHides(window);
}

QColor headingColor() {
    // The classic active caption of the desktop the program was designed on: navy.
    return QColor(0, 0, 128);
}

QColor headingColor(const QPalette &palette) {
    const QColor window = palette.color(QPalette::Window);
    // The order is the preference. Navy on white gives about 16:1 and is taken; on black it gives
    // about 1.3:1, so the highlight is tried next. The window text is the last resort and is not
    // measured.
    for (const QColor &candidate : {headingColor(), palette.color(QPalette::Highlight)})
        if (contrastRatio(candidate, window) >= 4.5)
            return candidate;
    return palette.color(QPalette::WindowText);
}

namespace {

// Gives a heading the colour of its window's palette, and again when the application's
// palette changes.
class HeadingColour final : public QObject {
public:
    explicit HeadingColour(QLabel &label) : QObject(&label), label_(label) {
        label.installEventFilter(this);
        // No event has arrived yet, so the first colour is set here.
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // PaletteChange is left out on purpose: apply() sets the label's palette, which sends that
        // event and would call apply() again. ParentChange matters because the colour depends on
        // the parent's palette.
        if (event->type() == QEvent::ApplicationPaletteChange ||
            event->type() == QEvent::ParentChange)
            apply();
        return false;
    }

private:
    void apply() {
        const QPalette around =
            label_.parentWidget() ? label_.parentWidget()->palette() : QApplication::palette();
        QPalette palette = label_.palette();
        const QColor colour = headingColor(around);
        palette.setColor(QPalette::WindowText, colour);
        label_.setPalette(palette);
        // Off the navy of the designed palette the colour may not tell a heading from other
        // labels (it is their text colour, or close to it): the heading is bold there.
        const bool bold = colour != headingColor();
        if (label_.font().bold() != bold) {
            QFont font = label_.font();
            font.setBold(bold);
            label_.setFont(font);
            label_.resize(label_.sizeHint());
        }
    }

    QLabel &label_;
};

} // namespace

void makeHeading(QLabel &label, int pixelHeight) {
    QFont font = label.font();
    font.setPixelSize(pixelHeight);
    label.setFont(font);
    new HeadingColour(label);
}

QRect fitInside(const QRect &outer, const QRect &area) {
    // With the size bounded first, moving the right or bottom edge in cannot push the left or top
    // edge out. In an area 1024 wide starting at 0, a window 300 wide at 900 ends at 1199, so its
    // right edge moves to 1023 and its left to 724.
    QRect fitted(outer.topLeft(), outer.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

QSize placeWindow(QWidget &window, int left, int top, int outerWidth, int outerHeight) {
    QRect outer(left, top, outerWidth, outerHeight);
    // The screen is chosen by the window's top-left corner; a corner on no screen gives null,
    // hence the primary screen. With no screen at all the designed rectangle is kept.
    const QScreen *screen = QGuiApplication::screenAt(outer.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        outer = fitInside(outer, screen->availableGeometry());
    // resize() sets the client size while move() places the frame's corner, so the frame is
    // subtracted from the size only: 400 by 300 outside gives 392 by 270.
    const QSize client(outer.width() - kFrameWidth, outer.height() - kFrameHeight);
    window.resize(client);
    window.move(outer.topLeft());
    return client;
}

namespace {

QLabel *newLabel(QWidget &parent, const QString &text, int left, int top, const char *name) {
    auto *label = new QLabel(text, &parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->move(left, top);
    return label;
}

} // namespace

QLabel *addLabel(QWidget &parent, const QString &text, int left, int top, const char *name) {
    QLabel *label = newLabel(parent, text, left, top, name);
    label->adjustSize();
    return label;
}

QLabel *addHeading(QWidget &parent, const QString &text, int left, int top, int pixelHeight,
                   const char *name) {
    // Sized once, in the heading's own font.
    QLabel *label = newLabel(parent, text, left, top, name);
    makeHeading(*label, pixelHeight);
    label->adjustSize();
    return label;
}

QLineEdit *addEdit(QWidget &parent, const char *name, int left, int top, int width,
                   const QString &text) {
    auto *edit = new QLineEdit(text, &parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, 21);
    // Done at creation, before the box can have taken the focus.
    settleCaret(*edit);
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
