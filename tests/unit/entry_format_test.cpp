#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "render/entry_format.h"
#include "text/output.h"

namespace vellumo {
namespace {

constexpr std::string_view kRowHead =
    "<tr><td class=cellback width=\"100\" valign=\"top\">Message</td>"
    "<td class=cellback width=\"500\">\n";
constexpr std::string_view kRowTail = "\n</td></tr>\n";

std::string MessageRow(std::string_view text, bool links, bool html, std::size_t maximum = 4235) {
  Output capture;
  PrintMessageRow(capture, text, maximum, "Message", links, html, 500);
  return capture.text();
}

// The message row's right-hand cell, between the fixed head and tail.
std::string MessageBody(std::string_view text, bool links, bool html, std::size_t maximum = 4235) {
  std::string row = MessageRow(text, links, html, maximum);
  EXPECT_EQ(row.substr(0, kRowHead.size()), kRowHead) << row;
  EXPECT_GE(row.size(), kRowHead.size() + kRowTail.size()) << row;
  EXPECT_EQ(row.substr(row.size() - kRowTail.size()), kRowTail) << row;
  return row.substr(kRowHead.size(), row.size() - kRowHead.size() - kRowTail.size());
}

std::string Link(std::string_view address, std::string_view text) {
  return "<a href=\"" + std::string(address) + "\" target=\"_blank\" rel=\"nofollow ugc noopener\">" +
         std::string(text) + "</a>";
}

struct Case {
  std::string text;
  bool links;
  bool html;
  std::string body;
};

void ExpectBodies(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBody(c.text, c.links, c.html), c.body)
        << "text: " << c.text << " links: " << c.links << " html: " << c.html;
  }
}

TEST(EntryFormat, MessageRowFollowsTheFormattingRules) {
  const std::string site = "http://example.com/dir/page.htm";
  ExpectBodies({
      {"a<b>c", false, false, "a&lt;b&gt;c"},
      {"x<B>y</B>", false, true, "x<b>y</b>"},
      {"x<script>y", false, true, "x&lt;script&gt;y"},
      {"<a href=page.htm>go</a>", false, true, "<a rel=\"nofollow ugc noopener\" href=page.htm>go</a>"},
      {"line1\r\nline2", false, false, "line1 <br>line2"},
      {"tab\there", false, false, "tab here"},
      // After "</p>" line feeds print nothing until the next "<".
      {"<p>a</p>\n\nb\n<b>c</b>\nd", false, true, "<p>a</p>b<b>c</b><br>d"},
      {"<font \ncolor=red>x</font>", false, true, "<font color=red>x</font>"},
      {"see " + site + " and more", true, false, "see " + Link(site, site) + " and more"},
      {"visit www.example.com", true, false,
       "visit " + Link("http://www.example.com", "www.example.com")},
      {"www. x", true, false, "www. x"},
      {"at www.", true, false, "at www."},
      {"HTTPS://a.b FTP://c.d MailTo:e@f", true, false,
       Link("HTTPS://a.b", "HTTPS://a.b") + " " + Link("FTP://c.d", "FTP://c.d") + " " +
           Link("MailTo:e@f", "MailTo:e@f")},
      {"http://a.b\"c", true, false, Link("http://a.b", "http://a.b") + "\"c"},
      {"http://a.b\tc", true, false, Link("http://a.b", "http://a.b") + " c"},
      // Every '>' after a link is dropped until the next w, h, f or m.
      {"http://a.b>c>d h>", true, false, Link("http://a.b", "http://a.b") + "cd h&gt;"},
      {"http://a.b/?x=1&y=<z", true, false,
       Link("http://a.b/?x=1&amp;y=&lt;z", "http://a.b/?x=1&amp;y=&lt;z")},
      {"<a href=http://x.com/>x</a>", true, true, "<a rel=\"nofollow ugc noopener\" href=http://x.com/>x</a>"},
      {"http://x.com/", false, false, "http://x.com/"},
      {"a & \"b\"", false, true, "a & \"b\""},
      {"x --> y", false, true, "x --&gt; y"},
  });
}

