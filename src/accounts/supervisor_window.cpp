#include "accounts/supervisor_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/history_window.h"
#include "gui/window_placement.h"
#include "ledger/study_ledger.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

using Model = SupervisorModel;

// The choices edited in place, the progress bar and the row's button drawn: a thousand rows
// cost a thousand rows of data, not thirteen thousand widgets.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(QString default_hours, QObject* parent)
        : QStyledItemDelegate(parent), default_hours_(std::move(default_hours)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        switch (index.column()) {
            case Model::kind:
            case Model::stop_rule: {
                auto* box = new QComboBox(parent);
                for (const auto& c : index.column() == Model::kind ? Model::kinds() : Model::stop_rules()) {
                    box->addItem(c.shown, QString::fromLatin1(c.value));
                }
                // A choice is kept the moment it is made, as a combo box in a form would.
                connect(box, &QComboBox::activated, this, [this, box] {
                    emit const_cast<RowDelegate*>(this)->commitData(box);
                    emit const_cast<RowDelegate*>(this)->closeEditor(box);
                });
                return box;
            }
            case Model::stop_hours: {
                auto* box = new QSpinBox(parent);
                box->setRange(1, 10000);
                box->setSuffix(QStringLiteral(" 学时"));
                return box;
            }
            case Model::study_hours: {
                auto* box = new QLineEdit(parent);
                box->setPlaceholderText(default_hours_.isEmpty() ? QStringLiteral("不限") : default_hours_);
                return box;
            }
            default:
                return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QVariant value = index.data(Qt::EditRole);
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentIndex(std::max(0, box->findData(value)));
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(value.toInt());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(value.toString());
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentData());
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->interpretText();
            model->setData(index, spin->value());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            model->setData(index, line->text());
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        if (index.column() == Model::progress) {
            QStyleOptionProgressBar bar;
            bar.rect = option.rect.adjusted(2, 2, -2, -2);
            bar.minimum = 0;
            bar.maximum = 100;
            bar.progress = index.data(Qt::EditRole).toInt();
            bar.text = QStringLiteral("%1%").arg(bar.progress);
            bar.textVisible = true;
            bar.state = option.state | QStyle::State_Horizontal;
            style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
            return;
        }
        if (index.column() == Model::action) {
            QStyleOptionButton button;
            button.rect = option.rect.adjusted(2, 1, -2, -1);
            button.text = index.data().toString();
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
            return;
        }
        const bool choice = index.column() == Model::kind || index.column() == Model::stop_rule ||
                            index.column() == Model::stop_hours || index.column() == Model::study_hours;
        if (choice && !(index.flags() & Qt::ItemIsEditable)) {
            // Not to be changed now (a running row, hours without a total-hours rule): greyed,
            // as a disabled box would be.
            QStyleOptionViewItem greyed = option;
            greyed.palette.setColor(QPalette::Text,
                                    option.palette.color(QPalette::Disabled, QPalette::Text));
            QStyledItemDelegate::paint(painter, greyed, index);
            return;
        }
        if (index.column() == Model::study_hours && index.data(Qt::EditRole).toString().isEmpty()) {
            // velmora.ini's hours, not the row's own: shown as a placeholder is.
            QStyleOptionViewItem placeholder = option;
            placeholder.palette.setColor(QPalette::Text,
                                         option.palette.color(QPalette::PlaceholderText));
            QStyledItemDelegate::paint(painter, placeholder, index);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() == Model::kind || index.column() == Model::stop_rule) {
            size.rwidth() += 36;  // room for the combo box's arrow
        }
        if (index.column() == Model::action) {
            size.rwidth() += 24;
        }
        return size;
    }

private:
    QString default_hours_;
};

}  // namespace

