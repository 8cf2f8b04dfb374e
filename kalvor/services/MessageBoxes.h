#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace kalvor {

// The three kinds of modal box the program shows. Each kind fixes caption and icon:
// an error ("Error") for a text that does not convert, a warning ("Warning") for a result
// that breaks a rule, and a fault ("Kalvor", error icon) for an arithmetic fault or a
// failed allocation, as the default handler of the framework would show it; a file that
// could not be saved or opened ("Kalvor", error icon), named with what went wrong.
enum class MessageKind { Error, Warning, Fault, File };

QString captionOf(MessageKind kind);

// Where the windows send their boxes. Production shows QMessageBox; tests record.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(MessageKind kind, const QString &text) = 0;

    void error(const QString &text) { show(MessageKind::Error, text); }
    void warning(const QString &text) { show(MessageKind::Warning, text); }
    void fault(const QString &text) { show(MessageKind::Fault, text); }
};

// What a box shows of a text: the text itself; or, for a text too long to read in a box, the
// text with every long part between « and » cut in its middle and the whole cut at its end
// (each cut marked "…"), and then the whole text in the box's details.
struct BoxText {
    QString shown;
    QString details; // empty when `shown` is the whole text
};
BoxText boxText(const QString &text);

// Modal QMessageBox with one OK button, parented to the active window. The text is plain
// text: no markup, link or picture in it is interpreted (a file's name or a key of a file
// is shown as it is written), and a long text is shortened as boxText() says.
class QtMessageBoxes final : public MessageSink {
public:
    void show(MessageKind kind, const QString &text) override;
};

// Keeps every box instead of showing it, so tests read kind, caption and text.
class RecordedMessages final : public MessageSink {
public:
    struct Box {
        MessageKind kind;
        QString caption;
        QString text;
        bool operator==(const Box &) const = default;
    };

    void show(MessageKind kind, const QString &text) override {
        boxes.append(Box{kind, captionOf(kind), text});
    }
    void clear() { boxes.clear(); }

    QList<Box> boxes;
};

} // namespace kalvor
