#pragma once

#include "Canvas.h"
#include "PictureFiles.h"
#include "VectorPicture.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QContextMenuEvent;
class QMenu;
class QMouseEvent;
class QWheelEvent;
class QPainter;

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
// The box takes the keyboard focus by Tab, shows it by a ring drawn around it on its window, in
// the margin, never over the picture's pixels, and opens its menu by the Menu key or Shift+F10.
class PaintBox : public QWidget {
    Q_OBJECT
public:
    using PaintHandler = std::function<void(Canvas &canvas, int width, int height)>;

    // Reading values off the picture: the points the read-out can stand on, in order.
    struct ReadingPoint {
        QPointF place;     // in the box's logical pixels; NaN where the point is not drawn
        QStringList lines; // its values, one a line ("ω = 1,7")
    };
    struct Reading {
        std::int64_t count = 0;
        std::function<ReadingPoint(std::int64_t)> point;
        // The point nearest a place in the box.
        std::function<std::int64_t(QPointF)> nearest;
        int lineTop = 0; // the cursor line runs from lineTop to lineBottom
        int lineBottom = 0;
    };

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
    const PictureDrawing &pictureDrawing() const { return drawing_; }
    // Where the picture's files are written off the user-interface thread: the window's
    // progress panel, and what is told the stages there (PictureSource).
    void setFileWork(ProgressPanel *panel, std::function<void(const QString &)> observer);
    void setDataSaving(std::function<void()> save);
    // "Рассчитать заново" (F5) in the menu: computes the picture again; none when empty.
    void setRecompute(std::function<void()> recompute);
    bool hasData() const { return static_cast<bool>(saveData_); }
    // Where the boxes of a failed save go.
    void setFileMessages(MessageSink *messages) { fileMessages_ = messages; }
    // An item added at the end of the picture's menu (the box does not own it).
    void addMenuAction(QAction *action);

    // "Сохранить рисунок…": asks for a file and writes the picture as shown.
    void savePicture();
    // "Печать…": the picture through the print dialog (Printing.h).
    void printPicture();

    // The read-out: moving the mouse over the picture shows a thin cursor line through the
    // nearest point and its values in a small box beside it; on the focused picture Left and
    // Right move it one point, Page Up and Page Down a tenth of the points, Home and End to the
    // ends, and the values are the picture's accessible value, announced. The read-out is drawn
    // over the picture on the screen only, never into the picture, its copy or its files.
    // An empty reading (no computed picture) hides it. Safe to call from the paint handler.
    void setReading(std::optional<Reading> reading);

    // Zoom and pan, for a picture that can be drawn for a part of itself: the wheel zooms about
    // the mouse, a rectangle dragged with the left button zooms to it, + and − zoom about the
    // middle, Shift with an arrow pans by a tenth, and "Исходный масштаб" (Ctrl+0) in the menu
    // gives back the whole picture. The handler gets each request in the box's pixels.
    struct ZoomRequest {
        enum class Kind { About, Rectangle, Pan, Whole } kind = Kind::Whole;
        QPointF at;          // About: the fixed point
        double factor = 1.0; // About: the new extent over the old (below 1 zooms in)
        QRectF rectangle;    // Rectangle
        QPointF shift;       // Pan: fractions of the extent, right and up positive
    };
    void setZoomHandler(std::function<void(const ZoomRequest &)> handler);
    std::optional<std::int64_t> readingIndex() const { return readingIndex_; }
    // The values of the point read, one a line, or empty.
    QStringList readingLines() const;
    // Where the box of values stands, in the box's pixels (empty while none is shown).
    QRect readingBox() const;

signals:
    // The picture was forgotten (clear()).
    void cleared();
    // The menu is about to open: its items may be shown or hidden for the picture as it is.
    void menuAboutToShow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    // Draws the focus ring on the parent, around the box.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runPaintHandler() noexcept;
    void openMenuByKeyboard();
    static PictureDrawing emptyDrawing();
    // An empty (transparent) image of the box at the current device pixel ratio.
    QImage emptyImage() const;
    // Brings the kept picture to the current device pixel ratio, scaling what it shows.
    void matchDeviceRatio();
    // Where the focus ring lies on the parent: the box's geometry widened by the ring's width.
    QRect focusRingRect() const;
    void updateFocusRing();
    void showReading(std::int64_t index, bool speak);
    void addWholeViewAction();
    void drawReading(QPainter &painter) const;

    QImage image_;
    PaintHandler handler_;
    QString emptyDescription_;
    QMenu *menu_ = nullptr;
    bool grabbing_ = false; // painting the picture to be copied: no read-out
    std::optional<Reading> reading_;
    std::optional<std::int64_t> readingIndex_;
    std::function<void(const ZoomRequest &)> zoom_;
    std::optional<QPointF> dragStart_; // a zoom rectangle being dragged
    QRectF dragRectangle_;
    QAction *wholeAction_ = nullptr;
    QAction *saveDataAction_ = nullptr;
    std::vector<QAction *> addedActions_;
    PictureDrawing drawing_;
    ProgressPanel *filePanel_ = nullptr;
    std::function<void(const QString &)> fileObserver_;
    std::function<void()> saveData_;
    std::function<void()> recompute_;
    MessageSink *fileMessages_ = nullptr;
};

} // namespace kalvor
