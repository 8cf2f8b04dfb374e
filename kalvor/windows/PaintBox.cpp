/*
 * Keeps a picture in image_ and shows it, with a value read-out, zoom gestures, a context menu and
 * a focus ring around it. The picture comes either from outside, through beginDrawing() or
 * showPicture(), or from a paint handler that redraws image_ at each paint. The read-out and the
 * drag rectangle are painted over the image and never into it, so copies and files can leave them
 * out. Mouse and keyboard share reading_ and readingIndex_ for the read-out and send their zoom
 * requests to one handler. Most user actions are ignored while workInProgress() holds.
 */
#include "PaintBox.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "LongWork.h"
#include "MessageBoxes.h"
#include "PictureFiles.h"
#include "Printing.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kalvor {

namespace {

// A paint box is a picture, with its name and description. Its context menu, which the mouse
// and the keyboard open, is opened by the action "ShowMenu" too.
class Picture final : public QAccessibleWidget {
public:
    explicit Picture(PaintBox *box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        if (actionName != showMenuAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (workInProgress()) // input is dropped while a computation runs
            return;
        // The menu opens over the middle of the box, since an action from an assistive tool brings
        // no mouse position.
        PaintBox *box = static_cast<PaintBox *>(object());
        box->contextMenu()->popup(box->mapToGlobal(box->rect().center()));
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The values of the point the read-out stands on.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return static_cast<PaintBox *>(object())->readingLines().join(QStringLiteral("; "));
        return QAccessibleWidget::text(t);
    }
};

// Returning null for other class names lets Qt go on to its other factories. The cast is valid
// because the name has been compared with PaintBox's own.
QAccessibleInterface *paintBoxInterface(const QString &className, QObject *object) {
    if (className == QLatin1String(PaintBox::staticMetaObject.className()))
        return new Picture(static_cast<PaintBox *>(object));
    return nullptr;
}

// Installs the picture interface of the paint boxes once, before the first box exists.
void installPictureInterface() {
    // A static local is initialised once, on the first call, so further boxes do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(paintBoxInterface);
        return true;
    }();
    (void)installed;
}

} // namespace

PaintBox::PaintBox(QWidget *parent, int left, int top, int width, int height) : QWidget(parent) {
    setGeometry(left, top, width, height);
    setFixedSize(width, height);
    // Focus comes by Tab only, not by a click, so a box used just with the mouse loses its
    // read-out when the mouse leaves.
    setFocusPolicy(Qt::TabFocus);
    image_ = emptyImage();
    drawing_ = emptyDrawing();
    installAccessibleInterfaces();
    installPictureInterface();
    // The focus ring lies outside the box, where the box cannot paint, so eventFilter() draws it
    // during the parent's paint event.
    if (parent)
        parent->installEventFilter(this);
    setMouseTracking(true); // the read-out follows the mouse
}

QRect PaintBox::focusRingRect() const {
    return geometry().adjusted(-kFocusRingWidth, -kFocusRingWidth, kFocusRingWidth,
                               kFocusRingWidth);
}

// The box's own update() would not reach the ring, which lies on the parent.
void PaintBox::updateFocusRing() {
    if (QWidget *parent = parentWidget())
        parent->update(focusRingRect());
}

bool PaintBox::eventFilter(QObject *watched, QEvent *event) {
    // The parent's background is painted before its paint event; the ring goes on it there, and
    // the box paints its picture over the inside afterwards.
    if (watched == parentWidget() && event->type() == QEvent::Paint && hasFocus() && isVisible()) {
        // This painter ends with the block, before the parent's own paint event runs, because a
        // widget can have only one active painter at a time.
        QPainter painter(parentWidget());
        drawFocusRing(painter, focusRingRect(), palette());
    }
    // The paint event is passed on, not consumed, so the parent still paints itself after the
    // ring.
    return QWidget::eventFilter(watched, event);
}

void PaintBox::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    // The whole parent is repainted because focusRingRect() already gives the new place, and the
    // ring at the old one must go too.
    if (QWidget *parent = parentWidget())
        parent->update(); // the ring follows the box
}

