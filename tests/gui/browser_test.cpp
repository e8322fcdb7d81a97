// The browser windows on the one cookie store, against the simulated portal: logins made in
// a page reach fetch_page and the other way round, and the reflection form is filled. Where
// the system's browser shows no pages, the pages open in the system browser.

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "gui/browser_profile.h"
#include "gui/browser_view.h"
#include "gui/browser_windows.h"
#include "gui/cookie_bridge.h"
#include "gui/dialogs.h"
#include "gui/download_window.h"
#include "gui/text_bridge.h"
#include "portal/comments.h"
#include "portal/login.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "support/temp_dir.h"
#include "ui_download_window.h"
#include "web/http_client.h"
#include "web/login_cipher.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

template <typename Condition>
bool eventually(Condition condition, int milliseconds = 15000) {
    for (int waited = 0; waited < milliseconds && !condition(); waited += 20) {
        QTest::qWait(20);
    }
    return condition();
}

// Runs a script in the page and waits for its result.
// The result lives on the heap: a result that comes after the wait gave up must not write
// into a finished call's frame.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
    struct Result {
        QVariant value;
        bool done = false;
    };
    auto result = std::make_shared<Result>();
    page->runJavaScript(script, [result](const QVariant& v) {
        result->value = v;
        result->done = true;
    });
    eventually([&] { return result->done; });
    return result->value;
}

// The page of a window's view: WebEngine's here.
QWebEnginePage* page_of(BrowserView* view) {
    return static_cast<QWebEngineView*>(view->widget())->page();
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-browser-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        jar_ = std::make_unique<CookieJar>(folder_);
        sim::Scenario scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                                    "/tests/portal_sim/scenarios/demo.json");
        // GBK texts for the page; the comment holds what must survive the trip exactly.
        scenario.comment_pool.clear();  // only course 120 has comments here
        scenario.comment_pages[120] = {
            utf8_to_gbk("党史学习"),
            {utf8_to_gbk("他说\"好\"、'对'\\n\\\\路径</script><b>粗</b>\r\n第二行")}};
        sim_ = std::make_unique<sim::PortalSim>(scenario);
        ASSERT_NE(sim_->start(), 0);
        http_ = std::make_unique<HttpClient>(*jar_);
        portal_ =
            std::make_unique<PortalConnection>(*http_, PortalHosts{sim_->host(), sim_->host()});
        BrowserHooks hooks;
        hooks.builtin_host = QString::fromStdString(sim_->host());
        hooks.gather = [this](int, auto done) {
            ReflectionSource source;
            // The course id is drawn; the test's page is always course 120.
            auto pool = gather_reflection_pool(*portal_, pool_course_, source);
            done(pool, source);
        };
        hooks.check = [this](std::function<void(bool)> done) {
            PortalSession probe;
            done(check_login(*portal_, probe) == LoginCheck::logged_in);
        };
        windows_ = std::make_unique<BrowserWindows>(
            make_browser_views(*jar_, hooks.builtin_host), std::move(hooks));
    }
    void TearDown() override {
        windows_.reset();  // and the browser profile with the windows' views
        sim_->stop();
        jar_.reset();
        std::filesystem::remove_all(folder_);
    }
    // The portal's login page is there (not the blank page a new view starts with).
    bool login_page_loaded(BrowserView* view) {
        return eventually([&] {
            return evaluate(page_of(view), QStringLiteral("document.readyState === 'complete' && "
                                                         "!!document.getElementById('j_username')"))
                .toBool();
        });
    }

    // Opens the reflection window, waits for it to be filled, and reads title and text.
    std::pair<QString, QString> filled_reflection_form() {
        ReflectionWindow* window = windows_->open_reflection_window();
        EXPECT_EQ(windows_->open_reflection_window(), window);  // one at a time
        bool filled = false;
        window->on_filled = [&] { filled = true; };
        EXPECT_TRUE(eventually([&] { return filled; }));
        QWebEnginePage* page = page_of(window->browser());
        auto field = [&](const char* id) {
            return evaluate(page, QStringLiteral("document.getElementById('%1').value")
                                      .arg(QString::fromLatin1(id)))
                .toString();
        };
        return {field("hswtitle"), field("info_content")};
    }

    std::filesystem::path folder_;
    std::unique_ptr<CookieJar> jar_;
    std::unique_ptr<sim::PortalSim> sim_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<PortalConnection> portal_;
    std::unique_ptr<BrowserWindows> windows_;
    int pool_course_ = 120;
};