TEST(EntryFormat, LinkShownStateReachesIntoTagAttributes) {
  const std::string link = Link("http://x.y", "http://x.y");
  ExpectBodies({
      // The h of href ends the after-link state, so the later '>' shows.
      {"http://x.y <a href=z>go</a> > q", true, true,
       link + " <a rel=\"nofollow ugc noopener\" href=z>go</a> &gt; q"},
      // A tag's own '>' prints even right after a link; a stray one does not.
      {"http://x.y <br clear=all>a>b", true, true, link + " <br clear=all>ab"},
  });
}

TEST(EntryFormat, EmptyMessageGivesTheOneLineRow) {
  for (std::string_view text : {std::string_view(""), std::string_view("\0abc", 4)}) {
    Output capture;
    PrintMessageRow(capture, text, 4235, "Message", true, true, 875);
    EXPECT_EQ(capture.text(),
              "<tr><td class=cellback width=\"100\">Message</td>"
              "<td width=\"875\">&nbsp;</td></tr>\n");
  }
}

TEST(EntryFormat, MessageStopsAtMaximumLengthAndNul) {
  EXPECT_EQ(MessageBody("abcdef", false, false, 3), "abc");
  EXPECT_EQ(MessageBody(std::string_view("ab\0<cd", 6), false, false), "ab");
  // A tag cut by the maximum length is still closed.
  EXPECT_EQ(MessageBody("<b>x<a href=abcdef", false, true, 14),
            "<b>x<a rel=\"nofollow ugc noopener\" href=ab></a></b>");
}

TEST(EntryFormat, LongLinkIsCutAndTheRestShowsAsText) {
  const std::string address = "http://" + std::string(300, 'a');
  const std::string linked = address.substr(0, 256);
  EXPECT_EQ(MessageBody(address + " z", true, false),
            Link(linked, linked) + std::string(address.size() - 256, 'a') + " z");
}

// Hostile messages for a book that allows HTML and links: nothing may reach the
// page that runs script, styles it or reaches outside the message's own row.
TEST(EntryFormat, VisitorHtmlKeepsOnlyHarmlessAttributes) {
  const std::string a = "<a rel=\"nofollow ugc noopener\" ";
  ExpectBodies({
      {"<a href=x ONCLICK=alert(1)>go</a>", true, true, a + "href=x>go</a>"},
      {"<a href=\"&#106;avascript:alert(1)\">go</a>", true, true, a + ">go</a>"},
      {"<a href=\"java&#x09;script:alert(1)\">go</a>", true, true, a + ">go</a>"},
      {"<a href=\"javascript&colon;alert(1)\">go</a>", true, true, a + ">go</a>"},
      {"<a href=&#106;avascript&#58;alert(1)>go</a>", true, true, a + ">go</a>"},
      {"<a href=javascript:alert(1)>go</a>", true, true, a + ">go</a>"},
      {"<a href=\"JaVaScRiPt:alert(1)\">go</a>", true, true, a + ">go</a>"},
      {"<a href=\" javascript:alert(1)\">go</a>", true, true, a + ">go</a>"},
      {"<a href=\"java\nscript:alert(1)\">go</a>", true, true, a + ">go</a>"},
      {"<a href=\"data:text/html,x\" title=t>go</a>", true, true, a + "title=t>go</a>"},
      {"<img src=x onerror=alert(1)>", true, true, "<img src=x>"},
      {"<img src=x\nonerror=alert(1)>", true, true, "<img src=x>"},
      {"<IMG\tSRC=x OnError=alert(1)>", true, true, "<img SRC=x>"},
      {"<img src=vbscript:x>", true, true, "<img >"},
      {"<a href=x\fonclick=alert(1)>go</a>", true, true, a + "href=x>go</a>"},
      {"<a href='x'onclick='y'>go</a>", true, true, a + "href='x'>go</a>"},
      {"<a onclick>go</a>", true, true, a + ">go</a>"},
      {"<a rel=follow href=x>go</a>", true, true, a + "href=x>go</a>"},
      {"<p style=width:expression(alert(1))>x</p>", true, true, "<p >x</p>"},
      {"<span style=\"background:url(javascript:alert(1))\">x</span>", true, true,
       "<span >x</span>"},
      {"<font color=red onmouseover=alert(1)>x</font>", true, true, "<font color=red>x</font>"},
      // Unquoted values that could open a quote, a tag or a template.
      {"<a title=x\"onmouseover=alert(1)>go</a>", true, true, a + ">go</a>"},
      {"<img alt=`x` src=p.png>", true, true, "<img src=p.png>"},
      {"<img src=p.png alt=<script>>", true, true, "<img src=p.png>&gt;"},
      // A dropped attribute must not glue its neighbours into one value.
      {"<a title=x onclick=\"y\"/href=\"a onmouseover=alert(1)\">go</a>", true, true,
       a + "title=x href=\"a onmouseover=alert(1)\">go</a>"},
      // A quote never closed would swallow the page: the attribute goes.
      {"<a title=\"x>y", true, true, a + "></a>"},
  });
}

