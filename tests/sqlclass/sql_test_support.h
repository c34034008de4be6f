#pragma once

// What the tests of the SQL class share: the real test server, the real
// widgets, a fresh scratch table sql_items for each test, quiet objects that
// the fixture ends, and the message window and boxes as a test sees them.

#include "kivsql/sql.h"

#include "core/packed_rows.h"
#include "core/text.h"
#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "sqlclass/grid_take_area_rows.h"
#include "sqltab/sqltab.h"
#include "support/main_window.h"
#include "support/modal.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace kiv {

// The private parts a test needs to see.
class SqlTestAccess {
public:
    static bool showMessage(SQL& sql, const Value& message) { return sql.ShowMessage(message); }
    // The aliases of aWorkAreas, in order.
    static std::vector<std::string> workAreas(const SQL& sql)
    {
        std::vector<std::string> aliases;
        for (const SQL::OpenedArea& opened : *sql.aWorkAreas)
            aliases.push_back(opened.alias);
        return aliases;
    }
};

} // namespace kiv

namespace sqltest {

using kiv::ColumnMap;
using kiv::Decimal;
using kiv::SQL;
using kiv::SqlTestAccess;
using kiv::Value;
using kivtest::TestServer;

inline constexpr const char* kWindow = "_KIV_BRIXSQL_";
inline constexpr const char* kNoTrace = "<no trace file>";

// A column map of one entry.
inline ColumnMap one(const char* column, Value value)
{
    ColumnMap map;
    map.set(column, std::move(value));
    return map;
}

inline Value money(const char* text) { return Value(Decimal::parse(text)->withDecimals(2)); }

inline std::string traceFile()
{
    std::ifstream in("trace.log", std::ios::binary);
    if (!in)
        return kNoTrace;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline QWidget* messageWindow() { return kiv::gui::widget(kWindow); }
inline QLabel* messageLabel() { return qobject_cast<QLabel*>(kiv::gui::widget(kWindow, "Message")); }

inline bool connectTo(SQL& sql, const std::string& password = TestServer::password())
{
    return sql.Connect(TestServer::server(), TestServer::user(), password, TestServer::database());
}

// What a box showed, and whether the message window was visible under it.
struct BoxSeen {
    kivtest::SeenBox box;
    bool windowVisible = false;
};

inline kivtest::ModalAnswerer::Handler recordBox(std::vector<BoxSeen>& into)
{
    return [&into](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            ADD_FAILURE() << "expected a message box";
            widget->close();
            return;
        }
        into.push_back({kivtest::describe(box), kiv::gui::isVisible(kWindow)});
        ASSERT_FALSE(box->buttons().isEmpty());
        box->buttons().front()->click();
    };
}

// Records the message window's Show and Hide events with the label's text at
// that moment, so a test sees what was shown while an operation ran.
class ShowRecorder : public QObject {
public:
    explicit ShowRecorder(QWidget* window) : window_(window) { window_->installEventFilter(this); }
    ~ShowRecorder() override { window_->removeEventFilter(this); }

    std::vector<std::string> events;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show)
            events.push_back("show:" + messageLabel()->text().toStdString());
        else if (watched == window_ && event->type() == QEvent::Hide)
            events.emplace_back("hide");
        return false;
    }

private:
    QWidget* window_;
};

class SqlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The message window is owned by the main window, so one must exist.
        kivtest::defineMainWindowOnce();
    }

    void SetUp() override
    {
        kiv::setProcessLanguage("EN");
        std::filesystem::remove("trace.log");
        ASSERT_EQ(db.exec("DROP TABLE IF EXISTS sql_items"), 0u);
        ASSERT_EQ(db.exec("CREATE TABLE sql_items (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT UNSIGNED, "
                          "description CHAR(128), location CHAR(128), stock BIGINT, price DECIMAL(16,2), "
                          "note VARCHAR(200), day DATE, flag TINYINT)"),
                  0u);
    }

    void TearDown() override
    {
        for (SQL& sql : objects_)
            sql.Destroy();
        kiv::setProcessLanguage("EN");
    }

    // A new object, quiet (no window, no boxes), connected unless asked not to.
    SQL& make(bool connect = true)
    {
        SQL& sql = objects_.emplace_back();
        sql.New();
        sql.lShowMsgs = false;
        if (connect) {
            EXPECT_TRUE(connectTo(sql));
        }
        return sql;
    }

    void seedThreeRows()
    {
        ASSERT_EQ(db.exec("INSERT INTO sql_items (code, stock, note) VALUES (1, 10, 'a'), (2, 20, 'b'), (3, 30, 'c')"),
                  0u);
    }

    kivtest::AdminConnection db;

private:
    std::deque<SQL> objects_;
};

} // namespace sqltest
