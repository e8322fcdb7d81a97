/*
 * Converts between GBK bytes and Qt's strings by way of UTF-16, which QString holds itself.
 */
#include "gui/text_bridge.h"

#include "web/text_codec.h"

namespace velmora {

QString from_gbk(std::string_view text) {
    const std::u16string wide = text_to_wide(text, code_page_gbk);
    // The length is passed along, so the text need not end at a zero.
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string to_gbk(const QString& text) {
    return wide_to_text(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<size_t>(text.size())),
                        code_page_gbk);
}

}  // namespace velmora