TEST(EntryFormat, VisitorHtmlNeverReachesOutsideItsRow) {
  ExpectBodies({
      {"<b>bold", false, true, "<b>bold</b>"},
      {"<a href=x", false, true, "<a rel=\"nofollow ugc noopener\" href=x></a>"},
      {"<center>x<font size=2>y<b>z", false, true,
       "<center>x<font size=2>y<b>z</b></font></center>"},
      {"x</center>y", false, true, "xy"},
      {"</b></a></font></div>x", false, true, "&lt;/div&gt;x"},
      {"<b>a</b></b>", false, true, "<b>a</b>"},
      {"<!--", false, true, "&lt;!--"},
      {"a<!-- b -->c", false, true, "a&lt;!-- b --&gt;c"},
  });
}

TEST(EntryFormat, OrdinaryVisitorHtmlPrintsAsWritten) {
  ExpectBodies({
      {"<b>bold</b> <i>it</i> <em>e</em> <u>u</u> <sub>s</sub>", true, true,
       "<b>bold</b> <i>it</i> <em>e</em> <u>u</u> <sub>s</sub>"},
      {"<a href=\"http://example.com/\" target=\"_blank\">site</a>", true, true,
       "<a rel=\"nofollow ugc noopener\" href=\"http://example.com/\" target=\"_blank\">site</a>"},
      {"<A HREF=page.htm TARGET=_top NAME=n>x</A>", true, true,
       "<a rel=\"nofollow ugc noopener\" HREF=page.htm TARGET=_top NAME=n>x</a>"},
      {"<a href=\"mailto:ann@example.com\" title='Ann'>mail</a>", true, true,
       "<a rel=\"nofollow ugc noopener\" href=\"mailto:ann@example.com\" title='Ann'>mail</a>"},
      {"<img src=\"pic.jpg\" alt=\"me\" width=100 height=\"50\" border=0 align=left>", true, true,
       "<img src=\"pic.jpg\" alt=\"me\" width=100 height=\"50\" border=0 align=left>"},
      {"<img src = \"pic.jpg\" alt=\"a>b 'c'\" >", true, true,
       "<img src = \"pic.jpg\" alt=\"a>b 'c'\" >"},
      {"<font color=\"#ff0000\" size=2 face='Arial'>red</font>", true, true,
       "<font color=\"#ff0000\" size=2 face='Arial'>red</font>"},
      {"<p align=center>x</p>", true, true, "<p align=center>x</p>"},
      {"a<br clear=all>b<br />c<br>d</br>", true, true, "a<br clear=all>b<br />c<br>d</br>"},
      {"<span class=note title='say \"hi\"'>x</span>", true, true,
       "<span class=note title='say \"hi\"'>x</span>"},
      {"<ul><li>a</li><li>b</li></ul>", true, true, "<ul><li>a</li><li>b</li></ul>"},
      // A paragraph closes the one before it, so no extra closing is added.
      {"<p>one<p>two</p>", true, true, "<p>one<p>two</p>"},
      {"<b><i>x</b></i>", true, true, "<b><i>x</b></i>"},
  });
}

