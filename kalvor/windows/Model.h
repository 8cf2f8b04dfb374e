#pragma once

#include "SimulationForm.h"

#include <cstdint>

namespace kalvor {

// The parts of a click of the window at N steps, with their costs (kalvor::runOffThread): the
// three tuning passes, the series of the tuned loop, its output, the chart's words, the chart.
WorkPlan tuningPlan(std::int32_t N);

} // namespace kalvor

// The gain-tuning simulation window: tunes the gain m of the quasi-optimal regulator and draws
// the transient of the tuned loop as a time-history chart, with the final m under the plot.
class TModelForm : public TSimulationForm {
    Q_OBJECT
public:
    TModelForm(const TRegulatorData &data, kalvor::MessageSink &messages,
               QWidget *parent = nullptr);

private:
    void compute(const kalvor::SimulationInputs &inputs) override;
    // A negative N reaches the tuning, whose first step divides by the zero J.
    bool refusesNegativeN() const override { return false; }
    std::shared_ptr<kalvor::ChartData> computeSeries(const TRegulatorData &data,
                                                     const kalvor::SimulationInputs &inputs,
                                                     kalvor::WorkStages &stages) const override;
    kalvor::WorkPlan clickPlan(std::int32_t N) const override { return kalvor::tuningPlan(N); }
    std::vector<kalvor::CsvColumn> dataColumns(const kalvor::KeptChart &chart,
                                               const kalvor::ChartData &series) const override {
        return kalvor::tuningColumns(chart, series);
    }
    QString dataFileName() const override { return QStringLiteral("kalvor-tuning.csv"); }
    int columnCount() const override { return 6; }
};
