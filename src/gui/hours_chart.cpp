/*
 * Keeps the day bars, the total and the target, and paints them afresh whenever Qt asks. set_days
 * and set_total store what they are given and request a repaint; paintEvent then takes its layout
 * from plot_area and its vertical scale from y_of, which scales by highest. Nothing measured is
 * cached, so a new size, font or palette takes effect at the next paint.
 */
#include "gui/hours_chart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

const QColor bar_colour(0x3a, 0x7b, 0xd5);
const QColor limit_colour(0xd0, 0x40, 0x20);
const QColor total_colour(0x2e, 0x9d, 0x5b);

}  // namespace

HoursChart::HoursChart(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(200);
}

void HoursChart::set_days(std::vector<Day> days) {
    days_ = std::move(days);
    update();
}

void HoursChart::set_total(std::optional<double> total, double target) {
    total_ = total;
    target_ = target;
    update();
}

// The top of the scale in whole hours, with at least one hour of room above the tallest bar or the
// daily line. Without days it is 6; with a longest day of 7.2 it is ceil(8.2) = 9. Starting from
// daily_limit keeps it above zero, which y_of needs for its division.
double HoursChart::highest() const {
    double top = daily_limit;
    for (const Day& d : days_) {
        top = std::max(top, d.hours);
    }
    return std::ceil(top + 1);
}

// The margins follow the font: five digits on the left, two text lines above and below. The floor
// of 10 keeps both sides positive when the widget is smaller than its margins.
QRect HoursChart::plot_area() const {
    const QFontMetrics m = fontMetrics();
    const int left = m.horizontalAdvance(QStringLiteral("10000")) + 12;
    const int top = m.height() * 2 + 12;  // the total's strip above
    const int bottom = m.height() * 2 + 10;  // the days' labels and the legend below
    return QRect(left, top, std::max(10, width() - left - 12), std::max(10, height() - top - bottom));
}

// Pixels grow downward, so the hours are taken off the bottom edge. In a plot 180 high with a top
// of 6, five hours lie 150 pixels above the bottom.
int HoursChart::y_of(double hours) const {
    const QRect plot = plot_area();
    return plot.bottom() - static_cast<int>(std::lround(hours / highest() * plot.height()));
}

void HoursChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QFontMetrics m = fontMetrics();
    const QRect plot = plot_area();
    const QColor text = palette().color(QPalette::Text);

    // The total toward the target: a strip across the top.
    const QString total_text =
        QStringLiteral("总学时：%1 / %2")
            .arg(total_ ? QString::number(*total_, 'g', 6) : QStringLiteral("未知"))
            .arg(target_);
    p.setPen(text);
    p.drawText(QPoint(plot.left(), m.ascent() + 4), total_text);
    const int strip_left = plot.left() + m.horizontalAdvance(total_text) + 12;
    const QRect strip(strip_left, 6, std::max(0, plot.right() - strip_left), m.height() - 4);
    // A strip too narrow to read is left out, and a target of zero never reaches the division
    // below.
    if (strip.width() > 20 && target_ > 0) {
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(Qt::NoBrush);
        p.drawRect(strip);
        // An unknown total fills nothing, and one past the target fills the strip without running
        // over its frame: 130 of 100 gives 1.0.
        const double share = std::clamp(total_.value_or(0) / target_, 0.0, 1.0);
        p.fillRect(QRect(strip.left() + 1, strip.top() + 1,
                         static_cast<int>((strip.width() - 1) * share), strip.height() - 1),
                   total_colour);
    }

    // The axis: whole hours, a line every so many.
    const double top = highest();
    // A top of 6 gets a line each hour, 12 every two hours and 24 every five, so the numbers don't
    // crowd.
    const int step = top > 20 ? 5 : (top > 10 ? 2 : 1);
    p.setPen(palette().color(QPalette::Midlight));
    for (int h = 0; h <= top; h += step) {
        const int y = y_of(h);
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(text);
        p.drawText(QRect(0, y - m.height() / 2, plot.left() - 6, m.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(h));
        p.setPen(palette().color(QPalette::Midlight));
    }
    p.setPen(text);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    // A bar a day, its label below when there is room for it.
    const int n = static_cast<int>(days_.size());
    if (n > 0) {
        // The slot stays fractional and each x is worked out from i, so rounding doesn't add up
        // across the plot. With 580 pixels for 60 days a slot is about 9.67; a label 41 wide then
        // needs 5 slots, and every fifth day is labelled.
        const double slot = static_cast<double>(plot.width()) / n;
        const int label_width = m.horizontalAdvance(QStringLiteral("00-00")) + 6;
        const int every = std::max(1, static_cast<int>(std::ceil(label_width / slot)));
        for (int i = 0; i < n; ++i) {
            const int x = plot.left() + static_cast<int>(slot * i);
            // At least one pixel, so a day still shows when there are more days than pixels.
            const int w = std::max(1, static_cast<int>(slot * 0.7));
            const int gap = static_cast<int>((slot - w) / 2);
            const int y = y_of(days_[static_cast<size_t>(i)].hours);
            p.fillRect(QRect(x + gap, y, w, plot.bottom() - y), bar_colour);
            if (i % every == 0) {
                p.drawText(QRect(x + static_cast<int>(slot / 2) - label_width / 2, plot.bottom() + 2,
                                 label_width, m.height()),
                           Qt::AlignCenter, days_[static_cast<size_t>(i)].label);
            }
        }
    }

    // The daily five hours across the whole width.
    const int limit_y = y_of(daily_limit);
    p.setPen(QPen(limit_colour, 2, Qt::DashLine));
    p.drawLine(plot.left(), limit_y, plot.right(), limit_y);

    // The legend.
    const int legend_y = height() - m.height() - 2;
    int x = plot.left();
    p.fillRect(QRect(x, legend_y + 3, 12, m.height() - 6), bar_colour);
    x += 16;
    p.setPen(text);
    const QString bars = QStringLiteral("门户计入学时");
    p.drawText(QPoint(x, legend_y + m.ascent()), bars);
    x += m.horizontalAdvance(bars) + 16;
    p.setPen(QPen(limit_colour, 2, Qt::DashLine));
    p.drawLine(x, legend_y + m.height() / 2, x + 16, legend_y + m.height() / 2);
    x += 20;
    p.setPen(text);
    p.drawText(QPoint(x, legend_y + m.ascent()), QStringLiteral("每天5学时"));
}

}  // namespace velmora
