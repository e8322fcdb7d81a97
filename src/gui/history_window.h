#pragma once
// 学习记录: the study record of an account (or of every account of the data folder) as a bar
// chart of the hours the portal counted per day, with the five-hour daily line, the total
// toward the target, and the courses with how each ended; credits the portal took back stand
// out in red.

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <string>

class QLabel;
class QTableWidget;

namespace velmora {

class HoursChart;

class HistoryWindow : public QWidget {
public:
    // `account`: UTF-8, empty for every account; `days`: how many portal days back.
    HistoryWindow(const std::filesystem::path& ledger_file, std::chrono::minutes portal_offset,
                  const std::string& account, int days = 60, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // For tests.
    int day_count() const { return day_count_; }
    HoursChart* chart() const { return chart_; }
    QTableWidget* courses() const { return courses_; }
    QLabel* summary() const { return summary_; }

private:
    int day_count_ = 0;
    HoursChart* chart_ = nullptr;
    QTableWidget* courses_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace velmora
