#pragma once

#include "Canvas.h"
#include "PictureFiles.h"
#include "VectorPicture.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QContextMenuEvent;
class QMenu;

namespace kalvor {

class MessageSink;

// A fixed-size drawing area. Without a paint handler it keeps what was drawn on it in an
// image of its own size, so the picture stays through exposes; the picture is cleared
// when its window is hidden, so a reopened window shows an empty box. With a paint
// handler, every paint clears the image and lets the handler draw it anew; what the
// handler drew is shown also when it stopped halfway.
//
// The image has the box's size in device pixels (its logical size times the device pixel
// ratio of its screen), so pictures are drawn at the screen's resolution; at ratio 1 it has
// exactly the box's pixels.
//
// Its context menu copies the picture as shown to the clipboard ("Копировать рисунок"),
// saves it as a PNG, SVG or PDF file ("Сохранить рисунок…") and, when the window gives the
// numbers behind a computed picture, saves them as CSV ("Сохранить данные…").
// The box takes the keyboard focus by Tab, shows it by a frame along its edges (not part of the
// picture), and opens its menu by the Menu key or Shift+F10.
class PaintBox : public QWidget {
    Q_OBJECT
public:
    using PaintHandler = std::function<void(Canvas &canvas, int width, int height)>;

    PaintBox(QWidget *parent, int left, int top, int width, int height);

    // Draws on the kept picture outside a paint event; the box repaints itself when the
    // returned drawing ends, also when it ends by a fault.
    class Drawing {
    public:
        explicit Drawing(PaintBox &box);
        ~Drawing();
        Drawing(const Drawing &) = delete;
        Drawing &operator=(const Drawing &) = delete;
        Canvas &canvas() { return canvas_; }

    private:
        PaintBox &box_;
        ImageCanvas canvas_;
    };
    Drawing beginDrawing();

    // The kept picture, as a copy that another thread may draw on (with the pictures' font),
    // at the box's current device pixel ratio. showPicture() makes such a copy the box's
    // picture again; both are called on the user-interface thread only.
    QImage pictureToDrawOn();
    void showPicture(QImage picture);

    // The handler draws the whole box at every paint. It runs inside the paint event, so
    // it reports its own faults and lets nothing escape (an escaping exception ends the
    // program), and it opens no modal box there: such a box would paint the window again
    // from its own event loop.
    void setPaintHandler(PaintHandler handler);

    // Forgets the picture: the box shows its window's background again, and its description
    // is the empty box's.
    void clear();

    // The picture in words, for a screen reader: the accessible name says what the box shows,
    // the description gives the figures of the picture drawn, or `emptyDescription` while the
    // box is empty.
    void setAccessibleTexts(const QString &name, const QString &emptyDescription);
    // Sets the description of the picture now drawn; a changed description is announced.
    void describePicture(const QString &description);

    const QImage &image() const { return image_; }

    // The picture as the box shows it, on its window's background, at device resolution.
    QImage shownPicture();
    // Puts shownPicture() on the clipboard as an image.
    void copyPicture();
    // The context menu, built on first use; its first item copies the picture.
    QMenu *contextMenu();

    // What the picture is made of, for its files: the drawing that painted it, drawn again
    // on a vector canvas for SVG and PDF (empty when it cannot be, a picture drawn on an
    // empty box when the box is empty), and what writes the numbers behind it (empty while
    // the picture shows no computed result). A box without a paint handler forgets both
    // with its picture.
    void setPictureDrawing(PictureDrawing drawing);
    // For a picture whose drawing needs numbers that are not kept: makes the drawing when a
    // vector file is written (nullopt when that was stopped, or failed and said so), in place
    // of the drawing set above. Forgotten with the picture, as the drawing is.
    void setDrawingPreparation(DrawingPreparation prepare);
    void setDataSaving(std::function<void()> save);
    // "Рассчитать заново" (F5) in the menu: computes the picture again; none when empty.
    void setRecompute(std::function<void()> recompute);
    bool hasData() const { return static_cast<bool>(saveData_); }
    // Where the boxes of a failed save go.
    void setFileMessages(MessageSink *messages) { fileMessages_ = messages; }

    // "Сохранить рисунок…": asks for a file and writes the picture as shown.
    void savePicture();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void runPaintHandler() noexcept;
    void openMenuByKeyboard();
    static PictureDrawing emptyDrawing();
    // An empty (transparent) image of the box at the current device pixel ratio.
    QImage emptyImage() const;
    // Brings the kept picture to the current device pixel ratio, scaling what it shows.
    void matchDeviceRatio();

    QImage image_;
    PaintHandler handler_;
    QString emptyDescription_;
    QMenu *menu_ = nullptr;
    bool grabbing_ = false; // painting the picture to be copied: no focus frame
    QAction *saveDataAction_ = nullptr;
    PictureDrawing drawing_;
    DrawingPreparation prepareDrawing_;
    std::function<void()> saveData_;
    std::function<void()> recompute_;
    MessageSink *fileMessages_ = nullptr;
};

} // namespace kalvor
