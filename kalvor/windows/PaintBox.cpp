#include "PaintBox.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "LongWork.h"
#include "MessageBoxes.h"
#include "PictureFiles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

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
        PaintBox *box = static_cast<PaintBox *>(object());
        box->contextMenu()->popup(box->mapToGlobal(box->rect().center()));
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *paintBoxInterface(const QString &className, QObject *object) {
    if (className == QLatin1String(PaintBox::staticMetaObject.className()))
        return new Picture(static_cast<PaintBox *>(object));
    return nullptr;
}

// Installs the picture interface of the paint boxes once, before the first box exists.
void installPictureInterface() {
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
    setFocusPolicy(Qt::TabFocus);
    image_ = emptyImage();
    drawing_ = emptyDrawing();
    installAccessibleInterfaces();
    installPictureInterface();
}

QImage PaintBox::emptyImage() const {
    const qreal ratio = devicePixelRatioF();
    QImage image(static_cast<int>(std::ceil(width() * ratio)),
                 static_cast<int>(std::ceil(height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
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
    painter.end();
    image_ = std::move(resized);
}

PaintBox::Drawing::Drawing(PaintBox &box) : box_(box), canvas_(box.image_, chartFont()) {}

PaintBox::Drawing::~Drawing() {
    box_.update();
}

PaintBox::Drawing PaintBox::beginDrawing() {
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
    if (!handler_) {
        drawing_ = emptyDrawing();
        prepareDrawing_ = {};
        saveData_ = {};
    }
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
    painter.drawImage(QPointF(0, 0), image_);
    if (hasFocus() && !grabbing_)
        drawFocusRing(painter, rect(), palette());
}

void PaintBox::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void PaintBox::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void PaintBox::keyPressEvent(QKeyEvent *event) {
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        QWidget::keyPressEvent(event);
        return;
    }
    openMenuByKeyboard();
    event->accept();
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
    // device pixel ratio of the box; the focus frame is no part of the picture.
    grabbing_ = true;
    QImage picture = grab().toImage();
    grabbing_ = false;
    return picture;
}

void PaintBox::copyPicture() {
    QGuiApplication::clipboard()->setImage(shownPicture());
}

QMenu *PaintBox::contextMenu() {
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
        if (recompute_) {
            QAction *again = menu_->addAction(QStringLiteral("Рассчитать заново"));
            again->setObjectName(QStringLiteral("recomputeAction"));
            again->setShortcut(QKeySequence(Qt::Key_F5)); // shown; the window owns the key
            connect(again, &QAction::triggered, this, [this] {
                if (recompute_)
                    recompute_();
            });
        }
        // Offered only while the picture shows a computed result.
        connect(menu_, &QMenu::aboutToShow, this,
                [this] { saveDataAction_->setVisible(hasData()); });
    }
    return menu_;
}

PictureDrawing PaintBox::emptyDrawing() {
    return [](Canvas &, int, int) {};
}

void PaintBox::setPictureDrawing(PictureDrawing drawing) {
    drawing_ = std::move(drawing);
}

void PaintBox::setDrawingPreparation(DrawingPreparation prepare) {
    prepareDrawing_ = std::move(prepare);
}

void PaintBox::setRecompute(std::function<void()> recompute) {
    recompute_ = std::move(recompute);
}

void PaintBox::setDataSaving(std::function<void()> save) {
    saveData_ = std::move(save);
    if (saveDataAction_)
        saveDataAction_->setVisible(hasData());
}

void PaintBox::savePicture() {
    if (workInProgress() || !fileMessages_)
        return;
    const PictureSource source{shownPicture(),   drawing_,       width(),
                               height(),         font(),         palette().color(QPalette::Window),
                               accessibleName(), prepareDrawing_};
    savePictureAs(window(), source, *fileMessages_);
}

void PaintBox::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Mouse)
        contextMenu()->popup(event->globalPos());
    else
        openMenuByKeyboard();
    event->accept();
}

} // namespace kalvor
