// The web view's pieces without a server: texts escaped, the addresses' commands, and a report
// drawn as a page.
#include "kavrate/web_pages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/markup_text.h"
#include "kavrate/url_text.h"
#include "kavrate/web_routes.h"

namespace {

using kav::markup_escaped;
using kav::kavrate::QueryValues;
using kav::kavrate::route_of;
using kav::kavrate::url_encoded;

TEST(HtmlText, NothingOfATextBecomesMarkup) {
  // The angle brackets are replaced while the parentheses stay, since only characters with a
  // meaning in markup need escaping.
  EXPECT_EQ(markup_escaped("<script>alert(1)</script>"), "&lt;script&gt;alert(1)&lt;/script&gt;");
  // Input counts as plain text even where it looks escaped already: the ampersand of "&amp;" is
  // escaped again and gives "&amp;amp;". Both kinds of quote are replaced too, because the same
  // texts are put inside attribute values.
  EXPECT_EQ(markup_escaped("'\"><b>&amp;"), "&#39;&quot;&gt;&lt;b&gt;&amp;amp;");
  EXPECT_EQ(markup_escaped("Doña Ana"), "Doña Ana");
  // Encoding goes byte by byte, so the two UTF-8 bytes of é give %C3%A9, and a space gives %20
  // rather than a plus sign.
  EXPECT_EQ(url_encoded("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(url_encoded("75001-1234"), "75001-1234");
}

TEST(WebRoutes, EachAddressRunsAReadingCommandWithItsValuesAsValues) {
  struct Case {
    std::string path;
    QueryValues query;
    // The expected arguments of the command; empty where the address is a page but has nothing to
    // run, as /lookup without a zip.
    std::vector<std::string> words;
  };
  // A zip for lookup follows "--", which ends the options; other values are joined to their option
  // by "=", so "7 --all" remains a single word and cannot add an option.
  const Case cases[] = {
      {"/", {}, {"report"}},
      {"/lookup", {{"zip", "75001"}}, {"lookup", "--", "75001"}},
      // A value that looks like an option stays a value.
      {"/lookup", {{"zip", "--help"}}, {"lookup", "--", "--help"}},
      {"/lookup",
       {{"zip", "75001"}, {"on", "2027-04-01"}},
       {"lookup", "--on=2027-04-01", "--", "75001"}},
      {"/lookup", {}, {}},
      {"/history", {}, {"history"}},
      {"/history", {{"batch", "7 --all"}}, {"history", "--batch=7 --all"}},
      {"/history", {{"zip", "-C/etc"}}, {"history", "--zip=-C/etc"}},
      {"/pending", {{"all", "1"}}, {"pending", "--all"}},
      {"/state/TX", {}, {"report", "--state=TX"}},
  };
  for (const auto& c : cases) {
    const auto routed = route_of(c.path, c.query);
    // Stops the test here, because the next line dereferences the route.
    ASSERT_TRUE(routed.route) << c.path;
    EXPECT_EQ(routed.route->words, c.words) << c.path;
  }
  const auto map = route_of("/map/TX.svg", {});
  ASSERT_TRUE(map.route);
  EXPECT_EQ(map.route->map_of, "TX");
  // The name "all" stands for no single state and comes back as an empty map_of.
  EXPECT_EQ(route_of("/map/all.svg", {}).route->map_of, "");
}

TEST(WebRoutes, AnythingElseIsRefused) {
  struct Case {
    std::string path;
    QueryValues query;
    int status;
  };
  // A path that matches no page exactly gives 404, including a state in small letters or a
  // trailing slash; a known path with an unacceptable value gives 400.
  const Case cases[] = {
      {"/etc/passwd", {}, 404},
      {"/state/tx", {}, 404},
      {"/state/TEX", {}, 404},
      {"/map/../x.svg", {}, 404},
      {"/lookup/", {}, 404},
      {"/map/TX.png", {}, 404},
      {"/lookup", {{"zip", std::string(65, '1')}}, 400},
  };
  for (const auto& c : cases) {
    const auto routed = route_of(c.path, c.query);
    EXPECT_FALSE(routed.route) << c.path;
    EXPECT_EQ(routed.refusal.status, c.status) << c.path;
  }
}

TEST(WebPages, AReportIsATableInItsColumnsOrderEscapedAndLinked) {
  // The ordered parser keeps the keys as written; the plain json type would sort them and put city
  // before zip.
  const auto report = nlohmann::ordered_json::parse(
      R"({"rows": [{"zip": "90210", "state": "CA", "city": "<script>x</script>", "rate": "8.2500",
                    "last_batch": "4", "status": "overdue", "count": 12, "county": null}],
          "notes": ["a <b>note</b>"]})");
  const std::string html = kav::kavrate::report_body(report);
  // Searching for the headers as one unbroken string checks their order as well as their presence.
  EXPECT_NE(html.find("<th>zip</th><th>state</th><th>city</th><th>rate</th>"), std::string::npos)
      << html;
  EXPECT_NE(html.find("<a href=\"/lookup?zip=90210\">90210</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"/state/CA\">CA</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"/history?batch=4\">4</a>"), std::string::npos) << html;
  // The status text serves both as the cell's content and as its class.
  EXPECT_NE(html.find("<td class=\"overdue\">overdue</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>12</td>"), std::string::npos) << html;
  // The null county is drawn as a dash, so the row keeps its cell.
  EXPECT_NE(html.find("<td>-</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos) << html;
  EXPECT_NE(html.find("<li>a &lt;b&gt;note&lt;/b&gt;</li>"), std::string::npos) << html;
  // These two searches cover the whole body, so they hold only while report_body writes no such
  // tags of its own.
  EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos) << html;

  // The same hostile text goes in as title and as form value, so a raw tag from either place fails
  // the search below.
  const std::string page =
      kav::kavrate::page("Lookup '\"><b>", kav::kavrate::lookup_form("'\"><b>"));
  EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
  EXPECT_NE(page.find("value=\"&#39;&quot;&gt;&lt;b&gt;\""), std::string::npos) << page;
}

}  // namespace
