// kavrate serve run as the program over a small location set whose names are hostile texts: every
// page answers from the same command the command line runs, every text comes back escaped, what
// is not a page of the view is refused with its status, the files are never written, and Ctrl+C
// stops it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::TempDir;

// Three zip codes of Texas, one of them in a city named as a script and a county named as markup.
constexpr const char kLocations[] =
    "75001|TX||Addison|Dallas\r\n"
    "75002|TX||<script>alert(1)</script>|Collin\r\n"
    "75002|TX||Allen|\"><b>bold</b>\r\n"
    "90210|CA||Beverly Hills|Los Angeles\r\n";

class WebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    kav::test::write_file(dir_->file("ZCT1.DAT"), kLocations);
    for (char n = '2'; n <= '8'; ++n)
      kav::test::write_file(dir_->file(std::string("ZCT") + n + ".DAT"), "");
    kav::test::demofiles::make_demo_databases(dir_->path(), {{"TX", "6.25"}, {"CA", "7.25"}});
    files_before_ = files();
    auto options = kav::test::utf8_run(KAVRATE_PATH, dir_->path(), "");
    options.launch.args = {"serve", "--port", "0"};
    options.time_limit = std::nullopt;
    server_ = std::make_unique<kav::test::ChildProcess>(options);
    ASSERT_TRUE(server_->wait_for_output("(read-only; Ctrl+C stops)")) << server_->output();
    const std::string said = server_->output();
    const auto at = said.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << said;
    port_ = std::stoi(said.substr(at + 17));
  }
  static void TearDownTestSuite() {
    server_.reset();
    dir_.reset();
  }

  static std::string files() {
    return kav::test::read_file(dir_->file("KAV.DBZ")) +
           kav::test::read_file(dir_->file("TAX.DBZ"));
  }
  static httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    return c;
  }
  // The command line's own answer, for the JSON a page must give.
  static std::string command_json(std::vector<std::string> args) {
    args.insert(args.begin(), {"--format", "json"});
    return kav::test::run_kavrate(*dir_, args).out;
  }

  static std::unique_ptr<TempDir> dir_;
  static std::string files_before_;
  static std::unique_ptr<kav::test::ChildProcess> server_;
  static int port_;
};

std::unique_ptr<TempDir> WebViewTest::dir_;
std::string WebViewTest::files_before_;
std::unique_ptr<kav::test::ChildProcess> WebViewTest::server_;
int WebViewTest::port_ = 0;

