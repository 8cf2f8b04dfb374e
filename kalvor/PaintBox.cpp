#include "PaintBox.h"

#include "Accessibility.h"

#include <QHideEvent>
#include <QPainter>

namespace kalvor {

PaintBox::PaintBox(QWidget *parent, int left, int top, int width, int height)
    : QWidget(parent), image_(width, height, QImage::Format_ARGB32_Premultiplied) {
    setGeometry(left, top, width, height);
    setFixedSize(width, height);
    image_.fill(Qt::transparent);
    installAccessibleInterfaces();
}

PaintBox::Drawing::Drawing(PaintBox &box) : box_(box), canvas_(box.image_, box.font()) {}

PaintBox::Drawing::~Drawing() {
    box_.update();
}

void PaintBox::clear() {
    image_.fill(Qt::transparent);
    update();
    describePicture(emptyDescription_);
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
    if (handler_)
        runPaintHandler();
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void PaintBox::runPaintHandler() noexcept {
    // Every paint starts from an empty box (the window's background shows through), in
    // the box's current font.
    image_.fill(Qt::transparent);
    ImageCanvas canvas(image_, font());
    handler_(canvas, image_.width(), image_.height());
}

void PaintBox::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Hidden with its window (closed); a minimised window keeps its picture.
    if (!event->spontaneous())
        clear();
}

} // namespace kalvor