SupervisorWindow::SupervisorWindow(Setup setup, std::chrono::minutes portal_offset,
                                   SupervisorModel::MakeCopy make_copy)
    : data_dir_(setup.data_dir), portal_offset_(portal_offset) {
    const QString default_hours = setup.default_hours;
    model_ = std::make_unique<SupervisorModel>(std::move(setup), std::move(make_copy));
    setWindowTitle(QStringLiteral("Velmora网络学院学习助手 - 多帐号"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    table_ = new QTableView(central);
    table_->setModel(model_.get());
    table_->setItemDelegate(new RowDelegate(default_hours, table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a cell of the selected row, or F2, opens its editor; moving through the
    // table with the keys never changes a choice.
    table_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    table_->verticalHeader()->hide();
    // Widths measured once (on the first rows) rather than at every change of a thousand rows;
    // the message takes what is left.
    QHeaderView* header = table_->horizontalHeader();
    header->setResizeContentsPrecision(50);
    table_->resizeColumnsToContents();
    const QFontMetrics metrics = table_->fontMetrics();
    header->resizeSection(Model::state,
                          metrics.horizontalAdvance(QStringLiteral("等待开始（00:00:00）（已重启3次）")) + 16);
    header->resizeSection(Model::study_hours,
                          metrics.horizontalAdvance(QStringLiteral("08:30-11:30,14:00-17:30")) + 16);
    header->resizeSection(Model::course, 200);
    header->resizeSection(Model::progress, 90);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(Model::message, QHeaderView::Stretch);

    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == Model::action) {
            model_->toggle_row(index.row());
        }
    });
    // 学习记录 of a row: a double click, or the row's menu.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!(model_->flags(index) & Qt::ItemIsEditable) && index.column() != Model::action &&
            index.column() != Model::tick) {
            open_history(index.row());
        }
    });
    auto* history = new QAction(QStringLiteral("学习记录…"), table_);
    connect(history, &QAction::triggered, this, [this] {
        if (current_row() >= 0) {
            open_history(current_row());
        }
    });
    table_->addAction(history);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_log(); });
    model_->on_row_changed = [this](int row) {
        if (row == current_row()) {
            show_log();
        }
    };
    layout->addWidget(table_, 3);

    auto* buttons = new QHBoxLayout;
    auto* start_all = new QPushButton(QStringLiteral("开始所选"), central);
    auto* stop_every = new QPushButton(QStringLiteral("全部停止"), central);
    start_all->setObjectName(QStringLiteral("开始所选按钮"));
    stop_every->setObjectName(QStringLiteral("全部停止按钮"));
    connect(start_all, &QPushButton::clicked, this, [this] { model_->start_ticked(); });
    connect(stop_every, &QPushButton::clicked, this, [this] { model_->stop_all(); });
    buttons->addWidget(start_all);
    buttons->addWidget(stop_every);
    // The program log of the selected copy, in English, one click away.
    auto* log_file = new QPushButton(QStringLiteral("打开日志文件"), central);
    log_file->setObjectName(QStringLiteral("日志文件按钮"));
    connect(log_file, &QPushButton::clicked, this, [this] {
        const int row = current_row();
        if (row >= 0 && !model_->copy(row).log_file().isEmpty()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(model_->copy(row).log_file()));
        }
    });
    buttons->addWidget(log_file);
    buttons->addStretch();
    layout->addLayout(buttons);
    log_ = new QPlainTextEdit(central);
    log_->setReadOnly(true);
    layout->addWidget(log_, 2);
    setCentralWidget(central);
    resize(1180, 560);

    // In the tray like the main window: minimised, the window hides there.
    tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
    tray_->setToolTip(windowTitle());
    auto* menu = new QMenu(this);
    const auto show_again = [this] {
        showNormal();
        activateWindow();
        tray_->hide();
    };
    menu->addAction(QStringLiteral("显示窗口"), this, show_again);
    menu->addAction(QStringLiteral("退出"), this, [this] { close(); });
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [show_again](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick) {
                    show_again();
                }
            });
}

SupervisorWindow::~SupervisorWindow() {
    model_->on_row_changed = nullptr;
    table_->setModel(nullptr);  // the model stops its copies as it goes
}

int SupervisorWindow::current_row() const {
    const QModelIndex current = table_->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void SupervisorWindow::open_history(int row) {
    auto* window = new HistoryWindow(data_dir_ / StudyLedger::file_name(), portal_offset_,
                                     gbk_to_utf8(model_->account_of(row)), 60, this);
    place_on_screen(window, this);
    window->show();
}

void SupervisorWindow::show_log() {
    const int row = current_row();
    log_->setPlainText(row >= 0 ? model_->copy(row).log().join(QLatin1Char('\n')) : QString());
    log_->moveCursor(QTextCursor::End);
}

void SupervisorWindow::closeEvent(QCloseEvent* event) {
    // Every copy logs out before the window goes, within a bounded time.
    model_->close();
    setEnabled(false);
    model_->stop_all_and_wait(std::chrono::seconds(15));
    tray_->hide();
    event->accept();
}

void SupervisorWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_->show();
        hide();
    }
}

}  // namespace velmora
