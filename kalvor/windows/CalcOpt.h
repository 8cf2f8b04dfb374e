#pragma once

#include "SimulationForm.h"

#include <cstdint>

namespace kalvor {

// The parts of a click of the window at N steps, with their costs (kalvor::runOffThread): the
// series of the optimal loop, its output and control, the chart's words, the chart.
WorkPlan optimalControlPlan(std::int32_t N);

} // namespace kalvor

// The optimal control window: the optimal transient and control of the closed loop from a
// typed y(0), y'(0) over 0..tкон in N steps, drawn as a time-history chart.
class TCalcOptForm : public TSimulationForm {
    Q_OBJECT
public:
    TCalcOptForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                 QWidget *parent = nullptr);

private:
    void compute(const kalvor::SimulationInputs &inputs) override;
    // The library writes element 0 of every array even for a negative N, so such an N is
    // refused before anything is allocated.
    bool refusesNegativeN() const override { return true; }
    std::shared_ptr<kalvor::ChartData> computeSeries(const TRegulatorData &data,
                                                     const kalvor::SimulationInputs &inputs,
                                                     kalvor::WorkStages &stages) const override;
    kalvor::WorkPlan clickPlan(std::int32_t N) const override {
        return kalvor::optimalControlPlan(N);
    }
    std::vector<kalvor::CsvColumn> dataColumns(const kalvor::KeptChart &chart,
                                               const kalvor::ChartData &series) const override {
        return kalvor::optimalControlColumns(chart, series);
    }
    QString dataFileName() const override { return QStringLiteral("kalvor-optimal-control.csv"); }
    int columnCount() const override { return 5; }
};