// The address is written in character references only, by the character
// each byte stands for on the page (0x80 is the euro sign, 0xE9 "é").
TEST(EntryFormat, ContactRowWritesTheAddressInCharacterReferences) {
  struct ContactCase {
    std::string_view email;
    std::string_view name;
    std::string_view link;
  };
  const ContactCase cases[] = {
      {"ann@ex.com", "Ann",
       "<a href=\"mailto:&#97;&#110;&#110;&#64;&#101;&#120;&#46;&#99;&#111;&#109;\">Ann</a>"},
      {"a\"<b>&@d", "<Ann & \"Bo\">",
       "<a href=\"mailto:&#97;&#34;&#60;&#98;&#62;&#38;&#64;&#100;\">"
       "&lt;Ann &amp; &quot;Bo&quot;&gt;</a>"},
      {"\xE9\x80@d", "Zo\xEB", "<a href=\"mailto:&#233;&#8364;&#64;&#100;\">Zo\xEB</a>"},
  };
  for (const ContactCase& c : cases) {
    Output capture;
    PrintContactRow(capture, c.email, c.name, 500);
    EXPECT_EQ(capture.text(), "<tr><td class=cellback width=\"100\">Contact</td>"
                              "<td class=cellback width=\"500\">" +
                                  std::string(c.link) + "</td></tr>\n");
  }
}

TEST(EntryFormat, FindBannedTagReportsTheFirstTableEntry) {
  struct BannedCase {
    std::string_view message;
    std::string_view tag;
  };
  const BannedCase cases[] = {
      {"plain text with a < b and c > d", ""},
      {"<P>shouting", "<p>"},
      {"only --> here", "-->"},
      {"<!-- x", "<!--"},
      // Table order decides, not the place in the message.
      {"<i>x<B>", "<b>"},
      {"<HR>", "<hr>"},
      {"a<br >b", "<br "},
  };
  for (const BannedCase& c : cases) {
    EXPECT_EQ(FindBannedTag(c.message), c.tag) << c.message;
  }
}

// The count is what the page would show as links, so a cap on it holds
// exactly what a reader could click.
TEST(EntryFormat, CountLinksCountsWhatThePageLinks) {
  struct LinkCase {
    std::string_view message;
    bool html;
    std::size_t links;
  };
  const LinkCase cases[] = {
      {"no links at all, www. alone", false, 0},
      {"http://a.example https://b.example ftp://c.example mailto:d@e.example", false, 4},
      {"WWW.example.org and www.example.net/x", false, 2},
      {"HTTP://a.example/x\"www.b.example\"", false, 2},  // a quote ends a link
      {"xhttp://a.example", false, 1},                     // as the page links it too
      {"http://a.example/http://b.example", false, 1},     // one link, up to the space
      {"<a href=\"http://a.example\">a</a> <A HREF=x>b</A>", true, 2},
      {"<img src=\"http://a.example/p.png\"> www.b.example", true, 1},
      {"<a title='>' href=http://a.example>x</a>", true, 1},  // the quoted '>' stays inside
      // Without HTML a tag is text, and the address in it is a link.
      {"<a href=http://a.example>x</a>", false, 1},
      {"<a href=x", true, 1},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(CountLinks(c.message, c.html), c.links) << c.message;
  }
  // A link longer than the page's link buffer goes on as text after it, and
  // an address in that text is a link of its own, as on the page.
  const std::string longLink = "http://a.example/" + std::string(300, 'x') + "http://b.example";
  EXPECT_EQ(CountLinks(longLink, false), 2u);
}

}  // namespace
}  // namespace vellumo
