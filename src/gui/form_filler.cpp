/*
 * Fills one field of a web page by running a small script in it. Both public setters only choose
 * the tag and hand over to set_value, which joins the fixed function with its JSON arguments and
 * passes the script's true or false to the callback. The script stops at the first matching
 * element, and a value the element refuses counts as false.
 */
#include "gui/form_filler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>

namespace velmora {
namespace {

// The page sees one argument, a JSON array: [tag, identifier, value].
const char* const fill_script = R"((function (a) {
  var tag = a[0], id = a[1], value = a[2];
  var list = document.getElementsByTagName(tag);
  for (var i = 0; i < list.length; i++) {
    var e = list[i];
    if (tag === 'input') {
      var type = (e.getAttribute('type') || 'text').toLowerCase();
      if (type !== 'text' && type !== 'password' && type !== 'file') continue;
    }
    if (e.getAttribute('name') === id || e.id === id || e.getAttribute('title') === id) {
      try { e.value = value; return true; } catch (err) { return false; }
    }
  }
  return false;
}))";

}  // namespace

void FormFiller::set_input_value(const QString& identifier, const QString& value,
                                 std::function<void(bool)> done) {
    set_value(QStringLiteral("input"), identifier, value, std::move(done));
}

void FormFiller::set_textarea_value(const QString& identifier, const QString& value,
                                    std::function<void(bool)> done) {
    set_value(QStringLiteral("textarea"), identifier, value, std::move(done));
}

void FormFiller::set_value(const QString& tag, const QString& identifier, const QString& value,
                           std::function<void(bool)> done) {
    if (page_ == nullptr) {
        // Without a page the callback runs at once, before set_value returns.
        if (done)
            done(false);
        return;
    }
    // JSON quoting keeps quotes and backslashes in a value inside its string literal. For the
    // value a"b the call ends in (["input","user","a\"b"]).
    const QByteArray arguments =
        QJsonDocument(QJsonArray{tag, identifier, value}).toJson(QJsonDocument::Compact);
    const QString script = QString::fromUtf8(fill_script) + QLatin1Char('(') +
                           QString::fromUtf8(arguments) + QLatin1Char(')');
    // The result comes later, so the lambda owns the callback and does not capture the FormFiller,
    // which may be gone by then. A script that yields no value converts to false.
    page_->runJavaScript(script, [done = std::move(done)](const QVariant& result) {
        if (done)
            done(result.toBool());
    });
}

}  // namespace velmora
