#pragma once

// What the tests of saved and opened files share: file dialogs that answer from a script.

#include "FileDialogs.h"

#include <QList>
#include <QStringList>

namespace filetest {

// Answers each question with the next path of `answers` (an empty path cancels) and keeps the
// questions. Put in for as long as it lives.
struct ScriptedDialogs final : kalvor::FileDialogs {
    QStringList answers;
    QString filter; // the file type chosen with every answer; the question's own when empty
    QList<kalvor::FileQuestion> questions;

    ScriptedDialogs() { kalvor::setFileDialogs(this); }
    ~ScriptedDialogs() override { kalvor::setFileDialogs(nullptr); }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    kalvor::FileAnswer openFile(QWidget *, const kalvor::FileQuestion &question) override {
        return answer(question);
    }
    kalvor::FileAnswer saveFile(QWidget *, const kalvor::FileQuestion &question) override {
        return answer(question);
    }
    // The files asked about replacing, answered by the next of `replaceAnswers` (yes when
    // none is left).
    QStringList replaceQuestions;
    QList<bool> replaceAnswers;
    bool replaceFile(QWidget *, const QString &path) override {
        replaceQuestions << path;
        return replaceAnswers.isEmpty() || replaceAnswers.takeFirst();
    }

private:
    kalvor::FileAnswer answer(const kalvor::FileQuestion &question) {
        questions << question;
        const QString path = answers.isEmpty() ? QString() : answers.takeFirst();
        return {path, filter.isEmpty() ? question.selectedFilter : filter};
    }
};

} // namespace filetest