TEST_F(BrowserTest, ALoginInThePortalLoginWindowIsSeenByFetchPage) {
    PortalSession session;
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::not_logged_in);
    PortalLoginWindow* window = windows_->show_portal_login_window();
    ASSERT_TRUE(eventually([&] {
        return evaluate(page_of(window->browser()),
                        QStringLiteral("!!document.getElementById('j_username')"))
            .toBool();
    }));
    evaluate(page_of(window->browser()),
             QStringLiteral("document.getElementById('j_username').value = 'demo';"
                            "document.getElementById('j_password').value = 'demo';"
                            "document.getElementById('loginButton').click(); true"));
    ASSERT_TRUE(eventually([&] {
        return evaluate(page_of(window->browser()),
                        QStringLiteral("document.body ? document.body.innerText : ''"))
            .toString()
            .contains(QStringLiteral("注销退出"));
    }));
    ASSERT_TRUE(
        eventually([&] { return check_login(*portal_, session) == LoginCheck::logged_in; }));
    EXPECT_EQ(session.login_name, "demo");
    // 按钮1 checks the same way and hides the window.
    QTest::mouseClick(window->confirm_button(), Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return !window->isVisible(); }));
}

TEST_F(BrowserTest, TheLoginWindowKeepsItsPageAndIsShownAgain) {
    PortalLoginWindow* first = windows_->show_portal_login_window();
    ASSERT_TRUE(login_page_loaded(first->browser()));
    evaluate(page_of(first->browser()),
             QStringLiteral("document.getElementById('j_username').value = 'typed'; true"));
    first->close();
    EXPECT_FALSE(first->isVisible());
    PortalLoginWindow* second = windows_->show_portal_login_window();
    EXPECT_EQ(second, first);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(evaluate(page_of(second->browser()),
                       QStringLiteral("document.getElementById('j_username').value"))
                  .toString(),
              QStringLiteral("typed"));
}

TEST_F(BrowserTest, ALoginThroughFetchPageFillsTheReflectionFormExactly) {
    ASSERT_EQ(submit_login(*portal_, encrypt_login_field("demo"), encrypt_login_field("demo")),
              LoginPost::accepted);
    const auto [title, text] = filled_reflection_form();
    EXPECT_EQ(title, QStringLiteral("党史学习课程思悟"));
    // Spaces and tabs are cleaned away; quotes, backslashes, markup and line breaks arrive.
    EXPECT_EQ(text, QStringLiteral("他说\"好\"、'对'\\n\\\\路径</script><b>粗</b>\n第二行"));
}

TEST(ReflectionWindowClosed, AnAnswerThatComesAfterTheWindowIsGoneIsDropped) {
    // A slow comment page, or a pool request queued behind a study pass: the user closes the
    // window before its answer comes. (The sanitizer build catches a write into it.)
    CookieJar jar;
    const std::unique_ptr<BrowserViews> views = make_browser_views(jar, QString());
    std::function<void(std::vector<std::string>, ReflectionSource)> later;
    QPointer<ReflectionWindow> window = new ReflectionWindow(
        *views, QStringLiteral("about:blank"), [&](int, auto done) { later = done; });
    window->show();
    window->change_course();  // asks for a pool
    ASSERT_TRUE(later);
    window->close();  // deletes itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    later({"一条"}, {"课程", "1"});  // nothing left to fill: dropped
}

