#pragma once
// 推送设置: where the run's notices go (webhook, ntfy, Bark, ServerChan, PushPlus, mail) and
// which, written to velmora.ini's [push]. 发送测试 sends one test notice to what is filled in
// and shows how each target took it.

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "push/push_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class PushDialog : public QDialog {
public:
    struct Hooks {
        // Sends a test notice to every target of these settings; one line a target, in the
        // user's words ("webhook：成功（HTTP 200）"). Called off the GUI thread.
        std::function<std::vector<std::string>(const PushSettings&)> test;
        // Writes the settings; false when they could not be written.
        std::function<bool(const PushSettings&)> save;
    };

    PushDialog(const PushSettings& settings, Hooks hooks, QWidget* parent = nullptr);
    ~PushDialog() override;

    // The settings as the fields give them.
    PushSettings settings() const;
    // Why the fields cannot be saved as they are; empty when they can.
    QString problem() const;

    // For tests.
    QLineEdit* field(const char* key) const { return fields_.at(key); }
    QPushButton* test_button() const { return test_button_; }
    QPushButton* save_button() const { return save_button_; }
    QLabel* results() const { return results_; }

private:
    void run_test();

    Hooks hooks_;
    PushSettings base_;  // what the fields do not show (the service addresses) is kept
    std::map<std::string, QLineEdit*> fields_;
    std::map<PushEvent, QCheckBox*> events_;
    QComboBox* account_ = nullptr;
    QPushButton* test_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QLabel* results_ = nullptr;
    bool testing_ = false;
};

}  // namespace velmora
