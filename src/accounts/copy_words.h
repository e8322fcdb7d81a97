#pragma once
// The supervisor's words for its copies: the state a row shows, and how a run ended. One
// table each, in the words the rows have always shown.

#include <QString>

#include "accounts/copy_state.h"

namespace velmora {

QString copy_state_words(CopyState state);
// How a run ended, in the user's words ("全部学完", "密码错误"), from the stream's reason.
QString end_words(const QString& reason, int code);

}  // namespace velmora
