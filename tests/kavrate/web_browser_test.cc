// The web view in a real browser: headless Chromium, driven through ChromeDriver's WebDriver
// protocol, loads the start page, types a zip code into the form, reads the answer and takes a
// screenshot; a city named as a script shows as text and never runs.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::ChildProcess;
using kav::test::TempDir;
using nlohmann::json;

// The WebDriver name of an element's reference in its answers.
constexpr const char kElement[] = "element-6066-11e4-a52e-4f735466cecf";

// The port a program says it listens on, after the text that precedes the number.
int said_port(ChildProcess& program, const std::string& before) {
  EXPECT_TRUE(program.wait_for_output(before)) << program.output();
  const std::string said = program.output();
  const auto at = said.find(before);
  return at == std::string::npos ? 0 : std::stoi(said.substr(at + before.size()));
}

std::string base64_decoded(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    if (c >= '0' && c <= '9') digit = c - '0' + 52;
    if (c == '+') digit = 62;
    if (c == '/') digit = 63;
    if (digit < 0) continue;
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// One browser session over ChromeDriver.
class Browser {
 public:
  Browser(int driver_port, const std::string& profile) : driver_("127.0.0.1", driver_port) {
    driver_.set_read_timeout(60, 0);
    json args = {"--headless",
                 "--disable-gpu",
                 "--disable-quic",
                 "--no-first-run",
                 "--disable-background-networking",
                 "--disable-component-update",
                 "--disable-sync",
                 "--user-data-dir=" + profile,
                 "--window-size=1000,800"};
    // Chromium's sandbox does not start for root; the users of the view are not root.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    const json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions", {{"binary", CHROMIUM_PATH}, {"args", args}}}}}}}};
    session_ = call("POST", "/session", capabilities)["value"]["sessionId"];
  }
  ~Browser() { driver_.Delete("/session/" + session_); }

  json call(const std::string& method, const std::string& path, const json& body = json::object()) {
    const auto answer =
        method == "GET" ? driver_.Get(path) : driver_.Post(path, body.dump(), "application/json");
    EXPECT_TRUE(answer) << method << " " << path;
    if (!answer) return json::object();
    return json::parse(answer->body);
  }
  json session_call(const std::string& method, const std::string& path,
                    const json& body = json::object()) {
    return call(method, "/session/" + session_ + path, body);
  }
  std::string element(const std::string& css) {
    const json found =
        session_call("POST", "/element", {{"using", "css selector"}, {"value", css}});
    EXPECT_TRUE(found["value"].contains(kElement)) << css << ": " << found.dump();
    return found["value"].value(kElement, "");
  }
  void open(const std::string& url) { session_call("POST", "/url", {{"url", url}}); }
  std::string url() { return session_call("GET", "/url")["value"]; }

 private:
  httplib::Client driver_;
  std::string session_;
};

TEST(WebBrowser, TheFormLooksAZipCodeUpAndAScriptInTheFilesNeverRuns) {
  TempDir dir;
  kav::test::write_file(dir.file("ZCT1.DAT"),
                        "75001|TX||Addison|Dallas\r\n"
                        "75002|TX||<script>alert(1)</script>|Collin\r\n");
  for (char n = '2'; n <= '8'; ++n)
    kav::test::write_file(dir.file(std::string("ZCT") + n + ".DAT"), "");
  kav::test::demofiles::make_demo_databases(dir.path(), {{"TX", "6.25"}});

  auto serve = kav::test::utf8_run(KAVRATE_PATH, dir.path(), "");
  serve.launch.args = {"serve", "--port", "0"};
  serve.time_limit = std::nullopt;
  ChildProcess view(serve);
  const int view_port = said_port(view, "http://127.0.0.1:");
  ASSERT_GT(view_port, 0);

  TempDir profile;
  auto driving = kav::test::utf8_run(CHROMEDRIVER_PATH, profile.path(), "");
  driving.launch.args = {"--port=0"};
  driving.time_limit = std::nullopt;
  ChildProcess driver(driving);
  const int driver_port = said_port(driver, "started successfully on port ");
  ASSERT_GT(driver_port, 0);

  Browser browser(driver_port, profile.file("chromium"));
  const std::string home = "http://127.0.0.1:" + std::to_string(view_port) + "/";
  browser.open(home);
  const std::string field = browser.element("#zip");
  browser.session_call("POST", "/element/" + field + "/value", {{"text", "75002"}});
  browser.session_call("POST", "/element/" + browser.element("#look") + "/click");
  for (int i = 0; i < 100 && browser.url().find("zip=75002") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(browser.url(), home + "lookup?zip=75002");

  const std::string table =
      browser.session_call("GET", "/element/" + browser.element("table") + "/text")["value"];
  EXPECT_NE(table.find("6.2500"), std::string::npos) << table;
  EXPECT_NE(table.find("<script>alert(1)</script>"), std::string::npos) << table;
  // No alert opened: the script is text on the page.
  const json alert = browser.session_call("GET", "/alert/text");
  EXPECT_EQ(alert["value"].value("error", ""), "no such alert") << alert.dump();

  const std::string png = base64_decoded(browser.session_call("GET", "/screenshot")["value"]);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  kav::test::write_file(profile.file("lookup.png"), png);
}

}  // namespace
