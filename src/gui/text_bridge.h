#pragma once
// The one crossing between the core's GBK texts and Qt's strings.

#include <QString>

#include <string>
#include <string_view>

namespace velmora {

QString from_gbk(std::string_view text);
std::string to_gbk(const QString& text);

}  // namespace velmora
