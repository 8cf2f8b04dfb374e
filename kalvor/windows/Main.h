#pragma once

#include "DesignFile.h"
#include "MessageBoxes.h"
#include "RegulatorData.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;

class QStatusBar;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // What the window is given before it is shown: everything, or with FirstFrameFirst only what
    // its first frame and a screen reader need (the controls, their names, the buttons), the
    // rest (tooltips, F1, the design keys, dropped designs) given by completeSetUp() once the
    // frame is drawn and before any input is taken.
    enum class SetUp { Whole, FirstFrameFirst };
    explicit TMainForm(kalvor::MessageSink &messages, QWidget *parent = nullptr,
                       SetUp setUp = SetUp::Whole);
    void completeSetUp();

    // The answer to "Сохранить изменения в проекте «…»?".
    enum class SaveAnswer { Save, Discard, Cancel };
    using SaveQuestion = std::function<SaveAnswer(QWidget *parent, const QString &text)>;
    // Puts in what asks the question (tests); an empty one brings back the message box.
    static void setSaveQuestion(SaveQuestion question);

    // Whether the design on screen may be left: true when no design file was opened or saved in
    // this run, when nothing changed since, or when the user saved or gave up the changes;
    // false when the user cancelled or the save failed.
    bool maySetDesignAside();
    // The session is ending (logout): asks as closing does when `interactionAllowed`; false
    // when the user cancelled, so the session should wait.
    bool commitData(bool interactionAllowed);

    const TRegulatorData &regulatorData() const { return data_; }

    // The three task windows that "Решить" shows; they live as long as this window. The
    // D-partition window, which draws from the record, repaints whenever it changes.
    void setTaskWindows(QWidget *calcOpt, QWidget *dCurve, QWidget *model);

    // Designs: every input text of the four windows, kept in a file (DesignFile.h). Opening
    // fills the texts as typing them would and computes nothing; a file that is no design is
    // named in a box, and no window changes. Saving replaces the file whole or not at all.
    bool openDesign(const QString &path);
    // The same for the bytes of a file's name as the system takes them (the command line, a
    // drop); a design whose name is no text is opened too, and its next save asks for a name.
    bool openDesign(const QByteArray &nativePath);
    void OpenDesignClick();   // Ctrl+O: asks for a design and opens it
    void SaveDesignClick();   // Ctrl+S: saves under the design's name, asked for the first time
    void SaveDesignAsClick(); // Ctrl+Shift+S: asks for a name and saves under it
    // The menu of the window's background with the three, built on first use.
    QMenu *designMenu();
    kalvor::Design design() const;
    // The status bar at the window's foot, made on first use: the window grows by its height.
    QStatusBar *statusBar();

signals:
    // A synthesis has reached its end and filled the record anew.
    void recordChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The steps of building the window, in this order.
    struct Labels;
    void setUpWindow();    // its title, look and place
    Labels addLabels();    // the headings and the labels beside the boxes
    void addControls();    // the boxes, buttons and task list, in the order of the tab sequence
    void setTabSequence(); // the keyboard's order through them
    void nameControls(const Labels &labels); // the names and descriptions a screen reader says
    void connectButtons();
    void takeSession();      // the question about unsaved changes at a logout
    void addHelp();          // the tooltips and F1
    void addDesignActions(); // the keys of the design files
    // Designs dropped on the window, and the boxes' room for a design's texts.
    void takeDesigns();

    void RankButtonClick();
    void GetCoefButtonClick();
    void GoButtonClick();
    void QuitButtonClick();

    bool saveDesignTo(const QString &path);
    // The file of the design is named in the title, marked while the boxes differ from it.
    void designFileChanged(const QString &path);
    void updateDesignModified();
    void placeStatusBar();
    // The boxes of the design take texts as long as a design file holds.
    void takeDesignTexts();
    void applyDesign(const kalvor::Design &design);
    // Nothing of another design stays on screen: the result boxes empty, the record zero,
    // "Решить" disabled and the task windows closed with their pictures, as at start.
    void startAfresh();
    // The input box `box` of the design's window `window`, or nullptr.
    QLineEdit *designBox(const QString &window, const QString &box) const;

    kalvor::MessageSink &messages_;
    bool setUpComplete_ = false;
    TRegulatorData data_;
    QString designPath_;                       // the file of the design, once saved or opened
    std::optional<kalvor::Design> fileDesign_; // what that file holds
    QStatusBar *statusBar_ = nullptr;
    QMenu *designMenu_ = nullptr;
    QAction *openDesignAction_ = nullptr;
    QAction *saveDesignAction_ = nullptr;
    QAction *saveDesignAsAction_ = nullptr;
    QWidget *calcOptForm_ = nullptr;
    QWidget *dCurveForm_ = nullptr;
    QWidget *modelForm_ = nullptr;

    QLineEdit *kx11Edit = nullptr;
    QLineEdit *kx21Edit = nullptr;
    QLineEdit *kx12Edit = nullptr;
    QLineEdit *kx22Edit = nullptr;
    QLineEdit *ku1Edit = nullptr;
    QLineEdit *ku2Edit = nullptr;
    QLineEdit *ky1Edit = nullptr;
    QLineEdit *ky2Edit = nullptr;
    QPushButton *RankButton = nullptr;
    QLineEdit *RankUEdit = nullptr;
    QLineEdit *RankYEdit = nullptr;
    QLineEdit *qEdit = nullptr;
    QLineEdit *a1Edit = nullptr;
    QLineEdit *a2Edit = nullptr;
    QLineEdit *b0Edit = nullptr;
    QLineEdit *b1Edit = nullptr;
    QLineEdit *A11Edit = nullptr;
    QPushButton *GetCoefButton = nullptr;
    QLineEdit *A12Edit = nullptr;
    QLineEdit *A22Edit = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *GoButton = nullptr;
    QPushButton *QuitButton = nullptr;
};
