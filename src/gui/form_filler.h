#pragma once
// Fills named fields of the page a browser shows: the first text, password or file input
// (or textarea) whose name, id or title is the identifier gets the value. Values reach the
// page as JSON string literals, never spliced into script text.

#include <QString>

#include <functional>

class QWebEnginePage;

namespace velmora {

class FormFiller {
public:
    explicit FormFiller(QWebEnginePage* page) : page_(page) {}

    // `done` gets true when a field was found and set (on the GUI thread, later).
    void set_input_value(const QString& identifier, const QString& value,
                         std::function<void(bool)> done = {});
    void set_textarea_value(const QString& identifier, const QString& value,
                            std::function<void(bool)> done = {});

private:
    void set_value(const QString& tag, const QString& identifier, const QString& value,
                   std::function<void(bool)> done);

    QWebEnginePage* page_;
};

}  // namespace velmora
