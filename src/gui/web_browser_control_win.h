#pragma once
// The system's WebBrowser control (MSHTML, part of Windows 10 and 11) in a Qt widget, hosted
// through COM: navigates, says when a page is complete, and fills a form's fields as the
// WebEngine windows do. Windows only.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmora {

class WebBrowserControl : public QWidget {
public:
    explicit WebBrowserControl(QWidget* parent = nullptr);
    ~WebBrowserControl() override;

    // The control was made and shows pages; false where the system cannot (then the window
    // says so and opens its page in the system's browser).
    bool usable() const;
    // Why it is not, for the log.
    QString problem() const;

    void navigate(const QString& address);
    QString location() const;
    // A top-level page finished loading.
    std::function<void()> on_complete;

    // The first text, password or file input (or textarea) whose name, id or title is
    // `identifier` gets `value`; true when one was found.
    bool set_input_value(const QString& identifier, const QString& value);
    bool set_textarea_value(const QString& identifier, const QString& value);

    QPaintEngine* paintEngine() const override { return nullptr; }  // the control paints

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Host;
    Host* host_ = nullptr;  // a COM object: the control may hold it a moment past the widget
};

// Where the control's pages are shown in the document mode of IE 11 (not IE 7's, which the
// control takes by default): FEATURE_BROWSER_EMULATION for this program, for the current user.
void use_ie11_document_mode();

}  // namespace velmora
