#pragma once
// The hours the portal counted, a bar a portal day, with the five-hour daily line and the
// total toward the target, drawn with QPainter: light, and the same on every system.

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class HoursChart : public QWidget {
public:
    struct Day {
        QString label;  // "12-14"
        double hours = 0;
    };

    explicit HoursChart(QWidget* parent = nullptr);

    void set_days(std::vector<Day> days);
    // The total so far toward `target`; none: not known.
    void set_total(std::optional<double> total, double target);

    const std::vector<Day>& days() const { return days_; }
    // Where the plot is, and the height of `hours` in it, as last drawn (for tests).
    QRect plot_area() const;
    int y_of(double hours) const;

    QSize sizeHint() const override { return {640, 280}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

    static constexpr double daily_limit = 5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double highest() const;

    std::vector<Day> days_;
    std::optional<double> total_;
    double target_ = 0;
};

}  // namespace velmora