TEST_F(WebViewTest, EveryPageGivesTheCommandsOwnJson) {
  struct Case {
    std::string path;
    std::vector<std::string> command;
    int status;
  };
  const Case cases[] = {
      {"/lookup?zip=75002&format=json", {"lookup", "75002"}, 200},
      {"/lookup?zip=75002-1234&format=json", {"lookup", "75002-1234"}, 200},
      {"/lookup?zip=99999&format=json", {"lookup", "99999"}, 404},
      {"/history?format=json", {"history"}, 200},
      {"/history?batch=1&format=json", {"history", "--batch", "1"}, 200},
      {"/history?zip=75001&format=json", {"history", "--zip", "75001"}, 200},
      {"/pending?format=json", {"pending"}, 200},
      {"/state/TX?format=json", {"report", "--state", "TX"}, 200},
      {"/?format=json", {"report"}, 200},
  };
  auto http = client();
  for (const auto& c : cases) {
    const auto answer = http.Get(c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json") << c.path;
    EXPECT_EQ(answer->body, command_json(c.command)) << c.path;
  }
}

TEST_F(WebViewTest, PagesShowTheAnswersWithEveryTextEscaped) {
  auto http = client();
  const auto lookup = http.Get("/lookup?zip=75002");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->status, 200);
  EXPECT_EQ(lookup->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(lookup->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos)
      << lookup->body;
  EXPECT_NE(lookup->body.find("&quot;&gt;&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(lookup->body.find("<script>"), std::string::npos);
  EXPECT_EQ(lookup->body.find("<b>"), std::string::npos);
  EXPECT_NE(lookup->body.find("<td>6.2500</td>"), std::string::npos);

  const auto typed = http.Get("/lookup?zip=%27%22%3E%3Cb%3E");
  ASSERT_TRUE(typed);
  // Not a zip code: a wrong value.
  EXPECT_EQ(typed->status, 400);
  EXPECT_EQ(typed->body.find("<b>"), std::string::npos) << typed->body;
  EXPECT_NE(typed->body.find("&#39;&quot;&gt;&lt;b&gt;"), std::string::npos) << typed->body;

  const auto state = http.Get("/state/TX");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  EXPECT_NE(state->body.find("<img src=\"/map/TX.svg\""), std::string::npos);
  const auto map = http.Get("/map/TX.svg");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->status, 200);
  EXPECT_EQ(map->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_NE(map->body.find("<svg"), std::string::npos) << map->body.substr(0, 80);
  EXPECT_NE(map->body.find("</svg>"), std::string::npos);
  EXPECT_EQ(map->body.find("<script"), std::string::npos);

  const auto head = http.Head("/pending");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
}

TEST_F(WebViewTest, WhatIsNoPageIsRefusedWithItsStatus) {
  auto http = client();
  EXPECT_EQ(http.Get("/etc/passwd")->status, 404);
  EXPECT_EQ(http.Get("/state/ZZ/../../KAV.DBZ")->status, 404);
  EXPECT_EQ(http.Get("/history?batch=abc")->status, 400);
  EXPECT_EQ(http.Get("/lookup?zip=" + std::string(100, '1'))->status, 400);
  EXPECT_EQ(http.Get("/lookup?zip=" + std::string(9000, '1'))->status, 414);
  for (const auto& answer :
       {http.Post("/lookup", "zip=75001", "application/x-www-form-urlencoded"),
        http.Put("/", "x", "text/plain"), http.Delete("/history"), http.Options("/")}) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(answer->get_header_value("Allow"), "GET, HEAD");
  }
  EXPECT_EQ(http.Post("/", std::string(4096, 'x'), "text/plain")->status, 413);
}

// An address that is not this machine's is refused with the reason, and the view ends at once.
TEST_F(WebViewTest, AnAddressNotOfThisMachineIsRefusedWithItsReason) {
  // 192.0.2.1 is kept for documentation (RFC 5737): no machine has it.
  const auto refused =
      kav::test::run_kavrate(*dir_, {"serve", "--bind", "192.0.2.1", "--port", "8471"});
  EXPECT_EQ(refused.status, 255);
  EXPECT_NE(refused.err.find(
                "kavrate serve: cannot listen on 192.0.2.1:8471: Cannot assign requested address"),
            std::string::npos)
      << refused.err;
}

// A program without its listener module beside it or in its library folder says so and serves
// nothing.
TEST_F(WebViewTest, AProgramWithoutItsListenerSaysSo) {
  TempDir alone;
  const std::string program = alone.file("kavrate");
  std::filesystem::copy_file(KAVRATE_PATH, program);
  const auto run = kav::test::run_redirected(
      {program, {"-C", dir_->path(), "serve", "--port", "0"}, alone.path(), {}}, "",
      kav::test::kKavrateTimeout);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find("kavrate: cannot load the web view's listener"), std::string::npos)
      << run.err;
}

// After every kind of page and refusal the files are as they were and no journal of SQLite's is
// left beside them; Ctrl+C ends the view with status 0.
TEST_F(WebViewTest, TheFilesStayAsTheyWereAndCtrlCStopsTheView) {
  auto http = client();
  for (const char* path : {"/", "/lookup?zip=75001", "/history", "/history?batch=2", "/pending",
                           "/state/TX", "/map/TX.svg", "/map/all.svg", "/nothing"})
    ASSERT_TRUE(http.Get(path)) << path;
  ASSERT_TRUE(http.Post("/lookup", "zip=75001", "application/x-www-form-urlencoded"));
  EXPECT_EQ(files(), files_before_);
  for (const char* side : {"TAX.DBZ-journal", "TAX.DBZ-wal", "KAV.DBZ-journal", "KAV.DBZ-wal"})
    EXPECT_FALSE(std::filesystem::exists(dir_->file(side))) << side;
  ASSERT_EQ(kill(server_->pid(), SIGINT), 0);
  EXPECT_EQ(server_->wait(kav::test::milliseconds(10000)), 0) << server_->output();
}

}  // namespace