QImage PaintBox::emptyImage() const {
    const qreal ratio = devicePixelRatioF();
    // Rounding up keeps the last partial pixel covered: a width of 101 at ratio 1.5 gives 151.5,
    // so the image is 152 pixels wide.
    QImage image(static_cast<int>(std::ceil(width() * ratio)),
                 static_cast<int>(std::ceil(height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painters on this image work in the box's logical coordinates. The fill
    // is needed because a new QImage holds undefined pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void PaintBox::matchDeviceRatio() {
    if (image_.devicePixelRatio() == devicePixelRatioF())
        return;
    // Moved to a screen of another resolution: the picture cannot be drawn again (nothing
    // keeps what it shows), so it is scaled.
    QImage resized = emptyImage();
    QPainter painter(&resized);
    painter.drawImage(QRectF(0, 0, width(), height()), image_);
    // The painter must end before its image is moved away, or it would still be active on it.
    painter.end();
    image_ = std::move(resized);
}

// The canvas draws straight into the box's image_, so that image must not be replaced while a
// Drawing lives.
PaintBox::Drawing::Drawing(PaintBox &box) : box_(box), canvas_(box.image_, chartFont()) {}

PaintBox::Drawing::~Drawing() {
    // update() only schedules a paint, so the box repaints after this object, canvas included, is
    // gone.
    box_.update();
}

PaintBox::Drawing PaintBox::beginDrawing() {
    // The ratio is matched before the canvas is bound to image_, since matching may replace the
    // image.
    matchDeviceRatio();
    return Drawing(*this);
}

QImage PaintBox::pictureToDrawOn() {
    matchDeviceRatio();
    QImage copy = image_;
    copy.detach(); // drawn on by another thread while this box may paint its own
    return copy;
}

void PaintBox::showPicture(QImage picture) {
    image_ = std::move(picture);
    update();
}

void PaintBox::clear() {
    image_ = emptyImage();
    reading_.reset();
    readingIndex_.reset();
    // With a paint handler the drawing and the data saver stay, because the next paint shows the
    // same content again.
    if (!handler_) {
        drawing_ = emptyDrawing();
        saveData_ = {};
    }
    update();
    describePicture(emptyDescription_);
    // Emitted last, so that listeners find the box already empty and described as such.
    emit cleared();
}

void PaintBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A box given another size (a large view's) starts from an empty picture of that size.
    const QImage empty = emptyImage();
    // Sizes are compared in device pixels. A resize event that leaves the size unchanged keeps the
    // picture.
    if (image_.size() != empty.size())
        image_ = empty;
}

void PaintBox::addMenuAction(QAction *action) {
    // The action is remembered even when the menu does not exist yet; contextMenu() appends the
    // remembered ones when it builds the menu.
    addedActions_.push_back(action);
    if (menu_)
        menu_->addAction(action);
}

void PaintBox::setAccessibleTexts(const QString &name, const QString &emptyDescription) {
    setAccessibleName(name);
    emptyDescription_ = emptyDescription;
    describePicture(emptyDescription);
}

void PaintBox::describePicture(const QString &description) {
    // Qt announces every description set, also an unchanged one.
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

void PaintBox::setPaintHandler(PaintHandler handler) {
    handler_ = std::move(handler);
    update();
}

void PaintBox::paintEvent(QPaintEvent *) {
    // The handler fills image_ first, and the same code below then shows it, whichever way the
    // picture was made.
    if (handler_)
        runPaintHandler();
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
    if (!grabbing_)
        drawReading(painter);
    if (!grabbing_ && !dragRectangle_.isEmpty()) {
        // A pen of width 0 is cosmetic: it stays one device pixel wide at any ratio.
        painter.setPen(QPen(QColor(64, 64, 64), 0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(dragRectangle_);
    }
}

void PaintBox::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    updateFocusRing();
}

void PaintBox::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    updateFocusRing();
}

// A key is tried as a zoom request first, then as a read-out move, then as a menu key. What none
// of them takes goes to the base class, which lets the parent have it.
void PaintBox::keyPressEvent(QKeyEvent *event) {
    if (zoom_ && !workInProgress()) {
        // The keypad flag is dropped so that plus, minus and the arrows work from the numeric
        // keypad too.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const QPointF middle(width() / 2.0, height() / 2.0);
        std::optional<ZoomRequest> request;
        const int key = event->key();
        // Shift is allowed because many layouts need it to type a plus. The factors 0.8 and 1.25
        // are reciprocal, so plus followed by minus gives back the same extent.
        if ((key == Qt::Key_Plus || key == Qt::Key_Equal) &&
            (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier)
            request = ZoomRequest{ZoomRequest::Kind::About, middle, 0.8, {}, {}};
        else if (key == Qt::Key_Minus && modifiers == Qt::NoModifier)
            request = ZoomRequest{ZoomRequest::Kind::About, middle, 1.25, {}, {}};
        else if (key == Qt::Key_0 && modifiers == Qt::ControlModifier)
            request = ZoomRequest{};
        else if (modifiers == Qt::ShiftModifier) {
            // The two arrays run in parallel: the arrow at index k pans by the shift at index k.
            // Up is positive, unlike in widget coordinates.
            const QPointF shifts[] = {{-0.1, 0}, {0.1, 0}, {0, 0.1}, {0, -0.1}};
            const int arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
            for (int k = 0; k < 4; ++k)
                if (key == arrows[k])
                    request = ZoomRequest{ZoomRequest::Kind::Pan, {}, 1.0, {}, shifts[k]};
        }
        if (request) {
            zoom_(*request);
            event->accept();
            return;
        }
    }
    if (reading_ && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // setReading() rejects an empty reading, so count is at least 1 and last is never
        // negative.
        const std::int64_t last = reading_->count - 1;
        // With 237 points a page is 23 points; with 5 the division gives 0, and the maximum makes
        // it one point so the key still moves.
        const std::int64_t tenth = std::max<std::int64_t>(1, reading_->count / 10);
        const std::optional<std::int64_t> at = readingIndex_;
        std::optional<std::int64_t> to;
        // While no point is read, a movement key starts at the first point, except End, which goes
        // to the last. Targets may run past either end here, as they are clamped below.
        switch (event->key()) {
        case Qt::Key_Left:
            to = at ? *at - 1 : 0;
            break;
        case Qt::Key_Right:
            to = at ? *at + 1 : 0;
            break;
        case Qt::Key_PageUp:
            to = at ? *at + tenth : 0;
            break;
        case Qt::Key_PageDown:
            to = at ? *at - tenth : 0;
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = last;
            break;
        default:
            break;
        }
        // The key is accepted even while a computation runs, so it does nothing then instead of
        // reaching the parent. Left at point 0 gives -1, is clamped to 0 and is announced again.
        if (to) {
            if (!workInProgress())
                showReading(std::clamp<std::int64_t>(*to, 0, last), true);
            event->accept();
            return;
        }
    }
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        QWidget::keyPressEvent(event);
        return;
    }
    openMenuByKeyboard();
    event->accept();
}

void PaintBox::mouseMoveEvent(QMouseEvent *event) {
    QWidget::mouseMoveEvent(event);
    if (dragStart_) {
        dragRectangle_ = QRectF(*dragStart_, event->position()).normalized();
        update();
    }
    // The mouse shows the point without speaking it, and the clamp keeps the index in range
    // whatever nearest() returns.
    if (reading_ && !workInProgress())
        showReading(
            std::clamp<std::int64_t>(reading_->nearest(event->position()), 0, reading_->count - 1),
            false);
}

void PaintBox::setZoomHandler(std::function<void(const ZoomRequest &)> handler) {
    zoom_ = std::move(handler);
    // If the menu is not built yet, contextMenu() adds this item later. Once added, it is only
    // shown or hidden, so changing the handler never adds a second one.
    if (menu_ && zoom_ && !wholeAction_)
        addWholeViewAction();
    if (wholeAction_)
        wholeAction_->setVisible(static_cast<bool>(zoom_));
}

void PaintBox::addWholeViewAction() {
    // Zoom: back to the whole picture, in the menu of a picture that zooms.
    wholeAction_ = menu_->addAction(QStringLiteral("Исходный масштаб"));
    wholeAction_->setObjectName(QStringLiteral("wholeViewAction"));
    wholeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(wholeAction_, &QAction::triggered, this, [this] {
        if (zoom_ && !workInProgress())
            zoom_(ZoomRequest{});
    });
}

void PaintBox::wheelEvent(QWheelEvent *event) {
    // A purely horizontal turn has a y delta of 0 and is left to the base class.
    if (!zoom_ || workInProgress() || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // A notch of the wheel (120) zooms in or out by 1.25.
    const double factor = std::pow(0.8, event->angleDelta().y() / 120.0);
    // A turn of 240 gives 0.8 squared, 0.64 of the old extent; a turn of -120 gives 1.25. Fine
    // wheels that report less than a notch zoom by a matching fraction.
    zoom_(ZoomRequest{ZoomRequest::Kind::About, event->position(), factor, {}, {}});
    event->accept();
}

void PaintBox::mousePressEvent(QMouseEvent *event) {
    if (zoom_ && event->button() == Qt::LeftButton && !workInProgress()) {
        dragStart_ = event->position();
        // The rectangle is empty until the mouse moves, so a plain press draws nothing.
        dragRectangle_ = QRectF();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PaintBox::mouseReleaseEvent(QMouseEvent *event) {
    if (dragStart_ && event->button() == Qt::LeftButton) {
        // The rectangle is kept in a local and the drag state is reset before the handler is
        // called, so a repaint it causes no longer shows the dashed frame.
        const QRectF rectangle = QRectF(*dragStart_, event->position()).normalized();
        dragStart_.reset();
        dragRectangle_ = QRectF();
        update();
        // A click, or a rectangle too small to aim with, zooms nothing.
        if (zoom_ && rectangle.width() >= 4 && rectangle.height() >= 4)
            zoom_(ZoomRequest{ZoomRequest::Kind::Rectangle, {}, 1.0, rectangle, {}});
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PaintBox::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // The mouse's read-out goes with the mouse; the keyboard's stays on the focused picture.
    if (readingIndex_ && !hasFocus()) {
        readingIndex_.reset();
        update();
    }
}

void PaintBox::setReading(std::optional<Reading> reading) {
    // A reading without points counts as none, which lets the rest of the code rely on a count of
    // at least 1.
    if (reading && reading->count <= 0)
        reading.reset();
    reading_ = std::move(reading);
    if (!reading_) {
        // A repaint is requested only if a read-out was visible. A paint handler may thus pass an
        // empty reading at each paint without causing endless repaints.
        if (readingIndex_) {
            readingIndex_.reset();
            update();
        }
        return;
    }
    // The read-out survives a new picture: index 80 of 100 points becomes 49 when the new reading
    // has 50.
    if (readingIndex_)
        readingIndex_ = std::clamp<std::int64_t>(*readingIndex_, 0, reading_->count - 1);
}

QStringList PaintBox::readingLines() const {
    if (!reading_ || !readingIndex_)
        return {};
    return reading_->point(*readingIndex_).lines;
}

void PaintBox::showReading(std::int64_t index, bool speak) {
    // An unset index differs from any number, so the first point shown counts as a change.
    const bool changed = readingIndex_ != index;
    readingIndex_ = index;
    update();
    // Mouse moves that stay on the same point are silent, while a key press speaks even if the
    // point is unchanged, as at either end.
    if (!changed && !speak)
        return;
    const QString text = readingLines().join(QStringLiteral("; "));
    QAccessibleValueChangeEvent event(this, text);
    QAccessible::updateAccessibility(&event);
    if (speak)
        announce(*this, text);
}

namespace {

// The box of values beside a point: above and to the right of it, else where it fits in the
// box, never over the point; at the top left of the plot for a point that is not drawn.
QRect valueBox(const QPointF &place, const QSize &text, const QSize &box, int top) {
    constexpr int gap = 8;
    // The added 8 and 4 are the margins, 4 at each side and 2 above and below, which drawReading()
    // uses when it places the text.
    const QSize size = text + QSize(8, 4);
    if (!std::isfinite(place.x()) || !std::isfinite(place.y()))
        return QRect(QPoint(2 * gap, top + gap), size);
    const int px = static_cast<int>(std::lround(place.x()));
    const int py = static_cast<int>(std::lround(place.y()));
    // For a 300 by 200 box, a 100 by 30 value box and a point at (250, 20): 258 + 100 exceeds 300,
    // so x becomes 142; 20 - 8 - 30 is negative, so y becomes 28.
    int x = px + gap;
    if (x + size.width() > box.width())
        x = px - gap - size.width();
    int y = py - gap - size.height();
    if (y < 0)
        y = py + gap;
    // The inner maximum keeps the upper bound from falling below 0 when the values are larger than
    // the picture, since clamp needs ordered bounds.
    x = std::clamp(x, 0, std::max(0, box.width() - size.width()));
    y = std::clamp(y, 0, std::max(0, box.height() - size.height()));
    QRect rect(QPoint(x, y), size);
    if (rect.adjusted(-2, -2, 2, 2).contains(px, py)) // squeezed onto the point: the other side
        rect.moveTop(py - gap - size.height() >= 0 ? py - gap - size.height() : py + gap);
    return rect;
}

QSize textSize(const QStringList &lines, const QFontMetrics &metrics) {
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The height counts one font height a line, the same step drawReading() takes from line to
    // line.
    return {width, static_cast<int>(lines.size()) * metrics.height()};
}

} // namespace

QRect PaintBox::readingBox() const {
    if (!reading_ || !readingIndex_)
        return {};
    const ReadingPoint point = reading_->point(*readingIndex_);
    return valueBox(point.place, textSize(point.lines, QFontMetrics(chartFont())), size(),
                    reading_->lineTop);
}

void PaintBox::drawReading(QPainter &painter) const {
    if (!reading_ || !readingIndex_)
        return;
    const ReadingPoint point = reading_->point(*readingIndex_);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor cursor(64, 64, 64);
    // Finiteness is tested first because a NaN coordinate has no meaningful integer point. A point
    // that is not drawn gets no cursor line or circle, but its values are still shown.
    const bool drawn = std::isfinite(point.place.x()) && std::isfinite(point.place.y()) &&
                       rect().contains(point.place.toPoint());
    if (drawn) {
        const int x = static_cast<int>(std::lround(point.place.x()));
        const int y = static_cast<int>(std::lround(point.place.y()));
        painter.setPen(QPen(cursor, 0, Qt::DotLine));
        painter.drawLine(x, reading_->lineTop, x, reading_->lineBottom);
        painter.setPen(QPen(cursor, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPoint(x, y), 3, 3);
    }
    const QFont font = chartFont();
    const QFontMetrics metrics(font);
    const QRect box = readingBox();
    painter.setPen(QPen(cursor, 0));
    painter.setBrush(QColor(255, 255, 225));
    // An outline drawn with a thin pen reaches one pixel beyond the rectangle's width and height,
    // so it is drawn one smaller to stay within readingBox().
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = box.top() + 2;
    for (const QString &line : point.lines) {
        painter.drawText(QRect(box.left() + 4, y, box.width() - 8, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.height();
    }
    // Restores the pen, brush and font, so paintEvent() continues with the painter as it was.
    painter.restore();
}

void PaintBox::openMenuByKeyboard() {
    // Over the middle of the picture, its first item chosen: a key moves on from there, and a
    // screen reader says where the keyboard is.
    QMenu *menu = contextMenu();
    menu->popup(mapToGlobal(rect().center()));
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().constFirst());
}

void PaintBox::runPaintHandler() noexcept {
    // Every paint starts from an empty box (the window's background shows through), in
    // the box's current font, at the current device pixel ratio.
    if (image_.devicePixelRatio() == devicePixelRatioF())
        image_.fill(Qt::transparent);
    else
        image_ = emptyImage();
    // Created after the image has been cleared or replaced, so the canvas draws on the image that
    // paintEvent() shows next.
    ImageCanvas canvas(image_, chartFont());
    handler_(canvas, width(), height());
}

void PaintBox::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Hidden with its window (closed); a minimised window keeps its picture.
    if (!event->spontaneous())
        clear();
}

QImage PaintBox::shownPicture() {
    // grab() paints the box as its window shows it (a paint handler draws anew), at the
    // device pixel ratio of the box; the focus ring lies outside it, and the read-out is left
    // out.
    grabbing_ = true;
    // grab() paints synchronously, so the flag covers exactly this one paint, and the screen's own
    // paints keep the read-out.
    QImage picture = grab().toImage();
    grabbing_ = false;
    return picture;
}

void PaintBox::copyPicture() {
    QGuiApplication::clipboard()->setImage(shownPicture());
}

QMenu *PaintBox::contextMenu() {
    // The menu is built once and belongs to the box. The item for computing again is added only
    // here, so setRecompute() must come before the first use of the menu for it to appear.
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("pboxMenu"));
        menu_->setAccessibleName(QStringLiteral("Меню рисунка"));
        QAction *copy = menu_->addAction(QStringLiteral("Копировать рисунок"));
        copy->setObjectName(QStringLiteral("copyPictureAction"));
        connect(copy, &QAction::triggered, this, &PaintBox::copyPicture);
        QAction *save = menu_->addAction(QStringLiteral("Сохранить рисунок…"));
        save->setObjectName(QStringLiteral("savePictureAction"));
        connect(save, &QAction::triggered, this, &PaintBox::savePicture);
        saveDataAction_ = menu_->addAction(QStringLiteral("Сохранить данные…"));
        saveDataAction_->setObjectName(QStringLiteral("saveDataAction"));
        connect(saveDataAction_, &QAction::triggered, this, [this] {
            if (saveData_ && !workInProgress())
                saveData_();
        });
        QAction *print = menu_->addAction(QStringLiteral("Печать…"));
        print->setObjectName(QStringLiteral("printPictureAction"));
        connect(print, &QAction::triggered, this, &PaintBox::printPicture);
        if (recompute_) {
            QAction *again = menu_->addAction(QStringLiteral("Рассчитать заново"));
            again->setObjectName(QStringLiteral("recomputeAction"));
            again->setShortcut(QKeySequence(Qt::Key_F5)); // shown; the window owns the key
            connect(again, &QAction::triggered, this, [this] {
                if (recompute_)
                    recompute_();
            });
        }
        if (zoom_)
            addWholeViewAction();
        for (QAction *action : addedActions_)
            menu_->addAction(action);
        // Offered only while the picture shows a computed result.
        connect(menu_, &QMenu::aboutToShow, this, [this] {
            // The box sets the visibility of its own item first, then lets the window adjust the
            // menu for the current picture.
            saveDataAction_->setVisible(hasData());
            emit menuAboutToShow();
        });
    }
    return menu_;
}

PictureDrawing PaintBox::emptyDrawing() {
    // An empty box has a drawing that paints nothing, not an empty function, which would mean that
    // the picture cannot be drawn again.
    return [](Canvas &, int, int) {};
}

void PaintBox::setPictureDrawing(PictureDrawing drawing) {
    drawing_ = std::move(drawing);
}

void PaintBox::setFileWork(ProgressPanel *panel, std::function<void(const QString &)> observer) {
    filePanel_ = panel;
    fileObserver_ = std::move(observer);
}

void PaintBox::setRecompute(std::function<void()> recompute) {
    recompute_ = std::move(recompute);
}

void PaintBox::setDataSaving(std::function<void()> save) {
    saveData_ = std::move(save);
    // The menu may already exist when a result appears or goes, so the item is adjusted here as
    // well as when the menu opens.
    if (saveDataAction_)
        saveDataAction_->setVisible(hasData());
}

void PaintBox::savePicture() {
    // Without a place to report failures, nothing is saved, and the pointer is dereferenced below
    // on that condition.
    if (workInProgress() || !fileMessages_)
        return;
    // The source carries both the pixels now shown and the drawing that can repeat them, with the
    // size, font and background that the repeated drawing needs.
    const PictureSource source{shownPicture(),   drawing_,   width(),
                               height(),         font(),     palette().color(QPalette::Window),
                               accessibleName(), filePanel_, fileObserver_};
    savePictureAs(window(), source, *fileMessages_);
}

void PaintBox::printPicture() {
    if (workInProgress() || !fileMessages_)
        return;
    // Only the fields set here are filled; the progress panel and the stage observer are passed
    // for saving, not for printing.
    PictureSource source;
    source.shown = shownPicture();
    source.drawing = drawing_;
    source.width = width();
    source.height = height();
    source.font = font();
    source.background = palette().color(QPalette::Window);
    source.title = accessibleName();
    printWithDialog(
        window(), accessibleName(),
        [&source](QPrinter &printer) { return kalvor::printPicture(printer, source); },
        *fileMessages_);
}

void PaintBox::contextMenuEvent(QContextMenuEvent *event) {
    // A mouse request opens the menu at the pointer; any other kind opens it over the middle with
    // its first item chosen.
    if (event->reason() == QContextMenuEvent::Mouse)
        contextMenu()->popup(event->globalPos());
    else
        openMenuByKeyboard();
    event->accept();
}

} // namespace kalvor