// A view of a system whose browser shows no pages (the WebBrowser control without an HTML
// engine, as under Wine).
class NoPagesView : public QWidget, public BrowserView {
public:
    explicit NoPagesView(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    bool shows_pages() const override { return false; }
    QString problem() const override { return QStringLiteral("no HTML engine"); }
    void load_page(const QString&) override {}
    void load_empty_page() override {}
    void fill_input(const QString&, const QString&, std::function<void(bool)>) override {}
    void fill_textarea(const QString&, const QString&, std::function<void(bool)>) override {}
    void after_fills(std::function<void()>) override {}
    void write_cookies() override {}
    void read_cookies() override {}
    void keep_downloads(const QString&, DownloadEvents) override {}
};

class NoPagesViews : public BrowserViews {
public:
    explicit NoPagesViews(int& made) : made_(made) {}
    BrowserView* make_view(QWidget* parent) override {
        ++made_;
        return new NoPagesView(parent);
    }

private:
    int& made_;
};

// PATH with a folder of the test's own first, for as long as it lives.
class PathFirst {
public:
    explicit PathFirst(const std::filesystem::path& folder)
        : before_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
        ::setenv("PATH", (folder.string() + ":" + before_).c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", before_.c_str(), 1); }

private:
    std::string before_;
};

TEST(BrowserWindowsWithoutPages, EachPageOpensInTheSystemBrowserAndTheUserIsToldWhy) {
    // An xdg-open of the test's own: no real browser opens.
    TempDir bin;
    bin.write("xdg-open", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(bin.path / "xdg-open", std::filesystem::perms::owner_all);
    const PathFirst path(bin.path);
    Dialogs::preset_answers({});
    int views_made = 0;
    BrowserWindows windows(std::make_unique<NoPagesViews>(views_made),
                           {.builtin_host = QStringLiteral("portal.test:8080")});
    const QString form = QStringLiteral("http://portal.test:8080/student/course!goodthing.action");
    const QString login =
        QStringLiteral("http://portal.test:8080/student/student!index.action?sly=shouye");
    const QString download = QStringLiteral("http://maker.test/velmora-3.5.exe");
    const struct {
        std::function<QWidget*()> open;
        QString address;
    } cases[] = {
        {[&] { return windows.open_reflection_window(); }, form},
        {[&] { return windows.show_portal_login_window(); }, login},
        {[&] { return windows.open_download_window(download); }, download},
        {[&] { return windows.open_reflection_window(); }, form},  // and again later
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.open(), nullptr) << c.address.toStdString();
        ASSERT_FALSE(Dialogs::shown().empty());
        EXPECT_EQ(Dialogs::shown().back(),
                  QStringLiteral("系统的浏览器组件无法使用，已在系统浏览器中打开：\n") +
                      c.address);
    }
    EXPECT_EQ(Dialogs::shown().size(), std::size(cases)) << "each page said once";
    EXPECT_EQ(views_made, 1) << "the first view that shows no pages settles it for the run";
    EXPECT_EQ(windows.reflection_window(), nullptr);
    EXPECT_EQ(windows.portal_login_window(), nullptr);
    EXPECT_EQ(windows.download_window(), nullptr);
}

TEST_F(BrowserTest, AnEmptyPoolGivesTheBareTitleAndNoText) {
    pool_course_ = 999;  // no comment page
    ASSERT_EQ(submit_login(*portal_, encrypt_login_field("demo"), encrypt_login_field("demo")),
              LoginPost::accepted);
    const auto [title, text] = filled_reflection_form();
    EXPECT_EQ(title, QStringLiteral("课程思悟"));
    EXPECT_EQ(text, QString());
}

TEST_F(BrowserTest, PersistentCookiesOfAPageAreKeptInTheCookieFolder) {
    PortalLoginWindow* window = windows_->show_portal_login_window();
    ASSERT_TRUE(login_page_loaded(window->browser()));
    evaluate(page_of(window->browser()),
             QStringLiteral("document.cookie = 'remember=yes; max-age=3600; path=/';"
                            "document.cookie = 'session_only=1; path=/'; true"));
    ASSERT_TRUE(eventually([&] {
        for (const auto& c : jar_->all()) {
            if (c.name == "remember")
                return true;
        }
        return false;
    }));
    // Another run with the same instance number finds it; the session cookie stays behind.
    CookieJar again(folder_);
    bool remembered = false, session_cookie = false;
    for (const auto& c : again.all()) {
        remembered = remembered || (c.name == "remember" && c.value == "yes" && c.host_only);
        session_cookie = session_cookie || c.name == "session_only";
    }
    EXPECT_TRUE(remembered);
    EXPECT_FALSE(session_cookie);
}

TEST_F(BrowserTest, TheDownloadWindowOpensWebAddressesOnly) {
    const QString address =
        QStringLiteral("http://%1/velmora/notice.html").arg(QString::fromStdString(sim_->host()));
    DownloadWindow web(windows_->views(), address);
    web.show();
    EXPECT_EQ(web.ui().编辑框1->text(), address);
    EXPECT_FALSE(web.page_asked());  // the page comes at the timer's first tick
    ASSERT_TRUE(eventually([&] {
        for (const auto& r : sim_->requests()) {
            if (r.path() == "/velmora/notice.html")
                return true;
        }
        return false;
    }));

    // An address from the maker's page or database that is no web address is not opened.
    DownloadWindow local(windows_->views(), QStringLiteral("file:///etc/passwd"));
    local.show();
    ASSERT_TRUE(eventually([&] { return local.page_asked(); }));
    QTest::qWait(300);
    EXPECT_FALSE(page_of(local.browser())->url().scheme() == QStringLiteral("file"));
    EXPECT_EQ(local.ui().编辑框1->text(), QStringLiteral("file:///etc/passwd"));  // shown, to copy
}

TEST_F(BrowserTest, TheDownloadWindowDownloadsAFileAndALinkToANewWindow) {
    const QString host = QString::fromStdString(sim_->host());
    for (const bool through_the_page : {false, true}) {
        TempDir folder;
        // The address is the file itself, or the maker's page whose link opens a new window.
        DownloadWindow window(
            windows_->views(),
            through_the_page ? QStringLiteral("http://%1/velmora/download.html").arg(host)
                             : QStringLiteral("http://%1/velmora/velmora-3.5.tar.gz").arg(host),
            QString::fromStdString(folder.path.string()));
        window.show();
        if (through_the_page) {
            // The page is GBK and declares no charset: its link reads as GBK all the same.
            QString link;
            eventually([&] {
                link = window.page_asked()
                           ? evaluate(page_of(window.browser()),
                                      QStringLiteral("document.getElementById('get')"
                                                     "?.textContent ?? ''"))
                                 .toString()
                           : QString();
                return link == QStringLiteral("下载 3.5");
            });
            ASSERT_EQ(link, QStringLiteral("下载 3.5"));
            page_of(window.browser())->runJavaScript(
                QStringLiteral("document.getElementById('get').click()"));
        }
        ASSERT_TRUE(eventually([&] { return !window.downloaded_file().isEmpty(); }, 30000))
            << through_the_page;
        EXPECT_EQ(TempDir::read_file(folder.path / "velmora-3.5.tar.gz"), sim::download_bytes());
        EXPECT_EQ(window.ui().downloadProgress->value(), 100);
        EXPECT_TRUE(window.ui().openFolderButton->isVisible());
        EXPECT_TRUE(window.ui().downloadStatus->toolTip().contains(
            QString::fromStdString((folder.path / "velmora-3.5.tar.gz").string())))
            << "the window says where the file went";
    }
}

TEST_F(BrowserTest, RemovalsTravelBothWays) {
    PortalLoginWindow* window = windows_->show_portal_login_window();
    // Wholly on the screen, whatever part of the portal's page it shows.
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
    ASSERT_TRUE(login_page_loaded(window->browser()));
    QWebEnginePage* page = page_of(window->browser());
    const std::string host = sim_->host().substr(0, sim_->host().find(':'));
    jar_->set(Cookie{.name = "from_jar", .value = "1", .domain = host});
    cookie_bridge()->sync_to_browser();
    ASSERT_TRUE(eventually([&] {
        return evaluate(page, QStringLiteral("document.cookie"))
            .toString()
            .contains(QStringLiteral("from_jar=1"));
    }));
    jar_->remove(Cookie{.name = "from_jar", .domain = host});
    cookie_bridge()->sync_to_browser();
    EXPECT_TRUE(eventually([&] {
        return !evaluate(page, QStringLiteral("document.cookie"))
                    .toString()
                    .contains(QStringLiteral("from_jar"));
    }));

    evaluate(page, QStringLiteral("document.cookie = 'from_page=2; path=/'; true"));
    auto in_jar = [&](const std::string& name) {
        for (const auto& c : jar_->all()) {
            if (c.name == name)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(eventually([&] { return in_jar("from_page"); }));
    evaluate(page, QStringLiteral("document.cookie = 'from_page=; max-age=0; path=/'; true"));
    EXPECT_TRUE(eventually([&] { return !in_jar("from_page"); }));
}

}  // namespace
}  // namespace velmora::test
