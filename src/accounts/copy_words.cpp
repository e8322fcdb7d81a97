/*
 * Turns a copy's state, or the reason and exit code of its run, into the text shown to the user.
 * Both functions try the known values first and fall back on the state's plain name or the exit
 * code.
 */
#include "accounts/copy_words.h"

#include "base/run_end_words.h"

namespace velmora {

QString copy_state_words(CopyState state) {
    // Without a default label, a compiler can warn when a new state has no words here.
    switch (state) {
        case CopyState::not_started: return QStringLiteral("未开始");
        case CopyState::stopped: return QStringLiteral("已停止");
        case CopyState::starting: return QStringLiteral("启动中");
        case CopyState::logging_in: return QStringLiteral("登录中");
        case CopyState::studying: return QStringLiteral("学习中");
        case CopyState::waiting_for_portal: return QStringLiteral("等待门户网站");
        case CopyState::resting: return QStringLiteral("休息中");
        case CopyState::stopped_by_rule: return QStringLiteral("达到关闭规则");
        case CopyState::ended: return QStringLiteral("已完成");
        case CopyState::failed: return QStringLiteral("失败");
        case CopyState::restarting: return QStringLiteral("等待重新启动");
    }
    // The view carries its own length, so no closing zero byte is relied on.
    return QString::fromLatin1(copy_state_name(state).data(),
                               static_cast<qsizetype>(copy_state_name(state).size()));
}

QString end_words(const QString& reason, int code) {
    for (const auto& row : run_ends) {
        if (reason == QLatin1String(row.reason.data(), static_cast<qsizetype>(row.reason.size()))) {
            return QString::fromStdString(run_end_words(row.end));
        }
    }
    // For a reason that matches no row: code 0 gives 已结束, code 3 gives 异常结束（3）.
    return code == 0 ? QStringLiteral("已结束") : QStringLiteral("异常结束（%1）").arg(code);
}

}  // namespace velmora
