#include "render/answer_headers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/output.h"

namespace vellumo {
namespace {

// The setting is the administrator's text, but it lands in a header line:
// only a list of sources a browser knows gets there, and nothing that could
// add a directive, a header line or another meaning.
TEST(AnswerHeaders, FrameAncestorsTakesOnlyAListOfSources) {
  const struct {
    const char* setting;
    std::optional<std::string> sources;
  } cases[] = {
      {"", "'none'"},
      {"  \t ", "'none'"},
      {"'none'", "'none'"},
      {"'SELF'", "'self'"},
      {" 'self'\thttps://example.org  ", "'self' https://example.org"},
      {"https://*.example.org:8443 http://192.0.2.7:* https:",
       "https://*.example.org:8443 http://192.0.2.7:* https:"},
      {"example.org/pages/", "example.org/pages/"},
      {"*", "*"},
      // A directive or a header line smuggled in, or a list that means
      // something else than it says.
      {"'self'; script-src *", std::nullopt},
      {"'self', https://example.org", std::nullopt},
      {"'self'\r\nSet-Cookie: a=b", std::nullopt},
      {"'self'\x01", std::nullopt},
      {"'none' https://example.org", std::nullopt},
      {"'unsafe-inline'", std::nullopt},
      {"self", std::nullopt},  // the keyword without its quotes: a host named "self"
      {"https://exa_mple.org", std::nullopt},
      {"https://example.org:80a", std::nullopt},
      {"https://user@example.org", std::nullopt},
      {"https://example.org/a\"b", std::nullopt},
      {"https://", std::nullopt},
      {"://example.org", std::nullopt},
      {"https://example..org", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameAncestorsOf(c.setting), c.sources) << c.setting;
  }
}

TEST(AnswerHeaders, AStyleSheetOnAnotherHostNamesItsOrigin) {
  const struct {
    const char* href;
    const char* origin;
  } cases[] = {
      {"/css/Family.css", ""},
      {"css/Family.css", ""},
      {"", ""},
      {"https://cdn.example.org/sheets/family.css", "https://cdn.example.org"},
      {"HTTP://CDN.Example.org:8080/x.css?v=2", "http://cdn.example.org:8080"},
      {"//cdn.example.org/x.css", "cdn.example.org"},
      {"https://cdn.example.org", "https://cdn.example.org"},
      {"https://cdn.example.org\\x.css", "https://cdn.example.org"},
      // Hosts no source list could name as they are: the sheet stays out.
      {"https://user@cdn.example.org/x.css", ""},
      {"https://cdn.example.org;script-src/x.css", ""},
      {"https://[2001:db8::1]/x.css", ""},
      {"https://cdn.example.org:port/x.css", ""},
      {"ftp://cdn.example.org/x.css", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StyleOriginOf(c.href), c.origin) << c.href;
  }
}

TEST(AnswerHeaders, TheLinesSayWhatTheSettingsSay) {
  const std::string policyStart =
      "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; "
      "form-action 'self'; base-uri 'none'; frame-ancestors ";
  const std::string tail = "X-Content-Type-Options: nosniff\nReferrer-Policy: same-origin\n";
  const struct {
    const char* why;
    AnswerHeaders headers;
    AnswerContent content;
    std::string lines;
  } cases[] = {
      {"the defaults", AnswerHeaders{}, AnswerContent::kProgramPage,
       policyStart + "'none'\nX-Frame-Options: DENY\n" + tail},
      {"the site's own frames", AnswerHeaders{false, "'self'", "", false},
       AnswerContent::kProgramPage, policyStart + "'self'\nX-Frame-Options: SAMEORIGIN\n" + tail},
      // The older header cannot name another site: it is left out.
      {"a list of sites", AnswerHeaders{false, "'self' https://example.org", "", false},
       AnswerContent::kProgramPage, policyStart + "'self' https://example.org\n" + tail},
      {"a style sheet elsewhere, an administration answer",
       AnswerHeaders{false, "'none'", "https://cdn.example.org", true}, AnswerContent::kProgramPage,
       "Content-Security-Policy: default-src 'none'; style-src 'self' https://cdn.example.org; "
       "img-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'\n"
       "X-Frame-Options: DENY\n" + tail + "Cache-Control: no-store\n"},
      {"the administrator's own file", AnswerHeaders{}, AnswerContent::kAdministratorFile,
       "Content-Security-Policy: frame-ancestors 'none'\nX-Frame-Options: DENY\n" + tail},
  };
  for (const auto& c : cases) {
    Output out;
    PrintSecurityLines(out, c.headers, c.content);
    EXPECT_EQ(out.text(), c.lines) << c.why;
  }
}

}  // namespace
}  // namespace vellumo
