#pragma once

// The four windows as the program creates them, the task windows reading the main window's
// record, each found by a key: "main", "calcopt", "dcurve", "model", and the summary window,
// "summary".
#include "CalcOpt.h"
#include "DCurve.h"
#include "Main.h"
#include "Model.h"
#include "SummaryForm.h"
#include "test_chart_support.h"

#include <QString>
#include <QWidget>

struct Program {
    kalvor::RecordedMessages messages;
    TMainForm main{messages};
    TCalcOptForm calcOpt{main.regulatorData(), messages};
    TDCurveForm dCurve{main.regulatorData(), messages};
    TModelForm model{main.regulatorData(), messages};
    TSummaryForm summary{main.regulatorData(), messages};

    QWidget *window(const QString &key) {
        if (key == QLatin1String("main"))
            return &main;
        if (key == QLatin1String("calcopt"))
            return &calcOpt;
        if (key == QLatin1String("dcurve"))
            return &dCurve;
        if (key == QLatin1String("summary"))
            return &summary;
        return &model;
    }
};
